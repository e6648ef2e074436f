/*
 * Unit tests for the platform-facing helpers: message boxes that are recorded or logged, quit
 * requests that end modal loops, autostart entries, and single-instance locks. In test mode,
 * Dialogs answers from queues instead of showing anything and keeps each box in shown(); init
 * restores that state before every test. The lock tests run this same executable again as a child
 * process. BRISVANE_TEST_LOCK_CHILD steers that child, so main turns into a small lock-taking
 * program before any GUI application exists. Each test points the lock and config folders at
 * temporary folders through environment variables and clears them again afterwards.
 */
#include "ProgramEnd.h"
#include "AutoStart.h"
#include "DesktopEntry.h"
#include "Dialogs.h"
#include "FileLock.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstdio>

using namespace Qt::StringLiterals;

// Each private slot is one test case run by QTest::qExec, and each _data slot feeds rows to the
// slot of the same name without that suffix.
class TestPlatformSeams : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. It clears recorded boxes and queued answers, turns test
    // mode back on (blackBoxLog switches it off), and drops any quit a quit test left pending.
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
        // A queued value of 0 means nothing is queued, so the box gives its default answer: Ok for
        // an Ok box and Yes for a Yes/No box.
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
        // Exactly one record shows the box was recorded once. Its caption, text, icon and answer
        // must match what was passed and returned.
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
        // With test mode off and BRISVANE_DIALOG_LOG set, boxes go to that file as one JSON object
        // per line. The message box still answers its default Yes, and the file dialog returns an
        // empty name, as a cancel does.
        Dialogs::setTestMode(false);
        qputenv("BRISVANE_DIALOG_LOG", log.toLocal8Bit());
        const int answer = Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, u"标题"_s, Dialogs::YesNo);
        const QString file = Dialogs::getOpenFileName(nullptr, u"打开"_s);
        // The variable is cleared before any check, so a failing QCOMPARE, which returns early,
        // cannot leave later tests logging into a removed temporary folder.
        qunsetenv("BRISVANE_DIALOG_LOG");
        // The running program keeps no box it showed: only the log has them.
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(answer, int(Dialogs::IdYes));
        QVERIFY(file.isEmpty());
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3);  // two records and the final line break
        // Each line parses on its own as a JSON object. The first holds the message box's text,
        // its caption and its button set as a lowercase name.
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
        QCOMPARE(first.value(u"text"_s).toString(), u"应用程序已运行！"_s);
        QCOMPARE(first.value(u"caption"_s).toString(), u"标题"_s);
        QCOMPARE(first.value(u"buttons"_s).toString(), u"yesno"_s);
        // The second record belongs to the file dialog, which its kind field identifies.
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(u"kind"_s).toString(), u"open"_s);
    }

    void queuedFileAndInput()
    {
        Dialogs::queueFileName(u"/tmp/a.txt"_s);
        Dialogs::queueInput(u"typed"_s);
        // Each queued answer is used up by one call. The save dialog after it therefore finds
        // nothing and returns empty, as a cancel does.
        QCOMPARE(Dialogs::getOpenFileName(nullptr, u"c"_s), u"/tmp/a.txt"_s);
        QCOMPARE(Dialogs::getSaveFileName(nullptr, u"c"_s), QString());  // nothing queued: cancelled
        bool ok = false;
        QCOMPARE(Dialogs::inputBox(nullptr, u"c"_s, u"p"_s, u"d"_s, &ok), u"typed"_s);
        QVERIFY(ok);
        // The input queue is empty by now, so the box returns its default text "d".
        QCOMPARE(Dialogs::inputBox(nullptr, u"c"_s, u"p"_s, u"d"_s, &ok), u"d"_s);
    }

    // A quit asked for before the loop runs still ends that loop, with result 2, after showing it.
    void pendingQuitEndsNextLoop()
    {
        QDialog dialog;
        bool shownOnce = false;
        QObject::connect(&dialog, &QDialog::finished, [] {});
        // The event filter sets m_shown on the dialog's Show event, which proves execModal showed
        // the dialog even though a quit was already pending.
        dialog.installEventFilter(this);
        QuitRequest::request();
        QVERIFY(QuitRequest::isPending());
        // Fallback that closes the dialog with result 1 after five seconds, so a quit that never
        // arrives cannot hang the run; a result of 1 then fails the compare.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dialog, [&] { dialog.done(1); });
        guard.start(5000);
        const int result = QuitRequest::execModal(&dialog);
        shownOnce = m_shown;
        QCOMPARE(result, 2);
        QVERIFY(shownOnce);
        // The fallback timer is still running, so the loop ended through the quit and not through
        // the timer.
        QVERIFY(guard.isActive());
    }

    void quitDuringLoopEndsNestedLoops()
    {
        QDialog outer;
        QDialog inner;
        int innerResult = -1;
        // The outer dialog's loop starts the inner dialog from a zero-delay timer, and a second
        // zero-delay timer asks for the quit inside it. Both execModal calls must return 2, so one
        // request ends the inner loop and then the outer loop that resumes after it.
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
        // The dialog is hidden as soon as its loop runs. The flag set 50 ms later proves that the
        // same loop still handled timers after the hide.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.hide();
            QTimer::singleShot(50, &dialog, [&] {
                stillRunningAfterHide = true;
                QuitRequest::request();
            });
        });
        // Fallback so that a loop that ignores the quit ends with result 1 and fails the compare
        // instead of hanging.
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
        // Pairs are read LF CR first: "a\n\r\n\rb" is two LF CR pairs and so two breaks. Reading
        // the middle "\r\n" as a pair would instead give three.
        QTest::newRow("two breaks stay two") << u"a\n\r\n\rb"_s << u"a\n\nb"_s;
        QTest::newRow("LF LF stays two") << u"a\n\nb"_s << u"a\n\nb"_s;
        QTest::newRow("no break") << u"提示"_s << u"提示"_s;
    }

    void boxTextLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // displayText converts on its own. messageBox records both the caller's text and the
        // converted shownText, so the record keeps the original while the box shows single breaks.
        QCOMPARE(Dialogs::displayText(text), shown);
        Dialogs::messageBox(nullptr, text, u"提示"_s);
        QCOMPARE(Dialogs::shown().constLast().text, text);
        QCOMPARE(Dialogs::shown().constLast().shownText, shown);
    }

    void autoStartEntryIsSingleAndRemovable()
    {
        QTemporaryDir config;
        // Pointing XDG_CONFIG_HOME at a temporary folder makes AutoStart write into that folder's
        // autostart subfolder.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QStringList command{u"/opt/my app/Tallowmere"_s, u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico"_s};
        QVERIFY(AutoStart::set(u"Brisvane"_s, command, false));  // nothing to remove
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        // Setting twice rewrites the same file, so exactly one entry is left in the autostart
        // folder.
        QVERIFY(AutoStart::set(u"Brisvane"_s, command, true));
        QVERIFY(AutoStart::set(u"Brisvane"_s, command, true));
        QCOMPARE(QDir(config.filePath(u"autostart"_s)).entryList(QDir::Files).size(), 1);
        QFile entry(AutoStart::entryPath(u"Brisvane"_s));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The launch argument is part of the entry: without it the program ends at once.
        QVERIFY(entry.readAll().contains(
            "\nExec=\"/opt/my app/Tallowmere\" \"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico\"\n"));
        // Disabling with an empty command still removes the entry, so the command only matters
        // when enabling.
        QVERIFY(AutoStart::set(u"Brisvane"_s, QStringList(), false));
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Whatever the folder is called, a launcher reading the entry by the format's rules gets the
    // program and its launch argument back exactly.
    void autoStartEntryEscapesTheCommand_data()
    {
        // Each row puts into the program path something the Exec line must quote or escape:
        // blanks, double quotes, backslashes, dollar and backtick, percent signs such as %f, or
        // Chinese characters. The last row puts an apostrophe into the argument instead.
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
        // The scope guard clears XDG_CONFIG_HOME even when a QVERIFY returns early.
        const auto unset = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
        QVERIFY(AutoStart::set(u"Brisvane"_s, {program, argument}, true));
        QFile entry(AutoStart::entryPath(u"Brisvane"_s));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // Reading the entry back through DesktopEntry tests the round trip rather than raw bytes.
        // value() takes the Exec line and execArguments() splits and unquotes it back into the
        // original two strings.
        const QString exec = DesktopEntry::value(entry.readAll(), u"Exec"_s);
        QCOMPARE(DesktopEntry::execArguments(exec), (QStringList{program, argument}));
    }

    // The command the settings' switch writes: the program file and a launch argument.
    void autoRunCommandCarriesTheLaunchArgument()
    {
        const QStringList command = AutoRunCommand();
        QCOMPARE(command.size(), 2);
        // The first element is this executable's own path, so only the second element is a fixed
        // string.
        QCOMPARE(command.at(0), QCoreApplication::applicationFilePath());
        QCOMPARE(command.at(1), u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}|Tallowmere.ico"_s);
    }

    void singleInstanceExcludesSecondHolder()
    {
        QTemporaryDir dir;
        qputenv("BRISVANE_LOCK_DIR", dir.path().toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("BRISVANE_LOCK_DIR"); });
        // The first acquire keeps its lock held in this process. A separate FileLock on the same
        // file is refused, and so is a second acquire from this process.
        QCOMPARE(SingleInstance::acquire(u"Tallowmere3.0-test"_s), SingleInstance::Outcome::Acquired);
        // A second holder: another process would be refused the same way.
        FileLock other(SingleInstance::lockFilePath(u"Tallowmere3.0-test"_s));
        QCOMPARE(other.tryLock(), FileLock::Outcome::HeldElsewhere);
        QCOMPARE(SingleInstance::acquire(u"Tallowmere3.0-test"_s), SingleInstance::Outcome::HeldElsewhere);
    }

    // Two login sessions (each its own runtime folder) that run the program from one folder: the
    // second is refused as a second instance is, and holds nothing afterwards.
    void singleInstanceCoversTheProgramFolder()
    {
        // acquire with a folder takes two locks: the session lock named by lockFilePath and the
        // folder lock named by folderLockFilePath.
        QTemporaryDir program, sessionA, sessionB, elsewhere;
        const QString name = u"Tallowmere3.0-folder"_s;
        // Releases both locks and clears the lock folder on every exit path, so later tests start
        // with nothing held.
        const auto unset = qScopeGuard([] {
            SingleInstance::release();
            qunsetenv("BRISVANE_LOCK_DIR");
        });
        qputenv("BRISVANE_LOCK_DIR", sessionA.path().toLocal8Bit());
        QCOMPARE(SingleInstance::acquire(name, program.path()), SingleInstance::Outcome::Acquired);

        qputenv("BRISVANE_LOCK_DIR", sessionB.path().toLocal8Bit());
        // Seen from session B, the folder lock is still held while B's own session lock is free.
        // The session lock is unlocked again so the child can take it.
        FileLock folderLock(SingleInstance::folderLockFilePath(name, program.path()));
        QCOMPARE(folderLock.tryLock(), FileLock::Outcome::HeldElsewhere);
        FileLock sessionLock(SingleInstance::lockFilePath(name));
        QCOMPARE(sessionLock.tryLock(), FileLock::Outcome::Acquired);
        sessionLock.unlock();

        // The same in another process: a second program of session B.
        QProcess second;
        // The child is this executable run again with BRISVANE_TEST_LOCK_CHILD set to name|folder.
        // Its exit code is the outcome of its acquire, checked against HeldElsewhere with a limit
        // of 30000.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_LOCK_DIR"_s, sessionB.path());
        env.insert(u"BRISVANE_TEST_LOCK_CHILD"_s, name + u'|' + program.path());
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), {});
        VERIFY_PROGRAM_END(ProgramEnd::unexpected(second, int(SingleInstance::Outcome::HeldElsewhere), 30000));
        // The refused one left session B's lock free; another folder in session B runs.
        QCOMPARE(sessionLock.tryLock(), FileLock::Outcome::Acquired);
        sessionLock.unlock();
        // Same session B with a different program folder: no folder lock stands in the way, so the
        // child acquires.
        env.insert(u"BRISVANE_TEST_LOCK_CHILD"_s, name + u'|' + elsewhere.path());
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), {});
        VERIFY_PROGRAM_END(ProgramEnd::unexpected(second, int(SingleInstance::Outcome::Acquired), 30000));

        // Letting go frees both.
        SingleInstance::release();
        QCOMPARE(folderLock.tryLock(), FileLock::Outcome::Acquired);
        folderLock.unlock();
        // Switches back to session A to check that its session lock was freed as well.
        qputenv("BRISVANE_LOCK_DIR", sessionA.path().toLocal8Bit());
        FileLock first(SingleInstance::lockFilePath(name));
        QCOMPARE(first.tryLock(), FileLock::Outcome::Acquired);
    }

    // A holder killed before it wrote its lock file, or part way through, left the file empty or
    // garbled; one killed with the lock held left it as it was. None of that keeps the next start
    // out: only a living holder does, and its death frees the lock.
    void singleInstanceLockOfAGoneHolderIsTaken_data()
    {
        // left holds the bytes written into the lock file before acquire. ofTheFolder chooses the
        // folder lock file instead of the session one. The third row names a process number that
        // no running process has.
        QTest::addColumn<bool>("ofTheFolder");
        QTest::addColumn<QByteArray>("left");
        const QByteArray garbled("\x01\xfe\n-17\nno host\n");
        QTest::newRow("the user's, empty") << false << QByteArray("");
        QTest::newRow("the user's, garbled") << false << garbled;
        QTest::newRow("the user's, naming a process that is gone")
            << false << QByteArray("2147483646\nTallowmere\nhost\n");
        QTest::newRow("the folder's, empty") << true << QByteArray("");
        QTest::newRow("the folder's, garbled") << true << garbled;
    }

    void singleInstanceLockOfAGoneHolderIsTaken()
    {
        QFETCH(bool, ofTheFolder);
        QFETCH(QByteArray, left);
        QTemporaryDir program, session;
        const QString name = u"Tallowmere3.0-gone"_s;
        qputenv("BRISVANE_LOCK_DIR", session.path().toLocal8Bit());
        const auto unset = qScopeGuard([] {
            SingleInstance::release();
            qunsetenv("BRISVANE_LOCK_DIR");
        });
        // The leftover bytes go straight into the chosen lock file before any acquire, as a holder
        // killed part way would have left it.
        const QString path = ofTheFolder ? SingleInstance::folderLockFilePath(name, program.path())
                                         : SingleInstance::lockFilePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(left), left.size());
        file.close();
        // acquire must succeed over the existing file and its leftovers. release then frees the
        // lock for the holder child below.
        QCOMPARE(SingleInstance::acquire(name, program.path()), SingleInstance::Outcome::Acquired);
        SingleInstance::release();

        // Held by a living process: refused; the holder killed: taken.
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_TEST_LOCK_CHILD"_s, name + u'|' + program.path());
        // With BRISVANE_TEST_LOCK_HOLD set, the child prints its outcome and keeps its locks until
        // it is killed or its input ends.
        env.insert(u"BRISVANE_TEST_LOCK_HOLD"_s, u"1"_s);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        // Loops until a whole line has arrived, since one readyRead may carry only part of it;
        // each wait is capped at 30 seconds.
        while (!holder.canReadLine())
            QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray::number(int(SingleInstance::Outcome::Acquired)));
        QCOMPARE(SingleInstance::acquire(name, program.path()), SingleInstance::Outcome::HeldElsewhere);
        // kill gives the child no chance to release. Only the lock's end at the holder's death
        // lets the next acquire succeed.
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(SingleInstance::acquire(name, program.path()), SingleInstance::Outcome::Acquired);
        // The lock file stays on disk: taking the lock does not depend on the file being removed.
        QVERIFY(QFile::exists(path));
    }

    // The lock lives in the user's runtime folder, not in the temporary folder all users share.
    void singleInstanceLockIsPerUser()
    {
        QTemporaryDir runtime;
        // The runtime folder is made readable and writable by its owner only. lockFilePath must
        // then place name.lock directly inside it.
        QFile(runtime.path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", oldRuntime); });
        QCOMPARE(SingleInstance::lockFilePath(u"Tallowmere3.0"_s), runtime.filePath(u"Tallowmere3.0.lock"_s));
        // Also rejects any path under the temporary folder that all users share.
        QVERIFY(!SingleInstance::lockFilePath(u"Tallowmere3.0"_s).startsWith(QDir::tempPath() + u"/Tallowmere"_s));
    }

    // A lock that cannot be made at all is no second instance.
    void singleInstanceLockThatCannotBeMade_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("reason");  // the system's error number whose text the error gives
        // ENOENT when a parent folder is missing, ENOTDIR when the lock folder path runs through a
        // plain file, so the lock file would sit below a file.
        QTest::newRow("folder missing") << u"missing/deeper"_s << ENOENT;
        QTest::newRow("a file where the folder should be") << u"file"_s << ENOTDIR;
    }

    void singleInstanceLockThatCannotBeMade()
    {
        QFETCH(QString, where);
        QFETCH(int, reason);
        QTemporaryDir dir;
        // The plain file exists for every row; only the second row points the lock folder at it.
        QFile file(dir.filePath(u"file"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("BRISVANE_LOCK_DIR", dir.filePath(where).toLocal8Bit());
        const auto unset = qScopeGuard([] { qunsetenv("BRISVANE_LOCK_DIR"); });
        QString error;
        // Nothing holds the lock, so the result is Failed and not HeldElsewhere, and the reason
        // goes into error.
        QCOMPARE(SingleInstance::acquire(u"Tallowmere3.0-nowhere"_s, &error), SingleInstance::Outcome::Failed);
        QVERIFY2(error.contains(u"Tallowmere3.0-nowhere.lock"_s), qPrintable(error));
        // The error names the lock file and ends with a full-width colon followed by the system's
        // message for the expected error number.
        QVERIFY2(error.endsWith(u"："_s + qt_error_string(reason)), qPrintable(error));
        // acquire must neither create the missing folders nor replace the file: the path is still
        // absent or still a plain file.
        QVERIFY(!QFileInfo::exists(dir.filePath(where)) || QFileInfo(dir.filePath(where)).isFile());
    }

protected:
    // Installed only on the dialog of pendingQuitEndsNextLoop. It notes a Show event and passes
    // every event on, because the base class filters nothing.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            m_shown = true;
        return QObject::eventFilter(o, e);
    }

private:
    // Set by eventFilter and never reset, so once true it stays true for the rest of the run.
    bool m_shown = false;
};

// The second program of singleInstanceCoversTheProgramFolder: answers what acquire said.
int main(int argc, char **argv)
{
    // A child run builds only a QCoreApplication, so it needs no display, and it exits with the
    // acquire outcome as its exit code.
    if (qEnvironmentVariableIsSet("BRISVANE_TEST_LOCK_CHILD")) {
        QCoreApplication app(argc, argv);
        // value() returns an empty string for a missing part, so a variable without | acquires
        // with an empty folder.
        const QStringList parts = qEnvironmentVariable("BRISVANE_TEST_LOCK_CHILD").split(u'|');
        const SingleInstance::Outcome outcome = SingleInstance::acquire(parts.value(0), parts.value(1));
        if (!qEnvironmentVariableIsSet("BRISVANE_TEST_LOCK_HOLD"))
            return int(outcome);
        // Says what it got, then holds it until it is killed or its input ends.
        std::printf("%d\n", int(outcome));
        // The flush makes the line reach the parent's canReadLine loop at once through the pipe,
        // not when the buffer fills.
        std::fflush(stdout);
        // Reading stdin until EOF keeps the process, and so its lock, alive. The parent leaves the
        // pipe open, so this ends by kill or by the pipe closing.
        while (std::getchar() != EOF) { }
        return int(outcome);
    }
    // The test run needs a QApplication because the dialog tests create widgets.
    QApplication app(argc, argv);
    // A fixed 96 DPI keeps widget metrics independent of the screen the tests run on.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPlatformSeams test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_platform_seams.moc"
