#include "InputHold.h"

#include "QuitRequest.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace InputHold {

namespace {

int g_callLimitMs = CallLimitMs;

// The modal window on top; none without widgets.
QWidget *activeDialog()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::activeModalWidget() : nullptr;
}

} // namespace

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

void setCallLimit(int milliseconds)
{
    g_callLimitMs = milliseconds > 0 ? milliseconds : CallLimitMs;
}

int callLimit()
{
    return g_callLimitMs;
}

void wait(unsigned milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), &loop, &QEventLoop::quit);
    loop.exec(HeldEvents);
}

Gate::Gate(QWidget *owner)
    : m_window(owner ? owner->window() : nullptr),
      m_dialogAtStart(activeDialog())
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_quitWatch = QuitRequest::watch([this] { m_givenUp = true; });
    if (QuitRequest::isPending())
        m_givenUp = true;
}

Gate::~Gate()
{
    QuitRequest::unwatch(m_quitWatch);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool Gate::reachesNewDialog(QObject *watched) const
{
    QWidget *dialog = activeDialog();
    if (!dialog || dialog == m_dialogAtStart)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == dialog;
    return watched == dialog->windowHandle();
}

void Gate::letThrough(QWidget *part)
{
    m_partLetThrough = part;
}

bool Gate::reachesPartLetThrough(QObject *watched, QEvent *event) const
{
    QWidget *part = m_partLetThrough;
    if (!part)
        return false;
    QWidget *target = nullptr;
    if (watched->isWidgetType()) {
        target = static_cast<QWidget *>(watched);
    } else if (auto *window = qobject_cast<QWindow *>(watched)) {
        // The window system hands input to a window, which passes it on to the widget under the
        // pointer or to the one with the focus: judged by where it is going.
        QWidget *top = nullptr;
        for (QWidget *candidate : QApplication::topLevelWidgets()) {
            if (candidate->windowHandle() == window) {
                top = candidate;
                break;
            }
        }
        if (!top)
            return false;
        if (event->isSinglePointEvent()) {
            const QPoint at = static_cast<QSinglePointEvent *>(event)->position().toPoint();
            target = top->childAt(at);
            if (!target)
                target = top;
        } else if (event->isInputEvent()) {
            target = top->focusWidget() ? top->focusWidget() : top;
        }
    }
    return target && (target == part || part->isAncestorOf(target));
}

bool Gate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == m_window.data() && m_closing) {
        m_givenUp = true;
        return false;
    }
    // A shortcut is the work of a key and a drop that of the pointer, whatever delivered them.
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return !reachesNewDialog(watched);
    default:
        break;
    }
    if (event->type() == QEvent::Close) {
        // Answered by the window itself, whoever asked (the desktop, a menu command): it closes by
        // hiding while the close is handled. A close it refuses leaves nothing behind once its
        // handling is over, which is when this loop next runs out of work: not before, since the
        // handler may ask first, and the box that asks runs a loop of its own meanwhile.
        if (watched == m_window.data() && !m_closing) {
            m_closing = true;
            const int level = QThread::currentThread()->loopLevel();
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                            [this, level, once] {
                                if (QThread::currentThread()->loopLevel() > level)
                                    return;
                                m_closing = false;
                                disconnect(*once);
                            });
        }
        return false;
    }
    if (!event->spontaneous())
        return false; // the program's own steps, accessibility actions
    if (!isUserInput(event->type()) || reachesNewDialog(watched) || reachesPartLetThrough(watched, event))
        return false;
    if (event->type() == QEvent::ShortcutOverride)
        event->accept(); // taken as a key, and refused as one
    return true;
}

} // namespace InputHold
