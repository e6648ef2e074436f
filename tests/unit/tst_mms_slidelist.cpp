// The slide list behind the filmstrip: adding, deleting, going to and scrolling slides, the
// empty rule and the size totals, driven without widgets.
#include "Ansi.h"
#include "SlideList.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// count slides added one by one, then scrolled left until the first shown is `first`
// (0: left as adding leaves it).
void fill(SlideList &list, int count, int first)
{
    // Uses addSlide, which makes each new slide current and moves the strip along, so 9 slides
    // leave it showing 3 to 9.
    for (int i = 0; i < count; ++i)
        list.addSlide();
    // Only scrolls left, so a `first` above where adding left the strip is never reached and the
    // caller checks it; a first of 0 skips the loop.
    while (first > 0 && list.firstShown() > first)
        list.scrollLeft();
}

} // namespace

// Drives the list without widgets: the strip shows seven positions, from firstShown to at most
// firstShown + 6, and selectedPosition is the current slide's place among them, 0 when it is out
// of view.
class TestMmsSlideList : public QObject
{
    Q_OBJECT

private slots:
    void firstSlide()
    {
        SlideList list;
        QCOMPARE(list.currentSlide(), 0);
        // An empty list has no current slide, and the position text then reads 0 of 0.
        QCOMPARE(list.positionText(), u"第0帧/共0帧"_s);
        QCOMPARE(list.selectedPosition(), 0);
        list.addSlide();
        QCOMPARE(list.count(), 1);
        // Slides are numbered from 1; a new slide starts with a duration of 120 and nothing in it.
        QCOMPARE(list.slide(1).duration, 120);
        QVERIFY(list.slide(1).isEmpty());
        QCOMPARE(list.currentSlide(), 1);
        QCOMPARE(list.positionText(), u"第1帧/共1帧"_s);
        QCOMPARE(list.selectedPosition(), 1);
        QVERIFY(!list.canScrollLeft());
        QVERIFY(!list.canScrollRight());
    }

    void eighthSlide()
    {
        SlideList list;
        // Seven slides fill the strip exactly, so it still starts at 1 and the seventh sits in
        // position 7.
        fill(list, 7, 0);
        QCOMPARE(list.firstShown(), 1);
        QCOMPARE(list.selectedPosition(), 7);
        QVERIFY(!list.canScrollLeft());
        // The eighth slide no longer fits: the strip moves on by one to show 2 to 8, keeping the
        // new current slide in the last position.
        list.addSlide();
        QCOMPARE(list.firstShown(), 2);
        QCOMPARE(list.lastShown(), 8);
        QCOMPARE(list.currentSlide(), 8);
        QCOMPARE(list.selectedPosition(), 7);
        QVERIFY(list.canScrollLeft());
        QVERIFY(!list.canScrollRight());
        QCOMPARE(list.positionText(), u"第8帧/共8帧"_s);
    }

    // Deleting and going to slides, as one table: the strip's first shown slide, the current
    // slide and the framed position afterwards.
    void deleteAndGoTo_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");      // first slide shown before; 0: as adding left it
        QTest::addColumn<bool>("deleting");  // else going to
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("firstAfter");
        QTest::addColumn<int>("currentAfter");
        QTest::addColumn<int>("framed");
        QTest::addColumn<int>("countAfter");

        // Deleting the last of 10 while 4 to 10 show moves the strip back to 3 to 9 so it stays
        // full, and slide 9 becomes current in position 9 - 3 + 1 = 7.
        QTest::newRow("10 showing 4-10, delete 10") << 10 << 4 << true << 10 << 3 << 9 << 7 << 9;
        QTest::newRow("10 showing 4-10, delete 5") << 10 << 4 << true << 5 << 3 << 5 << 3 << 9;
        QTest::newRow("12 showing 2-8, delete 5") << 12 << 2 << true << 5 << 2 << 5 << 4 << 11;
        QTest::newRow("12 showing 6-12, delete 12") << 12 << 6 << true << 12 << 5 << 11 << 7 << 11;
        // Slide 10 is out of view: the strip stays at 2 to 8, the slide that was 11 now holds
        // number 10 and is current, and nothing is framed.
        QTest::newRow("12 showing 2-8, delete 10 out of view") << 12 << 2 << true << 10 << 2 << 10 << 0 << 11;
        QTest::newRow("8 showing 2-8, delete 4") << 8 << 2 << true << 4 << 1 << 4 << 4 << 7;
        QTest::newRow("8 showing 2-8, delete 8") << 8 << 2 << true << 8 << 1 << 7 << 7 << 7;
        QTest::newRow("8 showing 1-7, delete 1") << 8 << 1 << true << 1 << 1 << 1 << 1 << 7;
        QTest::newRow("3, delete 3") << 3 << 0 << true << 3 << 1 << 2 << 2 << 2;
        QTest::newRow("3, delete 1") << 3 << 0 << true << 1 << 1 << 1 << 1 << 2;
        // Deleting the only slide leaves every value at 0.
        QTest::newRow("1, delete 1") << 1 << 0 << true << 1 << 0 << 0 << 0 << 0;
        // Numbers outside 1 to count change nothing; the current slide stays 5, the last one
        // added.
        QTest::newRow("delete 0 does nothing") << 5 << 0 << true << 0 << 1 << 5 << 5 << 5;
        QTest::newRow("delete 6 of 5 does nothing") << 5 << 0 << true << 6 << 1 << 5 << 5 << 5;

        // Going to a slide before the strip makes it the first shown, so slide 3 lands in position
        // 1.
        QTest::newRow("12 showing 6-12, go to 3") << 12 << 6 << false << 3 << 3 << 3 << 1 << 12;
        QTest::newRow("12 showing 6-12, go to 8") << 12 << 6 << false << 8 << 6 << 8 << 3 << 12;
        // Going to a slide after the strip makes it the last shown: slide 12 puts the strip at 6
        // to 12, in position 7.
        QTest::newRow("12 showing 2-8, go to 12") << 12 << 2 << false << 12 << 6 << 12 << 7 << 12;
        QTest::newRow("12 showing 2-8, go to 9") << 12 << 2 << false << 9 << 3 << 9 << 7 << 12;
        QTest::newRow("12 showing 2-8, go to 1") << 12 << 2 << false << 1 << 1 << 1 << 1 << 12;
        QTest::newRow("5, go to 2") << 5 << 0 << false << 2 << 1 << 2 << 2 << 5;
        // Out of range nothing moves; slide 12 stays current but lies outside 2 to 8, so the
        // framed position is 0.
        QTest::newRow("go to 0 does nothing") << 12 << 2 << false << 0 << 2 << 12 << 0 << 12;
        QTest::newRow("go to 13 of 12 does nothing") << 12 << 2 << false << 13 << 2 << 12 << 0 << 12;
    }
    void deleteAndGoTo()
    {
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(bool, deleting);
        QFETCH(int, number);
        QFETCH(int, firstAfter);
        QFETCH(int, currentAfter);
        QFETCH(int, framed);
        QFETCH(int, countAfter);
        SlideList list;
        fill(list, count, first);
        if (first > 0)
            QCOMPARE(list.firstShown(), first);
        // Mark every slide by its text so a removed one is told apart from its neighbours.
        for (int n = 1; n <= count; ++n)
            list.setItem(n, SlideList::Item::Text, QString::number(n));
        if (deleting)
            list.deleteSlide(number);
        else
            list.goToSlide(number);
        QCOMPARE(list.count(), countAfter);
        QCOMPARE(list.firstShown(), firstAfter);
        // The strip is seven wide, shorter only at the end of the list, and shows nothing when the
        // list is empty.
        QCOMPARE(list.lastShown(), countAfter == 0 ? 0 : qMin(firstAfter + 6, countAfter));
        QCOMPARE(list.currentSlide(), currentAfter);
        QCOMPARE(list.selectedPosition(), framed);
        QCOMPARE(list.positionText(), u"第%1帧/共%2帧"_s.arg(currentAfter).arg(countAfter));
        // After a real deletion, slides before the deleted number keep their text and later ones
        // move down one: deleting 5 of 10 leaves the text "6" in slide 5.
        if (deleting && number >= 1 && number <= count) {
            for (int n = 1; n <= countAfter; ++n)
                QCOMPARE(list.slide(n).text, QString::number(n < number ? n : n + 1));
        }
    }

    void scrolling()
    {
        SlideList list;
        fill(list, 9, 0);  // showing 3 to 9
        // With 9 slides the strip already ends at slide 9, so scrolling right changes nothing.
        list.scrollRight();
        QCOMPARE(list.firstShown(), 3);  // already at the end
        list.scrollLeft();
        list.scrollLeft();
        QCOMPARE(list.firstShown(), 1);
        QVERIFY(!list.canScrollLeft());
        QVERIFY(list.canScrollRight());
        QCOMPARE(list.currentSlide(), 9);  // scrolled out of view, still current
        QCOMPARE(list.selectedPosition(), 0);
        list.scrollLeft();
        QCOMPARE(list.firstShown(), 1);
        list.scrollRight();
        QCOMPARE(list.firstShown(), 2);
        // slideAt maps a strip position to firstShown + position - 1, here 2 + 1 - 1 = 2, and
        // gives 0 past the seventh position.
        QCOMPARE(list.slideAt(1), 2);
        QCOMPARE(list.slideAt(7), 8);
        QCOMPARE(list.slideAt(8), 0);
        // Selecting a position makes its slide current: 2 + 3 - 1 = 4.
        list.selectPosition(3);
        QCOMPARE(list.currentSlide(), 4);
        QCOMPARE(list.selectedPosition(), 3);
    }

    void selectEmptyPosition()
    {
        SlideList list;
        fill(list, 3, 0);
        // Positions that show no slide, here 4 with only 3 slides, and 0 leave the current slide
        // as it was.
        list.selectPosition(4);  // shows nothing
        QCOMPARE(list.currentSlide(), 3);
        list.selectPosition(0);
        QCOMPARE(list.currentSlide(), 3);
        list.selectPosition(1);
        QCOMPARE(list.currentSlide(), 1);
    }

    void showFirstSlide()
    {
        SlideList list;
        list.showFirstSlide();
        QCOMPARE(list.currentSlide(), 0);  // a package without slides leaves none current
        // appendSlide returns the new slide's number and, unlike addSlide, leaves the current
        // slide at 0 until showFirstSlide.
        for (int i = 0; i < 9; ++i)
            QCOMPARE(list.appendSlide(), i + 1);
        QCOMPARE(list.currentSlide(), 0);
        list.showFirstSlide();
        QCOMPARE(list.currentSlide(), 1);
        QCOMPARE(list.firstShown(), 1);
        QCOMPARE(list.selectedPosition(), 1);
    }

    void items()
    {
        SlideList list;
        list.addSlide();
        QSignalSpy changed(&list, &SlideList::changed);
        // File items are stored trimmed, and a path of blanks clears the picture.
        QVERIFY(list.setItem(1, SlideList::Item::Picture, u"  /tmp/a.jpg \t"_s));
        QCOMPARE(list.slide(1).pictureFile, u"/tmp/a.jpg"_s);
        QVERIFY(!list.slide(1).isEmpty());
        QVERIFY(list.setItem(1, SlideList::Item::Picture, u"   "_s));
        QVERIFY(list.slide(1).isEmpty());
        // Text is kept exactly as entered, yet whitespace-only text still leaves the slide empty
        // for isEmpty, firstEmptySlide and hasContent.
        QVERIFY(list.setItem(1, SlideList::Item::Text, u"  \r\n "_s));
        QCOMPARE(list.slide(1).text, u"  \r\n "_s);  // kept as entered
        QVERIFY(list.slide(1).isEmpty());            // but blank
        QCOMPARE(list.firstEmptySlide(), 1);
        QVERIFY(!list.hasContent());
        QVERIFY(list.setItem(1, SlideList::Item::Sound, u" a.mid"_s));
        QCOMPARE(list.slide(1).soundFile, u"a.mid"_s);
        QVERIFY(list.hasContent());
        QCOMPARE(list.firstEmptySlide(), 0);
        // Each of the four edits that changes what is drawn emits changed once.
        QCOMPARE(changed.count(), 4);

        // Durations are read as trimmed whole numbers; non-numbers, negatives and empty text
        // return false and keep the old value, and a duration change emits nothing.
        QVERIFY(list.setItem(1, SlideList::Item::Duration, u" 15 "_s));
        QCOMPARE(list.slide(1).duration, 15);
        QVERIFY(!list.setItem(1, SlideList::Item::Duration, u"abc"_s));
        QVERIFY(!list.setItem(1, SlideList::Item::Duration, u"-3"_s));
        QVERIFY(!list.setItem(1, SlideList::Item::Duration, QString()));
        QCOMPARE(list.slide(1).duration, 15);
        QVERIFY(!list.setItem(2, SlideList::Item::Text, u"x"_s));
        QVERIFY(!list.setItem(0, SlideList::Item::Text, u"x"_s));
        QCOMPARE(changed.count(), 4);  // durations are not drawn

        // The last argument sets the item without emitting changed.
        QVERIFY(list.setItem(1, SlideList::Item::Text, u"quiet"_s, true));
        QCOMPARE(changed.count(), 4);
        QCOMPARE(list.slide(1).text, u"quiet"_s);
    }

    void totals()
    {
        QTemporaryDir dir;
        QFile picture(dir.filePath(u"p.jpg"_s));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(1000, 'p'));
        picture.close();
        QFile sound(dir.filePath(u"s.mid"_s));
        QVERIFY(sound.open(QIODevice::WriteOnly));
        sound.write(QByteArray(30, 's'));
        sound.close();

        SlideList list;
        for (int i = 0; i < 4; ++i)
            list.addSlide();
        list.setItem(1, SlideList::Item::Picture, picture.fileName());
        list.setItem(1, SlideList::Item::Text, u"中文"_s);
        list.setItem(2, SlideList::Item::Sound, sound.fileName());
        // Text counts in bytes, untrimmed: "中文" counts 4 and " ab " 4, so textBytes is 8; each of
        // these Chinese characters is two bytes, as "中文a" giving 5 shows.
        list.setItem(2, SlideList::Item::Text, u" ab "_s);  // the untrimmed text counts
        // A picture file that does not exist counts 0 bytes.
        list.setItem(3, SlideList::Item::Picture, dir.filePath(u"gone.gif"_s));
        // Slide 4 is empty, so its three blanks are not counted.
        list.setItem(4, SlideList::Item::Text, u"   "_s);  // empty slide: left out
        QCOMPARE(list.totalSize(), qint64(1000 + 30 + 4 + 4));
        QCOMPARE(list.pictureBytes(), qint64(1000));
        QCOMPARE(list.soundBytes(), qint64(30));
        QCOMPARE(list.textBytes(), qint64(8));
        QCOMPARE(SlideList::itemSize(SlideList::Item::Text, u"中文a"_s), qint64(5));
        QCOMPARE(SlideList::itemSize(SlideList::Item::Picture, picture.fileName()), qint64(1000));
        QCOMPARE(SlideList::itemSize(SlideList::Item::Sound, dir.filePath(u"gone.mid"_s)), qint64(0));

        // clear removes every slide and resets the current slide and all totals to 0.
        list.clear();
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.currentSlide(), 0);
        QCOMPARE(list.pictureBytes(), qint64(0));
        QCOMPARE(list.totalSize(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestMmsSlideList)
#include "tst_mms_slidelist.moc"
