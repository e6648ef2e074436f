#pragma once
// What the slide player does apart from drawing: the slides, the one to show next, and the
// playback steps on its timer. Each step gives the timer the duration of the slide it shows, so
// a slide stays for its own time; after the last slide the timer stops with that slide on screen.
// A slide of 0 seconds gives the timer nothing to count, so the playback ends on it.

#include "MmsSlide.h"
#include "StepTimer.h"

#include <QList>
#include <QObject>

class Slideshow : public QObject
{
    Q_OBJECT

public:
    explicit Slideshow(QObject *parent = nullptr);

    StepTimer *timer() { return &m_timer; }

    void setSlides(const QList<MmsSlide> &slides);
    const QList<MmsSlide> &slides() const { return m_slides; }
    int count() const { return int(m_slides.size()); }
    // 0-based index of the slide the next step shows.
    int current() const { return m_current; }
    bool isPlaying() const { return m_timer.isEnabled(); }

    // Shows the first slide without its sound (none when there are no slides).
    void showFirst();
    // Starts the timer; false when there is nothing to play.
    bool play();
    // Stops the timer; the next play goes on from the slide after the one shown.
    void pause();
    void previous();
    void next();

signals:
    // A slide to show (0-based); withSound is false for the first slide shown on opening.
    void showSlide(int index, bool withSound);
    void cleared();

private:
    void step();

    QList<MmsSlide> m_slides;
    int m_current = 0;
    StepTimer m_timer;
};
