#include "HeldCall.h"

#include "WindowSystemInput.h"

#include <QApplication>
#include <QEvent>

HeldCall::HeldCall(Watch watch)
    : m_watch(std::move(watch))
{
    qApp->installEventFilter(this);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &HeldCall::tick);
    m_timer.start();
}

HeldCall::~HeldCall()
{
    qApp->removeEventFilter(this);
    // A test that failed before the release must not leave the service holding the call.
    if (m_step != Step::Released && m_watch.release)
        m_watch.release();
}

bool HeldCall::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        // Counted where the window system delivers them: a widget, not its window's handle.
        if (event->spontaneous() && watched->isWidgetType())
            ++m_input;
        break;
    case QEvent::Paint:
        if (watched == m_window)
            ++m_paints;
        break;
    default:
        break;
    }
    return false;
}

void HeldCall::tick()
{
    switch (m_step) {
    case Step::WaitingForCall: {
        if (!m_watch.callIsOut())
            return;
        QWidget *window = m_watch.window();
        if (!window || !window->isVisible())
            return;
        m_window = window;
        m_paints = 0;
        window->update();
        WindowSystemInput::queueClick(window, m_watch.clickAt);
        WindowSystemInput::queueKey(window, Qt::Key_Shift, QString());
        m_inputBeforeQueued = m_input;
        m_turnsSinceInput = 0;
        m_step = Step::WaitingForPaint;
        return;
    }
    case Step::WaitingForPaint:
        // Queued input not held would be delivered on the first turn of the loop after it.
        if (++m_turnsSinceInput < 2 || m_paints == 0)
            return;
        m_painted = true;
        m_inputWhileOut = m_input - m_inputBeforeQueued;
        m_step = Step::Released;
        m_timer.stop();
        m_watch.release();
        return;
    case Step::Released:
        return;
    }
}
