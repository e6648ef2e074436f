// The material library window driven as a user drives it: a library listed and previewed, files
// added, folders imported flat, files and folders deleted (never through a link), ringtones
// played, and the chosen file handed back to the MMS editor.
#include "Dialogs.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "FakeMediaPlayer.h"
#include "Log.h"
#include "MaterialLibraryWindow.h"
#include "MmsEditor.h"
#include "MmsEditorHost.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "ProgramState.h"
#include "SlideList.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString &name)
{
    // Builds a path under the "/mms/" folder of the BRISVANE_TEST_DATA root.
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/"_s + name;
}

// The path ends with '/', so a file name can be appended directly. It also matches
// currentFolder(), which is compared against it.
QString library(const QString &name)
{
    return AppPath + u"素材库/"_s + name + u'/';
}

// Keeps only records of kind "message". File dialogs are recorded too, and are left out here.
QStringList messages()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown()) {
        if (r.kind == u"message"_s)
            texts << r.text;
    }
    return texts;
}

// Gives the text of every column of the row, in column order.
QStringList rowTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int c = 0; c < item->columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

// A host for the editor with the fixed product "108" of type 2. Received packages and refresh
// requests are dropped.
class NoHost : public MmsEditorHost
{
public:
    QString productText() const override { return u"108: 彩信"_s; }
    QString currentProductId() const override { return u"108"_s; }
    int currentProductType() const override { return 2; }
    void receivePackage(const RMmspackBaseinfo &) override {}
    void postRefresh() override {}
};

} // namespace

class TestMaterialLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Installs the fake media player for one test. FakeMediaPlayer::calls records what the window
    // asks of it.
    std::unique_ptr<FakeMediaPlayer::Installer> m_sound;
    // Holds every log line written while a test runs, through the sink set in init().
    QStringList m_log;

    // Looks up a child by object name. When none is found, it prints a warning naming the child
    // and returns null.
    template <typename T>
    static T *child(QWidget &w, const QString &name)
    {
        T *found = w.findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    static QTreeWidget *list(QWidget &w) { return child<QTreeWidget>(w, u"materialList"_s); }
    static QTreeWidget *tree(QWidget &w) { return child<QTreeWidget>(w, u"folderTree"_s); }
    static void click(QWidget &w, const QString &button)
    {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }
    // The selection is cleared first, so exactly one row ends up selected.
    static void selectRow(QWidget &w, int row)
    {
        list(w)->clearSelection();
        list(w)->topLevelItem(row)->setSelected(true);
    }
    // Matches column 0 exactly, at any depth, and returns the first match. value(0) on an empty
    // result gives null, which the tests use to check that a node is absent.
    static QTreeWidgetItem *node(QWidget &w, const QString &name)
    {
        const QList<QTreeWidgetItem *> found = tree(w)->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    // Sets both the current item and the selection. QVERIFY inside this helper returns only from
    // the helper.
    static void selectNode(QWidget &w, const QString &name)
    {
        tree(w)->clearSelection();
        QTreeWidgetItem *item = node(w, name);
        QVERIFY(item);
        tree(w)->setCurrentItem(item);
        item->setSelected(true);
    }

    // A window on the library, shown as the editor shows it.
    std::unique_ptr<MaterialLibraryWindow> open(const QString &name)
    {
        // The library name is set before show(), so the window opens on that library.
        auto window = std::make_unique<MaterialLibraryWindow>();
        window->setLibraryName(name);
        window->show();
        return window;
    }

private slots:
    void initTestCase() { Dialogs::setTestMode(true); }

    // Each test gets a fresh folder, a fresh fake player, empty dialog records and an empty log.
    void init()
    {
        m_folder = std::make_unique<TestFolder>(false);
        m_sound = std::make_unique<FakeMediaPlayer::Installer>();
        Dialogs::reset();
        m_log.clear();
        Log::setSink([this](Log::Level, const QString &text) { m_log.append(text); });
    }

    void cleanup()
    {
        // The sink is removed before the folder goes. The editor's library hook is cleared,
        // because chosenFileGoesToTheEditor sets it.
        Log::setSink({});
        Dialogs::reset();
        MmsEditor::materialLibrary = {};
        m_sound.reset();
        m_folder.reset();
    }

    void firstUseCreatesTheLibraries()
    {
        // The library root does not exist yet. Constructing a window is enough to create all three
        // libraries.
        QVERIFY(!QDir(AppPath + u"素材库"_s).exists());
        MaterialLibraryWindow window;
        for (const QString &name : {u"图片素材库"_s, u"视频素材库"_s, u"铃声素材库"_s})
            QVERIFY2(QDir(library(name)).exists(), qPrintable(name));
    }

    void picturesListOnlyWhatLoads()
    {
        MaterialFolder::ensureLibraries(AppPath);
        // Only a.jpg must be listed. c.txt is not a picture type, and b.gif fails to load and
        // produces the single log line.
        for (const QString &name : {u"a.jpg"_s, u"b.gif"_s, u"c.txt"_s})
            QVERIFY(QFile::copy(fixture(u"library/"_s + name), library(u"图片素材库"_s) + name));
        auto window = open(u"图片素材库"_s);
        QCOMPARE(window->windowTitle(), u"图片素材库"_s);
        QCOMPARE(child<QPushButton>(*window, u"addButton"_s)->text(), u"添加图片"_s);
        QCOMPARE(list(*window)->headerItem()->text(3), u"尺寸"_s);
        QCOMPARE(tree(*window)->topLevelItemCount(), 1);
        QCOMPARE(tree(*window)->topLevelItem(0)->text(0), u"图片素材库"_s);
        QCOMPARE(list(*window)->topLevelItemCount(), 1);
        // The columns are the row number, the name, the extension with its dot, the size as width
        // "X" height, and the byte size of the file.
        QCOMPARE(rowTexts(list(*window)->topLevelItem(0)),
                 (QStringList{u"1"_s, u"a.jpg"_s, u".jpg"_s, u"20X10"_s,
                              QString::number(QFileInfo(fixture(u"library/a.jpg"_s)).size())}));
        // With nothing selected, OK is disabled and both the preview and the play button are
        // hidden.
        QVERIFY(!child<QPushButton>(*window, u"okButton"_s)->isEnabled());
        QVERIFY(!child<QLabel>(*window, u"previewLabel"_s)->isVisible());
        QVERIFY(!child<QPushButton>(*window, u"playButton"_s)->isVisible());
        QCOMPARE(window->currentFolder(), library(u"图片素材库"_s));
        QVERIFY(messages().isEmpty());
        QCOMPARE(m_log.size(), 1);  // the garbage picture
    }

    void previewShowsAPictureOrSaysItIsBroken_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QSize>("shownSize");
        // Pictures that fit are shown at their own size. The 2400x1600 photo is stretched to
        // 145x113, which does not keep its 3:2 ratio. The cut-off file and the one-pixel gif are
        // refused.
        QTest::newRow("small picture at its size") << u"library/a.jpg"_s << true << QSize(20, 10);
        QTest::newRow("large picture stretched into the box") << u"pictures/photo_2400x1600.jpg"_s << true
                                                              << QSize(145, 113);
        QTest::newRow("gif") << u"pictures/small_40x30.gif"_s << true << QSize(40, 30);
        QTest::newRow("header fine, body cut off") << u"pictures/truncated.jpg"_s << false << QSize();
        QTest::newRow("one pixel") << u"library/one_pixel.gif"_s << false << QSize();
    }
    void previewShowsAPictureOrSaysItIsBroken()
    {
        QFETCH(QString, file);
        QFETCH(bool, shown);
        QFETCH(QSize, shownSize);
        MaterialFolder::ensureLibraries(AppPath);
        // The fixture is copied into the library root under its own file name, so the list holds
        // exactly one row.
        const QString target = library(u"图片素材库"_s) + QFileInfo(file).fileName();
        QVERIFY(QFile::copy(fixture(file), target));
        auto window = open(u"图片素材库"_s);
        QCOMPARE(list(*window)->topLevelItemCount(), 1);
        selectRow(*window, 0);
        // Selecting a row enables OK even when its picture turns out to be broken.
        QVERIFY(child<QPushButton>(*window, u"okButton"_s)->isEnabled());
        QLabel *preview = child<QLabel>(*window, u"previewLabel"_s);
        QCOMPARE(preview->isVisible(), shown);
        if (shown) {
            QVERIFY(messages().isEmpty());
            QCOMPARE(preview->pixmap().size(), shownSize);
        } else {
            QCOMPARE(messages(), QStringList{u"异常的图象文件!"_s});
            QCOMPARE(Dialogs::shown().at(0).caption, u"提示"_s);
            QVERIFY(preview->pixmap().isNull());
        }
    }

    void addingAPicture()
    {
        auto window = open(u"图片素材库"_s);
        Dialogs::queueFileName(fixture(u"library/a.jpg"_s));
        click(*window, u"addButton"_s);
        // The first record is the file dialog itself, carrying its filter text, which is why
        // messages() leaves it out.
        QCOMPARE(Dialogs::shown().at(0).text, u"图片文件(jpg;gif) (*.jpg *.gif)"_s);
        QCOMPARE(messages(), QStringList{u"添加完毕"_s});
        QCOMPARE(FileBytes::read(library(u"图片素材库"_s) + u"a.jpg"_s), FileBytes::read(fixture(u"library/a.jpg"_s)));
        QCOMPARE(list(*window)->topLevelItemCount(), 1);
        QCOMPARE(list(*window)->topLevelItem(0)->text(0), u"1"_s);
        QCOMPARE(list(*window)->topLevelItem(0)->text(3), u"20X10"_s);

        // The same name again: asked, Cancel as default; cancelled, nothing changes.
        Dialogs::clearShown();
        Dialogs::queueFileName(fixture(u"library/a.jpg"_s));
        Dialogs::queueAnswer(Dialogs::IdCancel);
        click(*window, u"addButton"_s);
        QCOMPARE(messages(), QStringList{u"存在同名的文件,覆盖该文件吗？"_s});
        const Dialogs::Record question = Dialogs::shown().last();
        QCOMPARE(question.buttons, Dialogs::OkCancel);
        QCOMPARE(question.icon, Dialogs::Question);
        QCOMPARE(question.defaultButton, int(Dialogs::IdCancel));
        QCOMPARE(list(*window)->topLevelItemCount(), 1);

        // Confirmed: the file is replaced, the list keeps one row.
        QTemporaryDir other;
        QVERIFY(QFile::copy(fixture(u"pictures/small_100x50.jpg"_s), other.filePath(u"a.jpg"_s)));
        Dialogs::clearShown();
        Dialogs::queueFileName(other.filePath(u"a.jpg"_s));
        Dialogs::queueAnswer(Dialogs::IdOk);
        click(*window, u"addButton"_s);
        QCOMPARE(messages(), QStringList{u"存在同名的文件,覆盖该文件吗？"_s});
        QCOMPARE(FileBytes::read(library(u"图片素材库"_s) + u"a.jpg"_s), FileBytes::read(fixture(u"pictures/small_100x50.jpg"_s)));
        QCOMPARE(list(*window)->topLevelItemCount(), 1);
        QVERIFY(m_log.isEmpty());
    }

    void addingABrokenPictureIsRefused()
    {
        auto window = open(u"图片素材库"_s);
        Dialogs::queueFileName(fixture(u"library/b.gif"_s));
        click(*window, u"addButton"_s);
        QCOMPARE(messages(), QStringList{u"图片格式有误或文件已被破坏!"_s});
        // The refused file is not copied. A single log line starting with "Code:78401," is written
        // for it.
        QVERIFY(!QFile::exists(library(u"图片素材库"_s) + u"b.gif"_s));
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.at(0).startsWith(u"Code:78401,执行[TFrm_SourceLibrary.Button1Click]时发生错误,"_s));
        QCOMPARE(list(*window)->topLevelItemCount(), 0);
    }

    void addingWithoutAFolderCopiesNothing()
    {
        auto window = open(u"铃声素材库"_s);
        // With no folder selected, the add reports that a place must be chosen and copies nothing.
        tree(*window)->clearSelection();
        Dialogs::queueFileName(fixture(u"sounds/ring.amr"_s));
        click(*window, u"addButton"_s);
        QCOMPARE(messages(), QStringList{u"请选择保存的位置!"_s});
        QVERIFY(!QFile::exists(library(u"铃声素材库"_s) + u"ring.amr"_s));
        QCOMPARE(list(*window)->topLevelItemCount(), 0);
        // Cancelling the file dialog does nothing at all.
        Dialogs::clearShown();
        // An empty file name stands for a cancelled dialog, and no message follows it.
        Dialogs::queueFileName(QString());
        click(*window, u"addButton"_s);
        QVERIFY(messages().isEmpty());
    }

    void importingAFolderFlattensIt()
    {
        QTemporaryDir outside;
        const QString source = outside.filePath(u"X"_s);
        QVERIFY(QDir().mkpath(source));
        QVERIFY(QFile::copy(fixture(u"library/a.jpg"_s), source + u"/1.jpg"_s));
        // The file in the subfolder s checks that the import puts every file directly into the new
        // folder X, with no s inside it.
        QVERIFY(FileBytes::write(source + u"/s/2.mid"_s, "MThd"));
        auto window = open(u"图片素材库"_s);
        Dialogs::queueFileName(source);
        click(*window, u"importFolderButton"_s);
        QCOMPARE(messages(), QStringList{u"导入文件夹成功"_s});
        QCOMPARE(Dialogs::shown().at(0).caption, u"选择路径"_s);
        const QString imported = library(u"图片素材库"_s) + u"X/"_s;
        QCOMPARE(QDir(imported).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{u"1.jpg"_s, u"2.mid"_s}));
        // The library is shown afresh: the new folder is in the tree, the root listed.
        QVERIFY(node(*window, u"X"_s));
        QVERIFY(!node(*window, u"s"_s));
        QCOMPARE(window->currentFolder(), library(u"图片素材库"_s));
        selectNode(*window, u"X"_s);
        QCOMPARE(window->currentFolder(), imported);
        // The picture library lists only pictures, so X shows 1.jpg but not 2.mid.
        QCOMPARE(list(*window)->topLevelItemCount(), 1);  // only pictures are listed
        QCOMPARE(list(*window)->topLevelItem(0)->text(1), u"1.jpg"_s);

        // A folder of that name exists already: nothing more happens.
        Dialogs::clearShown();
        selectNode(*window, u"图片素材库"_s);
        Dialogs::queueFileName(source);
        click(*window, u"importFolderButton"_s);
        QVERIFY(messages().isEmpty());
    }

    // A copy that fails names the file and the system's reason; a folder import says done only
    // when every file is in place.
    void copiesThatFailSayWhichFileAndWhy()
    {
        auto window = open(u"图片素材库"_s);
        // A folder in the way of the file the add would overwrite.
        const QString inTheWay = library(u"图片素材库"_s) + u"a.jpg"_s;
        QVERIFY(QDir().mkpath(inTheWay));
        Dialogs::queueFileName(fixture(u"library/a.jpg"_s));
        Dialogs::queueAnswer(Dialogs::IdOk);
        click(*window, u"addButton"_s);
        QCOMPARE(messages().size(), 2);
        QCOMPARE(messages().at(0), u"存在同名的文件,覆盖该文件吗？"_s);
        const QString added = messages().at(1);
        // The failure message is the prefix, the target's native path and a "：", followed by at
        // least one more character of the system's reason, shown with a Warning icon.
        QVERIFY2(added.startsWith(u"添加失败！\n"_s + QDir::toNativeSeparators(inTheWay) + u"："_s), qPrintable(added));
        QVERIFY2(added.size() > QString(u"添加失败！\n"_s + QDir::toNativeSeparators(inTheWay) + u"："_s).size(),
                 qPrintable(added));
        QCOMPARE(Dialogs::shown().constLast().icon, Dialogs::Warning);

        // A disk that takes the small file but not the large one.
        QTemporaryDir outside;
        const QString source = outside.filePath(u"Y"_s);
        QVERIFY(QDir().mkpath(source));
        QVERIFY(QFile::copy(fixture(u"library/a.jpg"_s), source + u"/1.jpg"_s));
        // 2.mid is 256 KiB (262144 bytes), above the 128 KiB (131072 bytes) limit, while 1.jpg
        // fits under it. The copy therefore stops at exactly the second file.
        QVERIFY(FileBytes::write(source + u"/2.mid"_s, QByteArray(256 * 1024, 'x')));
        Dialogs::clearShown();
        selectNode(*window, u"图片素材库"_s);
        Dialogs::queueFileName(source);
        {
            // The limit is lifted again at the end of the braces, right after the click. Where it
            // cannot be set, the rest of the test is skipped.
            FileSizeLimit limit(128 * 1024);
            if (!limit.isActive())
                QSKIP("the file size limit cannot be set here");
            click(*window, u"importFolderButton"_s);
        }
        const QString failed = QDir::toNativeSeparators(library(u"图片素材库"_s) + u"Y/2.mid"_s);
        // The message counts the one file copied and names the failed target with the system text
        // for EFBIG.
        QCOMPARE(messages(), QStringList{u"导入文件夹未完成：已复制 1 个文件，以下文件或文件夹未能复制：\n"_s + failed + u"："_s
                                         + qt_error_string(EFBIG)});
        QVERIFY(QFile::exists(library(u"图片素材库"_s) + u"Y/1.jpg"_s));
        QVERIFY(!QFile::exists(library(u"图片素材库"_s) + u"Y/2.mid"_s));
    }

    void importingTheLibraryIntoItselfEnds()
    {
        MaterialFolder::ensureLibraries(AppPath);
        const QString root = library(u"图片素材库"_s);
        QVERIFY(QFile::copy(fixture(u"library/a.jpg"_s), root + u"a.jpg"_s));
        QVERIFY(QDir(root).mkdir(u"sub"_s));
        QVERIFY(QFile::copy(fixture(u"library/one_pixel.gif"_s), root + u"sub/p.gif"_s));
        auto window = open(u"图片素材库"_s);
        // chopped(1) drops the trailing '/', so the library root itself is chosen as the folder to
        // import.
        Dialogs::queueFileName(root.chopped(1));
        click(*window, u"importFolderButton"_s);
        QCOMPARE(messages(), QStringList{u"导入文件夹成功"_s});
        // The copy inside the root holds just a.jpg and p.gif, flattened, and nothing from itself,
        // so the import ends.
        QCOMPARE(QDir(root + u"图片素材库"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{u"a.jpg"_s, u"p.gif"_s}));
    }

    void deletingAFolderKeepsWhatItsLinksPointTo()
    {
        MaterialFolder::ensureLibraries(AppPath);
        QTemporaryDir outside;
        QVERIFY(FileBytes::write(outside.filePath(u"keep/kept.jpg"_s), "kept"));
        QVERIFY(QFile::copy(fixture(u"library/a.jpg"_s), outside.filePath(u"single.jpg"_s)));
        const QString folder = library(u"图片素材库"_s) + u"old/"_s;
        QVERIFY(QDir().mkpath(folder + u"inner"_s));
        QVERIFY(QFile::copy(fixture(u"library/a.jpg"_s), folder + u"a.jpg"_s));
        // A folder link inside old/inner and a file link in old both point outside the library.
        // Their targets must survive the delete.
        QVERIFY(QFile::link(outside.filePath(u"keep"_s), folder + u"inner/linkedFolder"_s));
        QVERIFY(QFile::link(outside.filePath(u"single.jpg"_s), folder + u"linked.jpg"_s));
        auto window = open(u"图片素材库"_s);

        // The root cannot go.
        click(*window, u"deleteFolderButton"_s);
        QCOMPARE(messages(), QStringList{u"不能删除最顶层的文件夹！"_s});
        Dialogs::clearShown();
        tree(*window)->clearSelection();
        click(*window, u"deleteFolderButton"_s);
        QCOMPARE(messages(), QStringList{u"请先选择具体的素材夹！"_s});

        // Cancel, the default, keeps it.
        Dialogs::clearShown();
        selectNode(*window, u"old"_s);
        // Both a.jpg and the link linked.jpg are listed in old.
        QCOMPARE(list(*window)->topLevelItemCount(), 2);
        // With no answer queued, the question falls back to its default, Cancel, and old stays.
        click(*window, u"deleteFolderButton"_s);
        QCOMPARE(messages(), QStringList{u"确定删除当前素材夹吗?"_s});
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Warning);
        QCOMPARE(Dialogs::shown().last().defaultButton, int(Dialogs::IdCancel));
        QVERIFY(QDir(folder).exists());

        Dialogs::queueAnswer(Dialogs::IdOk);
        click(*window, u"deleteFolderButton"_s);
        // After OK, old is gone from the disk and from the tree, while both link targets keep
        // their bytes.
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!node(*window, u"old"_s));
        QCOMPARE(FileBytes::read(outside.filePath(u"keep/kept.jpg"_s)), QByteArray("kept"));
        QCOMPARE(FileBytes::read(outside.filePath(u"single.jpg"_s)), FileBytes::read(fixture(u"library/a.jpg"_s)));
        // The parent is selected and listed.
        QCOMPARE(window->currentFolder(), library(u"图片素材库"_s));
        QCOMPARE(tree(*window)->selectedItems().value(0), tree(*window)->topLevelItem(0));
    }

    void deletingAFile()
    {
        MaterialFolder::ensureLibraries(AppPath);
        QVERIFY(QFile::copy(fixture(u"sounds/ring.amr"_s), library(u"铃声素材库"_s) + u"ring.amr"_s));
        QVERIFY(FileBytes::write(library(u"铃声素材库"_s) + u"tone.mid"_s, "MThd"));
        auto window = open(u"铃声素材库"_s);
        QCOMPARE(list(*window)->topLevelItemCount(), 2);
        // With no row selected, the delete only asks for a file to be chosen.
        click(*window, u"deleteFileButton"_s);
        QCOMPARE(messages(), QStringList{u"请先选择具体的素材文件！"_s});

        Dialogs::clearShown();
        selectRow(*window, 0);
        // The question defaults to Cancel, so ring.amr survives until OK is queued. Row 0 then
        // goes and tone.mid remains.
        click(*window, u"deleteFileButton"_s);  // cancelled by default
        QCOMPARE(messages(), QStringList{u"确定删除当前素材吗?"_s});
        QVERIFY(QFile::exists(library(u"铃声素材库"_s) + u"ring.amr"_s));
        Dialogs::queueAnswer(Dialogs::IdOk);
        click(*window, u"deleteFileButton"_s);
        QVERIFY(!QFile::exists(library(u"铃声素材库"_s) + u"ring.amr"_s));
        QCOMPARE(list(*window)->topLevelItemCount(), 1);
        QCOMPARE(list(*window)->topLevelItem(0)->text(1), u"tone.mid"_s);
    }

    void ringtonesArePlayed()
    {
        MaterialFolder::ensureLibraries(AppPath);
        QVERIFY(QFile::copy(fixture(u"sounds/ring.amr"_s), library(u"铃声素材库"_s) + u"ring.amr"_s));
        QVERIFY(FileBytes::write(library(u"铃声素材库"_s) + u"tone.mid"_s, "MThd"));
        auto window = open(u"铃声素材库"_s);
        // In the ringtone library, the fourth column holds the length, which is shown as "未知" for
        // both files.
        QCOMPARE(list(*window)->headerItem()->text(3), u"长度"_s);
        QCOMPARE(child<QPushButton>(*window, u"addButton"_s)->text(), u"添加铃声"_s);
        QCOMPARE(list(*window)->topLevelItem(0)->text(3), u"未知"_s);
        QCOMPARE(list(*window)->topLevelItem(1)->text(3), u"未知"_s);
        QVERIFY(!child<QPushButton>(*window, u"playButton"_s)->isVisible());
        FakeMediaPlayer::calls.clear();
        selectRow(*window, 1);
        QVERIFY(child<QPushButton>(*window, u"playButton"_s)->isVisible());
        QVERIFY(child<QPushButton>(*window, u"stopButton"_s)->isVisible());
        click(*window, u"playButton"_s);
        click(*window, u"stopButton"_s);
        // Playing first closes the player, then opens the selected file by name and plays it. Stop
        // adds its own call.
        QCOMPARE(FakeMediaPlayer::calls, (QStringList{u"close"_s, u"open tone.mid"_s, u"play"_s, u"stop"_s}));

        // A file the player cannot open is logged, nothing is shown.
        FakeMediaPlayer::failOpening = u"ring.amr"_s;
        selectRow(*window, 0);
        click(*window, u"playButton"_s);
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.at(0).startsWith(u"Code:101201,执行[TFrm_SourceLibrary.BitBtn1Click]时发生错误,"_s));
        QVERIFY(messages().isEmpty());

        // Closing the window closes the player.
        FakeMediaPlayer::calls.clear();
        // Cancel closes the window, which makes exactly one close call on the player.
        click(*window, u"cancelButton"_s);
        QCOMPARE(FakeMediaPlayer::calls, QStringList{u"close"_s});
    }

    void videosAreListed()
    {
        MaterialFolder::ensureLibraries(AppPath);
        QVERIFY(FileBytes::write(library(u"视频素材库"_s) + u"clip.3gp"_s, "ftyp3gp4"));
        // Only the .3gp file is listed. Its size column shows "8", the byte length of the text
        // "ftyp3gp4" written to it.
        QVERIFY(FileBytes::write(library(u"视频素材库"_s) + u"clip.mp4"_s, "ftypmp4"));
        auto window = open(u"视频素材库"_s);
        QCOMPARE(child<QPushButton>(*window, u"addButton"_s)->text(), u"添加视频"_s);
        QCOMPARE(list(*window)->topLevelItemCount(), 1);
        QCOMPARE(rowTexts(list(*window)->topLevelItem(0)),
                 (QStringList{u"1"_s, u"clip.3gp"_s, u".3gp"_s, u"未知"_s, u"8"_s}));
        selectRow(*window, 0);
        QVERIFY(child<QPushButton>(*window, u"okButton"_s)->isEnabled());
        // Videos get neither a play button nor a preview, yet OK is enabled once a row is
        // selected.
        QVERIFY(!child<QPushButton>(*window, u"playButton"_s)->isVisible());
        QVERIFY(!child<QLabel>(*window, u"previewLabel"_s)->isVisible());
    }

    void chosenFileGoesToTheEditor()
    {
        MaterialFolder::ensureLibraries(AppPath);
        QVERIFY(QFile::copy(fixture(u"sounds/ring.amr"_s), library(u"铃声素材库"_s) + u"ring.amr"_s));
        QVERIFY(QFile::copy(fixture(u"library/a.jpg"_s), library(u"图片素材库"_s) + u"a.jpg"_s));
        // The editor opens the library through this hook. cleanup() clears it again.
        MmsEditor::materialLibrary = &MaterialLibraryWindow::choose;
        NoHost host;
        MmsEditor editor(&host);
        editor.show();

        // "确定" on the ringtone.
        auto ran = ModalDriver::when<MaterialLibraryWindow>([](MaterialLibraryWindow *w) {
            QCOMPARE(w->windowTitle(), u"铃声素材库"_s);
            selectRow(*w, 0);
            click(*w, u"okButton"_s);
        });
        click(editor, u"soundLibraryButton"_s);
        QVERIFY(*ran);
        QCOMPARE(child<QLineEdit>(editor, u"soundEdit"_s)->text(), library(u"铃声素材库"_s) + u"ring.amr"_s);
        // The window of this use is still alive after choose() returns. QPointer shows when the
        // next use frees it.
        QPointer<MaterialLibraryWindow> first = MaterialLibraryWindow::current();
        QVERIFY(first);

        // A double click on the picture; the window of the last use is freed by the next.
        ran = ModalDriver::when<MaterialLibraryWindow>([](MaterialLibraryWindow *w) {
            QCOMPARE(w->windowTitle(), u"图片素材库"_s);
            QTreeWidgetItem *item = list(*w)->topLevelItem(0);
            item->setSelected(true);
            // A double click on the row chooses the file just as OK does.
            emit list(*w)->itemDoubleClicked(item, 1);
        });
        editor.findChild<QMenu *>(u"pictureLibraryMenu"_s)->actions().at(0)->trigger();
        QVERIFY(*ran);
        QVERIFY(!first);
        QCOMPARE(child<QLineEdit>(editor, u"pictureEdit"_s)->text(), library(u"图片素材库"_s) + u"a.jpg"_s);
        // The chosen picture reaches both the edit field and slide 1 of the editor.
        QCOMPARE(editor.slides()->slide(1).pictureFile, library(u"图片素材库"_s) + u"a.jpg"_s);

        // "取消" leaves the slide as it was.
        ran = ModalDriver::when<MaterialLibraryWindow>([](MaterialLibraryWindow *w) {
            selectRow(*w, 0);
            click(*w, u"cancelButton"_s);
        });
        click(editor, u"soundLibraryButton"_s);
        QVERIFY(*ran);
        // Cancel returns no file, so the sound field keeps the ringtone chosen before.
        QCOMPARE(child<QLineEdit>(editor, u"soundEdit"_s)->text(), library(u"铃声素材库"_s) + u"ring.amr"_s);
    }
};

QTEST_MAIN(TestMaterialLibrary)
#include "tst_material_library.moc"
