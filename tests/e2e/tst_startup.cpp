#include "AutoStart.h"
#include "DesktopEntry.h"
#include "LockShapes.h"
#include "ProgramEnd.h"
#include "ProgramRunner.h"
#include "SaveLeftover.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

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
        VERIFY_PROGRAM_END(runner.unexpectedEnd());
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

    // A second login session (its own runtime folder) that starts the program from the folder
    // another session runs it from is refused as a second instance is; and once the first holds
    // the folder, it removes what interrupted saves and copies of an earlier run left there.
    void secondSessionOnOneFolder()
    {
        TestFolder folder;
        const QStringList leftovers{u"data.mdb.AbCdEf"_s, u"UserDefinedFeastDay.xml.Qw12Er"_s,
                                    u"data.mdb.restore~"_s, u"db/20240101120000_bak.mdb.backup~-journal"_s};
        for (const QString &file : leftovers)
            QVERIFY(folder.writeFile(file, "x"));
        // The saves' temporary files carry their mark; the user's copies named like them do not.
        for (const QString &file : {u"data.mdb.AbCdEf"_s, u"UserDefinedFeastDay.xml.Qw12Er"_s})
            QVERIFY(SaveLeftover::write(folder.filePath(file), "x"));
        const QStringList usersCopies{u"data.mdb.backup"_s, u"data.mdb.201912"_s, u"SystemSet.ini.backup"_s};
        for (const QString &file : usersCopies)
            QVERIFY(folder.writeFile(file, "mine"));
        QVERIFY(folder.writeFile(u"db/20240101120000_bak.mdb"_s, "kept"));
        QTemporaryDir firstSession, secondSession;
        ProgramRunner first(folder.path(), firstSession.path());
        first.start({ProgramRunner::launchArgument()});
        const auto gone = [&] {
            for (const QString &file : leftovers) {
                if (QFile::exists(folder.filePath(file)))
                    return false;
            }
            return true;
        };
        QVERIFY2(first.waitUntil(gone), qPrintable(first.output()));
        QVERIFY(QFile::exists(folder.filePath(u"db/20240101120000_bak.mdb"_s)));
        for (const QString &file : usersCopies)
            QVERIFY2(QFile::exists(folder.filePath(file)), qPrintable(file));

        ProgramRunner second(folder.path(), secondSession.path());
        second.start({ProgramRunner::launchArgument()});
        VERIFY_PROGRAM_END(second.unexpectedEnd());
        const auto boxes = second.dialogs();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).value(u"text"_s).toString(), u"应用程序已运行！"_s);
        QVERIFY(first.isRunning());
        first.kill();
    }

    // The logging configuration is the one of the program folder, wherever the program was
    // started from: a configuration in the start folder chooses nothing.
    void missingDatabaseReportsAndEnds_data()
    {
        QTest::addColumn<bool>("fromOtherFolder");
        QTest::newRow("started from a folder with its own logging configuration") << true;
        QTest::newRow("started from the program folder") << false;
    }
    void missingDatabaseReportsAndEnds()
    {
        QFETCH(bool, fromOtherFolder);
        TestFolder folder;
        QFile::remove(folder.filePath(u"data.mdb"_s));
        QFile::remove(folder.filePath(u"data.~db"_s));
        QTemporaryDir startDir;
        const QString hijacked = startDir.filePath(u"start.log"_s);
        QFile props(startDir.filePath(u"log4cplus.properties"_s));
        QVERIFY(props.open(QIODevice::WriteOnly));
        props.write("log4cplus.rootLogger=INFO, F\nlog4cplus.appender.F=log4cplus::FileAppender\n"
                    "log4cplus.appender.F.File=" + hijacked.toLocal8Bit() + "\n"
                    "log4cplus.appender.F.layout=log4cplus::PatternLayout\n"
                    "log4cplus.appender.F.layout.ConversionPattern=%p %m%n\n");
        props.close();

        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()}, fromOtherFolder ? startDir.path() : QString());
        VERIFY_PROGRAM_END(runner.unexpectedEnd());
        const auto boxes = runner.dialogs();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).value(u"text"_s).toString(), u"缺少数据库原安装文件！"_s);
        QCOMPARE(boxes.at(0).value(u"caption"_s).toString(), u"提示"_s);
        QCOMPARE(boxes.at(0).value(u"buttons"_s).toString(), u"ok"_s);
        const QString log = QString::fromUtf8(readAll(folder.filePath(u"log/Tallowmere.log"_s)));
        QVERIFY2(log.contains(u"[INFO ] Code:13601,缺少数据库原安装文件[data.~db]."_s), qPrintable(log));
        QVERIFY(!QFile::exists(hijacked));
    }

    // One log file a day: every start of the day appends to it; a file an earlier day left is put
    // aside under its day's name; days older than 30 go.
    void logKeepsOneFilePerDay()
    {
        TestFolder folder;
        QFile::remove(folder.filePath(u"data.mdb"_s));
        QFile::remove(folder.filePath(u"data.~db"_s));
        const QDate today = QDate::currentDate();
        auto dayFile = [&](int daysAgo) -> QString {
            return u"log/Tallowmere.log."_s + today.addDays(-daysAgo).toString(u"yyyy-MM-dd"_s);
        };
        QVERIFY(folder.writeFile(u"log/Tallowmere.log"_s, "yesterday's line\n"));
        {
            QFile earlier(folder.filePath(u"log/Tallowmere.log"_s));
            QVERIFY(earlier.open(QIODevice::ReadWrite));
            QVERIFY(earlier.setFileTime(QDateTime(today.addDays(-1), QTime(21, 0)), QFileDevice::FileModificationTime));
        }
        for (int daysAgo : {5, 29, 31, 40})
            QVERIFY(folder.writeFile(dayFile(daysAgo), "old day\n"));

        // Twelve starts: the log of the tenth and later ones once pushed the first out.
        constexpr int Starts = 12;
        for (int i = 0; i < Starts; ++i) {
            QTemporaryDir locks;
            ProgramRunner runner(folder.path(), locks.path());
            runner.start({ProgramRunner::launchArgument()});
            VERIFY_PROGRAM_END(runner.unexpectedEnd());
        }
        const QString todays = QString::fromUtf8(readAll(folder.filePath(u"log/Tallowmere.log"_s)));
        QCOMPARE(todays.count(u"Code:13601,缺少数据库原安装文件[data.~db]."_s), Starts);
        QVERIFY(!todays.contains(u"yesterday's line"_s));
        QCOMPARE(readAll(folder.filePath(dayFile(1))), QByteArray("yesterday's line\n"));
        QStringList expected{u"Tallowmere.log"_s};
        for (int daysAgo : {1, 5, 29})
            expected.append(dayFile(daysAgo).mid(4));
        expected.sort();
        QCOMPARE(QDir(folder.filePath(u"log"_s)).entryList(QDir::Files, QDir::Name), expected);
    }

    // data.~db that cannot become data.mdb: the database message names the reason, and the log
    // has it too.
    void shippedDatabaseThatCannotBeRenamed_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("data.mdb is a broken link") << u"link"_s;
        // The superuser writes into any folder, so this case needs an ordinary account.
        if (::geteuid() != 0)
            QTest::newRow("read-only program folder") << u"read-only"_s;
    }
    void shippedDatabaseThatCannotBeRenamed()
    {
        QFETCH(QString, obstacle);
        TestFolder folder;
        QFile::remove(folder.filePath(u"data.mdb"_s));
        if (obstacle == u"link"_s) {
            QVERIFY(QFile::link(folder.filePath(u"no-such-folder/data.mdb"_s), folder.filePath(u"data.mdb"_s)));
        } else {
            QDir().mkpath(folder.filePath(u"log"_s));
            QFile(folder.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const auto writable = qScopeGuard([&] {
            QFile(folder.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        VERIFY_PROGRAM_END(runner.unexpectedEnd());
        const auto boxes = runner.dialogs();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).value(u"caption"_s).toString(), u"数据库-提示"_s);
        const QString text = boxes.at(0).value(u"text"_s).toString();
        QVERIFY2(text.startsWith(u"连接本地数据库失败："_s) && text.contains(u"data.~db"_s), qPrintable(text));
        QVERIFY(QFile::exists(folder.filePath(u"data.~db"_s)));
        if (obstacle == u"link"_s) {
            const QString log = QString::fromUtf8(readAll(folder.filePath(u"log/Tallowmere.log"_s)));
            QVERIFY2(log.contains(u"[ERROR] Code:69901,连接本地数据库失败,"_s), qPrintable(log));
        }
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
        VERIFY_PROGRAM_END(runner.unexpectedEnd());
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

    // A database file left by another program is reported and never written to.
    void foreignDatabaseFileIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("text file") << QString();
        QTest::newRow("SQLite database of another program") << u"foreign.sqlite"_s;
    }
    void foreignDatabaseFileIsReportedAndKept()
    {
        QFETCH(QString, fixture);
        TestFolder folder;
        QByteArray foreign("[Settings]\r\nThis is not a database\r\n");
        if (!fixture.isEmpty())
            foreign = readAll(QStringLiteral(BRISVANE_TEST_DATA "/db/") + fixture);
        QVERIFY(!foreign.isEmpty());
        QVERIFY(folder.writeFile(u"data.mdb"_s, foreign));
        QTemporaryDir locks;
        ProgramRunner runner(folder.path(), locks.path());
        runner.start({ProgramRunner::launchArgument()});
        VERIFY_PROGRAM_END(runner.unexpectedEnd());
        bool reported = false;
        for (const QJsonObject &box : runner.dialogs()) {
            if (box.value(u"text"_s).toString().startsWith(u"连接本地数据库失败："_s)) {
                reported = true;
                QCOMPARE(box.value(u"caption"_s).toString(), u"数据库-提示"_s);
            }
        }
        QVERIFY(reported);
        QCOMPARE(folder.readFile(u"data.mdb"_s), foreign);
        QVERIFY(!QFile::exists(folder.filePath(u"data.mdb-wal"_s)));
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

    // The lock is the user's: another user's instance, running or crashed, never stops a start;
    // one's own running instance does; one's own crashed instance does not; a lock that cannot be
    // made at all is said as such. Two users are two runtime folders here.
    void singleInstanceIsPerUser_data()
    {
        QTest::addColumn<QString>("first");   // "", "running", "crashed"
        QTest::addColumn<bool>("sameUser");
        QTest::addColumn<QString>("expected");  // "runs", "refused", "no lock"
        QTest::newRow("another user's instance runs") << u"running"_s << false << u"runs"_s;
        QTest::newRow("another user's instance crashed") << u"crashed"_s << false << u"runs"_s;
        QTest::newRow("own instance runs") << u"running"_s << true << u"refused"_s;
        QTest::newRow("own instance crashed") << u"crashed"_s << true << u"runs"_s;
        QTest::newRow("no runtime folder for the lock") << QString() << true << u"no lock"_s;
    }
    void singleInstanceIsPerUser()
    {
        QFETCH(QString, first);
        QFETCH(bool, sameUser);
        QFETCH(QString, expected);
        TestFolder folder;
        QTemporaryDir userA;
        QTemporaryDir userB;
        QTemporaryDir dialogs;
        ProgramRunner one(folder.path(), QString());
        one.setEnvironment(u"XDG_RUNTIME_DIR"_s, userA.path());
        if (!first.isEmpty()) {
            one.start({ProgramRunner::launchArgument()});
            QVERIFY2(one.waitUntil([&] { return QFile::exists(userA.filePath(u"Tallowmere3.0.lock"_s)); }),
                     qPrintable(one.output()));
            QVERIFY(one.isRunning());
            if (first == u"crashed"_s)
                one.kill();
        }

        TestFolder earlier(true, QString::fromUtf8(BRISVANE_IMAGE_DIR_EARLIER));
        ProgramRunner two(earlier.path(), QString());
        const QString runtime = sameUser ? userA.path() : userB.path();
        if (first.isEmpty()) {
            // No runtime folder, and none can be made in the temporary folder, which is a file.
            const QString notAFolder = userB.filePath(u"not-a-folder"_s);
            QFile file(notAFolder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            two.setEnvironment(u"XDG_RUNTIME_DIR"_s, QString());
            two.setEnvironment(u"TMPDIR"_s, notAFolder);
        } else {
            two.setEnvironment(u"XDG_RUNTIME_DIR"_s, runtime);
        }
        two.start({ProgramRunner::launchArgument()});
        if (expected == u"runs"_s) {
            QVERIFY2(two.waitUntil([&] { return QFile::exists(runtime + u"/Tallowmere3.0.lock"_s); }),
                     qPrintable(two.output()));
            QVERIFY2(two.isRunning(), qPrintable(two.output()));
            QVERIFY(two.dialogs().isEmpty());
        } else {
            VERIFY_PROGRAM_END(two.unexpectedEnd());
            const auto boxes = two.dialogs();
            QCOMPARE(boxes.size(), 1);
            const QString text = boxes.constFirst().value(u"text"_s).toString();
            if (expected == u"refused"_s) {
                QCOMPARE(text, u"应用程序已运行！"_s);
                QVERIFY(one.isRunning());
            } else {
                QVERIFY2(text.startsWith(u"无法创建程序的单实例锁"_s), qPrintable(text));
            }
        }
        two.kill();
        one.kill();
    }

    // Either release refuses a start while the other runs, and the refused start leaves its
    // folder as it found it: the shipped database not renamed, no log written.
    void secondInstanceIsRefused_data()
    {
        QTest::addColumn<bool>("earlierFirst");
        QTest::newRow("the earlier release refused") << false;
        QTest::newRow("this release refused") << true;
    }
    void secondInstanceIsRefused()
    {
        QFETCH(bool, earlierFirst);
        const QString earlierImage = QString::fromUtf8(BRISVANE_IMAGE_DIR_EARLIER);
        TestFolder folder(true, earlierFirst ? earlierImage : QString());
        QTemporaryDir locks;
        ProgramRunner first(folder.path(), locks.path());
        first.start({ProgramRunner::launchArgument()});
        const QString lockFile = locks.filePath(u"Tallowmere3.0.lock"_s);
        const bool locked = first.waitUntil([&] { return QFile::exists(lockFile); });
        // A first instance that ended on its own proves nothing about the second: that is a failure.
        QVERIFY2(first.isRunning(), qPrintable(u"the first instance ended: "_s + first.output()
                                              + QString::fromUtf8(readAll(first.dialogLogPath()))));
        QVERIFY(locked);

        // The other release takes the same lock.
        TestFolder other(true, earlierFirst ? QString() : earlierImage);
        const QStringList filesBefore = QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ProgramRunner second(other.path(), locks.path());
        second.start({ProgramRunner::launchArgument()});
        VERIFY_PROGRAM_END(second.unexpectedEnd());
        const auto boxes = second.dialogs();
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.constLast().value(u"text"_s).toString(), u"应用程序已运行！"_s);
        QVERIFY(!boxes.constLast().value(u"caption"_s).toString().isEmpty());
        QCOMPARE(QDir(other.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
        QVERIFY(first.isRunning());
        first.kill();
    }

    // Whatever the lock's name holds, in the user's folder or the program's, neither release
    // makes or locks a file through it: it is taken over and the start goes on, or the start is
    // refused with what the user can do.
    void lockShapesAtStart_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("takenOver");
        QTest::addColumn<bool>("theFolders");
        QTest::addColumn<bool>("earlier");
        for (const LockShapes::Case &shape : LockShapes::cases()) {
            for (const bool theFolders : {false, true}) {
                for (const bool earlier : {false, true}) {
                    QTest::addRow("%s as the %s lock, %s", shape.name, theFolders ? "folder's" : "user's",
                                  earlier ? "earlier release" : "this release")
                        << int(shape.shape) << shape.takenOver << theFolders << earlier;
                }
            }
        }
    }
    void lockShapesAtStart()
    {
        QFETCH(int, shape);
        QFETCH(bool, takenOver);
        QFETCH(bool, theFolders);
        QFETCH(bool, earlier);
        TestFolder folder(true, earlier ? QString::fromUtf8(BRISVANE_IMAGE_DIR_EARLIER) : QString());
        QTemporaryDir locks;
        QTemporaryDir outside;
        const QString lock = (theFolders ? folder.path() : locks.path() + u'/') + u"Tallowmere3.0.lock"_s;
        QVERIFY(LockShapes::make(LockShapes::Shape(shape), lock, outside.path()));
        ProgramRunner program(folder.path(), locks.path());
        program.start({ProgramRunner::launchArgument()});
        if (takenOver) {
            // The shipped database is renamed once the start holds its locks.
            QVERIFY2(program.waitUntil([&] { return QFile::exists(folder.filePath(u"data.mdb"_s)); }),
                     qPrintable(program.output() + QString::fromUtf8(readAll(program.dialogLogPath()))));
            QVERIFY(program.dialogs().isEmpty());
            program.kill();
        } else {
            QVERIFY2(program.waitForExit(), "the start must end by itself");
            QCOMPARE(program.exitCode(), 0);
            const auto boxes = program.dialogs();
            QCOMPARE(boxes.size(), 1);
            const QString text = boxes.constFirst().value(u"text"_s).toString();
            QVERIFY2(text.startsWith(u"无法创建程序的单实例锁"_s) && text.contains(u"请删除或改名这个文件夹"_s),
                     qPrintable(text));
        }
        const QString wrong = LockShapes::checkAfter(LockShapes::Shape(shape), lock, outside.path());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
