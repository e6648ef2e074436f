// The updater: all or nothing, names kept inside the folder, permissions kept, each hand-over
// worked on once, and it waits for the program to end.

#include "Relaylift.h"
#include "SingleInstance.h"
#include "UpdateInstall.h"
#include "UpdateList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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

// A program of this system: this test itself, with a mark at its end.
QByteArray programBytes(const QByteArray &mark)
{
    static const QByteArray self = readFile(QCoreApplication::applicationFilePath());
    return self + mark;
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
        for (int steps = 4; steps < 9; ++steps) {
            QTemporaryDir dir;
            prepare(dir.path());
            Relaylift killed(dir.path());
            killed.stopAfterSteps = steps;
            QVERIFY(!killed.install());
            if (!QFile::exists(dir.filePath(QString::fromUtf16(UpdateInstall::JournalFile))))
                continue;
            UpdateInstall::Options failing;
            failing.beforeSwap = [](const QString &) { return false; };
            QCOMPARE(UpdateInstall::recover(dir.path(), true, failing), UpdateInstall::Recovery::PutBack);
            QCOMPARE(wholeRelease(dir.path()), u"old"_s);
            QVERIFY(UpdateInstall::takeRefusal(dir.path()).startsWith(u"cannot replace "_s));
        }
    }

    // A program or library this system cannot run is refused before anything is replaced.
    void refusesWhatThisSystemCannotRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray otherMachine = programBytes(NewProgram);
        otherMachine[18] = char(otherMachine.at(18) ^ 0x55);
        QTest::newRow("the program as random bytes") << Program << QByteArray("\x13\x37 random bytes here, no header");
        QTest::newRow("the program as an error page") << Program << QByteArray("<html><body>500</body></html>");
        QTest::newRow("the program for another machine") << Program << otherMachine;
        QTest::newRow("an empty library") << u"libq.so"_s << QByteArray();
        QTest::newRow("a versioned library as text") << u"plugins\\libq.so.5"_s << QByteArray("not a library");
    }

    void refusesWhatThisSystemCannotRun()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        prepare(dir.path(), name == Program ? QStringList() : QStringList{name});
        writeFile(dir.filePath(u"update/"_s + QString(name).replace(u'\\', u'/')), bytes);
        Relaylift relaylift(dir.path());
        QVERIFY(!relaylift.install());
        QVERIFY2(relaylift.error().contains(u"is not a program or library of this system"_s),
                 qPrintable(relaylift.error()));
        QCOMPARE(wholeRelease(dir.path()), u"old"_s);
        QVERIFY(QFile::exists(dir.filePath(u"update/refused.ini"_s)));
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), relaylift.error());
        QCOMPARE(UpdateInstall::takeRefusal(dir.path()), QString());
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("unsafe name") << u"unsafe"_s;
        QTest::newRow("incomplete") << u"incomplete"_s;
        QTest::newRow("nothing handed over") << u"nolist"_s;
        QTest::newRow("an existing folder") << u"folder"_s;
        QTest::newRow("a file where the list needs a folder") << u"fileAsFolder"_s;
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
        prepare(dir.path(), extra);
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
        QVERIFY(readFile(dir.filePath(u"update/relaylift.log"_s)).contains("refused: "));
        // A refused hand-over is never tried again.
        QVERIFY(!QFile::exists(dir.filePath(u"update/handover.ini"_s)));
        QCOMPARE(readFile(dir.filePath(u"update/refused.ini"_s)), record);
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
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 2);

        // While the program holds its lock the updater waits, then gives up.
        qputenv("BRISVANE_LOCK_DIR", locks.path().toUtf8());
        QCOMPARE(SingleInstance::acquire(QString::fromUtf16(UpdateList::MutexName)), SingleInstance::Outcome::Acquired);
        p.start(tool, {u"1"_s});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 3);
        QCOMPARE(readFile(dir.filePath(u"a.dll"_s)), QByteArray("old a"));
        QVERIFY(QFile::exists(dir.filePath(u"update/refused.ini"_s)));
    }
};

QTEST_GUILESS_MAIN(TestRelaylift)
#include "tst_relaylift.moc"
