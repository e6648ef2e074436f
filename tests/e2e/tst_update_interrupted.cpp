// An install killed after any number of changes (a logout, a power cut, kill -9), refused, or met
// by a start from another session, with the real updater and the real program on a copy of the
// install image of each release: the program file is never absent, and the next start shows the
// login on a whole folder, old or new.
//
// The login is seen through a damaged login history: showing the login window reads it, says
// "应用程序需要重新启动!" and ends the program, which the dialog log records.

#include "ProgramEnd.h"
#include "ProgramRunner.h"
#include "TestFolder.h"
#include "UpdateInstall.h"
#include "UpdateList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString LoginMarker = u"应用程序需要重新启动!"_s;
const QString RefusalText = u"升级文件安装失败,没能更新到最新版本!\r\n"_s;
// The updater's exit code when the test seam stopped it.
constexpr int StoppedExitCode = 9;

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder(text);
}

QString imageOf(const QString &release)
{
    return QString::fromUtf8(release == u"3.0.1.8"_s ? BRISVANE_IMAGE_DIR_EARLIER : BRISVANE_IMAGE_DIR);
}

// Every file of the folder outside update/ with its bytes (a link with where it leads), but the
// program's lock file, which only the system's lock on it matters for.
QMap<QString, QByteArray> filesOutsideUpdate(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    for (QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QFileInfo info = it.nextFileInfo();
        const QString name = root.relativeFilePath(info.filePath());
        if (name.startsWith(u"update/"_s) || name == QString::fromUtf16(UpdateList::MutexName) + u".lock"_s)
            continue;
        QFile file(info.filePath());
        files.insert(name,
                     info.isSymLink()                     ? info.symLinkTarget().toUtf8()
                         : file.open(QIODevice::ReadOnly) ? file.readAll()
                                                          : "unreadable");
    }
    return files;
}

// Starts the program on the folder with a damaged login history, and answers the texts of the
// boxes it showed; the last one is the login's when it reached the login.
QStringList boxesOfAStart(const TestFolder &folder, const QString &locks)
{
    folder.writeFile(u"user.dat.flag"_s, QByteArray());
    folder.writeFile(u"user.dat"_s, "not a login record\r\n");
    ProgramRunner runner(folder.path(), locks);
    runner.start({ProgramRunner::launchArgument()});
    if (const QString end = runner.unexpectedEnd(0, 30000); !end.isEmpty())
        return {end};
    QStringList boxes;
    for (const QJsonObject &box : runner.dialogs())
        boxes << box.value(u"text"_s).toString();
    if (boxes.isEmpty())
        qWarning("no box: %s", qPrintable(runner.output()));
    return boxes;
}

} // namespace

class TestUpdateInterrupted : public QObject
{
    Q_OBJECT

private slots:
    void killedInstallIsMadeWhole_data();
    void killedInstallIsMadeWhole();
    void refusedHandOverChangesNoFile_data();
    void refusedHandOverChangesNoFile();
    void startFromAnotherSessionLeavesTheInstallAlone_data();
    void startFromAnotherSessionLeavesTheInstallAlone();
};

void TestUpdateInterrupted::killedInstallIsMadeWhole_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("3.0.2.9") << u"3.0.2.9"_s;
    QTest::newRow("3.0.1.8") << u"3.0.1.8"_s;
}

void TestUpdateInterrupted::killedInstallIsMadeWhole()
{
    QFETCH(QString, release);
    const QString image = QString::fromUtf8(release == u"3.0.1.8"_s ? BRISVANE_IMAGE_DIR_EARLIER : BRISVANE_IMAGE_DIR);
    QSet<QString> seen;
    bool completed = false;
    for (int steps = 0; !completed; ++steps) {
        QVERIFY2(steps < 40, "the install never completed");
        TestFolder folder(true, image);
        QTemporaryDir locks;
        // No update server: the start under test does nothing but finish what it finds.
        QVERIFY(folder.writeFile(u"Gsys.ini"_s, "[chis]\r\nSubSys=Tallowmere\r\n"));
        const QByteArray oldProgram = folder.readFile(u"Tallowmere"_s);
        // The new program: the program itself with a mark at its end, which changes nothing in how it runs.
        const QByteArray newProgram = oldProgram + "\n3.0.3.0 mark\n";
        QVERIFY(folder.writeFile(u"update/handover.ini"_s,
                                 gbk(u"[Tallowmere]\r\n版本号=3.0.3.0\r\n[skins\\new.qss]\r\n版本号=3.0.3.0\r\n"_s)));
        QVERIFY(folder.writeFile(u"update/Tallowmere"_s, newProgram));
        QVERIFY(folder.writeFile(u"update/skins/new.qss"_s, "QWidget {}"));

        QProcess updater;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_LOCK_DIR"_s, locks.path());
        env.insert(u"BRISVANE_RELAYLIFT_STOP_AFTER"_s, QString::number(steps));
        updater.setProcessEnvironment(env);
        updater.start(folder.filePath(QString::fromUtf16(UpdateList::UpdaterFileName)), {u"1"_s});
        QVERIFY(updater.waitForFinished(30000));
        completed = updater.exitStatus() == QProcess::NormalExit && updater.exitCode() == 0;
        if (!completed)
            VERIFY_PROGRAM_END(ProgramEnd::unexpected(updater, StoppedExitCode));
        QVERIFY(QFileInfo(folder.filePath(u"Tallowmere"_s)).isExecutable());

        QVERIFY(folder.writeFile(u"user.dat.flag"_s, QByteArray()));
        QVERIFY(folder.writeFile(u"user.dat"_s, "not a login record\r\n"));
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        VERIFY_PROGRAM_END(runner.unexpectedEnd(0, 30000));
        QStringList boxes;
        for (const QJsonObject &box : runner.dialogs())
            boxes << box.value(u"text"_s).toString();

        const QByteArray program = folder.readFile(u"Tallowmere"_s);
        const bool isNew = program == newProgram && folder.readFile(u"skins/new.qss"_s) == "QWidget {}";
        const bool isOld = program == oldProgram && !QFile::exists(folder.filePath(u"skins/new.qss"_s));
        QVERIFY2(isNew || isOld, qPrintable(u"a mixed folder after %1 steps"_s.arg(steps)));
        seen.insert(isNew ? u"new"_s : u"old"_s);
        for (const QString &sub : {QString(), u"skins"_s}) {
            const QStringList left = QDir(folder.filePath(sub)).entryList(QDir::Files).filter(u"relaylift-"_s);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
        }
        QVERIFY(!QFile::exists(folder.filePath(QString::fromUtf16(UpdateInstall::JournalFile))));
        QVERIFY(!QFile::exists(folder.filePath(u"update/handover.ini"_s)));
        // The old folder is an install that did not happen: the login says so, once.
        if (isOld) {
            QCOMPARE(boxes.size(), 2);
            QVERIFY2(boxes.first().startsWith(RefusalText), qPrintable(boxes.first()));
        } else {
            QCOMPARE(boxes.size(), 1);
        }
        QCOMPARE(boxes.last(), LoginMarker);
    }
    // Kills before the journal leave the old release, kills after it the new one.
    QVERIFY(seen.contains(u"old"_s));
    QVERIFY(seen.contains(u"new"_s));
}

void TestUpdateInterrupted::refusedHandOverChangesNoFile_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("why");
    const QList<QPair<QString, QString>> problems{
        {u"a name the install stages by"_s,
         u"the list names a file the install keeps for itself: Login.jpg.relaylift-new"_s},
        {u"a name the install keeps by"_s,
         u"the list names a file the install keeps for itself: About.jpg.relaylift-old"_s},
        {u"a folder link to elsewhere"_s, u"the list puts ext/evil.txt outside the program folder"_s},
        {u"the program cut short"_s,
         u"the downloaded Tallowmere is cut short or damaged: its section table ends past"_s},
        {u"the program needing a library no one has"_s,
         u"the downloaded Tallowmere does not start: it ended with code 127: "_s},
        {u"the updater cut short"_s, u"the downloaded Relaylift is cut short or damaged: "_s},
        {u"the record of installs unreadable"_s, u"installed.ini"_s},
    };
    for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
        for (const auto &[problem, why] : problems)
            QTest::newRow(qPrintable(release + u", "_s + problem)) << release << problem << why;
    }
}

// A hand-over the updater refuses changes no file outside update/, and the next start says why,
// once, and shows the login.
void TestUpdateInterrupted::refusedHandOverChangesNoFile()
{
    QFETCH(QString, release);
    QFETCH(QString, problem);
    QFETCH(QString, why);
    TestFolder folder(true, imageOf(release));
    QTemporaryDir locks;
    QTemporaryDir elsewhere;
    QVERIFY(folder.writeFile(u"Gsys.ini"_s, "[chis]\r\nSubSys=Tallowmere\r\n"));
    const QByteArray program = folder.readFile(u"Tallowmere"_s);
    QByteArray newProgram = program + "\n3.0.3.0 mark\n";
    QString names = u"[skins\\new.qss]\r\n版本号=3.0.3.0\r\n"_s;
    QVERIFY(folder.writeFile(u"update/skins/new.qss"_s, "QWidget {}"));
    const auto list = [&](const QString &name, const QByteArray &bytes) {
        names += u'[' + name + u"]\r\n版本号=3.0.3.0\r\n"_s;
        QVERIFY(folder.writeFile(u"update/"_s + QString(name).replace(u'\\', u'/'), bytes));
    };
    if (problem.startsWith(u"a name the install stages"_s)) {
        list(u"Login.jpg"_s, "new login");
        list(u"Login.jpg.relaylift-new"_s, "other bytes");
    } else if (problem.startsWith(u"a name the install keeps"_s)) {
        list(u"About.jpg.relaylift-old"_s, "other bytes");
        list(u"About.jpg"_s, "new about");
    } else if (problem.startsWith(u"a folder link"_s)) {
        QVERIFY(QFile::link(elsewhere.path(), folder.filePath(u"ext"_s)));
        list(u"ext\\evil.txt"_s, "evil");
    } else if (problem.startsWith(u"the program cut"_s)) {
        list(u"Tallowmere"_s, newProgram.left(1000000));
    } else if (problem.startsWith(u"the program needing"_s)) {
        list(u"Tallowmere"_s, newProgram.replace("libQt6Core.so.6", "libQt6Kore.so.6"));
    } else if (problem.startsWith(u"the updater"_s)) {
        list(u"Tallowmere"_s, newProgram);
        list(u"Relaylift"_s, folder.readFile(u"Relaylift"_s).left(100000));
    } else {
        list(u"Tallowmere"_s, newProgram);
        QVERIFY(QDir().mkpath(folder.filePath(u"update/installed.ini/kept"_s)));
    }
    QVERIFY(folder.writeFile(u"update/handover.ini"_s, gbk(names)));
    const QMap<QString, QByteArray> before = filesOutsideUpdate(folder.path());

    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRISVANE_LOCK_DIR"_s, locks.path());
    updater.setProcessEnvironment(env);
    updater.start(folder.filePath(QString::fromUtf16(UpdateList::UpdaterFileName)), {u"1"_s});
    VERIFY_PROGRAM_END(ProgramEnd::unexpected(updater, 1, 60000));
    const QMap<QString, QByteArray> after = filesOutsideUpdate(folder.path());
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFile::exists(folder.filePath(QString::fromUtf16(UpdateInstall::JournalFile))));
    QVERIFY(QFile::exists(folder.filePath(u"update/refused.ini"_s)));

    const QStringList boxes = boxesOfAStart(folder, locks.path());
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.first().startsWith(RefusalText) && boxes.first().contains(why), qPrintable(boxes.first()));
    QCOMPARE(boxes.last(), LoginMarker);
    QCOMPARE(boxesOfAStart(folder, locks.path()), QStringList{LoginMarker});
    QCOMPARE(folder.readFile(u"Tallowmere"_s), program);
}

void TestUpdateInterrupted::startFromAnotherSessionLeavesTheInstallAlone_data()
{
    killedInstallIsMadeWhole_data();
}

// The updater of one session holds the folder through the whole install: the program started on
// the folder from another session says it is running and changes nothing, and the install ends
// whole.
void TestUpdateInterrupted::startFromAnotherSessionLeavesTheInstallAlone()
{
    QFETCH(QString, release);
    TestFolder folder(true, imageOf(release));
    QTemporaryDir sessionA;
    QTemporaryDir sessionB;
    QVERIFY(folder.writeFile(u"Gsys.ini"_s, "[chis]\r\nSubSys=Tallowmere\r\n"));
    // The new release: each file with a mark at its end, which changes nothing in how it is read.
    const QStringList names{u"Tallowmere"_s, u"Login.jpg"_s, u"About.jpg"_s, u"skins/new.qss"_s};
    QMap<QString, QByteArray> newFiles;
    QString list;
    for (const QString &name : names) {
        newFiles[name] = folder.readFile(name) + "\n/* 3.0.3.0 mark */\n";
        list += u'[' + QString(name).replace(u'/', u'\\') + u"]\r\n版本号=3.0.3.0\r\n"_s;
        QVERIFY(folder.writeFile(u"update/"_s + name, newFiles[name]));
    }
    QVERIFY(folder.writeFile(u"update/handover.ini"_s, gbk(list)));

    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRISVANE_LOCK_DIR"_s, sessionA.path());
    env.insert(u"BRISVANE_RELAYLIFT_HOLD"_s, u"1"_s);
    updater.setProcessEnvironment(env);
    updater.start(folder.filePath(QString::fromUtf16(UpdateList::UpdaterFileName)), {u"1"_s});
    while (!updater.canReadLine())
        QVERIFY2(updater.waitForReadyRead(60000), qPrintable(QString::fromUtf8(updater.readAllStandardError())));
    QVERIFY(updater.readLine().startsWith("replacing "));

    // Half way: every new file waits beside its target, and none has replaced it yet.
    QCOMPARE(boxesOfAStart(folder, sessionB.path()), QStringList{u"应用程序已运行！"_s});
    QVERIFY(QFile::exists(folder.filePath(QString::fromUtf16(UpdateInstall::JournalFile))));
    QVERIFY(QFile::exists(folder.filePath(u"update/handover.ini"_s)));
    for (const QString &name : names)
        QVERIFY2(QFile::exists(folder.filePath(name + QString::fromUtf16(UpdateList::StagedSuffix))), qPrintable(name));

    // Let every file be replaced.
    for (qsizetype i = 0; i < names.size(); ++i)
        updater.write("\n");
    VERIFY_PROGRAM_END(ProgramEnd::unexpected(updater, 0, 60000));
    for (const QString &name : names)
        QVERIFY2(folder.readFile(name) == newFiles[name], qPrintable(name));
    for (const QString &sub : {QString(), u"skins"_s})
        QCOMPARE(QDir(folder.filePath(sub)).entryList(QDir::Files).filter(u"relaylift-"_s), QStringList());
    const QStringList boxes = boxesOfAStart(folder, sessionB.path());
    QVERIFY2(boxes == QStringList{LoginMarker}, qPrintable(boxes.join(u" | "_s)));
}

QTEST_GUILESS_MAIN(TestUpdateInterrupted)
#include "tst_update_interrupted.moc"
