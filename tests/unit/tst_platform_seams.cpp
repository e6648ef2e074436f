#include "AutoStart.h"
#include "DesktopEntry.h"
#include "ProgramState.h"
#include "Dialogs.h"
#include "QuitRequest.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>

using namespace Qt::StringLiterals;

class TestPlatformSeams : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::reset();
        Dialogs::setTestMode(true);
        QuitRequest::resetForTests();
    }

    void messageBoxAnswers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("expected");
        QTest::newRow("ok default") << int(Dialogs::Ok) << 0 << int(Dialogs::IdOk);
        QTest::newRow("yesno default is yes") << int(Dialogs::YesNo) << 0 << int(Dialogs::IdYes);
        QTest::newRow("queued no") << int(Dialogs::YesNo) << int(Dialogs::IdNo) << int(Dialogs::IdNo);
        QTest::newRow("okcancel queued cancel") << int(Dialogs::OkCancel) << int(Dialogs::IdCancel) << int(Dialogs::IdCancel);
    }
    void messageBoxAnswers()
    {
        QFETCH(int, buttons);
        QFETCH(int, queued);
        QFETCH(int, expected);
        if (queued)
            Dialogs::queueAnswer(queued);
        const int answer = Dialogs::messageBox(nullptr, u"文本"_s, u"提示"_s, Dialogs::Buttons(buttons), Dialogs::Question);
        QCOMPARE(answer, expected);
        QCOMPARE(Dialogs::shown().size(), 1);
        const auto r = Dialogs::shown().constFirst();
        QCOMPARE(r.caption, u"提示"_s);
        QCOMPARE(r.text, u"文本"_s);
        QCOMPARE(r.icon, Dialogs::Question);
        QCOMPARE(r.answer, expected);
    }

    void blackBoxLog()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(u"dialogs.log"_s);
        Dialogs::reset();
        Dialogs::setTestMode(false);
        qputenv("BRISVANE_DIALOG_LOG", log.toLocal8Bit());
        const int answer = Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, u"标题"_s, Dialogs::YesNo);
        const QString file = Dialogs::getOpenFileName(nullptr, u"打开"_s);
        qunsetenv("BRISVANE_DIALOG_LOG");
        // The running program keeps no box it showed: only the log has them.
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(answer, int(Dialogs::IdYes));
        QVERIFY(file.isEmpty());
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3);  // two records and the final line break
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
        QCOMPARE(first.value(u"text"_s).toString(), u"应用程序已运行！"_s);
        QCOMPARE(first.value(u"caption"_s).toString(), u"标题"_s);
        QCOMPARE(first.value(u"buttons"_s).toString(), u"yesno"_s);
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(u"kind"_s).toString(), u"open"_s);
    }

    void queuedFileAndInput()
    {
        Dialogs::queueFileName(u"/tmp/a.txt"_s);
        Dialogs::queueInput(u"typed"_s);
        QCOMPARE(Dialogs::getOpenFileName(nullptr, u"c"_s), u"/tmp/a.txt"_s);
        QCOMPARE(Dialogs::getSaveFileName(nullptr, u"c"_s), QString());  // nothing queued: cancelled
        bool ok = false;
        QCOMPARE(Dialogs::inputBox(nullptr, u"c"_s, u"p"_s, u"d"_s, &ok), u"typed"_s);
        QVERIFY(ok);
        QCOMPARE(Dialogs::inputBox(nullptr, u"c"_s, u"p"_s, u"d"_s, &ok), u"d"_s);
    }

    // A quit asked for before the loop runs still ends that loop, with result 2, after showing it.
    void pendingQuitEndsNextLoop()
    {
        QDialog dialog;
        bool shownOnce = false;
        QObject::connect(&dialog, &QDialog::finished, [] {});
        dialog.installEventFilter(this);
        QuitRequest::request();
        QVERIFY(QuitRequest::isPending());
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dialog, [&] { dialog.done(1); });
        guard.start(5000);
        const int result = QuitRequest::execModal(&dialog);
        shownOnce = m_shown;
        QCOMPARE(result, 2);
        QVERIFY(shownOnce);
        QVERIFY(guard.isActive());
    }

    void quitDuringLoopEndsNestedLoops()
    {
        QDialog outer;
        QDialog inner;
        int innerResult = -1;
        QTimer::singleShot(0, &outer, [&] {
            QTimer::singleShot(0, &inner, [] { QuitRequest::request(); });
            innerResult = QuitRequest::execModal(&inner);
        });
        QTimer::singleShot(5000, &outer, [&] { outer.done(1); });
        const int outerResult = QuitRequest::execModal(&outer);
        QCOMPARE(innerResult, 2);
        QCOMPARE(outerResult, 2);
    }

    // The login window's loop is the program's loop: hiding the window must not end it, a quit must.
    void hiddenDialogLoopEndsOnQuit()
    {
        QDialog dialog;
        bool stillRunningAfterHide = false;
        QTimer::singleShot(0, &dialog, [&] {
            dialog.hide();
            QTimer::singleShot(50, &dialog, [&] {
                stillRunningAfterHide = true;
                QuitRequest::request();
            });
        });
        QTimer::singleShot(5000, &dialog, [&] { dialog.done(1); });
        QCOMPARE(QuitRequest::execModal(&dialog), 2);
        QVERIFY(stillRunningAfterHide);
    }

    // The program's box texts break lines with "\n\r"; a box shows one line break for it.
    void boxTextLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("LF CR") << u"信息已经提交成功！\n\r本次共提交有效号码3个。"_s
                               << u"信息已经提交成功！\n本次共提交有效号码3个。"_s;
        QTest::newRow("CR LF") << u"a\r\nb"_s << u"a\nb"_s;
        QTest::newRow("lone CR") << u"a\rb"_s << u"a\nb"_s;
        QTest::newRow("two breaks stay two") << u"a\n\r\n\rb"_s << u"a\n\nb"_s;
        QTest::newRow("LF LF stays two") << u"a\n\nb"_s << u"a\n\nb"_s;
        QTest::newRow("no break") << u"提示"_s << u"提示"_s;
    }

    void boxTextLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Dialogs::displayText(text), shown);
        Dialogs::messageBox(nullptr, text, u"提示"_s);
        QCOMPARE(Dialogs::shown().constLast().text, text);
        QCOMPARE(Dialogs::shown().constLast().shownText, shown);
    }

    void autoStartEntryIsSingleAndRemovable()
    {
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QStringList command{u"/opt/my app/Tallowmere"_s, u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico"_s};
        QVERIFY(AutoStart::set(u"Brisvane"_s, command, false));  // nothing to remove
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        QVERIFY(AutoStart::set(u"Brisvane"_s, command, true));
        QVERIFY(AutoStart::set(u"Brisvane"_s, command, true));
        QCOMPARE(QDir(config.filePath(u"autostart"_s)).entryList(QDir::Files).size(), 1);
        QFile entry(AutoStart::entryPath(u"Brisvane"_s));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The launch argument is part of the entry: without it the program ends at once.
        QVERIFY(entry.readAll().contains(
            "\nExec=\"/opt/my app/Tallowmere\" \"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico\"\n"));
        QVERIFY(AutoStart::set(u"Brisvane"_s, QStringList(), false));
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Whatever the folder is called, a launcher reading the entry by the format's rules gets the
    // program and its launch argument back exactly.
    void autoStartEntryEscapesTheCommand_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        const QString launch = u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico"_s;
        QTest::newRow("plain") << u"/opt/brisvane/Tallowmere"_s << launch;
        QTest::newRow("blanks") << u"/home/li lei/My Programs/Tallowmere"_s << launch;
        QTest::newRow("double quote") << u"/opt/the \"best\"/Tallowmere"_s << launch;
        QTest::newRow("backslash") << u"/opt/a\\b\\Tallowmere"_s << launch;
        QTest::newRow("dollar and backtick") << u"/opt/$HOME`id`/Tallowmere"_s << launch;
        QTest::newRow("percent") << u"/opt/100% sure %f/Tallowmere"_s << launch;
        QTest::newRow("Chinese folder") << u"/home/用户/短信 客户端/Tallowmere"_s << launch;
        QTest::newRow("another icon file") << u"/opt/b/Tallowmere"_s << u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|my icon's.ico"_s;
    }

    void autoStartEntryEscapesTheCommand()
    {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
        QVERIFY(AutoStart::set(u"Brisvane"_s, {program, argument}, true));
        QFile entry(AutoStart::entryPath(u"Brisvane"_s));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString exec = DesktopEntry::value(entry.readAll(), u"Exec"_s);
        QCOMPARE(DesktopEntry::execArguments(exec), (QStringList{program, argument}));
    }

    // The command the settings' switch writes: the program file and a launch argument.
    void autoRunCommandCarriesTheLaunchArgument()
    {
        const QStringList command = AutoRunCommand();
        QCOMPARE(command.size(), 2);
        QCOMPARE(command.at(0), QCoreApplication::applicationFilePath());
        QCOMPARE(command.at(1), u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico"_s);
    }

    void singleInstanceExcludesSecondHolder()
    {
        QTemporaryDir dir;
        qputenv("BRISVANE_LOCK_DIR", dir.path().toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("BRISVANE_LOCK_DIR"); });
        QCOMPARE(SingleInstance::acquire(u"Tallowmere3.0-test"_s), SingleInstance::Outcome::Acquired);
        // A second holder: another process would be refused the same way.
        QLockFile other(SingleInstance::lockFilePath(u"Tallowmere3.0-test"_s));
        QVERIFY(!other.tryLock(0));
        QCOMPARE(SingleInstance::acquire(u"Tallowmere3.0-test"_s), SingleInstance::Outcome::HeldElsewhere);
    }

    // Two login sessions (each its own runtime folder) that run the program from one folder: the
    // second is refused as a second instance is, and holds nothing afterwards.
    void singleInstanceCoversTheProgramFolder()
    {
        QTemporaryDir program, sessionA, sessionB, elsewhere;
        const QString name = u"Tallowmere3.0-folder"_s;
        const auto unset = qScopeGuard([] {
            SingleInstance::release();
            qunsetenv("BRISVANE_LOCK_DIR");
        });
        qputenv("BRISVANE_LOCK_DIR", sessionA.path().toLocal8Bit());
        QCOMPARE(SingleInstance::acquire(name, program.path()), SingleInstance::Outcome::Acquired);

        qputenv("BRISVANE_LOCK_DIR", sessionB.path().toLocal8Bit());
        QLockFile folderLock(SingleInstance::folderLockFilePath(name, program.path()));
        QVERIFY(!folderLock.tryLock(0));
        QLockFile sessionLock(SingleInstance::lockFilePath(name));
        QVERIFY(sessionLock.tryLock(0));
        sessionLock.unlock();

        // The same in another process: a second program of session B.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_LOCK_DIR"_s, sessionB.path());
        env.insert(u"BRISVANE_TEST_LOCK_CHILD"_s, name + u'|' + program.path());
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), int(SingleInstance::Outcome::HeldElsewhere));
        // The refused one left session B's lock free; another folder in session B runs.
        QVERIFY(sessionLock.tryLock(0));
        sessionLock.unlock();
        env.insert(u"BRISVANE_TEST_LOCK_CHILD"_s, name + u'|' + elsewhere.path());
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), int(SingleInstance::Outcome::Acquired));

        // Letting go frees both.
        SingleInstance::release();
        QVERIFY(folderLock.tryLock(0));
        folderLock.unlock();
        qputenv("BRISVANE_LOCK_DIR", sessionA.path().toLocal8Bit());
        QLockFile first(SingleInstance::lockFilePath(name));
        QVERIFY(first.tryLock(0));
    }

    // The lock lives in the user's runtime folder, not in the temporary folder all users share.
    void singleInstanceLockIsPerUser()
    {
        QTemporaryDir runtime;
        QFile(runtime.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });
        QCOMPARE(SingleInstance::lockFilePath(u"Tallowmere3.0"_s), runtime.filePath(u"Tallowmere3.0.lock"_s));
        QVERIFY(!SingleInstance::lockFilePath(u"Tallowmere3.0"_s).startsWith(QDir::tempPath() + u"/Tallowmere"_s));
    }

    // A lock that cannot be made at all is no second instance.
    void singleInstanceLockThatCannotBeMade_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("reason");  // the system's error number whose text the error gives
        QTest::newRow("folder missing") << u"missing/deeper"_s << ENOENT;
        QTest::newRow("a file where the folder should be") << u"file"_s << ENOTDIR;
    }

    void singleInstanceLockThatCannotBeMade()
    {
        QFETCH(QString, where);
        QFETCH(int, reason);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"file"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("BRISVANE_LOCK_DIR", dir.filePath(where).toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("BRISVANE_LOCK_DIR"); });
        QString error;
        QCOMPARE(SingleInstance::acquire(u"Tallowmere3.0-nowhere"_s, &error), SingleInstance::Outcome::Failed);
        QVERIFY2(error.contains(u"Tallowmere3.0-nowhere.lock"_s), qPrintable(error));
        QVERIFY2(error.endsWith(u"："_s + qt_error_string(reason)), qPrintable(error));
        QVERIFY(!QFileInfo::exists(dir.filePath(where)) || QFileInfo(dir.filePath(where)).isFile());
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            m_shown = true;
        return QObject::eventFilter(o, e);
    }

private:
    bool m_shown = false;
};

// The second program of singleInstanceCoversTheProgramFolder: answers what acquire said.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("BRISVANE_TEST_LOCK_CHILD")) {
        QCoreApplication app(argc, argv);
        const QStringList parts = qEnvironmentVariable("BRISVANE_TEST_LOCK_CHILD").split(u'|');
        return int(SingleInstance::acquire(parts.value(0), parts.value(1)));
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPlatformSeams test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_platform_seams.moc"
