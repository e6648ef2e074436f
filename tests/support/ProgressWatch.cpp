#include "ProgressWatch.h"

#include "SubmitProgressWindow.h"

ProgressWatch::ProgressWatch(std::function<void()> check)
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this, check = std::move(check)] {
        if (g_submitProgress && g_submitProgress->isVisible()) {
            m_timer.stop();
            m_checked = true;
            check();
        }
    });
    m_timer.start();
}
