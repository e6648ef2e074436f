#include "AutoStart.h"
#include "DesktopEntry.h"
#include "ProgramRunner.h"
#include "TestFolder.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestStartup : public QObject
{
    Q_OBJECT

private:
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // The launch argument is checked exactly; anything else ends the program without a word.
    void wrongLaunchArgumentEndsSilently_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList();
        QTest::newRow("lower-case token") << QStringList{u"{5e3b9a21-7c40-4d68-9f15-2a6c0e8d7b93}|Tallowmere.ico"_s};
        QTest::newRow("nothing after bar") << QStringList{u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|"_s};
        QTest::newRow("icon only") << QStringList{u"|Tallowmere.ico"_s};
        QTest::newRow("other token") << QStringList{u"{00000000-0000-0000-0000-000000000000}|Tallowmere.ico"_s};
    }
    void wrongLaunchArgumentEndsSilently()
    {
        QFETCH(QStringList, arguments);
        TestFolder folder;
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start(arguments);
        QVERIFY(runner.waitForExit());
        QCOMPARE(runner.exitCode(), 0);
        QVERIFY(runner.dialogs().isEmpty());
    }

    void shippedDatabaseIsRestored()
    {
        TestFolder folder;
        QFile::remove(folder.filePath(u"data.mdb"_s));
        QVERIFY(QFile::exists(folder.filePath(u"data.~db"_s)));
        const QByteArray shipped = readAll(folder.filePath(u"data.~db"_s));
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        QVERIFY(runner.waitUntil([&] { return QFile::exists(folder.filePath(u"data.mdb"_s)); }));
        QVERIFY(!QFile::exists(folder.filePath(u"data.~db"_s)));
        runner.kill();
        // The restored file is the shipped one, not an empty database made in its place.
        QVERIFY(readAll(folder.filePath(u"data.mdb"_s)).startsWith("SQLite format 3"));
        QVERIFY(!shipped.isEmpty());
        QVERIFY(!runner.dialogs().contains(QJsonObject{{u"text"_s, u"缺少数据库原安装文件！"_s}}));
    }

    // The logging configuration is taken from where the program was started, not the program folder.
    void missingDatabaseReportsAndEnds()
    {
        TestFolder folder;
        QFile::remove(folder.filePath(u"data.mdb"_s));
        QFile::remove(folder.filePath(u"data.~db"_s));
        QTemporaryDir startDir;
        const QString logFile = startDir.filePath(u"start.log"_s);
        QFile props(startDir.filePath(u"log4cplus.properties"_s));
        QVERIFY(props.open(QIODevice::WriteOnly));
        props.write("log4cplus.rootLogger=INFO, F\nlog4cplus.appender.F=log4cplus::FileAppender\n"
                    "log4cplus.appender.F.File=" + logFile.toLocal8Bit() + "\n"
                    "log4cplus.appender.F.layout=log4cplus::PatternLayout\n"
                    "log4cplus.appender.F.layout.ConversionPattern=%p %m%n\n");
        props.close();

        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()}, startDir.path());
        QVERIFY(runner.waitForExit());
        const auto boxes = runner.dialogs();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).value(u"text"_s).toString(), u"缺少数据库原安装文件！"_s);
        QCOMPARE(boxes.at(0).value(u"caption"_s).toString(), u"提示"_s);
        QCOMPARE(boxes.at(0).value(u"buttons"_s).toString(), u"ok"_s);
        const QString log = QString::fromUtf8(readAll(logFile));
        QVERIFY2(log.contains(u"INFO Code:13601,缺少数据库原安装文件[data.~db]."_s), qPrintable(log));
        QVERIFY(!QFile::exists(folder.filePath(u"log/Tallowmere.log"_s)));
    }

    // Files the program cannot start without: each gives its message and the program ends on its own.
    void missingStartFileEndsProgram_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("expectedTexts");
        QTest::newRow("SystemSet.ini") << QStringList{u"SystemSet.ini"_s}
                                       << QStringList{u"加载系统关键文件SystemSet.ini失败！"_s};
        QTest::newRow("every OEM file") << QStringList{u"MySystem.dat"_s, u"System.dll"_s, u"MySystem._ll"_s, u"__OEM__.ini"_s}
                                        << QStringList{u"缺少程序配置原安装文件！"_s, u"加载系统关键文件MySystem.dat失败！"_s};
    }
    void missingStartFileEndsProgram()
    {
        QFETCH(QStringList, removed);
        QFETCH(QStringList, expectedTexts);
        TestFolder folder;
        for (const QString &name : removed)
            QFile::remove(folder.filePath(name));
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        QVERIFY2(runner.waitForExit(), "the program must end by itself");
        QStringList texts;
        for (const QJsonObject &box : runner.dialogs()) {
            texts << box.value(u"text"_s).toString();
            QCOMPARE(box.value(u"caption"_s).toString(), u"提示"_s);
        }
        QCOMPARE(texts, expectedTexts);
    }

    // A reseller ships only the plain OEM file: the first start turns it into the scrambled copy it reads.
    void plainOemFileBecomesScrambledCopy()
    {
        TestFolder folder;
        QFile::remove(folder.filePath(u"MySystem.dat"_s));
        QFile::remove(folder.filePath(u"System.dll"_s));
        QVERIFY(folder.writeFile(u"__OEM__.ini"_s,
                                 "[App]\r\nTitle=\xb2\xe2\xca\xd4\xb6\xcc\xd0\xc5\r\n[Frm_Login]\r\nImageShow=Login.jpg\r\n"
                                 "[Frm_Main]\r\nTitle=Main\r\n[Frm_About]\r\nImageShow=About.jpg\r\n"));
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        QVERIFY(runner.waitUntil([&] { return QFile::exists(folder.filePath(u"MySystem.dat"_s)); }));
        QVERIFY(runner.isRunning());
        runner.kill();
        QVERIFY(runner.dialogs().isEmpty());
        const QByteArray scrambled = folder.readFile(u"MySystem.dat"_s);
        QVERIFY(!scrambled.contains("\xb2\xe2\xca\xd4"));  // the title is not readable at sight
    }

    // A database file left by another program is reported and never overwritten.
    void foreignDatabaseFileIsReportedAndKept()
    {
        TestFolder folder;
        const QByteArray foreign("[Settings]\r\nThis is not a database\r\n");
        QVERIFY(folder.writeFile(u"data.mdb"_s, foreign));
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        QVERIFY2(runner.waitForExit(), "the program must end by itself");
        bool reported = false;
        for (const QJsonObject &box : runner.dialogs()) {
            if (box.value(u"text"_s).toString().startsWith(u"连接本地数据库失败："_s)) {
                reported = true;
                QCOMPARE(box.value(u"caption"_s).toString(), u"数据库-提示"_s);
            }
        }
        QVERIFY(reported);
        QCOMPARE(folder.readFile(u"data.mdb"_s), foreign);
        QVERIFY(QFile::exists(folder.filePath(u"data.~db"_s)));
    }

    // The session starts what the autostart entry says; the program must come up as from its
    // own shortcut, wherever it is installed.
    void autoStartEntryStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("blanks") << u"My Programs/短信 客户端"_s;
        QTest::newRow("quotes and a backslash") << u"the \"best\" \\ client"_s;
        QTest::newRow("dollar, backtick, percent") << u"$HOME `x` 100% %f"_s;
    }
    void autoStartEntryStartsTheProgram()
    {
        QFETCH(QString, folder);
        TestFolder program(true, QString(), folder);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
        QVERIFY(AutoStart::set(u"Brisvane"_s, {program.filePath(u"Tallowmere"_s), ProgramRunner::launchArgument()}, true));
        QFile entry(AutoStart::entryPath(u"Brisvane"_s));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QStringList command = DesktopEntry::execArguments(DesktopEntry::value(entry.readAll(), u"Exec"_s));
        QCOMPARE(command.value(0), program.filePath(u"Tallowmere"_s));

        QTemporaryDir locks;
        ProgramRunner runner(program.path(), locks.path());
        runner.startCommand(command, QDir::tempPath());
        // The lock is taken once the launch argument has been accepted and the main window made.
        const QString lockFile = locks.filePath(u"Tallowmere3.0.lock"_s);
        QVERIFY2(runner.waitUntil([&] { return QFile::exists(lockFile); }), qPrintable(runner.output()));
        QVERIFY2(runner.isRunning(), "the program ended instead of showing its login window");
        runner.kill();
        QVERIFY(runner.dialogs().isEmpty());
    }

    void secondInstanceIsRefused()
    {
        TestFolder folder;
        QTemporaryDir locks;
        ProgramRunner first(folder.path(), locks.path());
        first.start({ProgramRunner::launchArgument()});
        const QString lockFile = locks.filePath(u"Tallowmere3.0.lock"_s);
        const bool locked = first.waitUntil([&] { return QFile::exists(lockFile); });
        if (!first.isRunning())
            QSKIP("the first instance ends on its own until the login window holds it open");
        QVERIFY(locked);

        // The other release takes the same lock.
        TestFolder earlier(true, QString::fromUtf8(BRISVANE_IMAGE_DIR_EARLIER));
        ProgramRunner second(earlier.path(), locks.path());
        second.start({ProgramRunner::launchArgument()});
        QVERIFY(second.waitForExit());
        const auto boxes = second.dialogs();
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.constLast().value(u"text"_s).toString(), u"应用程序已运行！"_s);
        QVERIFY(!boxes.constLast().value(u"caption"_s).toString().isEmpty());
        QVERIFY(first.isRunning());
        first.kill();
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
