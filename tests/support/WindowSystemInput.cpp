/*
 * Queues mouse, key and close events at the platform layer, as a window system would deliver them,
 * instead of sending them straight to a widget. With AsynchronousDelivery each event waits in the
 * window-system queue until the event loop next processes it, so the code under test meets it
 * inside its own event loop.
 */
#include "WindowSystemInput.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace WindowSystemInput {

namespace {

using Queued = QWindowSystemInterface::AsynchronousDelivery;

QWindow *windowOf(QWidget *widget)
{
    // A top-level widget has a QWindow only once it has a native handle; winId creates one for a
    // widget not yet shown.
    QWidget *top = widget->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

} // namespace

void queueClick(QWidget *widget, QPoint pos)
{
    QWindow *window = windowOf(widget);
    // The window event takes a position in the top-level window's coordinates plus a global one;
    // both are mapped from the widget-relative pos.
    const QPointF local = widget->mapTo(widget->window(), pos);
    const QPointF global = widget->mapToGlobal(pos);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress, Qt::NoModifier,
                                                     Qt::MouseEventNotSynthesized);
    // The release passes NoButton as the buttons still held and LeftButton as the button that
    // changed.
    QWindowSystemInterface::handleMouseEvent<Queued>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease, Qt::NoModifier,
                                                     Qt::MouseEventNotSynthesized);
}

void queueKey(QWidget *widget, int key, const QString &text)
{
    // Keys go to the window that has focus, as on a desktop, and fall back to the widget's own
    // window when none has it.
    QWindow *window = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : windowOf(widget);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, key, Qt::NoModifier, text, false, 1);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, key, Qt::NoModifier, text, false, 1);
}

void queueClose(QWidget *widget)
{
    // Asks the window to close, as the window system's close button would.
    QWindowSystemInterface::handleCloseEvent<Queued>(windowOf(widget));
}

} // namespace WindowSystemInput
