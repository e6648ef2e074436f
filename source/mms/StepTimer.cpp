/*
 * Wraps a QTimer with its own enabled, interval and manual state. restart decides whether the real
 * timer runs. In manual mode, advance counts elapsed time and calls fire in its place.
 */
#include "StepTimer.h"

StepTimer::StepTimer(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &StepTimer::fire);
}

void StepTimer::setEnabled(bool enabled)
{
    // Setting the same state again keeps the running count.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

void StepTimer::setInterval(int milliseconds)
{
    milliseconds = qMax(0, milliseconds);
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    restart();
}

void StepTimer::setManual(bool manual)
{
    m_manual = manual;
    restart();
}

void StepTimer::restart()
{
    m_elapsed = 0;
    if (m_enabled && m_interval > 0 && !m_manual)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void StepTimer::fire()
{
    m_elapsed = 0;
    emit timeout();
}

void StepTimer::advance(int milliseconds)
{
    if (!m_manual)
        return;
    qint64 left = milliseconds;
    // With interval 1000, elapsed 300 and an advance of 2500, it fires after 700 ms and again
    // after 1000, then keeps 800 elapsed. Conditions are checked again after each fire, because a
    // handler may disable the timer or change the interval.
    while (m_enabled && m_interval > 0 && m_elapsed + left >= m_interval) {
        left -= m_interval - m_elapsed;
        fire();
    }
    if (m_enabled && m_interval > 0)
        m_elapsed += left;
}
