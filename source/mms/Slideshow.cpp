/*
 * Playback runs on signals: setSlides and showFirst reset the position, play and pause only switch
 * the timer, and each timeout runs step, which shows the current slide and moves on. previous and
 * next move the position and show that slide at once.
 */
#include "Slideshow.h"

#include <climits>

Slideshow::Slideshow(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &StepTimer::timeout, this, &Slideshow::step);
}

void Slideshow::setSlides(const QList<MmsSlide> &slides)
{
    m_timer.setEnabled(false);
    m_slides = slides;
    m_current = 0;
    emit cleared();
}

void Slideshow::showFirst()
{
    m_current = 0;
    if (m_slides.isEmpty()) {
        emit cleared();
        return;
    }
    emit showSlide(0, false);
}

bool Slideshow::play()
{
    if (m_slides.isEmpty())
        return false;
    m_timer.setEnabled(true);
    return true;
}

void Slideshow::pause()
{
    m_timer.setEnabled(false);
}

void Slideshow::previous()
{
    if (m_current == 0 || m_slides.isEmpty())
        return;
    --m_current;
    emit showSlide(m_current, true);
}

void Slideshow::next()
{
    if (m_current + 1 >= count())
        return;
    ++m_current;
    emit showSlide(m_current, true);
}

void Slideshow::step()
{
    if (m_slides.isEmpty() || m_current >= count()) {
        m_timer.setEnabled(false);
        return;
    }
    // With a 5-second slide the next step comes 5000 ms later. The product is taken in 64 bits and
    // capped at INT_MAX, so a huge duration cannot wrap.
    m_timer.setInterval(int(qMin<qint64>(qint64(m_slides.at(m_current).duration) * 1000, INT_MAX)));
    emit showSlide(m_current, true);
    ++m_current;
    // Wrapping to 0 lets the next play start again from the first slide.
    if (m_current >= count()) {
        m_current = 0;
        m_timer.setEnabled(false);
    }
}
