// Each start of the two programs, and the updater's, run once for every call they make on the
// files of the program folder, with that one call failed as a failing disk or a process out of
// file handles fails it (tests/faults). After every run: no file lost what it held, the failure
// was said with its reason, and a start afterwards finds every file as a start always does.

#include "Ansi.h"
#include "ConfigFiles.h"
#include "FileFaultRun.h"
#include "HolidayFile.h"
#include "ProgramRunner.h"
#include "ProgramState.h"
#include "TestFolder.h"
#include "UpdateList.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A start of either release makes a few hundred calls on its folder's files (the updater's
// far fewer). A sweep that reaches this many has stopped ending: it fails rather than run on.
constexpr long MaxSweptCalls = 1500;

// Not swept: the database's own pages and journals (a start reads and writes them a thousand
// times, and their faults are the database engine's to report), and the files Qt looks for
// beside every program on its own (qt6.conf, qt.conf), which are no files of this program.
const QString NotSwept = u"data.mdb*,qt6.conf,qt.conf"_s;

// The programs themselves, which no start writes; they are neither kept nor compared.
bool isProgramFile(const QString &name)
{
    return name == u"program/Tallowmere"_s || name == u"program/Relaylift"_s ||
        name == u"program/brisvane-xls-reader"_s;
}

bool isDatabaseFile(const QString &name)
{
    return name.startsWith(u"program/data.mdb"_s);
}

// What a run only ever appends to.
bool isLog(const QString &name)
{
    return name.startsWith(u"program/log/"_s) || name.endsWith(u".log"_s);
}

// Every file under root but the programs, by its path from root.
using Files = QMap<QString, QByteArray>;

Files snapshot(const QString &root)
{
    Files files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (isProgramFile(name))
            continue;
        QFile file(path);
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// Puts root back as files had it (the programs stay as they are).
bool restore(const QString &root, const Files &files)
{
    const Files now = snapshot(root);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!files.contains(it.key()) && !QFile::remove(QDir(root).filePath(it.key())))
            return false;
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (now.value(it.key()) == it.value() && now.contains(it.key()))
            continue;
        const QString path = QDir(root).filePath(it.key());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

int errorNamed(const QString &name)
{
    for (int error = 1; error < 200; ++error) {
        const char *known = strerrorname_np(error);
        if (known && name == QLatin1StringView(known))
            return error;
    }
    return 0;
}

struct Run
{
    bool ended = false;
    int exitCode = -1;
    QString output;
    QStringList boxes;
    QString failedCall; // "<call> <errno> <path>", empty when no call failed
    long passedCalls = -1; // the calls of a run that failed none and ended normally
};

enum class Program
{
    Main,
    Earlier,
    Updater
};

struct Scenario
{
    Program program = Program::Main;
    QString root; // holds program/ and the user's backups/
    QString locks;
    QString reports; // dialog logs and fault reports, outside what is compared
};

Run runOnce(const Scenario &scenario, long n)
{
    const QString folder = QDir(scenario.root).filePath(u"program"_s);
    const QString report = QDir(scenario.reports).filePath(u"fault.txt"_s);
    QFile::remove(report);
    ProgramRunner runner(folder, scenario.locks);
    if (n > 0) {
        QProcessEnvironment environment;
        FileFaultRun::setUp(environment, folder, n, report, QString(), NotSwept);
        for (const QString &name : environment.keys())
            runner.setEnvironment(name, environment.value(name));
    }
    runner.setEnvironment(u"BRISVANE_END_AT_LOGIN"_s, u"1"_s);
    runner.setEnvironment(u"BRISVANE_RELAYLIFT_WAIT_MS"_s, u"10000"_s);
    if (scenario.program == Program::Updater)
        runner.startCommand({folder + u"/Relaylift"_s, u"1"_s});
    else
        runner.start({ProgramRunner::launchArgument()});
    Run run;
    run.ended = runner.waitForExit(60000);
    run.exitCode = runner.exitCode();
    run.output = runner.output();
    for (const QJsonObject &box : runner.dialogs())
        run.boxes << box.value(u"text"_s).toString();
    run.failedCall = FileFaultRun::failedCall(report);
    run.passedCalls = FileFaultRun::passedCalls(report);
    QFile::remove(runner.dialogLogPath());
    return run;
}

// Why a file differs from what it was before the run and from what a start without faults
// leaves; empty when it is one of them (or only grew, for a log).
QString lostContent(const QString &name, const Files &before, const Files &clean, const Files &after)
{
    if (isDatabaseFile(name))
        return QString();
    const bool wasThere = before.contains(name);
    const bool isThere = after.contains(name);
    if (isThere &&
        ((wasThere && after.value(name) == before.value(name)) ||
         (clean.contains(name) && after.value(name) == clean.value(name))))
        return QString();
    if (!isThere && (!wasThere || !clean.contains(name)))
        return QString();
    if (isLog(name) && isThere && after.value(name).startsWith(before.value(name)))
        return QString();
    if (!isThere)
        return name + u" is gone"_s;
    if (wasThere && after.value(name).size() < before.value(name).size())
        return u"%1 got shorter (%2 bytes, was %3)"_s.arg(name)
            .arg(after.value(name).size())
            .arg(before.value(name).size());
    return name + u" holds what neither it nor a start without faults holds"_s;
}

} // namespace

class TestFaultSweep : public QObject
{
    Q_OBJECT

    // The folder of a user who has logged in twice, kept two holidays of their own, and whose
    // last backup was killed part way, leaving its temporary copy and the list that names it.
    static void addUserFiles(const QString &root, Program program)
    {
        const QString folder = QDir(root).filePath(u"program/"_s);
        const QString oldAppPath = AppPath;
        AppPath = folder;
        LoginSettings = LoginMemory();
        for (const auto &[user, password] :
             {std::pair{u"demo"_s, u"demo123"_s}, std::pair{u"demo-sub"_s, u"sub456"_s}}) {
            LoginSettings.user = user;
            LoginSettings.password = password;
            LoginSettings.savePassword = true;
            QVERIFY(SaveLoginSettings());
        }
        LoginSettings = LoginMemory();
        QFile flag(folder + u"user.dat.flag"_s);
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        QString error;
        QVERIFY2(HolidayFile::write(folder + QString::fromUtf16(HolidayFile::UserFileName),
                                    {{u"结婚纪念日"_s, u"阳历"_s, u"5月"_s, u"20日"_s},
                                     {u"公司成立日"_s, u"阴历"_s, u"8月"_s, u"3日"_s}},
                                    &error),
                 qPrintable(error));
        // No update server: the earlier release's look for an update at start fails at once.
        QFile gsys(folder + u"Gsys.ini"_s);
        QVERIFY(gsys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        gsys.write("[chis]\r\nSubSys=Tallowmere\r\n");
        gsys.close();
        if (program == Program::Updater) {
            // A complete update of one file, handed over to the updater as the program does.
            QVERIFY(QDir().mkpath(folder + u"update"_s));
            QFile list(folder + u"update/update.ini"_s);
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(Ansi::toAnsi(u"[a.dll]\r\n版本号=3.0.3.0\r\n"_s));
            list.close();
            QFile staged(folder + u"update/a.dll"_s);
            QVERIFY(staged.open(QIODevice::WriteOnly));
            staged.write("new a");
            staged.close();
            QString why;
            QVERIFY2(UpdateList::handOver(folder, &why), qPrintable(why));
        }
        AppPath = oldAppPath;
        if (program == Program::Updater)
            return;
        // The earlier release's list of proxy ports, which its login window reads.
        QFile ports(folder + u"port.dat"_s);
        QVERIFY(ports.open(QIODevice::WriteOnly));
        ports.write("8080\r\n3128\r\n");
        ports.close();
        const QString target = QDir(root).filePath(u"backups/copy.mdb.backup~"_s);
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write("SQLite format 3") > 0);
        copy.close();
        listKilledBackup(root);
    }

    // The list of copies under way names the killed backup's temporary copy by its device and
    // inode, which a copy put back for the next run does not keep.
    static void listKilledBackup(const QString &root)
    {
        const QString target = QDir(root).filePath(u"backups/copy.mdb.backup~"_s);
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &info), 0);
        QFile list(QDir(root).filePath(u"program/BackupCopies.lst"_s));
        QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' ' +
                   target.toUtf8() + '\n');
    }

    // The program ends with 0 at the login window; the updater with 0 once it installed, 1 when
    // it refused or found nothing handed over (its start after a finished install), 3 when it
    // could not take the program's lock.
    static void checkRun(const Run &run, Program program, const QString &what)
    {
        QVERIFY2(run.ended, qPrintable(what + u": the program did not end; "_s + run.output));
        QVERIFY2(!run.output.contains(u"Sanitizer"_s), qPrintable(what + u": "_s + run.output));
        const bool expected = run.exitCode == 0 ||
            (program == Program::Updater && (run.exitCode == 1 || run.exitCode == 3));
        QVERIFY2(expected, qPrintable(what + u": exit code %1; "_s.arg(run.exitCode) + run.output));
    }

private slots:
    void eachFailedCallIsSaidAndLosesNothing_data()
    {
        QTest::addColumn<Program>("program");
        QTest::newRow("3.0.2.9 start to the login window") << Program::Main;
        QTest::newRow("3.0.1.8 start to the login window") << Program::Earlier;
        QTest::newRow("the updater's start on a staged update") << Program::Updater;
    }
    void eachFailedCallIsSaidAndLosesNothing()
    {
        QFETCH(Program, program);
        QTemporaryDir root;
        QTemporaryDir locks;
        QTemporaryDir reports;
        const Scenario scenario{program, root.path(), locks.path(), reports.path()};
        TestFolder image(
            true, QString::fromUtf8(program == Program::Earlier ? BRISVANE_IMAGE_DIR_EARLIER : BRISVANE_IMAGE_DIR));
        const QString folder = root.filePath(u"program"_s);
        QDirIterator it(image.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = QDir(folder).filePath(QDir(image.path()).relativeFilePath(from));
            QVERIFY(QDir().mkpath(QFileInfo(to).absolutePath()));
            QVERIFY(QFile::copy(from, to));
        }
        addUserFiles(root.path(), program);
        if (QTest::currentTestFailed())
            return;
        const Files fixture = snapshot(root.path());

        // Two starts without faults: what a start leaves, and what the start after it leaves.
        const Run firstClean = runOnce(scenario, 0);
        checkRun(firstClean, program, u"a start without faults"_s);
        if (QTest::currentTestFailed())
            return;
        const Files clean = snapshot(root.path());
        const Run secondClean = runOnce(scenario, 0);
        checkRun(secondClean, program, u"a second start without faults"_s);
        if (QTest::currentTestFailed())
            return;
        const Files cleanAgain = snapshot(root.path());

        QStringList findings;
        long n = 1;
        for (; n <= MaxSweptCalls; ++n) {
            QVERIFY(restore(root.path(), fixture));
            if (program != Program::Updater)
                listKilledBackup(root.path());
            const Files before = snapshot(root.path());
            const Run run = runOnce(scenario, n);
            if (run.passedCalls >= 0) {
                checkRun(run, program, u"the run past the last call"_s);
                if (QTest::currentTestFailed())
                    return;
                break;
            }
            QVERIFY2(!run.failedCall.isEmpty(),
                     qPrintable(u"call %1: the run did not end normally; "_s.arg(n) + run.output));
            const QString what = u"call %1 (%2)"_s.arg(n).arg(run.failedCall);
            checkRun(run, program, what);
            if (QTest::currentTestFailed())
                return;
            QStringList problems;
            const Files after = snapshot(root.path());
            const QStringList fields = run.failedCall.split(u' ');
            // The updater refuses a hand-over when a write of its own fails or the program's lock
            // cannot be made: the refusal is kept with its reason for the next start, and the
            // list is not offered again. A failed look or read never refuses.
            const bool refusalMayBeKept = program == Program::Updater &&
                (fields.value(0) == u"write"_s || fields.value(0) == u"fsync"_s || fields.value(0) == u"rename"_s ||
                 fields.value(2).endsWith(u".lock"_s));
            const auto refusalFile = [&](const QString &name) {
                return refusalMayBeKept &&
                    (name == u"program/update/refused.ini"_s || name == u"program/update/refused.txt"_s);
            };
            const QString refusal = u"program/update/refused.txt"_s;
            const int failedError = errorNamed(fields.value(1));
            const QString kept = QString::fromUtf8(after.value(refusal));
            if (refusalMayBeKept && after.value(refusal) != before.value(refusal) &&
                !kept.contains(QString::fromLocal8Bit(strerror(failedError))) &&
                !kept.contains(qt_error_string(failedError)))
                problems << u"the refusal is kept without its reason"_s;
            QSet<QString> names(before.keyBegin(), before.keyEnd());
            names.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
            for (const QString &name : std::as_const(names)) {
                if (refusalFile(name))
                    continue;
                if (const QString lost = lostContent(name, before, clean, after); !lost.isEmpty())
                    problems << lost;
            }
            // A box the run showed where a start without faults shows none tells of the failure:
            // with its reason. A failure told of nowhere must have left every file as it was or
            // as a start leaves it (checked above and by the start after it).
            // The system's words, or Qt's own for the errors it names itself.
            const QString reason = QString::fromLocal8Bit(strerror(errorNamed(fields.value(1))));
            const QString qtReason = qt_error_string(errorNamed(fields.value(1)));
            const auto tells = [&](const QString &text) { return text.contains(reason) || text.contains(qtReason); };
            QStringList newBoxes = run.boxes;
            for (const QString &box : firstClean.boxes)
                newBoxes.removeOne(box);
            // The updater shows no box: a run it ended without installing says why on its output.
            if (program == Program::Updater && run.exitCode != 0 && !tells(run.output))
                problems << u"ended with %1 without \"%2\": %3"_s.arg(run.exitCode).arg(reason, run.output);
            if (!newBoxes.isEmpty() && std::none_of(newBoxes.cbegin(), newBoxes.cend(), tells))
                problems << u"said without \"%1\": %2"_s.arg(reason, newBoxes.join(u" | "_s));
            // A start afterwards ends as a start always does.
            bool asAlways = true;
            for (const QString &name : std::as_const(names)) {
                if (!isDatabaseFile(name) && !isLog(name) && !refusalFile(name) &&
                    after.value(name) != clean.value(name))
                    asAlways = false;
            }
            if (!asAlways) {
                const Run next = runOnce(scenario, 0);
                checkRun(next, program, what + u", the start after it"_s);
                if (QTest::currentTestFailed())
                    return;
                const Files afterNext = snapshot(root.path());
                QSet<QString> all = names;
                all.unite(QSet<QString>(afterNext.keyBegin(), afterNext.keyEnd()));
                for (const QString &name : std::as_const(all)) {
                    if (isDatabaseFile(name) || isLog(name) || refusalFile(name))
                        continue;
                    // A refused hand-over's download stays until the program's next update.
                    if (refusalMayBeKept && name == u"program/update/a.dll"_s &&
                        afterNext.value(name) == before.value(name))
                        continue;
                    if (afterNext.value(name) != clean.value(name) && afterNext.value(name) != cleanAgain.value(name))
                        problems << u"the start after it leaves %1 otherwise than a start without faults"_s.arg(name);
                }
                if (next.boxes != firstClean.boxes && next.boxes != secondClean.boxes)
                    problems << u"the start after it shows: "_s + next.boxes.join(u" | "_s);
            }
            if (!problems.isEmpty()) {
                findings << what + u": "_s + problems.join(u"; "_s);
                qWarning("%s", qPrintable(findings.last()));
            }
        }
        QVERIFY2(n <= MaxSweptCalls, "the sweep did not end: raise the bound only if a start really makes more calls");
        QVERIFY2(findings.isEmpty(), "the runs above lost a file's content or did not say why");
        qInfo("%ld calls swept", n - 1);
    }
};

QTEST_MAIN(TestFaultSweep)
#include "tst_faultsweep.moc"
