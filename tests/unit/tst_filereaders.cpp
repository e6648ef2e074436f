// Every reader of a file the user picks, and the shared readers of the program's own files, fed
// the same hostile inputs: a FIFO (an open that waited on it would hang this test), a link to
// /dev/zero, a folder, a 2 GB sparse file and a missing name. Each is refused with its reason
// before anything of it is read, never as a missing file, and one token read at two sizes costs
// twice the bytes, not four times. The list is kept whole by a look through the source tree:
// every file dialog of the windows is in it, and every site that opens a picked file looks at
// it through PickedFile first.
#include "DataModule.h"
#include "IniFile.h"
#include "MaterialFolder.h"
#include "MmsPackageBuilder.h"
#include "MmsPackageFormat.h"
#include "NumberListFile.h"
#include "PickedFile.h"
#include "RecipientList.h"
#include "SaveFile.h"
#include "SlidePicture.h"
#include "StoredPackage.h"
#include "TableSource.h"
#include "TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// What a reader made of a path: whether it took the file as content, and what it said.
struct Fed
{
    bool took = false;
    QString said;
};

struct Reader
{
    // Where the path comes from: "<source file>:<function>" of the pick, or the entry point of a
    // reader of the program's own files.
    QString site;
    // The reader the site hands the path to.
    QString entry;
    QString suffix;
    std::function<Fed(const QString &path)> feed;
    // A file holding one token of n bytes, for readers whose work is counted; null otherwise.
    std::function<QByteArray(qsizetype n)> token;
    // A folder's walk: a folder inside is walked as a sub-folder, a link inside is left out
    // unread, both without a word.
    bool walksFolder = false;
};

Fed fromBool(bool took, const QString &said)
{
    return Fed{took, said};
}

QByteArray oneLine(qsizetype n)
{
    return QByteArray(n, 'a');
}

// Number lists: one number line of n digits is one token the list reader scans.
QByteArray oneNumberLine(qsizetype n)
{
    return QByteArray(n, '1');
}

Fed readTable(const QString &path)
{
    TableSource table;
    const bool took = table.open(path) && table.selectSheet();
    if (took) {
        QStringList row;
        while (table.readRow(row)) { }
    }
    return fromBool(took && table.errorString().isEmpty(), table.errorString());
}

Fed readPicture(const QString &path)
{
    QString error;
    const bool took = !SlidePicture::load(path, QSize(167, 167), &error).isNull();
    return fromBool(took, error);
}

// A reader called as read(path, &error), true when it took the file.
template <typename Read> std::function<Fed(const QString &)> reading(Read read)
{
    return [read](const QString &path) {
        QString error;
        const bool took = read(path, &error);
        return fromBool(took, error);
    };
}

// The reader behind every file dialog of the windows that reads what it names.
QList<Reader> pickReaders(const QString &scratch)
{
    return {
        {u"source/mms/MmsEditor.cpp:MmsEditor::pickText"_s, u"PickedFile::readHeld"_s, u".txt"_s,
         reading([](const QString &path, QString *error) {
             QByteArray bytes;
             return PickedFile::readHeld(nullptr, path, MmsPackageFormat::MaxSlideTextFileBytes, &bytes, error);
         }),
         oneLine},
        {u"source/mms/MmsEditor.cpp:MmsEditor::pickPicture"_s, u"SlidePicture::load"_s, u".jpg"_s, readPicture,
         nullptr},
        // A sound or video is read when the package is built.
        {u"source/mms/MmsEditor.cpp:MmsEditor::pickSound"_s, u"MmsPackageBuilder::addPart"_s, u".amr"_s,
         reading([](const QString &path, QString *error) {
             MmsPackageBuilder builder;
             return builder.addPart(builder.addSlide(10), path, MmsPartKind::Sound, error) >= 0;
         }),
         oneLine},
        {u"source/mms/MmsEditor.cpp:MmsEditor::importPackage"_s, u"StoredPackage::importFile"_s, u".ems"_s,
         reading([scratch](const QString &path, QString *error) {
             LoadedPackage loaded;
             return StoredPackage::importFile(scratch, path, &loaded, error);
         }),
         nullptr},
        {u"source/mms/MaterialLibraryWindow.cpp:MaterialLibraryWindow::addFile"_s, u"MaterialFolder::copyFile"_s,
         u".amr"_s, reading([scratch](const QString &path, QString *error) {
             const bool took = MaterialFolder::copyFile(path, scratch + u"/copied.amr"_s, error);
             QFile::remove(scratch + u"/copied.amr"_s);
             return took;
         }),
         oneLine},
        // A folder is copied file by file: the hostile file is the one file of the folder.
        {u"source/mms/MaterialLibraryWindow.cpp:MaterialLibraryWindow::importFolder"_s,
         u"MaterialFolder::copyDirectory"_s, u".amr"_s,
         [scratch](const QString &path) {
             const QString folder = scratch + u"/picked"_s;
             const QString target = scratch + u"/library/"_s;
             QDir(folder).removeRecursively();
             QDir(target).removeRecursively();
             QDir().mkpath(folder);
             QDir().mkpath(target);
             const QString inside = folder + u'/' + QFileInfo(path).fileName();
             // Moved, not copied: a FIFO or a link stays what it is; a missing name leaves the
             // folder empty.
             ::rename(QFile::encodeName(path).constData(), QFile::encodeName(inside).constData());
             const MaterialFolder::CopyOutcome outcome = MaterialFolder::copyDirectory(folder, target, true);
             ::rename(QFile::encodeName(inside).constData(), QFile::encodeName(path).constData());
             return fromBool(outcome.copied > 0, outcome.failures.join(u'\n'));
         },
         oneLine, true},
        {u"source/contacts/MemberImportWizard.cpp:MemberImportWizard::browse"_s, u"TableSource::open"_s, u".txt"_s,
         readTable, oneLine},
        {u"source/messaging/TableFileChooser.cpp:TableFileChooser::askFileName"_s, u"TableSource::open"_s, u".csv"_s,
         readTable, oneLine},
        {u"source/messaging/NumberFilterDialog.cpp:NumberFilterDialog::importFile"_s, u"NumberListFile::readNumbers"_s,
         u".txt"_s, reading([](const QString &path, QString *error) {
             NumberListFile::Numbers found;
             return NumberListFile::readNumbers(path, RecipientList::MaxRecipients, &found, error);
         }),
         oneNumberLine},
        {u"source/messaging/ComposeWindow.cpp:ComposeWindow::importTextFile"_s, u"RecipientList::readNumberLines"_s,
         u".txt"_s, reading([](const QString &path, QString *error) {
             RecipientList::NumberLines found;
             return RecipientList::readNumberLines(path, RecipientList::MaxRecipients, &found, error);
         }),
         oneNumberLine},
        {u"source/settings/DatabaseBackup.cpp:restore"_s, u"RestoreLocalDatabase"_s, u".mdb"_s,
         reading([](const QString &path, QString *error) { return RestoreLocalDatabase(path, error); }), nullptr},
    };
}

// The shared readers of the program's own files (settings, lists, journals): each reads
// through readFileBlocks.
QList<Reader> ownReaders()
{
    return {
        {u"readFileWhole"_s, u"readFileWhole"_s, u".dat"_s, reading([](const QString &path, QString *error) {
             QByteArray bytes;
             return readFileWhole(path, 64 << 20, &bytes, error) == FileRead::Read;
         }),
         oneLine},
        {u"IniFile::readable"_s, u"IniFile::readable"_s, u".ini"_s,
         [](const QString &path) {
             IniFile ini(path);
             const bool loaded = ini.readable();
             // A missing settings file reads as empty; anything else that is no file is an error.
             return fromBool(loaded && QFileInfo(path).isFile(), ini.errorString());
         },
         oneLine},
        {u"SlidePicture::slideImage"_s, u"SlidePicture::load"_s, u".gif"_s, readPicture, nullptr},
    };
}

// Pick sites whose dialog names a place to write to: nothing is read from what they name.
const QStringList &writeSites()
{
    static const QStringList sites = {
        u"source/mms/MmsEditor.cpp:MmsEditor::exportPackage"_s,
        u"source/mms/MmsBoxesWindow.cpp:MmsBoxesWindow::exportPackage"_s,
        u"source/contacts/MemberExportDialog.cpp:MemberExportDialog::browse"_s,
        u"source/settings/DatabaseBackup.cpp:backup"_s,
        u"source/messaging/NumberFilterDialog.cpp:NumberFilterDialog::exportNumbers"_s,
    };
    return sites;
}

// The file reads of the source tree that do not go through PickedFile or readFileBlocks, each
// with why it may: what it opens is no file a user or an outsider puts there, or was looked at
// through PickedFile before it is handed to a library that opens it itself.
const QHash<QString, QString> &readsElsewhere()
{
    static const QHash<QString, QString> reads = {
        {u"source/mms/SlidePicture.cpp:naturalSizeOf"_s, u"decodes what PickedFile::read read, from memory"_s},
        {u"source/mms/SlidePicture.cpp:loadFrom"_s, u"decodes what PickedFile::read read, from memory"_s},
        {u"source/platform/TableSourceXlsx.cpp:open"_s, u"TableSource::open looked at it first"_s},
        {u"tools/xls-reader/main.cpp:CompoundFileView"_s, u"the child reads what TableSource::open looked at"_s},
        {u"source/platform/web/WebPage.cpp:externalScript"_s, u"a resource compiled into the program"_s},
        {u"source/app/Skin.cpp:styleSheet"_s, u"a resource compiled into the program"_s},
        {u"source/platform/ExcelWriter.cpp:verifyAssembled"_s, u"the workbook this writer has just written"_s},
        {u"source/platform/ExcelWriter.cpp:ExcelWriter::commit"_s, u"the writer's own temporary file"_s},
        {u"source/platform/FileLock.cpp:FileLock::tryLock"_s, u"a lock file, never read"_s},
        {u"source/core/UpdateInstall.cpp:syncFolder"_s, u"a folder opened to sync it"_s},
        {u"source/core/UpdateInstall.cpp:syncStaged"_s, u"a folder opened to sync it"_s},
        {u"source/platform/FileLock.cpp:takeOver"_s, u"a folder opened to hold it while a lock entry is replaced"_s},
        {u"source/core/PackageRecorder.cpp:syncFolderOf"_s, u"a folder opened to sync it"_s},
        {u"source/core/ConfigFiles.cpp:ReadPictureFile"_s, u"decodes what readFileWhole read, from memory"_s},
        {u"source/core/UpdateInstall.cpp:ownHeader"_s, u"the running program's own file"_s},
    };
    return reads;
}

enum class Hostile
{
    Fifo,
    ZeroLink,
    Folder,
    Sparse,
    Missing
};

// The hostile input of that kind at path; the word its refusal must hold.
bool makeHostile(Hostile kind, const QString &path, QString *reason)
{
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Hostile::Fifo:
        *reason = u"管道"_s;
        return ::mkfifo(native.constData(), 0600) == 0;
    case Hostile::ZeroLink:
        *reason = u"字符设备"_s;
        return QFile::link(u"/dev/zero"_s, path);
    case Hostile::Folder:
        *reason = u"文件夹"_s;
        return QDir().mkdir(path);
    case Hostile::Sparse: {
        *reason = u"超过"_s;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(2) << 30);
    }
    case Hostile::Missing:
        *reason = u"文件不存在"_s;
        return true;
    }
    return false;
}

// The name of the function whose body holds line `at` (or that line defines): going up, the first
// line indented less than everything below it that opens a definition ("Type Class::name(...",
// "explicit Name(...) : ..."), not a statement (no keyword first, no "=" before the bracket, no
// ";" after it).
QString enclosingFunction(const QStringList &lines, qsizetype at)
{
    static const QRegularExpression definition(
        u"^\\s*+(?!(?:if|for|while|switch|return|else|case|do|catch)\\b)[^=;(/]*?\\b(~?[A-Za-z_][A-Za-z_0-9:]*)\\s*\\([^;]*$"_s);
    const auto indent = [](const QString &line) {
        qsizetype n = 0;
        while (n < line.size() && line.at(n) == u' ')
            ++n;
        return n;
    };
    qsizetype depth = indent(lines.at(at)) + 1;
    for (qsizetype i = at; i >= 0; --i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty() || indent(line) >= depth || line.trimmed() == u"{"_s || line.startsWith(u'#'))
            continue;
        // The end of the function before: the line was in none.
        if (line.startsWith(u'}'))
            break;
        const QRegularExpressionMatch m = definition.match(line);
        if (m.hasMatch())
            return m.captured(1);
        depth = indent(line);
    }
    return QString();
}

// The body of the function that holds line `at`, up to the closing brace at the left margin.
QString bodyAround(const QStringList &lines, qsizetype at)
{
    qsizetype begin = at;
    while (begin > 0 && !lines.at(begin - 1).startsWith(u'}') && !lines.at(begin).startsWith(u'{'))
        --begin;
    qsizetype end = at;
    while (end + 1 < lines.size() && !lines.at(end).startsWith(u'}'))
        ++end;
    return lines.mid(begin, end - begin + 1).join(u'\n');
}

struct PickCall
{
    QString site;
    bool opens = false; // a dialog that names a file or folder to read
    bool looks = false; // the function looks at the picked file through PickedFile
};

// The tree the reviews look through: this one, or another checkout named by
// BRISVANE_REVIEW_SOURCE (to see what they find on an older tree).
QString reviewedTree()
{
    const QString other = qEnvironmentVariable("BRISVANE_REVIEW_SOURCE");
    return (other.isEmpty() ? QStringLiteral(BRISVANE_SOURCE_DIR) : other) + u"/"_s;
}

// Every file or folder dialog of the source tree, by site.
QList<PickCall> pickCalls()
{
    static const QRegularExpression call(
        u"Dialogs::(getOpenFileName|getOpenFileNames|getSaveFileName|getExistingDirectory)\\("_s);
    const QString root = reviewedTree();
    QList<PickCall> calls;
    QDirIterator it(root + u"source"_s, {u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(root.size());
        if (relative.startsWith(u"source/platform/Dialogs"_s))
            continue;
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(source.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch m = call.match(lines.at(i));
            if (!m.hasMatch())
                continue;
            PickCall pick;
            pick.site = relative + u':' + enclosingFunction(lines, i);
            // A folder is read file by file, each through the reader its entry names.
            pick.opens = m.captured(1).startsWith(u"getOpenFileName"_s);
            pick.looks = bodyAround(lines, i).contains(u"PickedFile::"_s);
            calls.append(pick);
        }
    }
    return calls;
}

// Every read of a file by path in the source tree that bypasses PickedFile, by site.
QStringList readsBypassing()
{
    static const QRegularExpression read(
        u"\\.open\\(\\s*QIODevice::ReadOnly|\\bfopen\\([^)]*\"r|QImageReader\\s+\\w+\\(|\\bzip_open\\(|::open\\(.*O_RDONLY"_s);
    const QString root = reviewedTree();
    QStringList sites;
    for (const QString &top : {u"source"_s, u"tools/relaylift"_s, u"tools/xls-reader"_s}) {
        QDirIterator it(root + top, {u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString relative = file.mid(root.size());
            if (relative == u"source/platform/PickedFile.cpp"_s)
                continue;
            QFile source(file);
            if (!source.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(source.readAll()).split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (read.match(lines.at(i)).hasMatch())
                    sites << relative + u':' + enclosingFunction(lines, i);
            }
        }
    }
    sites.removeDuplicates();
    return sites;
}

} // namespace

class TestFileReaders : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestFolder> m_program;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_program = std::make_unique<TestFolder>();
        QVERIFY(m_program->isValid());
    }

    void hostileInputs_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("kind");
        const QList<std::pair<Hostile, const char *>> kinds = {{Hostile::Fifo, "FIFO"},
                                                               {Hostile::ZeroLink, "link to /dev/zero"},
                                                               {Hostile::Folder, "folder"},
                                                               {Hostile::Sparse, "2 GB sparse file"},
                                                               {Hostile::Missing, "missing"}};
        for (bool own : {false, true}) {
            const QList<Reader> readers = own ? ownReaders() : pickReaders(m_dir.path());
            for (int r = 0; r < readers.size(); ++r) {
                for (const auto &[kind, name] : kinds) {
                    QTest::addRow("%s %s", qPrintable(readers.at(r).site), name) << r << own << int(kind);
                }
            }
        }
    }

    void hostileInputs()
    {
        QFETCH(int, reader);
        QFETCH(bool, own);
        QFETCH(int, kind);
        const Reader r = (own ? ownReaders() : pickReaders(m_dir.path())).at(reader);
        QTemporaryDir inputs;
        const QString path = inputs.filePath(u"hostile"_s + r.suffix);
        QString reason;
        QVERIFY(makeHostile(Hostile(kind), path, &reason));
        const qint64 before = PickedFile::bytesRead();
        const Fed fed = r.feed(path);
        const qint64 read = PickedFile::bytesRead() - before;
        QVERIFY2(!fed.took, qPrintable(r.entry + u" took it"_s));
        // Said with its reason; only a name that is not there is a missing file (which some
        // readers take for an empty one, and a folder's walk for nothing to copy).
        const bool quiet = Hostile(kind) == Hostile::Missing ||
            (r.walksFolder && (Hostile(kind) == Hostile::Folder || Hostile(kind) == Hostile::ZeroLink));
        if (!quiet || !fed.said.isEmpty())
            QVERIFY2(fed.said.contains(reason), qPrintable(r.entry + u": "_s + fed.said));
        if (Hostile(kind) != Hostile::Missing)
            QVERIFY2(!fed.said.contains(u"文件不存在"_s), qPrintable(fed.said));
        // Nothing of it was read first.
        QCOMPARE(read, 0);
    }

    // Doubling one token doubles the bytes read, whatever the reader does with them.
    void workIsLinear_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<bool>("own");
        for (bool own : {false, true}) {
            const QList<Reader> readers = own ? ownReaders() : pickReaders(m_dir.path());
            for (int r = 0; r < readers.size(); ++r) {
                if (readers.at(r).token)
                    QTest::addRow("%s", qPrintable(readers.at(r).site)) << r << own;
            }
        }
    }

    void workIsLinear()
    {
        QFETCH(int, reader);
        QFETCH(bool, own);
        const Reader r = (own ? ownReaders() : pickReaders(m_dir.path())).at(reader);
        QTemporaryDir inputs;
        constexpr qsizetype Small = 200 * 1024;
        qint64 work[2] = {};
        for (int i = 0; i < 2; ++i) {
            const QString path = inputs.filePath(u"token%1"_s.arg(i) + r.suffix);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(r.token(Small << i)) == Small << i);
            file.close();
            const qint64 before = PickedFile::bytesRead();
            r.feed(path);
            work[i] = PickedFile::bytesRead() - before;
        }
        QVERIFY2(work[0] >= Small, qPrintable(u"read %1 of %2"_s.arg(work[0]).arg(Small)));
        QVERIFY2(work[1] <= 2 * work[0] + 64 * 1024, qPrintable(u"%1 then %2"_s.arg(work[0]).arg(work[1])));
    }

    // The review: every file dialog of the windows is in the lists above, a dialog that names a
    // file to read looks at it through PickedFile before it is read, and no listed site is gone.
    void everyPickIsListed()
    {
        QSet<QString> listed;
        for (const Reader &r : pickReaders(m_dir.path()))
            listed.insert(r.site);
        const QSet<QString> writes(writeSites().cbegin(), writeSites().cend());
        QSet<QString> found;
        QStringList faults;
        for (const PickCall &pick : pickCalls()) {
            found.insert(pick.site);
            if (!listed.contains(pick.site) && !writes.contains(pick.site))
                faults << u"not in the list: "_s + pick.site;
            if (pick.opens && !writes.contains(pick.site) && !pick.looks)
                faults << u"reads a pick without PickedFile: "_s + pick.site;
        }
        for (const QString &site : listed + writes) {
            if (!found.contains(site))
                faults << u"listed, but no dialog there: "_s + site;
        }
        // One line each: a long list would be cut short in the failure's own text.
        for (const QString &fault : std::as_const(faults))
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "each fault is told above");
    }

    // The review of the readers: a file read by path anywhere in the program goes through
    // PickedFile (or readFileWhole and readFileBlocks, which use it), or is listed with why not.
    void everyReadIsListed()
    {
        QStringList faults;
        const QStringList found = readsBypassing();
        for (const QString &site : found) {
            if (!readsElsewhere().contains(site))
                faults << u"reads without PickedFile: "_s + site;
        }
        for (auto it = readsElsewhere().cbegin(); it != readsElsewhere().cend(); ++it) {
            if (!found.contains(it.key()))
                faults << u"listed, but no such read there: "_s + it.key();
        }
        // One line each: a long list would be cut short in the failure's own text.
        for (const QString &fault : std::as_const(faults))
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "each fault is told above");
    }
};

QTEST_MAIN(TestFileReaders)
#include "tst_filereaders.moc"
