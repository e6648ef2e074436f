// The user quits while a send is out: the program, driven as a user drives it (a driver loaded
// into it logs in and sends an SMS), asks whether to quit when its main window is closed, and
// once that is confirmed ends within moments, although the service still holds the send's
// answer and would hold it far longer than the call's own limit. The send may have reached the
// service, so nothing claims it was sent and, where the release keeps a log, the log names it
// as of unknown outcome.

#include "OperatorSim.h"
#include "ProgramEnd.h"
#include "ProgramRunner.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestQuitDuringSend : public QObject
{
    Q_OBJECT

private slots:
    void confirmedQuitEndsTheProgram_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("logs");
        QTest::newRow("3.0.2.9") << u"3.0.2.9"_s << QString::fromUtf8(BRISVANE_IMAGE_DIR) << true;
        // The earlier release writes no log at all.
        QTest::newRow("3.0.1.8") << u"3.0.1.8"_s << QString::fromUtf8(BRISVANE_IMAGE_DIR_EARLIER) << false;
    }

    void confirmedQuitEndsTheProgram()
    {
        QFETCH(QString, release);
        QFETCH(QString, image);
        QFETCH(bool, logs);
        OperatorSim sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        // Held until the test ends: only a give-up can end the send before that.
        QVERIFY(sim.setFailure(u"g_Submit"_s, u"hang"_s));
        TestFolder folder(true, image);
        QVERIFY(folder.writeFile(u"WebParams.ini"_s, sim.webParamsIni()));
        folder.writeFile(u"Gsys.ini"_s, "[chis]\r\nSubSys=Tallowmere\r\n");
        QTemporaryDir locks;
        const QString closeNow = locks.filePath(u"close-now"_s);
        const QString steps = locks.filePath(u"driver-steps"_s);

        ProgramRunner runner(folder.path(), locks.path());
        runner.setEnvironment(u"LD_PRELOAD"_s, QString::fromUtf8(BRISVANE_PROGRAM_DRIVER));
        // A sanitizer runtime would otherwise insist on coming first among the loaded libraries.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        runner.setEnvironment(u"ASAN_OPTIONS"_s,
                              (asan.isEmpty() ? QString() : asan + u':') + u"verify_asan_link_order=0"_s);
        runner.setEnvironment(u"BRISVANE_DRIVE_USER"_s, u"demo"_s);
        runner.setEnvironment(u"BRISVANE_DRIVE_PASSWORD"_s, u"demo123"_s);
        runner.setEnvironment(u"BRISVANE_DRIVE_PRODUCT"_s, u"1001"_s);
        runner.setEnvironment(u"BRISVANE_DRIVE_NUMBERS"_s, u"13800138000\n13912345678\n13700000000"_s);
        runner.setEnvironment(u"BRISVANE_DRIVE_TEXT"_s, u"会议通知"_s);
        runner.setEnvironment(u"BRISVANE_DRIVE_CLOSE_WHEN"_s, closeNow);
        runner.setEnvironment(u"BRISVANE_DRIVE_REPORT"_s, steps);
        runner.start({ProgramRunner::launchArgument()});

        const auto driverSteps = [&steps] {
            QFile f(steps);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // The send is out and the service holds it.
        const bool sent = runner.waitUntil([&sim] { return !sim.requests(u"g_Submit"_s).isEmpty(); }, 120000);
        QVERIFY2(sent, qPrintable(u"steps: "_s + driverSteps() + u"; output: "_s + runner.output()));
        const QJsonObject submit = sim.requests(u"g_Submit"_s).constFirst();
        QCOMPARE(submit.value(u"args"_s).toObject().value(u"sprdid"_s).toString(), u"1001"_s);

        // The user closes the main window; the quit question is answered with its default, OK.
        {
            QFile now(closeNow);
            QVERIFY(now.open(QIODevice::WriteOnly));
        }
        // Ended by itself, cleanly: far below the call's own limit of 300 s, far above what a loaded
        // machine needs.
        VERIFY_PROGRAM_END(runner.unexpectedEnd(0, 60000));
        QVERIFY2(driverSteps().endsWith(u"close\n"_s), qPrintable(driverSteps()));
        // Ended with the answer still held.
        QCOMPARE(sim.requests(u"g_Submit"_s).size(), 1);

        QStringList texts;
        for (const QJsonObject &box : runner.dialogs())
            texts << box.value(u"text"_s).toString();
        QVERIFY2(texts.contains(u"您确定要退出程序吗？"_s), qPrintable(texts.join(u" | "_s)));
        for (const QString &text : std::as_const(texts)) {
            QVERIFY2(!text.startsWith(u"信息已经提交成功"_s), qPrintable(text));
            QVERIFY2(!text.startsWith(u"提交失败"_s), qPrintable(text));
        }

        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"quit-during-send"_s);
            db.setDatabaseName(folder.filePath(u"data.mdb"_s));
            QVERIFY(db.open());
            QSqlQuery rows(db);
            QVERIFY(rows.exec(u"select count(*) from Message"_s));
            QVERIFY(rows.next());
            QCOMPARE(rows.value(0).toInt(), 0);
        }
        QSqlDatabase::removeDatabase(u"quit-during-send"_s);

        QString log;
        for (const QString &name : QDir(folder.filePath(u"log"_s)).entryList(QDir::Files))
            log += QString::fromUtf8(folder.readFile(u"log/"_s + name));
        if (!logs) {
            QVERIFY2(log.isEmpty(), qPrintable(log));
            return;
        }
        // Named with its time, its product and how many numbers it went to.
        static const QRegularExpression unknown(
            u"Code:79501,提交被放弃,提交结果未知:提交时间 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,产品 1001,号码 3 个"_s);
        QVERIFY2(unknown.match(log).hasMatch(), qPrintable(log));
        QVERIFY2(log.contains(u"Code:144401,退出客户端."_s), qPrintable(log));
        QVERIFY2(!log.contains(u"Code:77801"_s), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestQuitDuringSend)
#include "tst_quit_during_send.moc"
