// An install killed after any number of changes (a logout, a power cut, kill -9), with the real
// updater and the real program on a copy of the install image of each release: the program file
// is never absent, and the next start shows the login on a whole folder, old or new.
//
// The login is seen through a damaged login history: showing the login window reads it, says
// "应用程序需要重新启动!" and ends the program, which the dialog log records.

#include "ProgramRunner.h"
#include "TestFolder.h"
#include "UpdateInstall.h"
#include "UpdateList.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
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

} // namespace

class TestUpdateInterrupted : public QObject
{
    Q_OBJECT

private slots:
    void killedInstallIsMadeWhole_data();
    void killedInstallIsMadeWhole();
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
        completed = updater.exitCode() == 0;
        QVERIFY2(completed || updater.exitCode() == StoppedExitCode,
                 qPrintable(u"exit code %1: "_s.arg(updater.exitCode()) +
                            QString::fromUtf8(updater.readAllStandardError())));
        QVERIFY(QFileInfo(folder.filePath(u"Tallowmere"_s)).isExecutable());

        QVERIFY(folder.writeFile(u"user.dat.flag"_s, QByteArray()));
        QVERIFY(folder.writeFile(u"user.dat"_s, "not a login record\r\n"));
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        QVERIFY2(runner.waitForExit(30000), qPrintable(runner.output()));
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

QTEST_GUILESS_MAIN(TestUpdateInterrupted)
#include "tst_update_interrupted.moc"
