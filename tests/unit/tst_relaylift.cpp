// The updater: all or nothing, names kept inside the folder, permissions kept, each hand-over
// worked on once, and it waits for the program to end.

#include "ProgramEnd.h"
#include "Relaylift.h"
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

QByteArray listText(const QStringList &names)
{
    QString text = u'[' + Program + u"]\r\n版本号=3.0.3.0\r\n"_s;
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
void prepare(const QString &folder, const QStringList &extraNames = {})
{
    writeFile(folder + u'/' + Program, programBytes(OldProgram));
    QFile::setPermissions(folder + u'/' + Program, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
    writeFile(folder + u"/a.dll"_s, "old a");
    writeFile(folder + u"/update/handover.ini"_s, listText(QStringList{u"a.dll"_s, u"skins\\blue.qss"_s} + extraNames));
    writeFile(folder + u"/update/"_s + Program, programBytes(NewProgram));
    writeFile(folder + u"/update/a.dll"_s, "new a");
    writeFile(folder + u"/update/skins/blue.qss"_s, "new skin");
}

// Which release the folder holds: "old" or "new" when every file is of one, else what is wrong.
QString wholeRelease(const QString &folder)
{
    const QByteArray program = readFile(folder + u'/' + Program);
    const QByteArray a = readFile(folder + u"/a.dll"_s);
    const bool skin = QFile::exists(folder + u"/skins/blue.qss"_s);
    QString release;
    if (program == programBytes(OldProgram) && a == "old a" && !skin)
        release = u"old"_s;
    else if (program == programBytes(NewProgram) && a == "new a" &&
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
        const QString tool = dir.filePath(Updater);
        QVERIFY(QFile::copy(QStringLiteral(BRISVANE_IMAGE_DIR "/Relaylift"), tool));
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
        QProcess updater;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_LOCK_DIR"_s, locks.path());
        env.insert(u"BRISVANE_RELAYLIFT_WAIT_MS"_s, u"600"_s);
        updater.setProcessEnvironment(env);
        updater.start(tool, {u"1"_s});
        VERIFY_PROGRAM_END(ProgramEnd::unexpected(updater, exitCode, 30000));
        QCOMPARE(wholeRelease(dir.path()), exitCode == 0 ? u"new"_s : u"old"_s);
        if (exitCode != 0)
            QCOMPARE(UpdateInstall::takeRefusal(dir.path()), u"the program is still running"_s);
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
