// The slide player and the preview dialog: playback with its timing stepped by hand, the sound
// calls and their errors, the video mark and the blank slide, stepping, and stored packages.
#include "Dialogs.h"
#include "FakeMediaPlayer.h"
#include "Log.h"
#include "MmsPreviewDialog.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "SlidePicture.h"
#include "SlidePlayer.h"
#include "TestFolder.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a path inside the test data folder's mms subfolder, so data(u"no_body.ems"_s) gives
// "<test data>/mms/no_body.ems".
QString data(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/"_s + name;
}

// Builds one slide whose duration is given in seconds. An empty sound or picture path means the
// slide has none, which is why the last two parameters default to empty.
MmsSlide slide(int seconds, const QString &text, const QString &sound = QString(), const QString &picture = QString())
{
    MmsSlide s;
    s.duration = seconds;
    s.text = text;
    s.soundFile = sound;
    s.pictureFile = picture;
    return s;
}

// Gives an empty byte array when the file cannot be opened, so a missing data file shows up as a
// failed load in the test rather than as an exception.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test. init() installs a fresh fake media player before every test, and
// cleanup() removes it afterwards. Error-level log lines are collected so a test can check what
// was reported without any dialog appearing.
class TestMmsPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMediaPlayer::Installer> m_sound;
    // Only Error-level lines reach this list, and init() clears it before each test.
    QStringList m_log;

    // Reads the slide text box by its object name. These helpers depend on the player keeping the
    // object names "slideText", "soundMark", "slidePicture" and the button names.
    QString shownText(SlidePlayer &player) { return player.findChild<QPlainTextEdit *>(u"slideText"_s)->toPlainText(); }
    // isVisibleTo(&player) asks whether the player itself shows the mark. The answer does not
    // depend on whether the player's own window is visible.
    bool soundMarkShown(SlidePlayer &player)
    {
        return player.findChild<QLabel *>(u"soundMark"_s)->isVisibleTo(&player);
    }
    // Converts the label's current pixmap to a QImage so it can be compared pixel by pixel with
    // the images that SlidePicture produces.
    QImage shownPicture(SlidePlayer &player)
    {
        return player.findChild<QLabel *>(u"slidePicture"_s)->pixmap().toImage();
    }
    void press(SlidePlayer &player, const QString &button)
    {
        QTest::mouseClick(player.findChild<QToolButton *>(button), Qt::LeftButton);
    }

private slots:
    // Test mode makes Dialogs record messages instead of opening them, which is what lets later
    // tests read Dialogs::shown(). The sink drops every level except Error.
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        Log::setSink([this](Log::Level level, const QString &text) {
            if (level == Log::Error)
                m_log.append(text);
        });
    }

    // Each test gets a new installer, and the tests read FakeMediaPlayer::calls and set
    // failOpening as if nothing remained from an earlier test.
    void init()
    {
        m_sound = std::make_unique<FakeMediaPlayer::Installer>();
        Dialogs::reset();
        m_log.clear();
    }

    // Drops the installer so that the next init() installs a fresh one.
    void cleanup()
    {
        m_sound.reset();
    }

    // Timeline with three slides of 2 s, 3 s and 4 s. After Play, the first recorded change is at
    // 1000 ms, when a.mid opens and plays while the text stays "one". "two" follows 2000 ms later
    // at 3000, and "three" 3000 ms after that at 6000. The show ends at 10000 ms, which changes
    // neither the text nor the calls, so it is never recorded.
    void playsWithItsTiming()
    {
        SlidePlayer player;
        player.show();
        // The manual timer must be set before playing. From then on, time moves only through
        // advance().
        player.slideshow()->timer()->setManual(true);
        player.setSlides({slide(2, u"one"_s, u"/r/a.mid"_s), slide(3, u"two"_s), slide(4, u"three"_s, u"/r/c.amr"_s)});
        player.showFirstSlide();
        QCOMPARE(shownText(player), u"one"_s);
        QVERIFY(soundMarkShown(player));
        // Showing the first slide displays the sound mark but plays nothing until Play is pressed.
        QCOMPARE(FakeMediaPlayer::calls, QStringList());  // no sound on opening

        press(player, u"playButton"_s);
        StepTimer *timer = player.slideshow()->timer();
        QStringList seen;
        // Steps 100 ms at a time up to 12 s. A step is recorded only if the text or the call list
        // differs from before that step.
        for (int t = 100; t <= 12000; t += 100) {
            const QString before = shownText(player) + FakeMediaPlayer::calls.join(u',');
            timer->advance(100);
            if (shownText(player) + FakeMediaPlayer::calls.join(u',') != before)
                seen.append(u"%1@%2"_s.arg(shownText(player)).arg(t));
        }
        QCOMPARE(seen, (QStringList{u"one@1000"_s, u"two@3000"_s, u"three@6000"_s}));
        // The last slide ended at 10000 ms, so by 12000 ms the show has stopped on its own.
        QVERIFY(!player.slideshow()->isPlaying());
        // The first ringtone plays until the slide without sound, the last one goes on.
        QCOMPARE(FakeMediaPlayer::calls,
                 (QStringList{u"open a.mid"_s, u"play"_s, u"stop"_s, u"close"_s, u"open c.amr"_s, u"play"_s}));
        QVERIFY(soundMarkShown(player));
        // The sound of the last slide is still open after the show ends.
        QCOMPARE(player.soundPlayer()->fileName(), u"/r/c.amr"_s);
        // Pausing stops it.
        press(player, u"pauseButton"_s);
        // mid(6) skips the six calls checked above. Pausing adds exactly a stop and a close.
        QCOMPARE(FakeMediaPlayer::calls.mid(6), (QStringList{u"stop"_s, u"close"_s}));
        // Closing the sound clears the player's file name.
        QVERIFY(player.soundPlayer()->fileName().isEmpty());
        QCOMPARE(m_log, QStringList());
    }

    // failOpening makes the fake player fail to open bad.amr. Stepping to that slide still shows
    // its text and sound mark. The failure becomes one log line with code 18101 and no dialog.
    void soundErrorsAreOnlyLogged()
    {
        SlidePlayer player;
        player.show();
        FakeMediaPlayer::failOpening = u"bad.amr"_s;
        player.setSlides({slide(5, u"one"_s), slide(5, u"two"_s, u"/r/bad.amr"_s)});
        player.showFirstSlide();
        press(player, u"nextButton"_s);
        QCOMPARE(shownText(player), u"two"_s);
        QVERIFY(soundMarkShown(player));
        QCOMPARE(m_log, QStringList{u"Code:18101,执行[TFrm_Preview.SetPreview]时发生错误,cannot open bad.amr"_s});
        QCOMPARE(Dialogs::shown().size(), 0);
        // What the media framework finds later is logged the same way.
        emit player.soundPlayer()->failed(u"no decoder"_s);
        // A failure signalled later by the sound player gets the same prefix, with only the reason
        // changed.
        QCOMPARE(m_log.last(), u"Code:18101,执行[TFrm_Preview.SetPreview]时发生错误,no decoder"_s);
    }

    // Previous on the first slide and Next on the last slide leave the slide unchanged. None of
    // these slides has sound, so the mark stays hidden.
    void stepping()
    {
        SlidePlayer player;
        player.show();
        player.setSlides({slide(5, u"one"_s), slide(5, u"two"_s), slide(5, u"three"_s)});
        player.showFirstSlide();
        press(player, u"previousButton"_s);
        QCOMPARE(shownText(player), u"one"_s);
        press(player, u"nextButton"_s);
        press(player, u"nextButton"_s);
        QCOMPARE(shownText(player), u"three"_s);
        press(player, u"nextButton"_s);
        QCOMPARE(shownText(player), u"three"_s);
        press(player, u"previousButton"_s);
        QCOMPARE(shownText(player), u"two"_s);
        QVERIFY(!soundMarkShown(player));
    }

    // The four slides hold a .3GP video, no picture, a 300×100 photo and a truncated JPEG. The
    // video gets the video mark, and both the missing and the unreadable picture get the blank
    // slide. The photo is scaled down to 105×35, which keeps its 3:1 ratio.
    void pictures()
    {
        SlidePlayer player;
        player.show();
        const QString photo = data(u"pictures/wide_300x100.jpg"_s);
        player.setSlides({slide(1, u"a"_s, {}, u"/v/clip.3GP"_s), slide(1, u"b"_s), slide(1, u"c"_s, {}, photo),
                          slide(1, u"d"_s, {}, data(u"pictures/truncated.jpg"_s))});
        player.showFirstSlide();
        QCOMPARE(shownPicture(player), SlidePicture::videoMark(SlidePlayer::PictureBox).toImage());
        press(player, u"nextButton"_s);
        QCOMPARE(shownPicture(player), SlidePicture::blankSlide(SlidePlayer::PictureBox).toImage());
        press(player, u"nextButton"_s);
        QCOMPARE(shownPicture(player).size(), QSize(105, 35));
        press(player, u"nextButton"_s);
        QCOMPARE(shownPicture(player), SlidePicture::blankSlide(SlidePlayer::PictureBox).toImage());
    }

    // With no slides set, the first slide is blank, and Play shows exactly one message asking for
    // the content to be set first.
    void nothingToPlay()
    {
        SlidePlayer player;
        player.show();
        player.showFirstSlide();
        QCOMPARE(shownPicture(player), SlidePicture::blankSlide(SlidePlayer::PictureBox).toImage());
        press(player, u"playButton"_s);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().text, u"请先设置彩信内容，然后再播放彩信！"_s);
    }

    // ModalDriver runs the lambda once the modal dialog appears. Inside it, the test plays for
    // 1000 ms so the sound opens, then closes the dialog with close(). Closing must stop and close
    // the sound and leave no current dialog behind.
    void dialogShowsFirstSlideAndStopsSoundOnClose()
    {
        bool opened = false;
        QString title;
        QString firstText;
        QStringList callsWhilePlaying;
        auto ran = ModalDriver::when<MmsPreviewDialog>([&](MmsPreviewDialog *dialog) {
            opened = dialog == MmsPreviewDialog::current();
            title = dialog->windowTitle();
            SlidePlayer *player = dialog->player();
            firstText = shownText(*player);
            player->slideshow()->timer()->setManual(true);
            QTest::mouseClick(player->findChild<QToolButton *>(u"playButton"_s), Qt::LeftButton);
            player->slideshow()->timer()->advance(1000);
            callsWhilePlaying = FakeMediaPlayer::calls;
            dialog->close();  // the window's own close box
        });
        // showSlides returns only after the dialog has closed, so the checks below read the values
        // the lambda stored.
        MmsPreviewDialog::showSlides(nullptr, {slide(3, u"one"_s, u"/r/a.mid"_s)});
        QVERIFY(*ran);
        QVERIFY(opened);
        QCOMPARE(title, u"彩信预览"_s);
        QCOMPARE(firstText, u"one"_s);
        QCOMPARE(callsWhilePlaying, (QStringList{u"open a.mid"_s, u"play"_s}));
        QCOMPARE(FakeMediaPlayer::calls, (QStringList{u"open a.mid"_s, u"play"_s, u"stop"_s, u"close"_s}));
        QVERIFY(!MmsPreviewDialog::current());
    }

    // Loading a stored package unpacks each slide's media into AppPath/temp, named after the
    // package plus the slide index, for example two_slides0.mid. It also keeps a copy in
    // AppPath/work.
    void storedPackage()
    {
        TestFolder folder(false);
        MmsPreviewDialog dialog;
        QString error;
        // Lists only the files in temp, which are the unpacked media.
        const auto unpacked = [] { return QDir(AppPath + u"temp"_s).entryList(QDir::Files); };
        // On failure, loadPackage fills error, and QVERIFY2 prints that text.
        QVERIFY2(dialog.loadPackage(u"two_slides.ems"_s, readAll(data(u"two_slides.ems"_s)), &error), qPrintable(error));
        const QList<MmsSlide> slides = dialog.player()->slideshow()->slides();
        QCOMPARE(slides.size(), 2);
        QCOMPARE(slides.at(0).duration, 120);
        QCOMPARE(slides.at(0).soundFile, AppPath + u"temp/two_slides0.mid"_s);
        QCOMPARE(slides.at(1).duration, 1);
        QCOMPARE(slides.at(1).pictureFile, AppPath + u"temp/two_slides1.3gp"_s);
        QVERIFY(QFile::exists(AppPath + u"work/two_slides.ems"_s));
        dialog.show();
        // The first slide comes from the message the dialog posts to itself on showing.
        QCoreApplication::sendPostedEvents(&dialog);
        // The stored slide text keeps its CRLF line ends, while the text box shows plain LF line
        // ends.
        QCOMPARE(slides.at(0).text, u"中文abc\r\n第二行\r\n"_s);
        QCOMPARE(shownText(*dialog.player()), u"中文abc\n第二行\n"_s);
        QCOMPARE(unpacked().size(), 5);
        // Loading again replaces the files; slides given as they are let them go.
        QVERIFY(dialog.loadPackage(u"two_slides.ems"_s, readAll(data(u"two_slides.ems"_s)), &error));
        // Loading the same package again replaces its files, so there are still five rather than
        // ten.
        QCOMPARE(unpacked().size(), 5);
        // Giving slides directly, even an empty list, removes the files the earlier package
        // unpacked.
        dialog.loadSlides({});
        QCOMPARE(unpacked(), QStringList());
    }

    // The files a preview unpacked go when it closes; the work copy stays.
    void previewLeavesNoTempFiles()
    {
        // The zero-delay timer fires inside showPackage's modal loop. It records the temp files
        // while the dialog is open, then closes the dialog. current() is checked so nothing
        // happens if no dialog opened.
        TestFolder folder(false);
        QStringList whileShown;
        QTimer::singleShot(0, this, [&] {
            if (MmsPreviewDialog *dialog = MmsPreviewDialog::current()) {
                whileShown = QDir(AppPath + u"temp"_s).entryList(QDir::Files);
                dialog->close();
            }
        });
        MmsPreviewDialog::showPackage(nullptr, u"two_slides.ems"_s, readAll(data(u"two_slides.ems"_s)));
        // Five unpacked files exist while the dialog is shown, and none remain after it closes.
        QCOMPARE(whileShown.size(), 5);
        QCOMPARE(QDir(AppPath + u"temp"_s).entryList(QDir::Files), QStringList());
        QVERIFY(QFile::exists(AppPath + u"work/two_slides.ems"_s));
    }

    // A package whose base64 content cannot be decoded is refused. The decoder's message is shown
    // once under its caption, no preview opens, and neither temp nor work is created.
    void refusedPackageIsReported()
    {
        TestFolder folder(false);
        // A dialog that opened after all is closed again, so the test goes on to fail.
        auto opened = ModalDriver::when<MmsPreviewDialog>([](MmsPreviewDialog *dialog) { dialog->close(); });
        // The name passed here differs from the data file's name. Only the passed name would be
        // used for any work copy.
        MmsPreviewDialog::showPackage(nullptr, u"x.ems"_s, readAll(data(u"broken_uneven_base64.ems"_s)));
        QVERIFY(!*opened);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().text, u"Uneven size in DecodeToStream."_s);
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QVERIFY(!QDir(AppPath + u"temp"_s).exists());
        QVERIFY(!QDir(AppPath + u"work"_s).exists());
    }

    // A package without a body loads successfully. After the posted first-slide message is
    // handled, the dialog shows the blank slide and empty text.
    void packageWithoutSlidesShowsTheBlankPhone()
    {
        TestFolder folder(false);
        MmsPreviewDialog dialog;
        QString error;
        QVERIFY(dialog.loadPackage(u"no_body.ems"_s, readAll(data(u"no_body.ems"_s)), &error));
        dialog.show();
        QCoreApplication::sendPostedEvents(&dialog);
        QCOMPARE(shownPicture(*dialog.player()), SlidePicture::blankSlide(SlidePlayer::PictureBox).toImage());
        QCOMPARE(shownText(*dialog.player()), QString());
    }
};

QTEST_MAIN(TestMmsPreview)
#include "tst_mms_preview.moc"
