/*
 * Polls from a zero-interval timer for a visible SubmitProgressWindow among all application
 * widgets. The test's check runs once, the first time such a window is found, and the timer then
 * stops.
 */
#include "ProgressWatch.h"

#include "SubmitProgressWindow.h"

#include <QApplication>

SubmitProgressWindow *shownSubmitProgress()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *progress = qobject_cast<SubmitProgressWindow *>(widget);
        if (progress && progress->isVisible())
            return progress;
    }
    return nullptr;
}

ProgressWatch::ProgressWatch(std::function<void()> check)
{
    // An interval of 0 fires on every pass of the event loop.
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this, check = std::move(check)] {
        if (shownSubmitProgress()) {
            // The timer stops before the check runs, so a check that spins the event loop cannot
            // run it a second time.
            m_timer.stop();
            m_checked = true;
            check();
        }
    });
    m_timer.start();
}
