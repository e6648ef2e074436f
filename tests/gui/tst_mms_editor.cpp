// The MMS editor driven as a user drives it, alone with a host of the test's own and with the
// real compose window: the phone view and size line, the pickers, the subject, the slide
// commands, saving into MmsFiles with its size limit, loading, importing and exporting.
#include "Ansi.h"
#include "Clock.h"
#include "ComposeMmsEditing.h"
#include "ComposeRules.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FakeMediaPlayer.h"
#include "MmsEditor.h"
#include "MmsFileStore.h"
#include "MmsPackageBuilder.h"
#include "MmsPackageFormat.h"
#include "MmsPackageUnpacker.h"
#include "MmsPreviewDialog.h"
#include "ModalDriver.h"
#include "PickedFile.h"
#include "ProgramDatabase.h"
#include "ProgramFolder.h"
#include "ProgramState.h"
#include "SlideList.h"
#include "SlidePlayer.h"
#include "TestFolder.h"
#include "TimeZoneScope.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Pinned in init for each test; saved rows, the From field and package file names all derive from
// this instant.
const QDateTime FixedNow(QDate(2010, 3, 15), QTime(12, 0, 0));

QString picture(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/pictures/"_s + name;
}

QString sound(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/sounds/"_s + name;
}

QString package(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/"_s + name;
}

// Stands in for the compose window behind the editor. It reports a product that tests can change,
// and records every package handed back and every refresh requested.
class TestHost : public MmsEditorHost
{
public:
    // By default a product of type 2 with id 108, matching the MMS product set up in initTestCase.
    QString product = u"108: 彩信"_s;
    QString productId = u"108"_s;
    int productType = 2;
    QList<RMmspackBaseinfo> received;
    int refreshes = 0;

    QString productText() const override { return product; }
    QString currentProductId() const override { return productId; }
    int currentProductType() const override { return productType; }
    void receivePackage(const RMmspackBaseinfo &p) override { received.append(p); }
    void postRefresh() override { ++refreshes; }
};

// The message boxes shown, without the file and folder dialogs.
QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown()) {
        // Only message boxes are kept; records of other kinds, such as "open" for a file dialog,
        // are skipped.
        if (r.kind == u"message"_s)
            texts << r.text;
    }
    return texts;
}

// Returns -1 when the query fails, so a failure is not mistaken for an empty table.
int rowCount()
{
    QSqlQuery q(ADOConnection1());
    return q.exec(u"SELECT count(*) FROM MmsFiles"_s) && q.next() ? q.value(0).toInt() : -1;
}

QByteArray textPartOf(const QByteArray &packageText, int slide = 0)
{
    MmsPackageContent content;
    if (!MmsPackageUnpacker::parse(packageText, &content, nullptr) || content.slides.size() <= slide)
        return QByteArray("<none>");
    for (const MmsPackagePart &part : std::as_const(content.slides.at(slide).parts)) {
        if (part.tag == u"text"_s)
            return part.content;
    }
    return QByteArray("<none>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestMmsEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    std::unique_ptr<FakeMediaPlayer::Installer> m_sound;
    TestHost m_host;

    // A missing child only logs a warning naming it and returns null, so a later crash can be
    // traced to the name.
    template <typename T>
    T *child(QWidget &w, const QString &name)
    {
        T *found = w.findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    // A real mouse click, so a disabled button ignores it; Qt delivers no mouse events to disabled
    // widgets.
    void click(QWidget &w, const QString &button) { QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton); }

    // An editor with one slide holding the text and the subject given.
    std::unique_ptr<MmsEditor> editorWith(const QString &subject, const QString &text)
    {
        // The editor starts with one slide, so the text lands in slide 1.
        auto editor = std::make_unique<MmsEditor>(&m_host);
        editor->show();
        child<QLineEdit>(*editor, u"subjectEdit"_s)->setText(subject);
        child<QPlainTextEdit>(*editor, u"slideTextEdit"_s)->setPlainText(text);
        return editor;
    }

private slots:
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        ProductDetail mms;
        mms.productId = u"108"_s;
        mms.name = u"彩信"_s;
        mms.productType = 2;
        // The 50 size limits belong to this product; sizeLimit shows a package one byte over 50K
        // being refused.
        mms.mmsType = 1;
        mms.mmsVideoSize = 50;
        mms.mmsOtherSize = 50;
        // A copy with id 1005 and type 4, a product that is not type 2.
        ProductDetail other = mms;
        other.productId = u"1005"_s;
        other.productType = 4;
        ProductDetails = {mms, other};
    }

    void init()
    {
        // A fresh folder and database for each test, so MmsFiles starts empty each time.
        m_folder = std::make_unique<TestFolder>();
        const QString error = m_database.open(*m_folder, ProgramDatabase::LoginOnly);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The fake media player stands in for real playback, and its calls are recorded in
        // FakeMediaPlayer::calls.
        m_sound = std::make_unique<FakeMediaPlayer::Installer>();
        Dialogs::reset();
        Clock::setNow([] { return FixedNow; });
        // The host is reset, so product type and counters from an earlier test do not carry over.
        m_host = TestHost();
    }

    void cleanup()
    {
        Clock::setNow({});
        Dialogs::reset();
        // The library hook is cleared, so the library buttons start disabled in the next test.
        MmsEditor::materialLibrary = {};
        m_sound.reset();
        m_database.close();
        m_folder.reset();
    }

    void startsWithOneEmptySlide_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("advice");
        // Only these two product texts are checked: one starting with 108 shows the size advice,
        // one starting with 101 hides it.
        QTest::newRow("108 shows the advice") << u"108: x"_s << true;
        QTest::newRow("101 hides it") << u"101: x"_s << false;
    }
    void startsWithOneEmptySlide()
    {
        QFETCH(QString, product);
        QFETCH(bool, advice);
        m_host.product = product;
        MmsEditor editor(&m_host);
        editor.show();
        QCOMPARE(editor.windowTitle(), u"创建彩信"_s);
        QCOMPARE(child<QPushButton>(editor, u"confirmButton"_s)->text(), u"确定"_s);
        QCOMPARE(editor.slides()->count(), 1);
        QCOMPARE(editor.slides()->currentSlide(), 1);
        // A new slide's duration field shows 120.
        QCOMPARE(child<QLineEdit>(editor, u"durationEdit"_s)->text(), u"120"_s);
        // Even an empty slide counts 1024 bytes, shown as 1.0000k. The size line falls to 0.0000k
        // only when no slide is left, as slideCommands shows.
        QCOMPARE(child<QLabel>(editor, u"sizeLabel"_s)->text(),
                 u"第1帧/共1帧  彩信大小约为：1.0000k  图片/视频：0.0000k  铃声：0.0000k  文字：0.0000k"_s);
        QCOMPARE(child<QLabel>(editor, u"sizeAdviceLabel"_s)->isVisibleTo(&editor), advice);
        QCOMPARE(child<QLabel>(editor, u"sizeAdviceLabel"_s)->text(),
                 u"彩信接收要视手机情况，建议普通彩信<50K，视频彩信<90K。"_s);
        // Nothing plugged in yet for the libraries.
        QVERIFY(!child<QPushButton>(editor, u"pictureLibraryButton"_s)->isEnabled());
        QVERIFY(child<QPushButton>(editor, u"pickPictureButton"_s)->isEnabled());
        // The Excel import button shows only in personal mode; personalMode checks that it appears
        // there.
        QVERIFY(!child<QPushButton>(editor, u"importExcelButton"_s)->isVisibleTo(&editor));
    }

    void phoneView_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QRect>("pictureBox");
        // The x positions fit centring across 222 pixels: (222 − 100) / 2 = 61 and (222 − 40) / 2
        // = 91. The 300-wide picture is cut to a width of 167 at x 27, and its height of 100 is
        // kept. Every picture starts at y 123.
        QTest::newRow("100x50") << u"small_100x50.jpg"_s << QRect(61, 123, 100, 50);
        QTest::newRow("300x100") << u"wide_300x100.jpg"_s << QRect(27, 123, 167, 100);
        QTest::newRow("gif 40x30") << u"small_40x30.gif"_s << QRect(91, 123, 40, 30);
    }
    void phoneView()
    {
        QFETCH(QString, file);
        QFETCH(QRect, pictureBox);
        MmsEditor editor(&m_host);
        editor.show();
        // The queued name answers the open dialog that the button shows.
        Dialogs::queueFileName(picture(file));
        click(editor, u"pickPictureButton"_s);
        QCOMPARE(child<QLineEdit>(editor, u"pictureEdit"_s)->text(), picture(file));
        QCOMPARE(editor.slides()->slide(1).pictureFile, picture(file));
        QLabel *shown = child<QLabel>(editor, u"slidePicture"_s);
        QCOMPARE(shown->geometry(), pictureBox);
        QVERIFY(!shown->pixmap().isNull());
        // The text sits below the picture, in what is left of 185 pixels.
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"你好"_s);
        QPlainTextEdit *view = child<QPlainTextEdit>(editor, u"slideTextView"_s);
        QCOMPARE(view->toPlainText(), u"你好"_s);
        // For the 100 × 50 picture, the text view starts at y 173 and is 185 − 50 = 135 pixels
        // high.
        QCOMPARE(view->geometry(), QRect(27, pictureBox.bottom() + 1, 167, 185 - pictureBox.height()));
        const qint64 size = QFileInfo(picture(file)).size();
        // "你好" counts 4 bytes, shown as 0.0039k (4 / 1024). The total adds the picture's bytes and
        // the fixed 1024: a 2048-byte picture would give (2048 + 4 + 1024) / 1024 = 3.0039k.
        QCOMPARE(child<QLabel>(editor, u"sizeLabel"_s)->text(),
                 u"第1帧/共1帧  彩信大小约为：%1k  图片/视频：%2k  铃声：0.0000k  文字：0.0039k"_s
                     .arg(QString::asprintf("%.4f", (size + 4 + 1024) / 1024.0), QString::asprintf("%.4f", size / 1024.0)));
        QCOMPARE(shownTexts(), QStringList());
    }

    void pickersRefuseOtherFiles_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // Each picker refuses a file type other than its own and shows a message captioned with
        // the picker's title.
        QTest::newRow("picture") << u"pickPictureButton"_s << u"/tmp/a.png"_s << u"选择视频/图片"_s
                                 << u"选择的文件类型不是3GP，或不是JPG和GIF，请重新选择！"_s;
        QTest::newRow("sound") << u"pickSoundButton"_s << u"/tmp/a.wav"_s << u"选择声音"_s
                               << u"选择的文件类型不是规定类型，请重新选择！"_s;
        QTest::newRow("text") << u"pickTextButton"_s << u"/tmp/a.doc"_s << u"导入文字"_s
                              << u"选择的文件类型不是TXT，请重新选择！"_s;
    }
    void pickersRefuseOtherFiles()
    {
        QFETCH(QString, button);
        QFETCH(QString, file);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        MmsEditor editor(&m_host);
        editor.show();
        Dialogs::queueFileName(file);
        click(editor, button);
        const QList<Dialogs::Record> shown = Dialogs::shown();
        QCOMPARE(shown.size(), 2);  // the file dialog, then the refusal
        QCOMPARE(shown.at(0).kind, u"open"_s);
        QCOMPARE(shown.at(1).text, text);
        QCOMPARE(shown.at(1).caption, caption);
        QCOMPARE(shown.at(1).icon, Dialogs::Information);
        // The refused pick leaves the slide equal to a default MmsSlide.
        QCOMPARE(editor.slides()->slide(1), MmsSlide());
    }

    // What is no file to read is refused with what it is, before anything of it is read: a FIFO
    // (an open that waited on it would hang here), a link to a device, a file over the limit.
    void pickersRefuseWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("reason");
        // Each picker is paired with the byte limit it reads against; importing a package is
        // bounded by the whole-package limit.
        const QList<std::tuple<const char *, QString, qint64>> pickers = {
            {"picture", u"pickPictureButton|a.jpg"_s, MmsPackageFormat::MaxPartFileBytes},
            {"sound", u"pickSoundButton|a.amr"_s, MmsPackageFormat::MaxPartFileBytes},
            {"text", u"pickTextButton|a.txt"_s, MmsPackageFormat::MaxSlideTextFileBytes},
            {"package", u"importButton|a.ems"_s, MmsPackageFormat::MaxPackageBytes},
        };
        for (const auto &[picker, where, limit] : pickers) {
            const QString button = where.section(u'|', 0, 0);
            // Each name keeps an extension its picker accepts, so the refusal can only come from
            // what the path is, not from its type.
            const QString name = where.section(u'|', 1);
            QTest::addRow("%s FIFO", picker) << button << name << u"fifo"_s << limit << u"管道"_s;
            QTest::addRow("%s /dev/zero", picker) << button << name << u"zero"_s << limit << u"字符设备"_s;
            // The expected reason is the limit as PickedFile::sizeText formats it.
            QTest::addRow("%s too large", picker)
                << button << name << u"large"_s << limit << PickedFile::sizeText(limit);
        }
    }
    void pickersRefuseWhatIsNoFile()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(qint64, limit);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (kind == u"fifo"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"zero"_s) {
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        } else {
            QFile sparse(path);
            // resize makes a sparse file one byte over the limit without writing limit + 1 bytes.
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(limit + 1));
        }
        MmsEditor editor(&m_host);
        editor.show();
        // "old" is set so that a failed pick which still cleared or replaced the text would show.
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"old"_s);
        const MmsSlide before = editor.slides()->slide(1);
        Dialogs::queueFileName(path);
        click(editor, button);
        const QList<Dialogs::Record> shown = Dialogs::shown();
        QCOMPARE(shown.size(), 2); // the file dialog, then the refusal
        // The message names the path in native separators together with the reason. It never uses
        // the 文件不存在 text, so a pipe or device is not reported as absent.
        QVERIFY2(shown.at(1).text.contains(QDir::toNativeSeparators(path)) && shown.at(1).text.contains(reason),
                 qPrintable(shown.at(1).text));
        QVERIFY(!shown.at(1).text.contains(u"文件不存在"_s));
        QCOMPARE(shown.at(1).icon, Dialogs::Warning);
        QCOMPARE(child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->toPlainText(), u"old"_s);
        QCOMPARE(editor.slides()->slide(1), before);
    }

    // A text of more than a moment's read is read off the window thread and still replaces the
    // slide's text whole.
    void longTextFileIsReadWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"long.txt"_s);
        QByteArray line(1000, 'a');
        QByteArray bytes;
        // Lines of 1000 'a' plus CR LF are added until the bytes pass WindowThreadReadBytes, so
        // the read takes the path off the window thread.
        while (bytes.size() <= PickedFile::WindowThreadReadBytes)
            bytes += line + "\r\n";
        QVERIFY(writeFile(path, bytes));
        MmsEditor editor(&m_host);
        editor.show();
        Dialogs::queueFileName(path);
        click(editor, u"pickTextButton"_s);
        const QString text = child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->toPlainText();
        // Expected text: trimmed drops the final CR LF, and every other CR LF becomes a single
        // newline.
        QCOMPARE(text, QString::fromLatin1(bytes.trimmed()).replace(u"\r\n"_s, u"\n"_s));
    }

    // So is a package: it is read and unpacked off the window thread and shown whole.
    void largePackageIsImportedWhole()
    {
        QTemporaryDir dir;
        MmsPackageBuilder builder;
        builder.setSubject(u"big"_s);
        builder.begin();
        // 300 × 1024 characters of text in one slide, so the package file passes
        // WindowThreadReadBytes, as the check below confirms.
        const QString text(300 * 1024, u'a');
        QVERIFY(builder.addPart(builder.addSlide(10), text, MmsPartKind::Text) > 0);
        const QString path = dir.filePath(u"big.ems"_s);
        QVERIFY(writeFile(path, builder.packageText()));
        QVERIFY(QFileInfo(path).size() > PickedFile::WindowThreadReadBytes);
        MmsEditor editor(&m_host);
        editor.show();
        Dialogs::queueFileName(path);
        click(editor, u"importButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"导入完毕"_s});
        // A slide's text read from a package ends with its line end, as a small one's does.
        QCOMPARE(editor.slides()->slide(1).text, text + u"\r\n"_s);
    }

    void brokenPictureReportedOnce()
    {
        MmsEditor editor(&m_host);
        editor.show();
        Dialogs::queueFileName(picture(u"truncated.jpg"_s));
        click(editor, u"pickPictureButton"_s);
        const QStringList texts = shownTexts();
        QCOMPARE(texts.size(), 1);
        // The image decoder's own message is passed on in the refusal.
        QVERIFY2(texts.at(0).contains(u"Premature end of JPEG file"_s), qPrintable(texts.at(0)));
        QCOMPARE(Dialogs::shown().at(1).caption, u"选择视频/图片"_s);
        // Kept and drawn blank from now on, without another word.
        QCOMPARE(editor.slides()->slide(1).pictureFile, picture(u"truncated.jpg"_s));
        QVERIFY(child<QLabel>(editor, u"slidePicture"_s)->pixmap().isNull());
        click(editor, u"addSlideButton"_s);
        // Clicking slidePosition1 at (40, 50) selects slide 1 again. Redrawing its broken picture
        // must not repeat the message.
        QTest::mouseClick(editor.findChild<QWidget *>(u"slidePosition1"_s), Qt::LeftButton, {}, QPoint(40, 50));
        QCOMPARE(editor.slides()->currentSlide(), 1);
        QCOMPARE(child<QLineEdit>(editor, u"pictureEdit"_s)->text(), picture(u"truncated.jpg"_s));
        // Still two records: the file dialog and the single message.
        QCOMPARE(Dialogs::shown().size(), 2);
    }

    void textFileReplacesTheText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("GBK") << QByteArray("\xc4\xe3\xba\xc3\r\nabc\r\n") << u"你好\nabc"_s;
        QTest::newRow("UTF-8") << QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd\nabc") << u"你好\nabc"_s;
        // In this row the byte order mark is dropped and the lone CR becomes a line break.
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xef\xbb\xbf\xe4\xbd\xa0\rb") << u"你\nb"_s;
    }
    void textFileReplacesTheText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir dir;
        // The upper-case extension is accepted just as .txt is.
        const QString path = dir.filePath(u"words.TXT"_s);
        QVERIFY(writeFile(path, bytes));
        MmsEditor editor(&m_host);
        editor.show();
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"old"_s);
        Dialogs::queueFileName(path);
        click(editor, u"pickTextButton"_s);
        QCOMPARE(child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->toPlainText(), text);
        // The slide keeps its line breaks as CR LF.
        QCOMPARE(editor.slides()->slide(1).text, QString(text).replace(u"\n"_s, u"\r\n"_s));
    }

    void deleteMenuAndLibrary()
    {
        // Stands in for the library dialog: the sound library's name yields ring.amr, and any
        // other name yields the small picture.
        MmsEditor::materialLibrary = [](QWidget *, const QString &library) {
            return library == u"铃声素材库"_s ? sound(u"ring.amr"_s) : picture(u"small_100x50.jpg"_s);
        };
        MmsEditor editor(&m_host);
        editor.show();
        QPushButton *soundLibrary = child<QPushButton>(editor, u"soundLibraryButton"_s);
        QVERIFY(soundLibrary->isEnabled());
        QTest::mouseClick(soundLibrary, Qt::LeftButton);
        QCOMPARE(editor.slides()->slide(1).soundFile, sound(u"ring.amr"_s));
        QMenu *libraries = editor.findChild<QMenu *>(u"pictureLibraryMenu"_s);
        // The third action of the picture library menu.
        libraries->actions().at(2)->trigger();  // "视频库"
        QCOMPARE(editor.slides()->slide(1).pictureFile, picture(u"small_100x50.jpg"_s));

        QMenu *deletes = editor.findChild<QMenu *>(u"deleteItemMenu"_s);
        // aboutToShow is emitted by hand, so the menu sets its actions' enabled states without
        // being opened.
        emit deletes->aboutToShow();
        QVERIFY(deletes->actions().at(0)->isEnabled());
        QVERIFY(deletes->actions().at(1)->isEnabled());
        QVERIFY(!deletes->actions().at(2)->isEnabled());  // no text
        // The second action removes the sound. The first then removes the picture, which leaves
        // the slide empty.
        deletes->actions().at(1)->trigger();
        QCOMPARE(editor.slides()->slide(1).soundFile, QString());
        deletes->actions().at(0)->trigger();
        QVERIFY(editor.slides()->slide(1).isEmpty());
    }

    void addingStopsAtFifteen()
    {
        MmsEditor editor(&m_host);
        editor.show();
        // The editor starts with one slide, so fourteen adds reach fifteen, each making the new
        // slide current.
        for (int i = 0; i < 14; ++i)
            click(editor, u"addSlideButton"_s);
        QCOMPARE(editor.slides()->count(), 15);
        QCOMPARE(editor.slides()->currentSlide(), 15);
        QCOMPARE(shownTexts(), QStringList());
        click(editor, u"addSlideButton"_s);
        QCOMPARE(editor.slides()->count(), 15);
        QCOMPARE(shownTexts(), QStringList{u"最大不能超过15帧!"_s});
        QCOMPARE(Dialogs::shown().last().caption, u"提示"_s);
    }

    void subjectLength()
    {
        MmsEditor editor(&m_host);
        editor.show();
        QLineEdit *subject = child<QLineEdit>(editor, u"subjectEdit"_s);
        QLabel *length = child<QLabel>(editor, u"subjectLengthLabel"_s);
        subject->setFocus();
        // The typed "|" is dropped.
        QTest::keyClicks(subject, u"a|b"_s);
        QCOMPARE(subject->text(), u"ab"_s);
        QCOMPARE(length->text(), u"当前长度:2字符; 最大长度:90字符"_s);
        // Thirty Chinese characters measure 90, three each, which is exactly the limit.
        subject->setText(QString(30, QChar(0x4E2D)));
        QCOMPARE(length->text(), u"当前长度:90字符; 最大长度:90字符"_s);
        // A key typed at the limit is ignored without a message; the check below confirms that
        // nothing was shown.
        QTest::keyClicks(subject, u"x"_s);
        QCOMPARE(subject->text(), QString(30, QChar(0x4E2D)));
        QTest::keyClick(subject, Qt::Key_Backspace);
        QCOMPARE(subject->text(), QString(29, QChar(0x4E2D)));
        QCOMPARE(shownTexts(), QStringList());
        // Pasted past the limit: cut to fit, told once; a pasted "|" goes.
        subject->setText(QString(29, QChar(0x4E2D)) + u"|abcd"_s);
        QCOMPARE(subject->text(), QString(29, QChar(0x4E2D)) + u"abc"_s);
        QCOMPARE(shownTexts(), QStringList{u"超过最大长度(这里汉字占3个字符左右的长度)!"_s});
        QCOMPARE(length->text(), u"当前长度:90字符; 最大长度:90字符"_s);
    }

    void durationTakesDigitsOnly()
    {
        MmsEditor editor(&m_host);
        editor.show();
        QLineEdit *duration = child<QLineEdit>(editor, u"durationEdit"_s);
        duration->setFocus();
        duration->selectAll();
        // The "x" is ignored, leaving "5".
        QTest::keyClicks(duration, u"5x"_s);
        QCOMPARE(duration->text(), u"5"_s);
        QCOMPARE(editor.slides()->slide(1).duration, 5);
        duration->clear();
        QCOMPARE(editor.slides()->slide(1).duration, 5);  // an empty field keeps it
        QTest::keyClicks(duration, u"1234"_s);
        // The field holds at most three digits, so "1234" stops at "123".
        QCOMPARE(duration->text(), u"123"_s);
        QCOMPARE(editor.slides()->slide(1).duration, 123);
    }

    void confirmChecks_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("slidesWithText");
        QTest::addColumn<bool>("deleteAll");
        QTest::addColumn<QString>("text");
        // The blank-subject row also has an empty second slide, yet only the subject message is
        // expected. The subject is checked first, and only the first failure is reported.
        QTest::newRow("blank subject") << u"  "_s << 1 << false << u"主题不能为空!!"_s;
        QTest::newRow("no slide") << u"s"_s << 0 << true << u"目前为空帧!!"_s;
        QTest::newRow("an empty slide") << u"s"_s << 1 << false << u"第2帧为空!!"_s;
    }
    void confirmChecks()
    {
        QFETCH(QString, subject);
        QFETCH(int, slidesWithText);
        QFETCH(bool, deleteAll);
        QFETCH(QString, text);
        MmsEditor editor(&m_host);
        editor.show();
        // Slides with text, then one added empty slide; in the third row that empty slide is slide
        // 2.
        for (int i = 0; i < slidesWithText; ++i)
            editor.slides()->setItem(i + 1, SlideList::Item::Text, u"t"_s);
        editor.slides()->addSlide();
        // The OK answers the delete-all question, and clearShown drops that question so only
        // confirm's message is compared.
        if (deleteAll) {
            Dialogs::queueAnswer(Dialogs::IdOk);
            click(editor, u"deleteAllButton"_s);
            Dialogs::clearShown();
        }
        child<QLineEdit>(editor, u"subjectEdit"_s)->setText(subject);
        if (deleteAll) {
            // Editing is off without slides; the button is pressed in code.
            editor.confirm();
        } else {
            click(editor, u"confirmButton"_s);
        }
        QCOMPARE(shownTexts(), QStringList{text});
        QVERIFY(editor.isVisible());
        // Nothing is stored, nothing reaches the host, and the confirm button is usable again
        // after the refusal.
        QCOMPARE(rowCount(), 0);
        QVERIFY(m_host.received.isEmpty());
        if (!deleteAll)
            QVERIFY(child<QPushButton>(editor, u"confirmButton"_s)->isEnabled());
    }

    void saveNewDraft()
    {
        // The subject is padded with spaces; it is saved trimmed.
        auto editor = editorWith(u" 新品 "_s, u"abc"_s);
        click(*editor, u"confirmButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"已经保存到草稿箱"_s});
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        QCOMPARE(m_host.refreshes, 1);
        QCOMPARE(m_host.received.size(), 1);
        const RMmspackBaseinfo p = m_host.received.first();
        // The name depends only on the pinned clock: twoSavesInOneSecond gets the same name for
        // two saves.
        QCOMPARE(p.FileName, u"4b9db0c0.ems"_s);
        QCOMPARE(p.PrdID, u"108"_s);
        // From is "0315", the month and day of FixedNow.
        QCOMPARE(p.From, u"0315"_s);
        QCOMPARE(p.Title, u"新品"_s);
        QCOMPARE(p.FrameNum, 1);
        // Three bytes of text plus the fixed 1024.
        QCOMPARE(p.SizeShow, 3 + 1024);
        QCOMPARE(p.Size, int(p.Stream.size()));
        QCOMPARE(textPartOf(p.Stream), QByteArray("abc"));
        const auto row = MmsFileStore().find(p.AutoID.toLongLong());
        QVERIFY(row);
        QCOMPARE(row->stateType, u"草稿箱"_s);
        QCOMPARE(row->content.mmsFile, p.Stream);
        QCOMPARE(row->content.title, u"新品"_s);
        QCOMPARE(row->timeCreate, FixedNow);
        // The package file lived only for the build; the strip is empty afterwards.
        QVERIFY(!QFile::exists(AppPath + p.FileName));
        // The slide strip is emptied after a save.
        QCOMPARE(editor->slides()->count(), 0);
    }

    void twoSavesInOneSecond()
    {
        auto first = editorWith(u"one"_s, u"1"_s);
        click(*first, u"confirmButton"_s);
        auto second = editorWith(u"two"_s, u"2"_s);
        click(*second, u"confirmButton"_s);
        QCOMPARE(m_host.received.size(), 2);
        // The same file name but two separate rows, so the name is not used as the row key.
        QCOMPARE(m_host.received.at(0).FileName, m_host.received.at(1).FileName);
        QVERIFY(m_host.received.at(0).AutoID != m_host.received.at(1).AutoID);
        QCOMPARE(MmsFileStore().find(m_host.received.at(0).AutoID.toLongLong())->content.title, u"one"_s);
        QCOMPARE(MmsFileStore().find(m_host.received.at(1).AutoID.toLongLong())->content.title, u"two"_s);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("50,176 bytes of parts") << 50176 << true;
        QTest::newRow("50,177 bytes") << 50177 << false;
    }
    void sizeLimit()
    {
        QFETCH(int, bytes);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString sound = dir.filePath(u"ring.amr"_s);
        // The sound file has bytes − 1 bytes and the text "x" one more, so the parts total bytes.
        // SizeShow adds 1024: 50176 + 1024 = 51200, exactly 50K, is kept; 50177 gives 51201 and is
        // refused.
        QVERIFY(writeFile(sound, QByteArray(bytes - 1, 'r')));
        auto editor = editorWith(u"size"_s, u"x"_s);
        editor->setSoundPath(sound);
        click(*editor, u"confirmButton"_s);
        if (saved) {
            QCOMPARE(shownTexts(), QStringList{u"已经保存到草稿箱"_s});
            QCOMPARE(m_host.received.first().SizeShow, 51200);
        } else {
            QCOMPARE(shownTexts(),
                     QStringList{u"生成的彩信文件大小为：51201字节(50K),超过 50K 不能发送,请重新编辑。"_s});
            // The over-size package is refused with a warning. Nothing is stored or handed over,
            // and the editor stays open with its slide.
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Warning);
            QCOMPARE(rowCount(), 0);
            QVERIFY(m_host.received.isEmpty());
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->slides()->count(), 1);
        }
    }

    void loadedPackageGrowsOnce()
    {
        auto editor = editorWith(u"s"_s, u"abc"_s);
        click(*editor, u"confirmButton"_s);
        RMmspackBaseinfo saved = m_host.received.takeFirst();
        QCOMPARE(textPartOf(saved.Stream), QByteArray("abc"));
        // Two rounds, each loading the last saved package and saving it again.
        for (int round = 0; round < 2; ++round) {
            MmsEditorRequest request;
            request.editExisting = true;
            request.editAutoId = saved.AutoID.toLongLong();
            request.packageFileName = saved.FileName;
            request.packageText = saved.Stream;
            MmsEditor again(&m_host);
            again.prepare(request);
            again.show();
            QCOMPARE(child<QLineEdit>(again, u"subjectEdit"_s)->text(), u"s"_s);
            QCOMPARE(again.slides()->count(), 1);
            // The loaded text gains a CR LF at its end.
            QCOMPARE(again.slides()->slide(1).text, u"abc\r\n"_s);
            Dialogs::clearShown();
            click(again, u"confirmButton"_s);
            // Saving an existing row shows "已经保存" instead of the draft-box message.
            QCOMPARE(shownTexts(), QStringList{u"已经保存"_s});
            const RMmspackBaseinfo next = m_host.received.takeFirst();
            QCOMPARE(next.AutoID, saved.AutoID);
            // The second round keeps "abc\r\n" without a second CR LF, and SizeShow is 5 + 1024
            // both times.
            QCOMPARE(textPartOf(next.Stream), QByteArray("abc\r\n"));
            QCOMPARE(next.SizeShow, 5 + 1024);
            saved = next;
        }
        // Both rounds updated the one row; no new row was added.
        QCOMPARE(rowCount(), 1);
        // The copy read back stays in work/, its parts in temp/.
        QVERIFY(QFile::exists(AppPath + u"work/"_s + saved.FileName));
    }

    void editedRowThatHasGoneIsKept()
    {
        MmsEditorRequest request;
        request.editExisting = true;
        // No row with id 999 exists.
        request.editAutoId = 999;
        auto editor = std::make_unique<MmsEditor>(&m_host);
        editor->prepare(request);
        editor->show();
        child<QLineEdit>(*editor, u"subjectEdit"_s)->setText(u"s"_s);
        child<QPlainTextEdit>(*editor, u"slideTextEdit"_s)->setPlainText(u"t"_s);
        click(*editor, u"confirmButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"已经保存到草稿箱"_s});
        QCOMPARE(rowCount(), 1);
        // Saving inserts a new row rather than writing to id 999.
        QVERIFY(m_host.received.first().AutoID != u"999"_s);
        QVERIFY(MmsFileStore().find(m_host.received.first().AutoID.toLongLong()));
    }

    void notAnMmsProductStopsEverything()
    {
        // Type 4 is not an MMS product, and both save and export are refused before anything is
        // built.
        m_host.productType = 4;
        QTemporaryDir out;
        auto editor = editorWith(u"s"_s, u"t"_s);
        click(*editor, u"confirmButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"必须先选择产品类型!"_s});
        Dialogs::clearShown();
        Dialogs::queueFileName(out.path());
        click(*editor, u"exportButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"必须先选择产品类型!"_s});
        // No exported file, no row, no handed package and no package file left in AppPath.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(rowCount(), 0);
        QVERIFY(m_host.received.isEmpty());
        QVERIFY(QDir(AppPath).entryList({u"*.ems"_s}, QDir::Files).isEmpty());
    }

    void textsGbkCannotHoldAreRefused_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Each text holds a character GBK cannot encode, and the message names which text it is
        // in.
        QTest::newRow("subject") << u"主题😀"_s << u"t"_s << u"主题中含有无法保存的字符，请修改！"_s;
        QTest::newRow("slide") << u"主题"_s << u"笑😀"_s << u"第1帧的文字中含有无法保存的字符，请修改！"_s;
    }
    void textsGbkCannotHoldAreRefused()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto editor = editorWith(subject, text);
        click(*editor, u"confirmButton"_s);
        QCOMPARE(shownTexts(), QStringList{message});
        QCOMPARE(rowCount(), 0);
        QVERIFY(m_host.received.isEmpty());
    }

    void missingFileFailsTheBuild()
    {
        auto editor = editorWith(u"s"_s, u"t"_s);
        // The path points to a file that does not exist.
        editor->setPicturePath(picture(u"gone.jpg"_s));
        // Counted as nothing in the size line...
        QCOMPARE(child<QLabel>(*editor, u"sizeLabel"_s)->text(),
                 u"第1帧/共1帧  彩信大小约为：1.0010k  图片/视频：0.0000k  铃声：0.0000k  文字：0.0010k"_s);
        // ...but the build fails on it and nothing is stored.
        click(*editor, u"confirmButton"_s);
        const QStringList texts = shownTexts();
        QCOMPARE(texts.size(), 1);
        // The build error names the missing file.
        QVERIFY2(texts.first().contains(u"gone.jpg"_s), qPrintable(texts.first()));
        QCOMPARE(rowCount(), 0);
        QVERIFY(m_host.received.isEmpty());
        QVERIFY(QDir(AppPath).entryList({u"*.ems"_s}, QDir::Files).isEmpty());
    }

    void exportThenImport()
    {
        QTemporaryDir out;
        // The subject's & and < must survive the round trip, and so must the text's line break and
        // leading space.
        auto editor = editorWith(u"a&b <c>"_s, u"第一帧\n second"_s);
        editor->setPicturePath(picture(u"small_100x50.jpg"_s));
        // The second slide gets the sound and a duration of 7.
        click(*editor, u"addSlideButton"_s);
        editor->setSoundPath(sound(u"ring.amr"_s));
        child<QLineEdit>(*editor, u"durationEdit"_s)->setText(u"7"_s);
        Dialogs::queueFileName(out.path());
        click(*editor, u"exportButton"_s);
        const QString folder = out.path() + u'/';
        // The message names the folder and the file, and only that file is written.
        QCOMPARE(Dialogs::shown().last().text, u"导出完毕("_s + folder + u"4b9db0c0.ems)"_s);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{u"4b9db0c0.ems"_s});
        QVERIFY(QDir(AppPath).entryList({u"*.ems"_s}, QDir::Files).isEmpty());
        QCOMPARE(rowCount(), 0);
        QVERIFY(m_host.received.isEmpty());

        MmsEditor imported(&m_host);
        imported.show();
        Dialogs::clearShown();
        Dialogs::queueFileName(folder + u"4b9db0c0.ems"_s);
        click(imported, u"importButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"导入完毕"_s});
        // The first record is the open dialog, whose text is the file filter.
        QCOMPARE(Dialogs::shown().first().text, u"彩信文件(*.ems)"_s);
        QCOMPARE(child<QLineEdit>(imported, u"subjectEdit"_s)->text(), u"a&b <c>"_s);
        QCOMPARE(imported.slides()->count(), 2);
        // After an import slide 1 is current.
        QCOMPARE(imported.slides()->currentSlide(), 1);
        QCOMPARE(imported.slides()->slide(1).text, u"第一帧\r\n second\r\n"_s);
        // The picture and the sound are unpacked into temp/ under the package's base name followed
        // by a digit.
        QCOMPARE(imported.slides()->slide(1).pictureFile, AppPath + u"temp/4b9db0c00.jpg"_s);
        QCOMPARE(imported.slides()->slide(2).soundFile, AppPath + u"temp/4b9db0c01.amr"_s);
        QCOMPARE(imported.slides()->slide(2).duration, 7);
        QCOMPARE(child<QPlainTextEdit>(imported, u"slideTextEdit"_s)->toPlainText(), u"第一帧\n second\n"_s);
        QVERIFY(child<QLineEdit>(imported, u"subjectEdit"_s)->isEnabled());
    }

    void exportChecks()
    {
        QTemporaryDir out;
        MmsEditor editor(&m_host);
        editor.show();
        // An empty editor refuses to export before any file dialog is shown.
        click(editor, u"exportButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"当前彩信没有内容!"_s});
        Dialogs::clearShown();
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"t"_s);
        click(editor, u"addSlideButton"_s);
        child<QLineEdit>(editor, u"subjectEdit"_s)->setText(u"s"_s);
        Dialogs::queueFileName(out.path());
        click(editor, u"exportButton"_s);
        // Export's message ends in three '!', unlike confirm's two, and the editor moves to the
        // empty slide.
        QCOMPARE(Dialogs::shown().last().text, u"第2帧为空!!!"_s);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Warning);
        QCOMPARE(editor.slides()->currentSlide(), 2);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    }

    void refusedPackages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("uneven Base64") << u"broken_uneven_base64.ems"_s << u"Uneven size in DecodeToStream."_s;
        QTest::newRow("alphabet") << u"broken_alphabet.ems"_s << u"Invalid character in Base64 text."_s;
        QTest::newRow("unsafe src") << u"hostile_src_up.ems"_s << u"Unsafe part name in package."_s;
        QTest::newRow("duration") << u"bad_duration.ems"_s << u"Invalid slide duration."_s;
        // More than the editor can make, refused before a file is written.
        QTest::newRow("16 slides") << u"too_many_slides.ems"_s << u"最大不能超过15帧!"_s;
        QTest::newRow("four parts in a slide") << u"too_many_parts.ems"_s << u"Too many parts in one slide."_s;
        QTest::newRow("nested part") << u"nested_part.ems"_s << u"Package nested too deeply."_s;
    }
    void refusedPackages()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFile f(package(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Loaded from a stored row: nothing written, not even the work copy.
        MmsEditor loaded(&m_host);
        loaded.show();
        // loadPackage returns false and shows only the refusal message.
        QVERIFY(!loaded.loadPackage(file, bytes));
        QCOMPARE(shownTexts(), QStringList{text});
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(loaded.slides()->count(), 0);
        QVERIFY(!child<QLineEdit>(loaded, u"subjectEdit"_s)->isEnabled());
        // Both work and temp are either absent or empty.
        QVERIFY(!QDir(AppPath + u"work"_s).exists() || QDir(AppPath + u"work"_s).isEmpty());
        QVERIFY(!QDir(AppPath + u"temp"_s).exists() || QDir(AppPath + u"temp"_s).isEmpty());
        // Imported as a file: the same, and no "导入完毕".
        Dialogs::clearShown();
        MmsEditor imported(&m_host);
        imported.show();
        Dialogs::queueFileName(package(file));
        click(imported, u"importButton"_s);
        // Compared with the last record, because the first one is the file dialog.
        QCOMPARE(shownTexts().last(), text);
        QCOMPARE(imported.slides()->count(), 0);
    }

    // The temp files of a loaded or imported package go once its slides are no longer edited:
    // when another package replaces them, on "新建", and when the editor closes.
    void unpackedFilesGoWhenNoLongerShown()
    {
        const QDir temp(AppPath + u"temp"_s);
        QFile f(package(u"two_slides.ems"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray stored = f.readAll();
        {
            MmsEditor editor(&m_host);
            editor.show();
            Dialogs::queueFileName(package(u"two_slides.ems"_s));
            click(editor, u"importButton"_s);
            QCOMPARE(editor.slides()->count(), 2);
            // two_slides.ems unpacks into five temp files.
            QCOMPARE(temp.entryList(QDir::Files).size(), 5);
            QVERIFY(QFile::exists(editor.slides()->slide(1).soundFile));

            // Loading a package without slides replaces the previous one: its five files go, and
            // only no_body.smil is left.
            QVERIFY(editor.loadPackage(u"no_body.ems"_s, "<package64><body></body></package64>"));
            QCOMPARE(temp.entryList(QDir::Files), QStringList{u"no_body.smil"_s});

            QVERIFY(editor.loadPackage(u"stored.ems"_s, stored));
            QCOMPARE(temp.entryList(QDir::Files).size(), 5);
            Dialogs::queueAnswer(Dialogs::IdOk);  // the question before the slides go
            click(editor, u"newButton"_s);
            QCOMPARE(temp.entryList(QDir::Files), QStringList());

            // Loaded again so that the editor's destruction below has files to remove.
            QVERIFY(editor.loadPackage(u"stored.ems"_s, stored));
            QCOMPARE(temp.entryList(QDir::Files).size(), 5);
        }
        QCOMPARE(temp.entryList(QDir::Files), QStringList());
        // The work copy is not a temp file.
        QVERIFY(QFile::exists(AppPath + u"work/stored.ems"_s));
    }

    void packageWithoutSlides()
    {
        QFile f(package(u"no_body.ems"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        MmsEditor editor(&m_host);
        editor.show();
        QVERIFY(editor.loadPackage(u"no_body.ems"_s, f.readAll()));
        // No slides and no current slide, adding is disabled, and the duration field keeps its
        // default of 120.
        QCOMPARE(editor.slides()->count(), 0);
        QCOMPARE(editor.slides()->currentSlide(), 0);
        QVERIFY(!child<QPushButton>(editor, u"addSlideButton"_s)->isEnabled());
        QCOMPARE(child<QLineEdit>(editor, u"durationEdit"_s)->text(), u"120"_s);
        QCOMPARE(shownTexts(), QStringList());
    }

    void slideCommands()
    {
        MmsEditor editor(&m_host);
        editor.show();
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"one"_s);
        click(editor, u"addSlideButton"_s);
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"two"_s);
        // Clicking a thumbnail shows that slide.
        QTest::mouseClick(editor.findChild<QWidget *>(u"slidePosition1"_s), Qt::LeftButton, {}, QPoint(40, 50));
        QCOMPARE(child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->toPlainText(), u"one"_s);
        // "新建" asks first; Cancel (the default) keeps everything.
        click(editor, u"newButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"该操作将删除当前的已经编辑的帧，是否继续？"_s});
        // The question offers OK and Cancel.
        QCOMPARE(Dialogs::shown().first().buttons, Dialogs::OkCancel);
        QCOMPARE(editor.slides()->count(), 2);
        Dialogs::queueAnswer(Dialogs::IdOk);
        click(editor, u"newButton"_s);
        QCOMPARE(editor.slides()->count(), 1);
        // After "新建" the edit mode is back to new.
        QCOMPARE(editor.currentEditMode(), MmsEditor::newMode());
        QVERIFY(child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->toPlainText().isEmpty());
        // Deleting the last slide leaves nothing to edit.
        click(editor, u"deleteSlideButton"_s);
        QCOMPARE(editor.slides()->count(), 0);
        QVERIFY(!child<QPushButton>(editor, u"addSlideButton"_s)->isEnabled());
        QVERIFY(child<QPushButton>(editor, u"newButton"_s)->isEnabled());
        QVERIFY(child<QPushButton>(editor, u"cancelButton"_s)->isEnabled());
        // With no slide left, every figure is zero, the fixed 1024 included.
        QCOMPARE(child<QLabel>(editor, u"sizeLabel"_s)->text(),
                 u"第0帧/共0帧  彩信大小约为：0.0000k  图片/视频：0.0000k  铃声：0.0000k  文字：0.0000k"_s);
        // "删除" of everything asks; Cancel keeps. ("新建" without content asks nothing.)
        click(editor, u"newButton"_s);
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"x"_s);
        Dialogs::clearShown();
        click(editor, u"deleteAllButton"_s);
        QCOMPARE(shownTexts(), QStringList{u"确定删除当前的全部帧?"_s});
        // With no answer queued, Cancel applies and the slide is kept.
        QCOMPARE(editor.slides()->count(), 1);
    }

    void personalMode()
    {
        MmsEditorRequest request;
        request.personalMode = true;
        auto editor = std::make_unique<MmsEditor>(&m_host);
        editor->prepare(request);
        editor->show();
        QCOMPARE(editor->windowTitle(), u"个性化彩信"_s);
        // Personal mode renames the confirm button and shows the Excel and flag buttons.
        QCOMPARE(child<QPushButton>(*editor, u"confirmButton"_s)->text(), u"提交"_s);
        QVERIFY(child<QPushButton>(*editor, u"importExcelButton"_s)->isVisibleTo(editor.get()));
        QVERIFY(child<QPushButton>(*editor, u"insertFlagButton"_s)->isVisibleTo(editor.get()));
        child<QLineEdit>(*editor, u"subjectEdit"_s)->setText(u"s"_s);
        child<QPlainTextEdit>(*editor, u"slideTextEdit"_s)->setPlainText(u"t"_s);
        click(*editor, u"confirmButton"_s);
        // Confirm in personal mode shows no message, stores nothing and leaves the editor open.
        QCOMPARE(shownTexts(), QStringList());
        QCOMPARE(rowCount(), 0);
        QVERIFY(editor->isVisible());
    }

    void closingPostsRefreshForMmsProductsOnly_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("type 2") << 2 << 1;
        QTest::newRow("type 4") << 4 << 0;
    }
    void closingPostsRefreshForMmsProductsOnly()
    {
        QFETCH(int, type);
        QFETCH(int, refreshes);
        m_host.productType = type;
        MmsEditor editor(&m_host);
        editor.show();
        // Cancel closes the editor; a refresh is posted only for the type 2 product.
        click(editor, u"cancelButton"_s);
        QVERIFY(!editor.isVisible());
        QCOMPARE(m_host.refreshes, refreshes);
    }

    void previewShowsTheSlides()
    {
        MmsEditor editor(&m_host);
        editor.show();
        // The text is blanks only, and the sound path is padded with spaces.
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"  "_s);
        editor.setSoundPath(u" "_s + sound(u"ring.amr"_s) + u" "_s);
        QList<MmsSlide> seen;
        QString firstText = u"unset"_s;
        bool soundMarked = false;
        // The callback runs once the preview dialog is open. It closes the dialog so the modal
        // click can return, and *ran reports whether it ran at all.
        auto ran = ModalDriver::when<MmsPreviewDialog>([&](MmsPreviewDialog *preview) {
            seen = preview->player()->slideshow()->slides();
            soundMarked = preview->findChild<QLabel *>(u"soundMark"_s)->isVisibleTo(preview);
            firstText = preview->findChild<QPlainTextEdit *>(u"slideText"_s)->toPlainText();
            preview->findChild<QPushButton *>(u"closeButton"_s)->click();
        });
        click(editor, u"previewButton"_s);
        QVERIFY(*ran);
        QVERIFY(soundMarked);
        QCOMPARE(seen.size(), 1);
        // The preview gets the trimmed sound path and an empty text for the blank one.
        QCOMPARE(seen.first().soundFile, sound(u"ring.amr"_s));
        QCOMPARE(seen.first().text, QString());  // blanks only are left out
        QCOMPARE(firstText, QString());
        // The preview is freed once closed.
        QVERIFY(!MmsPreviewDialog::current());
        // The first slide's sound was not played on opening.
        QCOMPARE(FakeMediaPlayer::calls, QStringList());
    }

    // The editor and the preview as drawn: the slide's picture lands in the phone view at its
    // place. With BRISVANE_SCREENSHOT_DIR set the two windows are saved there as pictures.
    void drawnWindows()
    {
        m_host.product = u"108: 彩信（50K）"_s;
        MmsEditor editor(&m_host);
        editor.show();
        // Waiting for exposure makes grab draw real pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        child<QLineEdit>(editor, u"subjectEdit"_s)->setText(u"新品发布会邀请函"_s);
        editor.setPicturePath(picture(u"small_100x50.jpg"_s));
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"诚邀您参加新品发布会。\n时间：周五下午三点"_s);
        click(editor, u"addSlideButton"_s);
        editor.setPicturePath(picture(u"wide_300x100.jpg"_s));
        editor.setSoundPath(sound(u"ring.amr"_s));
        child<QPlainTextEdit>(editor, u"slideTextEdit"_s)->setPlainText(u"地点：会展中心"_s);
        // Back to slide 1, so its green picture is the one drawn.
        QTest::mouseClick(editor.findChild<QWidget *>(u"slidePosition1"_s), Qt::LeftButton, {}, QPoint(40, 50));
        const QImage shot = editor.grab().toImage();
        QCOMPARE(shot.size(), editor.size());
        // The green 100 x 50 picture at (61, 123) of the phone view, which is at (10, 40).
        const QPoint phone = child<QWidget>(editor, u"phoneView"_s)->pos();
        // The picture's centre: 61 + 50, 123 + 25 inside the phone view.
        const QRgb centre = shot.pixel(phone + QPoint(61 + 50, 123 + 25));
        QVERIFY2(qGreen(centre) > 100 && qRed(centre) < 60 && qBlue(centre) < 60, qPrintable(QString::number(centre, 16)));
        const QString folder = qEnvironmentVariable("BRISVANE_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(shot.save(folder + u"/mms-editor.png"_s));

        QImage previewShot;
        QString previewText;
        auto ran = ModalDriver::when<MmsPreviewDialog>([&](MmsPreviewDialog *preview) {
            previewText = preview->findChild<QPlainTextEdit *>(u"slideText"_s)->toPlainText();
            previewShot = preview->grab().toImage();
            // reject closes the preview so the click returns.
            preview->reject();
        });
        click(editor, u"previewButton"_s);
        QVERIFY(*ran);
        QVERIFY(!previewText.isEmpty());
        QVERIFY(!previewShot.isNull());
        if (!folder.isEmpty())
            QVERIFY(previewShot.save(folder + u"/mms-preview.png"_s));
    }

    void composeWindowOpensTheEditor_data()
    {
        QTest::addColumn<QString>("autoId");
        QTest::addColumn<QString>("packageProduct");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("edit");
        // Edit mode only for a stored id with the current product and type 2; a zero or empty id,
        // type 4 or another product starts anew.
        QTest::newRow("never stored") << u"0"_s << u"108"_s << 2 << false;
        QTest::newRow("stored, type 2") << u"12"_s << u"108"_s << 2 << true;
        QTest::newRow("type 4 always starts anew") << u"12"_s << u"108"_s << 4 << false;
        QTest::newRow("product 105") << u"12"_s << u"105"_s << 2 << false;
        QTest::newRow("empty id") << QString() << u"108"_s << 2 << false;
    }
    void composeWindowOpensTheEditor()
    {
        QFETCH(QString, autoId);
        QFETCH(QString, packageProduct);
        QFETCH(int, type);
        QFETCH(bool, edit);
        ComposeWindow compose;
        compose.CurrentProductId = u"108"_s;
        compose.CurrentProductType = type;
        compose.MmsPackage.AutoID = autoId;
        compose.MmsPackage.PrdID = packageProduct;
        // requestFor decides between editing the stored package and starting a new one.
        const MmsEditorRequest request = ComposeMmsEditing::requestFor(compose);
        QCOMPARE(request.editExisting, edit);
        QCOMPARE(request.editAutoId, edit ? qint64(12) : qint64(0));
        QCOMPARE(request.productId, u"108"_s);
    }

    void composeWithoutProductOpensNothing()
    {
        bool opened = false;
        // The hook is replaced, so the click shows whether an editor would have been opened.
        ComposeWindow::mmsEditor = [&opened](ComposeWindow *) { opened = true; };
        ComposeWindow compose;
        compose.show();
        // With no product list the product text is empty.
        QCOMPARE(compose.productText(), QString());
        compose.findChild<QPushButton *>(u"editMmsButton"_s)->click();
        QVERIFY(!opened);
        QCOMPARE(shownTexts(), QStringList{u"请先选择产品"_s});
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        ComposeWindow::mmsEditor = {};
    }

    // The editor gets the schedule as picked, also a time the desktop's zone skips that day.
    void composeScheduleTheZoneSkips_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::newRow("Havana, from midnight")
            << QByteArray("America/Havana") << QDate(2024, 3, 10) << QTime(0, 0) << QTime(12, 0);
        QTest::newRow("New York, until 02:30")
            << QByteArray("America/New_York") << QDate(2024, 3, 10) << QTime(1, 0) << QTime(2, 30);
    }
    void composeScheduleTheZoneSkips()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        // The zone is switched for this test and restored when the scope ends.
        const TimeZoneScope inZone(zone);
        ProductList = {u"108: 彩信"_s};
        QString begins;
        QString ends;
        // The hook records the schedule globals at the moment the editor would open.
        ComposeWindow::mmsEditor = [&](ComposeWindow *) {
            begins = DateSettings::toText(SendBeginTime);
            ends = DateSettings::toText(SendEndTime);
        };
        // The guard restores the hook and the product list even when a check returns early.
        const auto restore = qScopeGuard([] {
            ComposeWindow::mmsEditor = {};
            ProductList.clear();
        });
        ComposeWindow compose;
        compose.show();
        compose.findChild<QComboBox *>(u"productCombo"_s)->setCurrentIndex(0);
        compose.findChild<QDateEdit *>(u"startDate"_s)->setDate(day);
        compose.findChild<QTimeEdit *>(u"startTime"_s)->setTime(start);
        compose.findChild<QDateEdit *>(u"endDate"_s)->setDate(day);
        compose.findChild<QTimeEdit *>(u"endTime"_s)->setTime(end);
        compose.findChild<QPushButton *>(u"editMmsButton"_s)->click();
        QCOMPARE(shownTexts(), QStringList());
        // The texts equal the picked day and time, not a time moved across the skipped hour.
        QCOMPARE(begins, day.toString(u"yyyy-MM-dd "_s) + start.toString(u"HH:mm:ss"_s));
        QCOMPARE(ends, day.toString(u"yyyy-MM-dd "_s) + end.toString(u"HH:mm:ss"_s));
    }

    void composeButtonOpensAndReceives()
    {
        ProductList = {u"108: 彩信"_s};
        // The real opener, so the editor is shown modally and its result flows back.
        ComposeWindow::mmsEditor = ComposeMmsEditing::openEditor;
        ComposeWindow compose;
        compose.show();
        QComboBox *products = compose.findChild<QComboBox *>(u"productCombo"_s);
        products->setCurrentIndex(0);
        // Selecting index 0 takes type 2 from ProductDetails.
        QCOMPARE(compose.CurrentProductType, 2);
        bool seen = false;
        QString editMode;
        QString productId;
        bool adviceShown = false;
        // While the editor is open: check its state, fill a subject and text, then confirm, which
        // closes it.
        auto ran = ModalDriver::when<MmsEditor>([&](MmsEditor *editor) {
            seen = editor == MmsEditor::current();
            editMode = editor->currentEditMode();
            productId = editor->packageProductId();
            adviceShown = editor->findChild<QLabel *>(u"sizeAdviceLabel"_s)->isVisibleTo(editor);
            editor->findChild<QLineEdit *>(u"subjectEdit"_s)->setText(u"主题"_s);
            editor->findChild<QPlainTextEdit *>(u"slideTextEdit"_s)->setPlainText(u"内容"_s);
            editor->findChild<QPushButton *>(u"confirmButton"_s)->click();
        });
        QTest::mouseClick(compose.findChild<QPushButton *>(u"editMmsButton"_s), Qt::LeftButton);
        QVERIFY(*ran);
        QVERIFY(seen);
        QCOMPARE(editMode, MmsEditor::newMode());
        QCOMPARE(productId, u"108"_s);
        QVERIFY(adviceShown);
        // The editor is freed after use.
        QVERIFY(!MmsEditor::current());  // freed after use
        QCOMPARE(compose.MmsPackage.Title, u"主题"_s);
        QCOMPARE(compose.MmsPackage.PrdID, u"108"_s);
        QVERIFY(compose.MmsPackage.AutoID.toLongLong() > 0);
        // The text part is stored in the encoding Ansi::toAnsi produces.
        QCOMPARE(textPartOf(compose.MmsPackage.Stream), Ansi::toAnsi(u"内容"_s));
        ComposeWindow::mmsEditor = {};
        ProductList.clear();
    }
};

QTEST_MAIN(TestMmsEditor)
#include "tst_mms_editor.moc"
