// The updater: all or nothing, names kept inside the folder, permissions kept, each hand-over
// worked on once, and it waits for the program to end.

#include "LockShapes.h"
#include "ProgramEnd.h"
#include "Relaylift.h"
#include "SaveFile.h"
#include "SingleInstance.h"
#include "UpdateFileLayout.h"
#include "UpdateInstall.h"
#include "UpdateList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString Program = QString::fromUtf16(UpdateList::ProgramSection);

// What a release brings: the program and files, or files alone (a list that is quick to install,
// with no program to copy and start).
enum class Image
{
    WithProgram,
    FilesOnly
};

QByteArray listText(const QStringList &names, Image image = Image::WithProgram)
{
    QString text = image == Image::WithProgram ? u'[' + Program + u"]\r\n版本号=3.0.3.0\r\n"_s : QString();
    for (const QString &n : names)
        text += u'[' + n + u"]\r\n版本号=3.0.3.0\r\n"_s;
    QStringEncoder gbk("GBK");
    return gbk(text);
}

// A program of this system, one that starts: the built program, with a mark at its end.
QByteArray programBytes(const QByteArray &mark)
{
    static const QByteArray program = readFile(QStringLiteral(BRISVANE_IMAGE_DIR "/Tallowmere"));
    return program + mark;
}

const QString Updater = QString::fromUtf16(UpdateList::UpdaterFileName);

QByteArray updaterBytes()
{
    return readFile(QStringLiteral(BRISVANE_IMAGE_DIR "/Relaylift"));
}

// The file as a download cut short delivers it: its header intact, the rest missing.
QByteArray cutShort(const QByteArray &bytes)
{
    return bytes.left(bytes.size() / 3);
}

// The file whole, but with its header placing the section table past its end.
QByteArray sectionTablePastTheEnd(QByteArray bytes)
{
    const quint64 past = quint64(bytes.size()) + 4096;
    for (int i = 0; i < 8; ++i)
        bytes[40 + i] = char((past >> (8 * i)) & 0xff);
    return bytes;
}

// The file whole and well formed, but needing a library no system has: the loader refuses it.
QByteArray needingAMissingLibrary(QByteArray bytes)
{
    Q_ASSERT(bytes.contains("libQt6Core.so.6"));
    return bytes.replace("libQt6Core.so.6", "libQt6Kore.so.6");
}

const QByteArray OldProgram = "\nold program";
const QByteArray NewProgram = "\nnew program";

// A program folder with an installed release and a complete download of the next one, handed
// over to the updater.
void prepare(const QString &folder, const QStringList &extraNames = {}, Image image = Image::WithProgram)
{
    if (image == Image::WithProgram) {
        writeFile(folder + u'/' + Program, programBytes(OldProgram));
        QFile::setPermissions(folder + u'/' + Program,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(folder + u"/update/"_s + Program, programBytes(NewProgram));
    }
    writeFile(folder + u"/a.dll"_s, "old a");
    writeFile(folder + u"/update/handover.ini"_s,
              listText(QStringList{u"a.dll"_s, u"skins\\blue.qss"_s} + extraNames, image));
    writeFile(folder + u"/update/a.dll"_s, "new a");
    writeFile(folder + u"/update/skins/blue.qss"_s, "new skin");
}

// Which release the folder holds: "old" or "new" when every file is of one, else what is wrong.
QString wholeRelease(const QString &folder, Image image = Image::WithProgram)
{
    const QByteArray program = readFile(folder + u'/' + Program);
    const QByteArray a = readFile(folder + u"/a.dll"_s);
    const bool skin = QFile::exists(folder + u"/skins/blue.qss"_s);
    const bool filesOnly = image == Image::FilesOnly && program.isEmpty();
    QString release;
    if ((filesOnly || program == programBytes(OldProgram)) && a == "old a" && !skin)
        release = u"old"_s;
    else if ((filesOnly || program == programBytes(NewProgram)) && a == "new a" &&
             readFile(folder + u"/skins/blue.qss"_s) == "new skin")
        release = u"new"_s;
    else
        return u"mixed: program %1, a.dll %2, skin %3"_s
            .arg(QString::fromUtf8(program.right(12).trimmed()), QString::fromUtf8(a))
            .arg(skin);
    for (const QString &sub : {QString(), u"/skins"_s}) {
        const QStringList left = QDir(folder + sub).entryList(QDir::Files).filter(u"relaylift-"_s);
        if (!left.isEmpty())
            return u"left beside the files: "_s + left.join(u", "_s);
    }
    if (QFile::exists(folder + u'/' + QString::fromUtf16(UpdateInstall::JournalFile)))
        return u"the journal is still there"_s;
    return release;
}


// Runs the updater as the program starts it, from the folder (where it is put first), with the
// user's lock in locks and a short wait for the program to end: its exit code, or -1 when it
// did not end by itself.
int runUpdater(const QString &folder, const QString &locks)
{
    const QString tool = folder + u'/' + Updater;
    if (!QFile::exists(tool) && !QFile::copy(QStringLiteral(BRISVANE_IMAGE_DIR "/Relaylift"), tool))
        return -1;
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRISVANE_LOCK_DIR"_s, locks);
    env.insert(u"BRISVANE_RELAYLIFT_WAIT_MS"_s, u"600"_s);
    updater.setProcessEnvironment(env);
    updater.start(tool, {u"1"_s});
    if (!updater.waitForFinished(30000) || updater.exitStatus() != QProcess::NormalExit)
        return -1;
    return updater.exitCode();
}


// Little-endian numbers written into a header at a place.
void put(QByteArray *bytes, qsizetype at, quint64 value, int width)
{
    if (bytes->size() < at + width)
        bytes->resize(at + width, '\0');
    for (int i = 0; i < width; ++i)
        (*bytes)[at + i] = char((value >> (8 * i)) & 0xff);
}

// A small ELF file of either class: its header, one loadable segment covering the header and
// the table, and, when sections is not 0, a section table of that many entries after them.
// sectionCount replaces the count the header gives (0 with sections: counted in section 0).
QByteArray elfFile(bool wide, quint64 sections, quint64 sectionCount, quint64 segmentLength = 0)
{
    const int header = wide ? 64 : 52;
    const int programEntry = wide ? 56 : 32;
    const int sectionEntry = wide ? 64 : 40;
    QByteArray bytes("\x7f"
                     "ELF");
    put(&bytes, 4, wide ? 2 : 1, 1);
    put(&bytes, 5, 1, 1);
    put(&bytes, 16, 3, 2);
    put(&bytes, 18, wide ? 0x3e : 0x03, 2);
    put(&bytes, wide ? 32 : 28, quint64(header), wide ? 8 : 4);
    put(&bytes, wide ? 54 : 42, quint64(programEntry), 2);
    put(&bytes, wide ? 56 : 44, 1, 2);
    put(&bytes, wide ? 58 : 46, quint64(sectionEntry), 2);
    const quint64 end = quint64(header + programEntry);
    bytes.resize(qsizetype(end), '\0');
    put(&bytes, header, 1, 4);  // a loadable segment from the start of the file
    put(&bytes, header + (wide ? 32 : 16), segmentLength ? segmentLength : end, wide ? 8 : 4);
    if (sections) {
        put(&bytes, wide ? 40 : 32, end, wide ? 8 : 4);
        put(&bytes, wide ? 60 : 48, sectionCount, 2);
        bytes.resize(qsizetype(end + sections * quint64(sectionEntry)), '\0');
        if (sectionCount == 0)
            put(&bytes, qsizetype(end) + (wide ? 32 : 20), sections, wide ? 8 : 4);
    }
    return bytes;
}

// A small PE file: the DOS header leading to the PE header, and one section whose data lies at
// offset for length bytes.
QByteArray peFile(quint64 offset, quint64 length)
{
    QByteArray bytes("MZ");
    put(&bytes, 0x3c, 64, 4);
    bytes.resize(64, '\0');
    bytes += QByteArray("PE\0\0", 4);
    put(&bytes, 64 + 6, 1, 2);
    put(&bytes, 64 + 20, 0, 2);
    bytes.resize(64 + 24 + 40, '\0');
    put(&bytes, 64 + 24 + 16, length, 4);
    put(&bytes, 64 + 24 + 20, offset, 4);
    bytes.resize(qsizetype(offset ? offset + length : bytes.size()), '\0');
    return bytes;
}

} // namespace

class TestRelaylift : public QObject
{
    Q_OBJECT

private slots:
    void installsEveryFile()
    {
        QTemporaryDir dir;
        prepare(dir.path());
        Relaylift relaylift(dir.path());
        QVERIFY2(relaylift.install(), qPrintable(relaylift.error()));
        QCOMPARE(readFile(dir.filePath(Program)), programBytes(NewProgram));
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("new a"));
        QCOMPARE(readFile(dir.filePath(u"skins/blue.qss"_s)), QByteArray("new skin"));
        QVERIFY(QFile::permissions(dir.filePath(Program)) & QFileDevice::ExeOwner);
        QVERIFY(readFile(dir.filePath(u"update/relaylift.log"_s)).contains("installed release 3.0.3.0"));
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QVERIFY2(left.filter(u"relaylift"_s).isEmpty(), qPrintable(left.join(u", "_s)));
        // The hand-over is recorded as installed, with every section's version, and its copies
        // have gone: a second run finds nothing to do and changes nothing.
        QVERIFY(!QFile::exists(dir.filePath(u"update/handover.ini"_s)));
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"skins\\blue.qss"_s), u"3.0.3.0"_s);
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), Program), u"3.0.3.0"_s);
        QCOMPARE(QDir(dir.filePath(u"update"_s)).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"installed.ini"_s, u"relaylift.log"_s}));
        Relaylift again(dir.path());
        QVERIFY(!again.install());
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("new a"));
        QCOMPARE(readFile(dir.filePath(u"update/relaylift.log"_s)).count("installed"), 1);
    }

    // The log is kept from install to install, and starts afresh once it has grown large.
    void logKeepsEarlierInstallsWithinItsSize_data()
    {
        QTest::addColumn<qsizetype>("earlierBytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a few installs") << qsizetype(200) << true;
        QTest::newRow("years of them") << qsizetype(300 * 1024) << false;
    }

    void logKeepsEarlierInstallsWithinItsSize()
    {
        QFETCH(qsizetype, earlierBytes);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        prepare(dir.path());
        const QByteArray earlier = QByteArray(earlierBytes - 1, 'x') + '\n';
        writeFile(dir.filePath(u"update/relaylift.log"_s), earlier);
        Relaylift relaylift(dir.path());
        QVERIFY2(relaylift.install(), qPrintable(relaylift.error()));
        const QByteArray log = readFile(dir.filePath(u"update/relaylift.log"_s));
        QCOMPARE(log.startsWith(earlier), kept);
        QVERIFY(log.contains("installed release 3.0.3.0"));
        QVERIFY(log.size() < 256 * 1024);
    }

    // The earlier release hands over just the files it downloaded, without the program's section.
    void installsJustTheHandedOverFiles()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(u"a.dll"_s), "old a");
        writeFile(dir.filePath(u"b.dll"_s), "current b");
        QStringEncoder gbk("GBK");
        writeFile(dir.filePath(u"update/update.ini"_s), gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n[b.dll]\r\n版本号=3.0.1.8\r\n"_s));
        writeFile(dir.filePath(u"update/handover.ini"_s), gbk(u"[a.dll]\r\n版本号=3.0.2.0\r\n"_s));
        writeFile(dir.filePath(u"update/a.dll"_s), "new a");
        writeFile(dir.filePath(u"update/installed.ini"_s), gbk(u"[c.dll]\r\n版本号=3.0.1.9\r\n"_s));
        Relaylift relaylift(dir.path());
        QVERIFY2(relaylift.install(), qPrintable(relaylift.error()));
        QCOMPARE(relaylift.installed(), QStringList{u"a.dll"_s});
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("new a"));
        QCOMPARE(readFile(dir.filePath(u"b.dll"_s)), QByteArray("current b"));
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"a.dll"_s), u"3.0.2.0"_s);
        QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"c.dll"_s), u"3.0.1.9"_s);
        QVERIFY(QFile::exists(dir.filePath(u"update/update.ini"_s)));
    }

    void aFailureMidwayPutsEverythingBack()
    {
        QTemporaryDir dir;
        prepare(dir.path());
        Relaylift relaylift(dir.path());
        int swaps = 0;
        relaylift.beforeSwap = [&swaps](const QString &) { return ++swaps < 3; };
        QVERIFY(!relaylift.install());
        QCOMPARE(readFile(dir.filePath(Program)), programBytes(OldProgram));
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("old a"));
        QVERIFY(!QFile::exists(dir.filePath(u"skins/blue.qss"_s)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(u"relaylift"_s), QStringList());
        QVERIFY(QFile::exists(dir.filePath(u"update/refused.ini"_s)));
    }

    // Killed after any number of changes, by the updater or by a power cut: the program file is
    // never absent, and the next start, of the program or of the updater, leaves a whole folder,
    // old or new, with nothing beside its files.
    void killAtAnyStepIsMadeWholeByTheNextStart_data()
    {
        QTest::addColumn<bool>("byTheProgram");
        QTest::newRow("the program starts") << true;
        QTest::newRow("the updater runs again") << false;
    }

    void killAtAnyStepIsMadeWholeByTheNextStart()
    {
        QFETCH(bool, byTheProgram);
        QSet<QString> seen;
        bool completed = false;
        for (int steps = 0; !completed; ++steps) {
            QVERIFY2(steps < 100, "the install never completed");
            QTemporaryDir dir;
            prepare(dir.path());
            Relaylift killed(dir.path());
            killed.stopAfterSteps = steps;
            completed = killed.install();
            QVERIFY2(completed || killed.stopped(), qPrintable(killed.error()));
            QVERIFY(QFile::exists(dir.filePath(Program)));
            if (byTheProgram) {
                UpdateInstall::recover(dir.path(), true);
            } else if (!completed) {
                Relaylift again(dir.path());
                QVERIFY2(again.install(), qPrintable(again.error()));
            }
            const QString release = wholeRelease(dir.path());
            QVERIFY2(release == u"old"_s || release == u"new"_s,
                     qPrintable(u"after %1 steps: "_s.arg(steps) + release));
            seen.insert(release);
            QVERIFY(!QFile::exists(dir.filePath(u"update/handover.ini"_s)));
            // Put back: refused with why, told once; installed: recorded.
            const QString why = UpdateInstall::takeRefusal(dir.path());
            QCOMPARE(release == u"old"_s, !why.isEmpty());
            QCOMPARE(QFile::exists(dir.filePath(u"update/refused.ini"_s)), release == u"old"_s);
            QCOMPARE(UpdateList::handedOverVersion(dir.path(), u"a.dll"_s), u"3.0.3.0"_s);
            QVERIFY(UpdateInstall::takeRefusal(dir.path()).isEmpty());
        }
        // Both ways out were taken: the kills before the journal and those after it.
        QCOMPARE(seen.contains(u"old"_s), byTheProgram);
        QVERIFY(seen.contains(u"new"_s));
    }

    // A failure to replace a file found by the start that finishes an install puts every file
    // back, whichever were replaced before the kill.
    void failureWhileFinishingPutsEverythingBack()
    {
        int tried = 0;
        for (int steps = 4; steps < 12; ++steps) {
            QTemporaryDir dir;
            prepare(dir.path());
            Relaylift killed(dir.path());
            killed.stopAfterSteps = steps;
            QVERIFY(!killed.install());
            // Only kills between the journal and the last replacement leave a file to replace.
            const bool waiting = !QDir(dir.path()).entryList({u"*.relaylift-new"_s}, QDir::Files).isEmpty() ||
                QFile::exists(dir.filePath(u"skins/blue.qss.relaylift-new"_s));
            if (!QFile::exists(dir.filePath(QString::fromUtf16(UpdateInstall::JournalFile))) || !waiting)
                continue;
            ++tried;
            UpdateInstall::Options failing;
            failing.beforeSwap = [](const QString &) { return false; };
            QCOMPARE(UpdateInstall::recover(dir.path(), true, failing), UpdateInstall::Recovery::PutBack);
            QCOMPARE(wholeRelease(dir.path()), u"old"_s);
            QVERIFY(UpdateInstall::takeRefusal(dir.path()).startsWith(u"cannot replace "_s));
        }
        QVERIFY(tried >= 2);
    }

    // A program or library this system cannot run, or one cut short, is refused before anything
    // is replaced; so is a program or updater that does not start from where it waits.
    void refusesWhatThisSystemCannotRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        const QString notOurs = u"is not a program or library of this system"_s;
        const QString cut = u"is cut short or damaged: "_s;
        const QString doesNotStart = u"does not start: it ended with code 127: "_s;
        QByteArray otherMachine = programBytes(NewProgram);
        otherMachine[18] = char(otherMachine.at(18) ^ 0x55);
        QTest::newRow("the program as random bytes")
            << Program << QByteArray("\x13\x37 random bytes here, no header") << notOurs;
        QTest::newRow("the program as an error page")
            << Program << QByteArray("<html><body>500</body></html>") << notOurs;
        QTest::newRow("the program for another machine") << Program << otherMachine << notOurs;
        QTest::newRow("an empty library") << u"libq.so"_s << QByteArray() << notOurs;
        QTest::newRow("a versioned library as text")
            << u"plugins\\libq.so.5"_s << QByteArray("not a library") << notOurs;
        QTest::newRow("the program cut short") << Program << cutShort(programBytes(NewProgram)) << cut;
        QTest::newRow("the program's section table past its end")
            << Program << sectionTablePastTheEnd(programBytes(NewProgram))
            << u"its section table ends past the end of the file"_s;
        QTest::newRow("the updater cut short") << Updater << cutShort(updaterBytes()) << cut;
        QTest::newRow("a library cut short") << u"plugins\\libq.so.5"_s << cutShort(programBytes({})) << cut;
        QTest::newRow("the program needing a library no one has")
            << Program << needingAMissingLibrary(programBytes(NewProgram)) << doesNotStart;
        QTest::newRow("the updater needing a library no one has")
            << Updater << needingAMissingLibrary(updaterBytes()) << doesNotStart;
    }

    void refusesWhatThisSystemCannotRun()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        QTemporaryDir dir;
        prepare(dir.path(), name == Program ? QStringList() : QStringList{name});
        writeFile(dir.filePath(Updater), updaterBytes());
        writeFile(dir.filePath(u"update/"_s + QString(name).replace(u'\\', u'/')), bytes);
        QFile::setPermissions(dir.filePath(u"update/"_s + QString(name).replace(u'\\', u'/')),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY2(relaylift.error().startsWith(u"the downloaded "_s + QString(name).replace(u'\\', u'/') + u' '),
                 qPrintable(relaylift.error()));
        QVERIFY2(relaylift.error().contains(why), qPrintable(relaylift.error()));
        QCOMPARE(wholeRelease(dir.path()), u"old"_s);
        QCOMPARE(readFile(dir.filePath(Updater)), updaterBytes());
        QVERIFY(!QFile::exists(dir.filePath(Updater + QString::fromUtf16(UpdateList::StagedSuffix))));
        QVERIFY(!QFile::exists(dir.filePath(QString::fromUtf16(UpdateInstall::StagedRecordFile))));
        QVERIFY(QFile::exists(dir.filePath(u"update/refused.ini"_s)));
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), relaylift.error());
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), QString());
    }

    // The layout a program or library gives in its own headers must lie within the file; the
    // tables it counts are read at most up to their limit, whatever the header claims.
    void layoutWithinTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("elf");
        QTest::addColumn<QString>("problem");  // empty: whole
        QTest::newRow("64-bit, no sections") << elfFile(true, 0, 0) << true << QString();
        QTest::newRow("32-bit, no sections") << elfFile(false, 0, 0) << true << QString();
        QTest::newRow("64-bit, three sections") << elfFile(true, 3, 3) << true << QString();
        QTest::newRow("32-bit, three sections") << elfFile(false, 3, 3) << true << QString();
        QTest::newRow("the section count in section 0") << elfFile(true, 3, 0) << true << QString();
        QTest::newRow("64-bit, the section table cut off")
            << elfFile(true, 3, 3).chopped(1) << true << u"its section table ends past"_s;
        QTest::newRow("32-bit, the section table cut off")
            << elfFile(false, 3, 3).chopped(40) << true << u"its section table ends past"_s;
        QTest::newRow("a segment past the end") << elfFile(true, 0, 0, 1 << 20) << true << u"its segment 0 ends past"_s;
        QTest::newRow("a segment wrapping around") << elfFile(true, 0, 0, ~quint64(0)) << true << u"its segment 0 ends past"_s;
        QTest::newRow("a count of sections in section 0 beyond the limit")
            << elfFile(true, 1, 0).replace(120 + 32, 8, QByteArray(8, '\xff')) << true << u"names more than"_s;
        QTest::newRow("cut inside its header") << elfFile(true, 0, 0).left(40) << true << u"ends inside its ELF header"_s;
        QTest::newRow("PE, one section") << peFile(512, 100) << false << QString();
        QTest::newRow("PE, its section past the end") << peFile(512, 100).chopped(1) << false << u"its section 0 ends past"_s;
        QTest::newRow("PE, its header past the end") << peFile(0, 0).left(70) << false << u"its PE header ends past"_s;
    }

    void layoutWithinTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, elf);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"file"_s);
        writeFile(path, bytes);
        const QString found = elf ? UpdateFileLayout::elfProblem(path) : UpdateFileLayout::peProblem(path);
        QVERIFY2(problem.isEmpty() ? found.isEmpty() : found.startsWith(problem), qPrintable(found));
    }

    // The record of what was installed exists but cannot be read: nothing is installed, and the
    // record is left as it was rather than started afresh with this install alone.
    void unreadableRecordRefusesTheInstall_data()
    {
        QTest::addColumn<bool>("aFolder");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("larger than any list") << false;
    }

    void unreadableRecordRefusesTheInstall()
    {
        QFETCH(bool, aFolder);
        QTemporaryDir dir;
        prepare(dir.path());
        const QString record = dir.filePath(QString::fromUtf16(UpdateList::InstalledFile));
        const QByteArray large = QByteArray("[c.dll]\r\n") + QByteArray(UpdateList::MaxListBytes, ';');
        if (aFolder)
            QVERIFY(QDir().mkpath(record + u"/x"_s));
        else
            writeFile(record, large);
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY2(relaylift.error().contains(u"installed.ini"_s), qPrintable(relaylift.error()));
        QCOMPARE(wholeRelease(dir.path()), u"old"_s);
        if (aFolder)
            QVERIFY(QFileInfo(record + u"/x"_s).isDir());
        else
            QCOMPARE(readFile(record), large);
        QVERIFY(!QFile::exists(dir.filePath(QString::fromUtf16(UpdateInstall::StagedRecordFile))));
        QVERIFY(readFile(dir.filePath(u"update/relaylift.log"_s)).contains("refused: "));
        QVERIFY(QFile::exists(dir.filePath(u"update/refused.ini"_s)));
    }

    // A look or a read of the hand-over, a download or the record that fails (a failing disk, no
    // handles left) is no fault of the update: nothing changes, nothing is refused, the reason is
    // said, and the next start installs the same hand-over.
    void failedLookOrReadLeavesTheHandOverForTheNextStart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("step");
        QTest::newRow("a look at the hand-over") << u"update/handover.ini"_s << u"look"_s;
        QTest::newRow("the open of the hand-over") << u"update/handover.ini"_s << u"open"_s;
        QTest::newRow("a read of the hand-over") << u"update/handover.ini"_s << u"read"_s;
        QTest::newRow("a look at a download") << u"update/a.dll"_s << u"look"_s;
        QTest::newRow("a look at the record") << u"update/installed.ini"_s << u"look"_s;
    }
    void failedLookOrReadLeavesTheHandOverForTheNextStart()
    {
        QFETCH(QString, path);
        QFETCH(QString, step);
        QTemporaryDir dir;
        prepare(dir.path());
        writeFile(dir.filePath(u"update/installed.ini"_s), "[b.dll]\r\n");
        const QString faulted = QDir(dir.path()).filePath(path);
        setReadFaultForTesting([&](const QString &at, const char *now) {
            return at == faulted && step == QLatin1StringView(now) ? u"Input/output error"_s : QString();
        });
        const auto noFaults = qScopeGuard([] { setReadFaultForTesting({}); });
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY2(relaylift.error().contains(u"Input/output error"_s), qPrintable(relaylift.error()));
        QCOMPARE(wholeRelease(dir.path()), u"old"_s);
        QVERIFY(QFile::exists(dir.filePath(u"update/handover.ini"_s)));
        QVERIFY(!QFile::exists(dir.filePath(u"update/refused.ini"_s)));
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), QString());
        QVERIFY(readFile(dir.filePath(u"update/relaylift.log"_s)).contains("Input/output error"));

        setReadFaultForTesting({});
        Relaylift next(dir.path());
        QVERIFY2(next.install(), qPrintable(next.error()));
        QCOMPARE(wholeRelease(dir.path()), u"new"_s);
    }

    // A target the system will not let be replaced (nor given a second name): the install is put
    // back, and nothing it made stays beside the files.
    void targetThatCannotBeReplacedLeavesNothingBeside()
    {
        QTemporaryDir dir;
        prepare(dir.path());
        QProcess chattr;
        chattr.start(u"chattr"_s, {u"+i"_s, dir.filePath(u"a.dll"_s)});
        if (!chattr.waitForFinished() || chattr.exitStatus() != QProcess::NormalExit || chattr.exitCode() != 0)
            QSKIP("this system cannot make a file unchangeable here");
        const auto changeable = qScopeGuard([&] {
            QProcess::execute(u"chattr"_s, {u"-i"_s, dir.filePath(u"a.dll"_s)});
        });
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY2(relaylift.error().startsWith(u"cannot replace a.dll"_s), qPrintable(relaylift.error()));
        QCOMPARE(wholeRelease(dir.path()), u"old"_s);
        QVERIFY(QFile::exists(dir.filePath(u"update/refused.ini"_s)));
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("unsafe name") << u"unsafe"_s;
        QTest::newRow("incomplete") << u"incomplete"_s;
        QTest::newRow("nothing handed over") << u"nolist"_s;
        QTest::newRow("an existing folder") << u"folder"_s;
        QTest::newRow("a file where the list needs a folder") << u"fileAsFolder"_s;
        QTest::newRow("a name the install stages by") << u"staged"_s;
        QTest::newRow("a name the install keeps by") << u"kept"_s;
        QTest::newRow("through a folder link to elsewhere") << u"link"_s;
    }
    void refusalsChangeNothing()
    {
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QStringList extra;
        if (problem == u"unsafe"_s)
            extra = {u"..\\..\\outside"_s};
        if (problem == u"folder"_s)
            extra = {u"log"_s};
        if (problem == u"fileAsFolder"_s)
            extra = {u"a.dll\\x"_s};
        if (problem == u"staged"_s)
            extra = {u"a.dll.relaylift-new"_s};
        if (problem == u"kept"_s)
            extra = {u"skins\\blue.qss.relaylift-old"_s};
        QTemporaryDir elsewhere;
        if (problem == u"link"_s) {
            extra = {u"ext\\evil.txt"_s};
            QVERIFY(QFile::link(elsewhere.path(), dir.filePath(u"ext"_s)));
        }
        prepare(dir.path(), extra);
        // Downloaded too: only the name is wrong.
        if (problem == u"staged"_s || problem == u"kept"_s || problem == u"link"_s)
            writeFile(dir.filePath(u"update/"_s + extra.first().replace(u'\\', u'/')), "listed");
        writeFile(dir.filePath(u"log/Tallowmere.log"_s), "kept");
        writeFile(dir.filePath(u"update/log"_s), "a file for the folder");
        writeFile(dir.filePath(u"update/a.dll/x"_s), "a file under a file");
        if (problem == u"incomplete"_s)
            QFile::remove(dir.filePath(u"update/skins/blue.qss"_s));
        if (problem == u"nolist"_s)
            QFile::remove(dir.filePath(u"update/handover.ini"_s));
        const QByteArray record = readFile(dir.filePath(u"update/handover.ini"_s));
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY(!relaylift.error().isEmpty());
        QCOMPARE(readFile(dir.filePath(Program)), programBytes(OldProgram));
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("old a"));
        QCOMPARE(readFile(dir.filePath(u"log/Tallowmere.log"_s)), QByteArray("kept"));
        QVERIFY(QFileInfo(dir.filePath(u"log"_s)).isDir());
        QCOMPARE(wholeRelease(dir.path()), u"old"_s);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(readFile(dir.filePath(u"update/relaylift.log"_s)).contains("refused: "));
        // A refused hand-over is never tried again.
        QVERIFY(!QFile::exists(dir.filePath(u"update/handover.ini"_s)));
        QCOMPARE(readFile(dir.filePath(u"update/refused.ini"_s)), record);
    }

    // An installed updater that does not start is found before a list is handed over to it: the
    // list's own updater takes its place when that one starts, and otherwise the list is refused
    // with why and what to do.
    void updaterThatDoesNotStart_data()
    {
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QByteArray>("listed"); // null: the list brings no updater
        QTest::addColumn<bool>("handedOver");
        const QByteArray whole = updaterBytes();
        QTest::newRow("whole") << whole << true << QByteArray() << true;
        QTest::newRow("not executable, none listed") << whole << false << QByteArray() << false;
        QTest::newRow("cut short, none listed") << cutShort(whole) << true << QByteArray() << false;
        QTest::newRow("empty, none listed") << QByteArray("") << true << QByteArray() << false;
        QTest::newRow("needing a missing library, none listed")
            << needingAMissingLibrary(whole) << true << QByteArray() << false;
        QTest::newRow("not executable, a whole one listed") << whole << false << whole << true;
        QTest::newRow("cut short, a whole one listed") << cutShort(whole) << true << whole << true;
        QTest::newRow("cut short, a cut one listed") << cutShort(whole) << true << cutShort(whole) << false;
    }
    void updaterThatDoesNotStart()
    {
        QFETCH(QByteArray, installed);
        QFETCH(bool, executable);
        QFETCH(QByteArray, listed);
        QFETCH(bool, handedOver);
        QTemporaryDir dir;
        prepare(dir.path(), {}, Image::FilesOnly);
        writeFile(dir.filePath(Updater), installed);
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        QFile::setPermissions(dir.filePath(Updater), permissions);
        QStringList names{Program, u"a.dll"_s};
        if (!listed.isNull()) {
            writeFile(dir.filePath(u"update/"_s + Updater), listed);
            names.append(Updater);
        }
        const QString problem = UpdateInstall::updaterProblem(dir.path(), names);
        QVERIFY2(problem.isEmpty() == handedOver, qPrintable(problem));
        if (handedOver) {
            QCOMPARE(readFile(dir.filePath(Updater)), updaterBytes());
            QVERIFY(QFileInfo(dir.filePath(Updater)).isExecutable());
        } else {
            QVERIFY2(problem.contains(u"install the program again"_s), qPrintable(problem));
            QCOMPARE(readFile(dir.filePath(Updater)), installed);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(u"relaylift-"_s), QStringList());
    }

    // Hostile list entries, alone or with links in the program folder: every release's list
    // check (the one placement check) and the install refuse each whose real place is not an
    // ordinary file of the folder, and take the rest.
    void hostileNamesAndFolders_data()
    {
        QTest::addColumn<QString>("link"); // "name>target": a link in the program folder first
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        const auto row = [](const char *what, const QString &link, const QString &name, bool taken) {
            QTest::newRow(what) << link << name << taken;
        };
        const QString toUpdate = u"upd>update"_s;
        row("a link to update/, a file the program tells", toUpdate, u"upd/refused.txt"_s, false);
        row("a link to update/, the journal", toUpdate, u"upd/install.journal"_s, false);
        row("a link to update/, the hand-over", toUpdate, u"upd/handover.ini"_s, false);
        row("a link to update/, any file", toUpdate, u"upd/x.txt"_s, false);
        row("a link to the folder, the lock", u"self>."_s, u"self/Tallowmere3.0.lock"_s, false);
        row("a link to the folder, the database", u"self>."_s, u"self/data.mdb"_s, false);
        row("a link to temp/", u"t>temp"_s, u"t/x.jpg"_s, false);
        row("a link out of the folder", u"ext>@outside"_s, u"ext/x.txt"_s, false);
        row("update with a dot", QString(), u"update./x"_s, false);
        row("update with a blank", QString(), u"update /x"_s, false);
        row("update in capitals", QString(), u"UPDATE/x"_s, false);
        row("the lock with a dot", QString(), u"tallowmere3.0.lock."_s, false);
        row("a staged name", QString(), u"a.dll.relaylift-new"_s, false);
        row("a download piece", QString(), u"skins/x.part~"_s, false);
        row("a file in temp/", QString(), u"temp/x.jpg"_s, false);
        row("a file in temp/ in capitals", QString(), u"TEMP/x.jpg"_s, false);
        row("a backup under way", QString(), u"db/a.backup~"_s, false);
        row("a backup's journal under way", QString(), u"db/a.backup~-wal"_s, false);
        row("a restore's staged database", QString(), u"data.mdb.restore~"_s, false);
        row("a restore's kept database", QString(), u"data_20240101120000_old.mdb"_s, false);
        row("the user's database", QString(), u"data.mdb"_s, false);
        row("a download over the journal", QString(), u"install.journal"_s, false);
        row("a download over the list", QString(), u"update.ini"_s, false);
        row("a download over the record", QString(), u"installed.ini"_s, false);
        row("a download over the refusal", QString(), u"refused.txt"_s, false);
        row("an ordinary file", QString(), u"readme.txt"_s, true);
        row("a file named like temp", QString(), u"temp.txt"_s, true);
        row("a folder named with update inside", QString(), u"my update/x.txt"_s, true);
        row("a link to a folder inside", u"sk>skins"_s, u"sk/red.qss"_s, true);
    }
    void hostileNamesAndFolders()
    {
        QFETCH(QString, link);
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QTemporaryDir outside;
        prepare(dir.path(), {name}, Image::FilesOnly);
        writeFile(dir.filePath(u"skins/old.qss"_s), "old skin");
        writeFile(dir.filePath(u"temp/shown.jpg"_s), "unpacked for showing");
        writeFile(dir.filePath(u"data.mdb"_s), "the user's data");
        if (!link.isEmpty()) {
            const QString target = link.section(u'>', 1);
            QVERIFY(
                QFile::link(target == u"@outside"_s ? outside.path() : target, dir.filePath(link.section(u'>', 0, 0))));
        }
        const QStringList own{u"update/handover.ini"_s, u"update/install.journal"_s, u"update/refused.txt"_s,
                              u"update/update.ini"_s, u"update/installed.ini"_s};
        QHash<QString, QByteArray> before;
        for (const QString &file : own)
            before.insert(file, readFile(dir.filePath(file)));
        // What a download run would store for the name, where it does not meet update/'s files.
        if (!own.contains(u"update/"_s + name, Qt::CaseInsensitive))
            writeFile(dir.filePath(u"update/"_s + name), "listed");

        const QString problem = UpdateList::placementProblem(dir.path(), {name});
        Relaylift relaylift(dir.path());
        const bool installed = relaylift.install();
        QCOMPARE(readFile(dir.filePath(u"data.mdb"_s)), QByteArray("the user's data"));
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFile::exists(dir.filePath(QString::fromUtf16(UpdateInstall::JournalFile))));
        // update/'s own files hold what the install wrote there, nothing the list brought.
        for (const QString &file : {u"update/update.ini"_s, u"update/installed.ini"_s})
            QVERIFY2(taken || readFile(dir.filePath(file)) == before.value(file), qPrintable(file));
        const QString told = UpdateInstall::takeRefusal(dir.path());
        QVERIFY2(!told.contains(u"listed"_s), qPrintable(told));
        QCOMPARE(installed, taken);
        QCOMPARE(problem.isEmpty(), taken);
        if (taken) {
            QCOMPARE(readFile(dir.filePath(name)), QByteArray("listed"));
            return;
        }
        QCOMPARE(relaylift.error(), problem);
        QCOMPARE(told, problem);
        QCOMPARE(wholeRelease(dir.path(), Image::FilesOnly), u"old"_s);
        QCOMPARE(readFile(dir.filePath(u"update/refused.ini"_s)), before.value(u"update/handover.ini"_s));
    }

    // A journal that names a file no hand-over lists, or that cannot be read, acts on nothing
    // but the hand-over's files: the user's database stays, and no kept copy or download is left.
    void recoveryActsOnlyOnListedNames_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::newRow("going back over the database") << QByteArray("back\n0 data.mdb\n");
        QTest::newRow("going forward over the database") << QByteArray("forward\n1 data.mdb\n");
        QTest::newRow("a listed name and the database") << QByteArray("back\n1 a.dll\n0 data.mdb\n");
        QTest::newRow("damaged") << QByteArray("\x01\x02 not a journal");
    }
    void recoveryActsOnlyOnListedNames()
    {
        QFETCH(QByteArray, journal);
        // Stopped after every step that leaves a journal, whether the hand-over is still there or
        // its record is in place already.
        for (int steps = 0;; ++steps) {
            QTemporaryDir dir;
            prepare(dir.path(), {}, Image::FilesOnly);
            writeFile(dir.filePath(u"data.mdb"_s), "the user's data");
            Relaylift relaylift(dir.path());
            relaylift.stopAfterSteps = steps;
            if (relaylift.install())
                break;
            const QString journalFile = dir.filePath(QString::fromUtf16(UpdateInstall::JournalFile));
            if (!QFile::exists(journalFile))
                continue;
            writeFile(journalFile, journal);
            UpdateInstall::recover(dir.path(), true);
            QCOMPARE(readFile(dir.filePath(u"data.mdb"_s)), QByteArray("the user's data"));
            const QString release = wholeRelease(dir.path(), Image::FilesOnly);
            QVERIFY2(release == u"new"_s || release == u"old"_s,
                     qPrintable(u"after %1 steps: "_s.arg(steps) + release));
            if (release == u"new"_s) {
                const QStringList left = QDir(dir.filePath(u"update"_s)).entryList(QDir::Files);
                QVERIFY2(!left.contains(u"a.dll"_s) && !left.contains(Program), qPrintable(left.join(u", "_s)));
            }
        }
    }

    // The folder takes no writing while the updater runs (a file system mounted read-only for a
    // moment, say): the refusal cannot be recorded there, and the next start still tells why.
    void refusalInAFolderThatTakesNoWritingIsToldWithWhy()
    {
        QTemporaryDir dir;
        QTemporaryDir locks;
        prepare(dir.path());
        qputenv("BRISVANE_LOCK_DIR", locks.path().toUtf8());
        const QStringList frozen{dir.path(), dir.filePath(u"update"_s)};
        const auto thaw = qScopeGuard([&] {
            QProcess::execute(u"chattr"_s, QStringList{u"-i"_s} + frozen);
            qunsetenv("BRISVANE_LOCK_DIR");
        });
        if (QProcess::execute(u"chattr"_s, QStringList{u"+i"_s} + frozen) != 0)
            QSKIP("this system cannot make a folder unchangeable here");
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY2(relaylift.error().contains(qt_error_string(EPERM)), qPrintable(relaylift.error()));
        QVERIFY(QFile::exists(dir.filePath(u"update/handover.ini"_s)));
        QCOMPARE(QProcess::execute(u"chattr"_s, QStringList{u"-i"_s} + frozen), 0);

        QCOMPARE(UpdateInstall::recover(dir.path(), true), UpdateInstall::Recovery::PutBack);
        QCOMPARE(wholeRelease(dir.path()), u"old"_s);
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), relaylift.error());
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), QString());
        QCOMPARE(QDir(locks.path()).entryList(QDir::Files), QStringList());
    }

    // The folder stops taking writes half way through the replacements: the updater cannot put
    // the old files back nor turn its journal back, and says so; the next start finishes the
    // install by the journal and says nothing failed.
    void folderThatStopsTakingWritesMidwayIsFinishedByTheNextStart()
    {
        QTemporaryDir dir;
        QTemporaryDir locks;
        prepare(dir.path(), {}, Image::FilesOnly);
        qputenv("BRISVANE_LOCK_DIR", locks.path().toUtf8());
        const QStringList frozen{dir.path(), dir.filePath(u"update"_s), dir.filePath(u"skins"_s)};
        bool canFreeze = true;
        const auto thaw = qScopeGuard([&] {
            QProcess::execute(u"chattr"_s, QStringList{u"-i"_s} + frozen);
            qunsetenv("BRISVANE_LOCK_DIR");
        });
        Relaylift relaylift(dir.path());
        int replaced = 0;
        relaylift.beforeSwap = [&](const QString &) {
            if (++replaced < 2)
                return true;
            canFreeze = QProcess::execute(u"chattr"_s, QStringList{u"+i"_s} + frozen) == 0;
            return false;
        };
        QVERIFY(!relaylift.install());
        if (!canFreeze)
            QSKIP("this system cannot make a folder unchangeable here");
        QVERIFY2(relaylift.error().contains(u"not every file could be put back"_s), qPrintable(relaylift.error()));
        QVERIFY2(!relaylift.error().contains(u"every file was put back"_s), qPrintable(relaylift.error()));
        QCOMPARE(QProcess::execute(u"chattr"_s, QStringList{u"-i"_s} + frozen), 0);

        QCOMPARE(UpdateInstall::recover(dir.path(), true), UpdateInstall::Recovery::Finished);
        QCOMPARE(wholeRelease(dir.path(), Image::FilesOnly), u"new"_s);
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), QString());
    }

    // The updater takes the program's locks, the user's and the folder's, whatever a killed
    // holder left in their files, and waits while a program of any session runs from the folder.
    void updaterTakesBothLocks_data()
    {
        QTest::addColumn<QByteArray>("userLock");
        QTest::addColumn<QByteArray>("folderLock");
        QTest::addColumn<bool>("programOfAnotherSession");
        QTest::addColumn<int>("exitCode");
        const QByteArray none;
        const QByteArray empty("");
        const QByteArray garbled("\x01\xfe\n-17\nno host\n");
        QTest::newRow("no lock files") << none << none << false << 0;
        QTest::newRow("the user's lock file empty") << empty << none << false << 0;
        QTest::newRow("the folder's lock file empty") << none << empty << false << 0;
        QTest::newRow("both garbled") << garbled << garbled << false << 0;
        QTest::newRow("a program of another session runs from the folder") << none << none << true << 3;
    }

    void updaterTakesBothLocks()
    {
        QFETCH(QByteArray, userLock);
        QFETCH(QByteArray, folderLock);
        QFETCH(bool, programOfAnotherSession);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QTemporaryDir locks;
        QTemporaryDir otherSession;
        prepare(dir.path());
        const QString name = QString::fromUtf16(UpdateList::MutexName);
        if (!userLock.isNull())
            writeFile(QDir(locks.path()).filePath(name + u".lock"_s), userLock);
        if (!folderLock.isNull())
            writeFile(SingleInstance::folderLockFilePath(name, dir.path()), folderLock);
        const auto release = qScopeGuard([] {
            SingleInstance::release();
            qunsetenv("BRISVANE_LOCK_DIR");
        });
        if (programOfAnotherSession) {
            qputenv("BRISVANE_LOCK_DIR", otherSession.path().toUtf8());
            QCOMPARE(SingleInstance::acquire(name, dir.path()), SingleInstance::Outcome::Acquired);
        }
        QCOMPARE(runUpdater(dir.path(), locks.path()), exitCode);
        QCOMPARE(wholeRelease(dir.path()), exitCode == 0 ? u"new"_s : u"old"_s);
        if (exitCode != 0)
            QCOMPARE(UpdateInstall::takeRefusal(dir.path()), u"the program is still running"_s);
    }

    // Whatever the user's or the folder's lock name holds, the updater never makes or locks a
    // file through it: it takes the name over, or refuses with what the user can do.
    void lockShapesAreTakenOverOrSaid_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("takenOver");
        QTest::addColumn<bool>("theFolders");
        for (const LockShapes::Case &shape : LockShapes::cases()) {
            for (const bool theFolders : {false, true}) {
                QTest::addRow("%s as the %s lock", shape.name, theFolders ? "folder's" : "user's")
                    << int(shape.shape) << shape.takenOver << theFolders;
            }
        }
    }
    void lockShapesAreTakenOverOrSaid()
    {
        QFETCH(int, shape);
        QFETCH(bool, takenOver);
        QFETCH(bool, theFolders);
        QTemporaryDir dir;
        QTemporaryDir locks;
        QTemporaryDir outside;
        prepare(dir.path(), {}, Image::FilesOnly);
        const QString name = QString::fromUtf16(UpdateList::MutexName);
        const QString lock = theFolders ? SingleInstance::folderLockFilePath(name, dir.path())
                                        : QDir(locks.path()).filePath(name + u".lock"_s);
        QVERIFY(LockShapes::make(LockShapes::Shape(shape), lock, outside.path()));
        QCOMPARE(runUpdater(dir.path(), locks.path()), takenOver ? 0 : 3);
        QCOMPARE(wholeRelease(dir.path(), Image::FilesOnly), takenOver ? u"new"_s : u"old"_s);
        const QString wrong = LockShapes::checkAfter(LockShapes::Shape(shape), lock, outside.path());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        if (!takenOver) {
            const QString why = UpdateInstall::takeRefusal(dir.path());
            QVERIFY2(why.contains(QDir::toNativeSeparators(lock)) && why.contains(u"请删除或改名这个文件夹"_s),
                     qPrintable(why));
        }
    }

    void programArguments()
    {
        QTemporaryDir dir;
        prepare(dir.path());
        const QString tool = dir.filePath(QString::fromUtf16(UpdateList::UpdaterFileName));
        QVERIFY(QFile::copy(QStringLiteral(BRISVANE_IMAGE_DIR "/Relaylift"), tool));
        QTemporaryDir locks;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_LOCK_DIR"_s, locks.path());
        env.insert(u"BRISVANE_RELAYLIFT_WAIT_MS"_s, u"600"_s);
        p.setProcessEnvironment(env);

        p.start(tool, {u"2"_s});
        VERIFY_PROGRAM_END(ProgramEnd::unexpected(p, 2, 30000));

        // While the program holds its lock the updater waits, then gives up.
        qputenv("BRISVANE_LOCK_DIR", locks.path().toUtf8());
        QCOMPARE(SingleInstance::acquire(QString::fromUtf16(UpdateList::MutexName)), SingleInstance::Outcome::Acquired);
        p.start(tool, {u"1"_s});
        VERIFY_PROGRAM_END(ProgramEnd::unexpected(p, 3, 10000));
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("old a"));
        QVERIFY(QFile::exists(dir.filePath(u"update/refused.ini"_s)));
    }
};

QTEST_GUILESS_MAIN(TestRelaylift)
#include "tst_relaylift.moc"
