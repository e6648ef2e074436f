// The slide player's timer and playback steps, with the time passed by hand.
#include "Slideshow.h"
#include "StepTimer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QList<MmsSlide> slidesOf(const QList<int> &seconds)
{
    QList<MmsSlide> slides;
    for (int s : seconds) {
        MmsSlide slide;
        slide.duration = s;
        slide.text = u"slide"_s;
        slides.append(slide);
    }
    return slides;
}

// Lets the time pass in steps of 100 ms and notes when each slide was shown ("1@1000").
QStringList playFor(Slideshow &show, int milliseconds)
{
    QStringList shown;
    int now = 0;
    QObject context;
    QObject::connect(&show, &Slideshow::showSlide, &context,
                     [&](int index, bool) { shown.append(u"%1@%2"_s.arg(index + 1).arg(now)); });
    while (now < milliseconds) {
        now += 100;
        show.timer()->advance(100);
    }
    return shown;
}

} // namespace

class TestMmsSlideshow : public QObject
{
    Q_OBJECT

private slots:
    void timerRules()
    {
        StepTimer timer;
        timer.setManual(true);
        QSignalSpy fired(&timer, &StepTimer::timeout);
        timer.setInterval(1000);
        timer.advance(5000);
        QCOMPARE(fired.size(), 0);  // not enabled
        timer.setEnabled(true);
        timer.advance(999);
        QCOMPARE(fired.size(), 0);
        timer.advance(1);
        QCOMPARE(fired.size(), 1);
        timer.advance(2500);
        QCOMPARE(fired.size(), 3);
        // A new interval starts the count again: 500 ms already passed do not count.
        timer.setInterval(2000);
        timer.advance(1999);
        QCOMPARE(fired.size(), 3);
        timer.advance(1);
        QCOMPARE(fired.size(), 4);
        // The same interval again changes nothing.
        timer.advance(1000);
        timer.setInterval(2000);
        timer.advance(1000);
        QCOMPARE(fired.size(), 5);
        // An interval of 0 never fires.
        timer.setInterval(0);
        timer.advance(100000);
        QCOMPARE(fired.size(), 5);
        // Disabled, time passes without firing; enabled again, the count starts afresh.
        timer.setInterval(1000);
        timer.advance(600);
        timer.setEnabled(false);
        timer.advance(5000);
        timer.setEnabled(true);
        timer.advance(600);
        QCOMPARE(fired.size(), 5);
        timer.advance(400);
        QCOMPARE(fired.size(), 6);
    }

    void playsEachSlideForItsDuration()
    {
        // Slides of 2, 3 and 4 s show at 1, 3 and 6 s; the playback then stops on slide 3.
        Slideshow show;
        show.timer()->setManual(true);
        show.setSlides(slidesOf({2, 3, 4}));
        QVERIFY(show.play());
        QCOMPARE(playFor(show, 20000), (QStringList{u"1@1000"_s, u"2@3000"_s, u"3@6000"_s}));
        QVERIFY(!show.isPlaying());
        QCOMPARE(show.current(), 0);
        // Playing again starts over after the interval of the slide shown last.
        QVERIFY(show.play());
        QCOMPARE(playFor(show, 4000), (QStringList{u"1@4000"_s}));
    }

    void pauseKeepsThePlace()
    {
        Slideshow show;
        show.timer()->setManual(true);
        show.setSlides(slidesOf({1, 1, 1, 1}));
        show.play();
        QCOMPARE(playFor(show, 2000), (QStringList{u"1@1000"_s, u"2@2000"_s}));
        show.pause();
        QCOMPARE(playFor(show, 5000), QStringList());
        show.play();
        QCOMPARE(playFor(show, 1000), (QStringList{u"3@1000"_s}));
    }

    void zeroSecondSlideEndsPlayback()
    {
        Slideshow show;
        show.timer()->setManual(true);
        show.setSlides(slidesOf({1, 0, 5}));
        show.play();
        QCOMPARE(playFor(show, 60000), (QStringList{u"1@1000"_s, u"2@2000"_s}));
        QCOMPARE(show.current(), 2);
    }

    void stepping()
    {
        Slideshow show;
        show.setSlides(slidesOf({5, 5, 5}));
        QSignalSpy shown(&show, &Slideshow::showSlide);
        show.previous();  // on the first: nothing
        QCOMPARE(shown.size(), 0);
        show.next();
        show.next();
        QCOMPARE(show.current(), 2);
        show.next();  // on the last: nothing
        QCOMPARE(shown.size(), 2);
        show.previous();
        QCOMPARE(shown.last().at(0).toInt(), 1);
        QCOMPARE(shown.last().at(1).toBool(), true);
        show.showFirst();
        QCOMPARE(shown.last().at(0).toInt(), 0);
        QCOMPARE(shown.last().at(1).toBool(), false);  // no sound on opening
        QCOMPARE(show.current(), 0);
    }

    void nothingToPlay()
    {
        Slideshow show;
        QSignalSpy cleared(&show, &Slideshow::cleared);
        QVERIFY(!show.play());
        QVERIFY(!show.isPlaying());
        show.showFirst();
        QCOMPARE(cleared.size(), 1);
        show.next();
        show.previous();
        QCOMPARE(show.current(), 0);
    }
};

QTEST_MAIN(TestMmsSlideshow)
#include "tst_mms_slideshow.moc"
