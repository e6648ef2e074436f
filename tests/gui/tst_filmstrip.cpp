// The filmstrip drawn over a slide list: captions, pictures, marks, the frame round the current
// slide, the scroll buttons and clicks on positions.
#include "Filmstrip.h"
#include "SlidePicture.h"

#include <QFrame>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestFilmstrip : public QObject
{
    Q_OBJECT

    QWidget *cell(const Filmstrip &strip, int position)
    {
        // Cells are found by object name alone, slidePosition1 to slidePosition7 in the checks
        // below, so renaming a cell in Filmstrip breaks every lookup here; an absent number gives
        // null.
        return strip.findChild<QWidget *>(u"slidePosition%1"_s.arg(position));
    }
    QLabel *part(const Filmstrip &strip, int position, const QString &name)
    {
        QWidget *c = cell(strip, position);
        // The label name is looked up only inside that one cell, so the same name such as caption
        // or textMark resolves separately for each position; a missing cell gives null.
        return c ? c->findChild<QLabel *>(name) : nullptr;
    }
    // A label with no pixmap set reports a null pixmap, so this tells an empty picture or
    // background from a drawn one; the label must not be null.
    bool hasPixmap(QLabel *label) { return !label->pixmap().isNull(); }

private slots:
    // With no slides all seven cells still exist and are captioned by their position (第1帧 to 第7帧),
    // with no background and both marks hidden, while the frame, the position label and the scroll
    // buttons show that nothing is current.
    void emptyStrip()
    {
        SlideList list;
        Filmstrip strip(&list);
        strip.show();
        for (int k = 1; k <= 7; ++k) {
            QVERIFY(cell(strip, k));
            QCOMPARE(part(strip, k, u"caption"_s)->text(), u"第%1帧"_s.arg(k));
            QVERIFY(!hasPixmap(part(strip, k, u"background"_s)));
            QVERIFY(part(strip, k, u"textMark"_s)->isHidden());
            QVERIFY(part(strip, k, u"soundMark"_s)->isHidden());
        }
        QVERIFY(strip.findChild<QFrame *>(u"selectionFrame"_s)->isHidden());
        QCOMPARE(strip.findChild<QLabel *>(u"positionLabel"_s)->text(), u"第0帧/共0帧"_s);
        QVERIFY(!strip.findChild<QPushButton *>(u"scrollLeftButton"_s)->isEnabled());
        QVERIFY(!strip.findChild<QPushButton *>(u"scrollRightButton"_s)->isEnabled());
        // With no current slide the phone view gets a null image, not a blank slide.
        QVERIFY(strip.currentPicture(QSize(100, 50)).isNull());
    }

    void slidesAndMarks()
    {
        QTemporaryDir dir;
        // A photo far larger than a thumbnail.
        QImage photo(2000, 1000, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        const QString photoPath = dir.filePath(u"photo.jpg"_s);
        // Its 2:1 shape is what the thumbnail and phone-view sizes checked below are worked out
        // from.
        QVERIFY(photo.save(photoPath, "JPEG"));
        // A truncated JPEG: drawn blank, nothing thrown.
        QFile full(photoPath);
        QVERIFY(full.open(QIODevice::ReadOnly));
        const QByteArray jpeg = full.readAll();
        const QString brokenPath = dir.filePath(u"broken.jpg"_s);
        QFile broken(brokenPath);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Only the first 20 bytes are kept, so the file exists under a JPEG name but cannot be
        // decoded.
        broken.write(jpeg.left(20));
        broken.close();

        SlideList list;
        Filmstrip strip(&list);
        strip.show();
        // Four slides fill positions 1 to 4 and leave 5 to 7 empty; setItem counts slides from 1,
        // as the captions do.
        for (int i = 0; i < 4; ++i)
            list.addSlide();
        list.setItem(1, SlideList::Item::Picture, photoPath);
        list.setItem(1, SlideList::Item::Text, u"你好"_s);
        // Neither clip.3GP nor a.mid is ever written, so the video and sound marks must come from
        // the names alone; the extension is upper case on purpose.
        list.setItem(2, SlideList::Item::Picture, dir.filePath(u"clip.3GP"_s));
        list.setItem(2, SlideList::Item::Sound, dir.filePath(u"a.mid"_s));
        list.setItem(3, SlideList::Item::Picture, brokenPath);
        list.setItem(4, SlideList::Item::Text, u"  "_s);

        const QPixmap thumb = part(strip, 1, u"picture"_s)->pixmap();
        // Worked size: 2000 x 1000 into 70 x 55 takes the smaller factor, min(0.035, 0.055) =
        // 0.035, giving 70 x 35.
        QCOMPARE(thumb.size(), QSize(70, 35));  // proportional inside 70 x 55
        QVERIFY(part(strip, 1, u"textMark"_s)->isVisibleTo(&strip));
        QVERIFY(!part(strip, 1, u"soundMark"_s)->isVisibleTo(&strip));
        // A video shows its mark, not its content.
        QCOMPARE(part(strip, 2, u"picture"_s)->pixmap().toImage(), Filmstrip::videoMark(Filmstrip::PictureSize).toImage());
        QVERIFY(part(strip, 2, u"soundMark"_s)->isVisibleTo(&strip));
        QVERIFY(!part(strip, 2, u"textMark"_s)->isVisibleTo(&strip));
        // A picture that fails to decode leaves the picture label empty yet the slide keeps its
        // background, as slide 4 does with whitespace-only text, while empty position 5 has none.
        QVERIFY(!hasPixmap(part(strip, 3, u"picture"_s)));
        QVERIFY(hasPixmap(part(strip, 3, u"background"_s)));
        // Blanks only: an empty slide without marks.
        QVERIFY(!part(strip, 4, u"textMark"_s)->isVisibleTo(&strip));
        QVERIFY(hasPixmap(part(strip, 4, u"background"_s)));
        QVERIFY(!hasPixmap(part(strip, 5, u"background"_s)));

        // Clearing the text hides its mark again.
        list.setItem(1, SlideList::Item::Text, u" \r\n"_s);
        QVERIFY(!part(strip, 1, u"textMark"_s)->isVisibleTo(&strip));

        // The phone view's picture: scaled to its box, the video mark, or the blank slide.
        list.goToSlide(1);
        // 2000 x 1000 into 300 x 100 is bounded by the height: factor 0.1 gives 200 x 100.
        QCOMPARE(strip.currentPicture(QSize(300, 100)).size(), QSize(200, 100));
        list.goToSlide(2);
        QCOMPARE(strip.currentPicture(QSize(100, 50)), Filmstrip::videoMark(QSize(100, 50)).toImage());
        list.goToSlide(4);
        // Slide 4 has no picture, so the phone view gets the blank slide at the box size.
        QCOMPARE(strip.currentPicture(QSize(100, 50)), Filmstrip::blankSlide(QSize(100, 50)).toImage());
        list.goToSlide(3);
        // Unlike the slide without a picture, a picture that cannot be decoded gives a null image.
        QVERIFY(strip.currentPicture(QSize(100, 50)).isNull());
    }

    // Eight slides overflow the seven positions, so adding them scrolls the strip to keep the
    // newest, current slide in view.
    void frameFollowsCurrentSlide()
    {
        SlideList list;
        Filmstrip strip(&list);
        strip.show();
        auto frame = strip.findChild<QFrame *>(u"selectionFrame"_s);
        auto left = strip.findChild<QPushButton *>(u"scrollLeftButton"_s);
        auto right = strip.findChild<QPushButton *>(u"scrollRightButton"_s);
        for (int i = 0; i < 8; ++i)
            list.addSlide();
        // Slides 2 to 8 shown, the eighth framed at position 7.
        QCOMPARE(part(strip, 1, u"caption"_s)->text(), u"第2帧"_s);
        QCOMPARE(part(strip, 7, u"caption"_s)->text(), u"第8帧"_s);
        QVERIFY(frame->isVisible());
        const QWidget *background7 = part(strip, 7, u"background"_s);
        // The frame sits one pixel outside the background of cell 7 on the left and top: its
        // origin is the cell position plus the background offset minus (1, 1), and its size is 83
        // x 83.
        QCOMPARE(frame->geometry(), QRect(cell(strip, 7)->pos() + background7->pos() - QPoint(1, 1), QSize(83, 83)));
        // Cells are laid out 80 pixels apart.
        QCOMPARE(cell(strip, 2)->x() - cell(strip, 1)->x(), 80);
        // Left is on because slide 1 is scrolled out; right is off because the last slide already
        // sits at position 7.
        QVERIFY(left->isEnabled());
        QVERIFY(!right->isEnabled());
        QCOMPARE(strip.findChild<QLabel *>(u"positionLabel"_s)->text(), u"第8帧/共8帧"_s);

        // Scrolling moves the view by one slide without changing the current slide, so the frame
        // hides while slide 8 is out of view.
        QTest::mouseClick(left, Qt::LeftButton);
        QCOMPARE(part(strip, 1, u"caption"_s)->text(), u"第1帧"_s);
        QVERIFY(frame->isHidden());  // slide 8 scrolled out, still current
        QCOMPARE(list.currentSlide(), 8);
        QVERIFY(!left->isEnabled());
        QVERIFY(right->isEnabled());

        // After the scroll, position 3 holds slide 3, so a click inside that cell makes it current
        // and brings the frame and label back.
        QTest::mouseClick(cell(strip, 3), Qt::LeftButton, {}, QPoint(40, 50));
        QCOMPARE(list.currentSlide(), 3);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->x(), cell(strip, 3)->x() - 1);
        QCOMPARE(strip.findChild<QLabel *>(u"positionLabel"_s)->text(), u"第3帧/共8帧"_s);

        QTest::mouseClick(right, Qt::LeftButton);
        QCOMPARE(part(strip, 1, u"caption"_s)->text(), u"第2帧"_s);
        // The frame follows its slide, not its position: slide 3 is now in cell 2, so the frame
        // sits at that cell's x minus 1.
        QCOMPARE(frame->x(), cell(strip, 2)->x() - 1);  // slide 3 is now at position 2

        list.deleteSlide(3);
        // With seven slides left, position 7 shows slide 7; none of these slides has a picture, so
        // its picture label stays empty.
        QCOMPARE(part(strip, 7, u"caption"_s)->text(), u"第7帧"_s);
        QVERIFY(!hasPixmap(part(strip, 7, u"picture"_s)));

        list.clear();
        // Clearing the list returns to the empty state: the frame is hidden, captions count
        // positions from 1 and no cell has a background.
        QVERIFY(frame->isHidden());
        QCOMPARE(part(strip, 1, u"caption"_s)->text(), u"第1帧"_s);
        QVERIFY(!hasPixmap(part(strip, 1, u"background"_s)));
    }

    void clickOnEmptyPositionDoesNothing()
    {
        SlideList list;
        Filmstrip strip(&list);
        strip.show();
        list.addSlide();
        list.addSlide();
        // Position 5 holds no slide, so the click leaves slide 2, the last one added, current; a
        // click on position 1 still selects.
        QTest::mouseClick(cell(strip, 5), Qt::LeftButton, {}, QPoint(40, 50));
        QCOMPARE(list.currentSlide(), 2);
        QTest::mouseClick(cell(strip, 1), Qt::LeftButton, {}, QPoint(40, 50));
        QCOMPARE(list.currentSlide(), 1);
    }

    void pictureLoader()
    {
        QTemporaryDir dir;
        QImage small(40, 30, QImage::Format_RGB32);
        small.fill(Qt::red);
        QVERIFY(small.save(dir.filePath(u"small.png"_s), "PNG"));
        // 40 x 30 already fits in 70 x 55, so it comes back at its own size.
        QCOMPARE(SlidePicture::load(dir.filePath(u"small.png"_s), QSize(70, 55)).size(), QSize(40, 30));  // never enlarged
        QString error;
        // A missing file gives a null image and fills the optional error text.
        QVERIFY(SlidePicture::load(dir.filePath(u"gone.jpg"_s), QSize(70, 55), &error).isNull());
        QVERIFY(!error.isEmpty());
        QVERIFY(SlidePicture::isVideo(u"a.3gp"_s));
        QVERIFY(SlidePicture::isVideo(u"A.3GP"_s));
        // Only a final .3gp extension counts, in any case; .3gp followed by .jpg does not.
        QVERIFY(!SlidePicture::isVideo(u"a.3gp.jpg"_s));
    }
};

QTEST_MAIN(TestFilmstrip)
#include "tst_filmstrip.moc"
