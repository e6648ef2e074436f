// The main window's account web pages against the operator service in the real browser engine:
// the addresses with the log-in, page 10, the notice board, the certification pages in the
// modal page window, and window.external of the account pages (log-on again, restart after a
// password change).

#include "AccountPagesWindow.h"
#include "BuildInfo.h"
#include "CommandTable.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FileLock.h"
#include "Launcher.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "ModalDriver.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "PageScript.h"
#include "ProgramEntry.h"
#include "ProgramRunner.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "SingleInstance.h"
#include "TestFolder.h"
#include "WebPage.h"
#include "WebShowWindow.h"
#include "ui_LoginWindow.h"
#include "ui_MainWindow.h"
#include "ui_WebShowWindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Hex MD5 of the password typed at log-in. Every account address carries this digest as its
// password value, never the plain "pw1", so each comparison below builds its expected address from
// it.
const QString Digest = QString::fromLatin1(QCryptographicHash::hash("pw1", QCryptographicHash::Md5).toHex());

// The simulator's data file under the build's test data folder. initTestCase hands it to
// m_sim.start once for the whole run.
QString fixture()
{
    return QString::fromUtf8(BRISVANE_TEST_DATA) + u"/web/operator.json"_s;
}

// One start caught by the Launcher recorder in passwordChangeRestartsWithLaunchArgument. It holds
// the kind, target and arguments as they were passed, plus the lock state seen at that moment.
struct Launch
{
    QString kind;
    QString target;
    QStringList arguments;
    // True only when the recorder could take the single-instance lock file itself. That means the
    // program had already released it before anything was started.
    bool lockWasFree = false;
};

} // namespace

// One operator simulator serves the whole run, and init resets it before each test. The logged-in
// program lives in the program's globals and carries over from test to test, so request counts are
// always read as before/after differences rather than as totals.
class TestAccountPages : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;
    // The program's working folder for the current session. It is replaced by each fresh log-in
    // and released last in endSession, after the windows that use its files.
    std::unique_ptr<TestFolder> m_folder;
    // Its path is exported as BRISVANE_LOCK_DIR in initTestCase, before any single-instance lock
    // is taken.
    QTemporaryDir m_lockDir;

    // What a modal page window showed, read while it was open.
    struct ModalSeen
    {
        // Set when the window handed to the callback is also WebShowWindow::current(). It stays
        // false if no window came up.
        bool opened = false;
        // The window title. The certification rows compare it with their caption.
        QString caption;
        // The address line of the modal window, as shown while it was open.
        QString address;
        // The value PageScript settles for "externalState" on the window's page. The tests expect
        // "present" or "absent".
        QString externalState;
        // The certification pages must open maximized; this is read before reject closes the
        // window.
        bool maximized = false;
    };

    // One logged-in program for the tests, as the program has one for its run; a test that
    // needs another release ends it and starts that one.
    void startAndLogin(const QString &release = u"3.0.2.9"_s)
    {
        // When a session of the wanted release already exists, it is reused as it stands. A test
        // therefore cannot assume which page is shown or how many requests came before it.
        if (g_mainWindow && BuildInfo::release() == release)
            return;
        // The old session goes first. Its windows must be deleted while BuildInfo still reports
        // the release they were built for.
        endSession();
        // The release is set before any window exists. Windows built afterwards, such as the
        // notice board, follow it; see earlierReleasePages.
        BuildInfo::setRelease(release);
        // A fresh folder per session, so nothing written by an earlier session is read by this
        // one.
        m_folder = std::make_unique<TestFolder>();
        // The program opens data.mdb, made here from data.~db. QFile::copy does not overwrite an
        // existing file, so this also fails if data.mdb is already there.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        // The simulator's own WebParams.ini, altered before the program reads it.
        QByteArray ini = m_sim.webParamsIni();
        // A certification page that wants the user twice.
        ini.replace(QByteArray("/Member/Upload?user={user_name}&pwd={password}"),
                    QByteArray("/Member/Upload?user={user_name}&pwd={password}&again={user_name}"));
        // Fails at once if the template text changed and the replacement found nothing. Without
        // this check, certificationPages would lose its "again" case without notice.
        QVERIFY(ini.contains("again={user_name}"));
        QVERIFY(m_folder->writeFile(u"WebParams.ini"_s, ini));

        // The log-in globals are cleared so the new log-in starts as the first of a run. The quit
        // request and recorded boxes of the last session are reset too.
        LoginSettings = LoginMemory();
        CurrentUserName.clear();
        IsSubAccountText.clear();
        ProductList.clear();
        QuitRequest::resetForTests();
        Dialogs::reset();
        // The globals are created before the log-in window. It is shown, filled and clicked like a
        // user would.
        g_mainWindow = new MainWindow;
        g_accountPages = new AccountPagesWindow;
        g_dataModule = new DataModule;
        g_loginWindow = new LoginWindow;
        g_loginWindow->show();
        g_loginWindow->m_ui->userCombo->setEditText(u"u1"_s);
        g_loginWindow->m_ui->passwordEdit->setText(u"pw1"_s);
        QTest::mouseClick(g_loginWindow->m_ui->loginButton, Qt::LeftButton);
        // By the time the click returns, the main window must have been shown. The product list
        // arrives later from the service, hence the retrying compare.
        QVERIFY(g_mainWindow->wasShown());
        QTRY_COMPARE(ProductList.size(), 1);
    }

    void endSession()
    {
        // Docked into the main window, the page window would go with it.
        delete g_accountPages;
        // Each pointer is cleared after its delete. startAndLogin tests g_mainWindow, so a
        // dangling pointer would make it reuse a deleted session.
        g_accountPages = nullptr;
        delete g_loginWindow;
        g_loginWindow = nullptr;
        delete g_mainWindow;
        g_mainWindow = nullptr;
        delete g_dataModule;
        g_dataModule = nullptr;
        // The folder goes last, once no window uses its files.
        m_folder.reset();
    }

    // Runs a command and waits for its page to be asked for once more.
    void runCommandFor(int id, const QString &path)
    {
        // The simulator keeps every request it got. A command only counts as done when the count
        // for its path grows past this value, within 20 s for the browser engine.
        const qsizetype before = m_sim.requestsForPath(path).size();
        runCommand(id);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.requestsForPath(path).size() > before, 20000);
    }

    void runCommand(int id)
    {
        // FindEvent turns the command id, as text, into the name of a MainWindow handler. A null
        // result means no handler is mapped, and the QVERIFY stops the test.
        const char *handler = FindEvent(QString::number(id));
        QVERIFY(handler);
        // The handler is called directly with a null sender argument, as a menu or toolbar would
        // trigger it.
        QVERIFY(QMetaObject::invokeMethod(g_mainWindow, handler, Qt::DirectConnection, Q_ARG(QObject *, nullptr)));
    }

    QVariant run(QWebEnginePage *page, const QString &script) { return PageScript::run(page, script); }
    // The settled value of the page's externalState variable. The tests read it as "present" when
    // the page sees window.external and "absent" otherwise.
    QString externalState(QWebEnginePage *page) { return PageScript::settledText(page, u"externalState"_s); }

    // The account page shown, loaded and with its script run.
    bool accountPageReady(const QString &path)
    {
        // The wait stops on the path alone, so a query in the address does not matter. The &&
        // reads the external state only after the right page arrived.
        WebPage *browser = g_accountPages->browser();
        return QTest::qWaitFor([&] { return browser->url().path() == path; }, 20000)
               && externalState(browser->page()) == u"present";
    }

    QJsonObject lastRequest(const QString &path) const
    {
        // With no request for the path, this returns an empty object. The comparisons then meet
        // empty strings and fail instead of crashing.
        const QList<QJsonObject> requests = m_sim.requestsForPath(path);
        return requests.isEmpty() ? QJsonObject() : requests.constLast();
    }

    // Runs a command that opens the modal page window; reads it while it is open, then closes it.
    ModalSeen runModalCommand(const std::function<void()> &command)
    {
        // The callback is registered before the command runs. The modal window runs its own event
        // loop inside command(), and only the callback can read and close it there.
        ModalSeen seen;
        // Once the window has come up inside its own loop; a window that never comes leaves
        // seen.opened false.
        const auto ran = ModalDriver::when<WebShowWindow>([this, &seen](WebShowWindow *window) {
            seen.opened = window == WebShowWindow::current();
            seen.caption = window->windowTitle();
            seen.address = window->m_ui->addressEdit->text();
            seen.maximized = window->windowState().testFlag(Qt::WindowMaximized);
            seen.externalState = externalState(window->browser()->page());
            // reject ends the window's loop, which lets command() return.
            window->reject();
        });
        command();
        return seen;
    }

private slots:
    void initTestCase()
    {
        // The lock folder is exported before the first SingleInstance call, so every lock in the
        // run is made there.
        QVERIFY(m_lockDir.isValid());
        qputenv("BRISVANE_LOCK_DIR", m_lockDir.path().toLocal8Bit());
        // In test mode, message and file boxes are recorded for Dialogs::shown instead of being
        // shown. The probe always reports the network as reachable.
        Dialogs::setTestMode(true);
        NetProbe::setProbe([] { return true; });
        // On failure, the simulator's own error text is printed.
        QVERIFY2(m_sim.start(fixture()), qPrintable(m_sim.errorText()));
    }

    void init()
    {
        // Recorded boxes are cleared before each test, so Dialogs::shown holds only the boxes of
        // the test that runs.
        Dialogs::reset();
        QVERIFY(m_sim.reset());
    }

    void cleanup()
    {
        // The recorder is removed before runStartAtExit. A restart left pending by a test is run
        // here, outside any recorder, and is not carried into the next test.
        Launcher::setRecorder(nullptr);
        (void)Launcher::runStartAtExit();
        QuitRequest::resetForTests();
    }

    void cleanupTestCase()
    {
        // The last session is ended and the default release restored after the final test.
        endSession();
        BuildInfo::setRelease(u"3.0.2.9"_s);
    }

    void noticeBoardShowsNotice()
    {
        startAndLogin();
        QVERIFY(g_mainWindow->noticeBoard);
        // The notice must first be asked of the service. Only then is the board's own address
        // compared.
        QTRY_VERIFY_WITH_TIMEOUT(!m_sim.requestsForPath(u"/Home/Notice"_s).isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(g_mainWindow->noticeBoard->url().path(), u"/Home/Notice"_s, 20000);
        // A plain page: no external object there.
        QVERIFY(!g_mainWindow->noticeBoard->hasExternal());
        QCOMPARE(externalState(g_mainWindow->noticeBoard->page()), u"absent"_s);
    }

    void accountCommands_data()
    {
        // A row is flagged when the address must end in "&flag=1". Commands 3, 4 and 43 share
        // /Account/Manage, and 48 is the only unflagged row.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("1 account details") << 1 << u"/Account/Details"_s << true;
        QTest::newRow("2 bill") << 2 << u"/Account/Bill"_s << true;
        QTest::newRow("3 sub-accounts") << 3 << u"/Account/Manage"_s << true;
        QTest::newRow("4 password") << 4 << u"/Account/Manage"_s << true;
        QTest::newRow("14 received messages") << 14 << u"/Message/Receive"_s << true;
        QTest::newRow("26 tool bar account details") << 26 << u"/Account/Details"_s << true;
        QTest::newRow("27 tool bar bill") << 27 << u"/Account/Bill"_s << true;
        QTest::newRow("43 navigation password") << 43 << u"/Account/Manage"_s << true;
        QTest::newRow("48 account management") << 48 << u"/Home/Index"_s << false;
    }

    void accountCommands()
    {
        QFETCH(int, id);
        QFETCH(QString, path);
        QFETCH(bool, flagged);
        startAndLogin();
        runCommandFor(id, path);
        // The newest request for the path is the one this command caused, since runCommandFor
        // waited for the count to grow.
        const QJsonObject request = lastRequest(path);
        const QJsonObject args = request.value(u"args"_s).toObject();
        QCOMPARE(args.value(u"UserName"_s).toString(), u"u1"_s);
        QCOMPARE(args.value(u"Password"_s).toString(), Digest);
        QCOMPARE(args.contains(u"flag"_s), flagged);
        if (flagged)
            QCOMPARE(args.value(u"flag"_s).toString(), u"1"_s);
        // The query has a fixed order, UserName, Password, then flag. For command 1 the target is
        // "/Account/Details?UserName=u1&Password=<Digest>&flag=1".
        QCOMPARE(request.value(u"target"_s).toString(),
                 path + u"?UserName=u1&Password="_s + Digest + (flagged ? u"&flag=1"_s : QString()));
        // Docked into page 10, which takes the whole width.
        QCOMPARE(g_mainWindow->m_ui->pages->currentIndex(), 10);
        // The account pages window must be docked into the main window's web page area. The left
        // column is hidden while it is shown.
        QCOMPARE(g_accountPages->parentWidget(), g_mainWindow->m_ui->webPage);
        QVERIFY(g_mainWindow->m_ui->leftColumn->isHidden());
        // The page must also load and see window.external, unlike the notice board.
        QVERIFY(accountPageReady(path));
        QVERIFY(g_accountPages->browser()->hasExternal());
    }

    void subAccountsAndPasswordShareTheAddress()
    {
        startAndLogin();
        // Commands 3 and 4 must leave the same pageUrl. The full address is the simulator's base
        // address, /Account/Manage and the log-in query with the flag.
        runCommand(3);
        const QString subAccounts = g_accountPages->pageUrl;
        runCommand(4);
        QCOMPARE(g_accountPages->pageUrl, subAccounts);
        QCOMPARE(subAccounts, m_sim.baseUrl() + u"/Account/Manage?UserName=u1&Password="_s + Digest + u"&flag=1"_s);
        // Another page brings the left column back.
        auto *other = new QWidget;
        // Showing any other widget in tab 5 brings the left column back. The widget is deleted by
        // hand once checked.
        g_mainWindow->showInTab(other, 5);
        QVERIFY(!g_mainWindow->m_ui->leftColumn->isHidden());
        delete other;
    }

    void certificationPages_data()
    {
        // Both menu commands and both pop-up actions must lead to the same two certification pages
        // with the same captions.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("path");
        QTest::newRow("44 upload") << u"44"_s << u"提交认证"_s << u"/Member/Upload"_s;
        QTest::newRow("45 query") << u"45"_s << u"查询认证"_s << u"/Member/Search"_s;
        QTest::newRow("popup upload") << u"popup upload"_s << u"提交认证"_s << u"/Member/Upload"_s;
        QTest::newRow("popup query") << u"popup query"_s << u"查询认证"_s << u"/Member/Search"_s;
    }

    void certificationPages()
    {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        QFETCH(QString, path);
        startAndLogin();
        // The command runs inside runModalCommand, so the window is read while its own loop is
        // running.
        const ModalSeen seen = runModalCommand([&] {
            if (command == u"popup upload")
                g_mainWindow->m_ui->certificationUploadPopupAction->trigger();
            else if (command == u"popup query")
                g_mainWindow->m_ui->certificationQueryPopupAction->trigger();
            else
                runCommand(command.toInt());
        });
        QVERIFY(seen.opened);
        QCOMPARE(seen.caption, caption);
        QVERIFY(seen.maximized);
        // The page there has no external object.
        QCOMPARE(seen.externalState, u"absent"_s);
        // The certification template puts the log-in in user and pwd instead of UserName and
        // Password.
        const QJsonObject args = lastRequest(path).value(u"args"_s).toObject();
        QCOMPARE(args.value(u"user"_s).toString(), u"u1"_s);
        QCOMPARE(args.value(u"pwd"_s).toString(), Digest);
        // An example is "<base>/Member/Search?user=u1&pwd=<Digest>". The upload page gets
        // "&again=u1" as well, from the template altered in startAndLogin.
        QString expected = m_sim.baseUrl() + path + u"?user=u1&pwd="_s + Digest;
        if (path == u"/Member/Upload") {
            // "{user_name}" twice in the template: filled twice.
            QCOMPARE(args.value(u"again"_s).toString(), u"u1"_s);
            expected += u"&again=u1"_s;
        }
        QCOMPARE(seen.address, expected);
        // Freed once it closed.
        QVERIFY(!WebShowWindow::current());
    }

    void secondPageWindowAfterTheFirstIsFreed()
    {
        startAndLogin();
        QPointer<WebShowWindow> first;
        runModalCommand([&] {
            // A zero-delay timer fires inside the first window's loop and keeps a QPointer to it.
            // The QPointer is null afterwards only if the window was deleted, not just hidden.
            QTimer::singleShot(0, this, [&first] { first = WebShowWindow::current(); });
            runCommand(44);
        });
        QVERIFY(!first);
        // A second modal window must still open normally and show the query caption.
        const ModalSeen second = runModalCommand([&] { runCommand(45); });
        QVERIFY(second.opened);
        QCOMPARE(second.caption, u"查询认证"_s);
    }

    void logOnAgainFollowsReturnAddress_data()
    {
        QTest::addColumn<QString>("release");
        // The default release, which stops the browser before it navigates.
        QTest::newRow("3.0.2.9") << u"3.0.2.9"_s;
        // Release 3.0.1.8 navigates without stopping the browser first: the same page comes.
        QTest::newRow("3.0.1.8") << u"3.0.1.8"_s;
    }

    void logOnAgainFollowsReturnAddress()
    {
        QFETCH(QString, release);
        // Each row ends the running session when its release differs from the current one.
        startAndLogin(release);
        runCommandFor(1, u"/Account/Details"_s);
        QVERIFY(accountPageReady(u"/Account/Details"_s));
        // A log-on address whose returnUrl points back at the simulator's /Home/I with its own
        // query "x=1".
        const QString logOn = m_sim.baseUrl() + u"/Account/LogOn?returnUrl="_s + m_sim.baseUrl() + u"/Home/I?x=1"_s;
        const qsizetype before = m_sim.requestsForPath(u"/Home/I"_s).size();
        // The call goes through window.external, the same way the account page itself would make
        // it.
        run(g_accountPages->browser()->page(), u"window.external.ExternalInvalidSession('%1')"_s.arg(logOn));
        // Success is counted by a new request for the return path, not by the browser's address.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.requestsForPath(u"/Home/I"_s).size() > before, 20000);
        // The return address keeps its own query: the log-in follows a second question mark.
        QCOMPARE(lastRequest(u"/Home/I"_s).value(u"target"_s).toString(),
                 u"/Home/I?x=1?UserName=u1&Password="_s + Digest + u"&flag=1"_s);
        // pageUrl keeps the same address, base address included, so a later navigate goes back to
        // it.
        QCOMPARE(g_accountPages->pageUrl,
                 m_sim.baseUrl() + u"/Home/I?x=1?UserName=u1&Password="_s + Digest + u"&flag=1"_s);
    }

    void logOnFromTheServicePageItself()
    {
        // The service's own log-on page hands over its address: the browser goes back to the
        // page that sent it there, logged in.
        startAndLogin();
        // The bill page is the page that sends the browser to log-on here.
        runCommandFor(2, u"/Account/Bill"_s);
        QVERIFY(accountPageReady(u"/Account/Bill"_s));
        const qsizetype before = m_sim.requestsForPath(u"/Account/Bill"_s).size();
        // The page's own button makes the invalid-session call. Exactly one more bill request must
        // follow, and it must carry the log-in.
        run(g_accountPages->browser()->page(), u"document.getElementById('externalInvalidSession').click()"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.requestsForPath(u"/Account/Bill"_s).size(), before + 1, 20000);
        QCOMPARE(lastRequest(u"/Account/Bill"_s).value(u"target"_s).toString(),
                 u"/Account/Bill?UserName=u1&Password="_s + Digest + u"&flag=1"_s);
    }

    void logOnAgainIgnored_data()
    {
        // After SIM and PORT are filled in, every row must leave the shown page and pageUrl as
        // they were.
        QTest::addColumn<QString>("address");
        // SIM: the operator service's address; PORT: its port.
        QTest::newRow("no log-on path") << u"SIM/Account/Other?returnUrl=SIM/Home/I"_s;
        QTest::newRow("log-on in other case") << u"SIM/account/logon?returnUrl=SIM/Home/I"_s;
        QTest::newRow("no return") << u"SIM/Account/LogOn"_s;
        QTest::newRow("foreign return host") << u"SIM/Account/LogOn?returnUrl=http://evil.example/steal"_s;
        QTest::newRow("same service, other host name") << u"SIM/Account/LogOn?returnUrl=http://localhost:PORT/Home/I"_s;
        QTest::newRow("relative return") << u"SIM/Account/LogOn?returnUrl=/Home/I"_s;
        QTest::newRow("script return") << u"SIM/Account/LogOn?returnUrl=javascript:alert(1)"_s;
    }

    void logOnAgainIgnored()
    {
        QFETCH(QString, address);
        startAndLogin();
        // The shared session may already show Details from an earlier row. The command only runs
        // when it does not, because runCommandFor waits for a new request.
        if (g_accountPages->browser()->url().path() != u"/Account/Details")
            runCommandFor(1, u"/Account/Details"_s);
        QVERIFY(accountPageReady(u"/Account/Details"_s));
        const QString shown = g_accountPages->pageUrl;
        // Both placeholders are replaced in the row's address before use.
        address.replace(u"SIM"_s, m_sim.baseUrl()).replace(u"PORT"_s, QString::number(m_sim.port()));
        // logOnAgain is called directly, without a page, so only its address checks are tested.
        g_accountPages->logOnAgain(address);
        QCOMPARE(g_accountPages->pageUrl, shown);
        QCOMPARE(g_accountPages->browser()->url().path(), u"/Account/Details"_s);
    }

    void passwordChangeRestartsWithLaunchArgument()
    {
        startAndLogin();
        // The test takes the instance lock the way a running program holds it. The recorder below
        // can then tell whether the program let it go before starting anything.
        QCOMPARE(SingleInstance::acquire(QString::fromUtf16(MutexName)), SingleInstance::Outcome::Acquired);
        QList<Launch> launches;
        // The recorder replaces real starts. It tries the lock at each start and returns true, so
        // the program treats the start as done.
        Launcher::setRecorder([&launches](const QString &kind, const QString &target, const QStringList &arguments) {
            FileLock lock(SingleInstance::lockFilePath(QString::fromUtf16(MutexName)));
            const bool free = lock.tryLock() == FileLock::Outcome::Acquired;
            launches.append({kind, target, arguments, free});
            return true;
        });
        runCommandFor(4, u"/Account/Manage"_s);
        QVERIFY(accountPageReady(u"/Account/Manage"_s));
        // The page's button makes the password-changed call through window.external.
        run(g_accountPages->browser()->page(), u"document.getElementById('externalMethod').click()"_s);
        // The call must ask the program to quit and show one information box with the fixed text
        // and caption.
        QTRY_VERIFY_WITH_TIMEOUT(QuitRequest::isPending(), 20000);
        const QList<Dialogs::Record> shown = Dialogs::shown();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.constLast().text, u"密码修改成功，软件重启后，请使用新密码登录！"_s);
        QCOMPARE(shown.constLast().caption, u"提示"_s);
        QCOMPARE(shown.constLast().icon, Dialogs::Information);
        // Nothing starts while this program still holds the lock.
        QVERIFY(launches.isEmpty());
        // The restart is only registered to run at exit, not started.
        QVERIFY(Launcher::hasStartAtExit());

        // After finishProgram, exactly one start must have happened. It must be this program's own
        // executable with the launch argument alone, started once the lock was free, and nothing
        // may be left to run at exit.
        finishProgram();
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launches.constFirst().kind, u"program"_s);
        QCOMPARE(launches.constFirst().target, QCoreApplication::applicationFilePath());
        QCOMPARE(launches.constFirst().arguments, QStringList{ProgramRunner::launchArgument()});
        QVERIFY(launches.constFirst().lockWasFree);
        QVERIFY(!Launcher::hasStartAtExit());
    }

    void passwordChangeFromForeignPageIgnored()
    {
        startAndLogin();
        // The same service under a host name that is not configured.
        g_accountPages->pageUrl = u"http://localhost:%1/Account/Manage?UserName=u1&Password=%2&flag=1"_s.arg(m_sim.port()).arg(Digest);
        g_accountPages->navigate();
        QTRY_COMPARE_WITH_TIMEOUT(g_accountPages->browser()->url().host(), u"localhost"_s, 20000);
        // The page still gets window.external. The check that matters is what the program does
        // with the call.
        QCOMPARE(externalState(g_accountPages->browser()->page()), u"present"_s);
        const qsizetype events = m_sim.requests(u"PageEvent"_s).size();
        run(g_accountPages->browser()->page(), u"document.getElementById('externalMethod').click()"_s);
        // The page reports its call; the program did not act on it.
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.requests(u"PageEvent"_s).size(), events + 1, 20000);
        // A short pause gives any late reaction time to happen before its absence is asserted.
        QTest::qWait(300);
        QVERIFY(!QuitRequest::isPending());
        QVERIFY(!Launcher::hasStartAtExit());
        QVERIFY(Dialogs::shown().isEmpty());
    }

    void earlierReleasePages()
    {
        const qsizetype notices = m_sim.requestsForPath(u"/Home/Notice"_s).size();
        startAndLogin(u"3.0.1.8"_s);
        // No notice board in release 3.0.1.8, and its sub-account item opens the general page.
        QVERIFY(!g_mainWindow->noticeBoard);
        runCommandFor(3, u"/Home/Index"_s);
        QCOMPARE(g_accountPages->pageUrl, m_sim.baseUrl() + u"/Home/Index?UserName=u1&Password="_s + Digest);
        QCOMPARE(m_sim.requestsForPath(u"/Home/Notice"_s).size(), notices);
    }
};

int main(int argc, char **argv)
{
    // The program as its shortcut starts it: the launch argument first.
    const QByteArray launch = ProgramRunner::launchArgument().toUtf8();
    // A separate, null-terminated argument list with the launch argument second. QApplication then
    // sees the arguments the program gets from its shortcut, while qExec gets the test's own
    // arguments.
    std::vector<char *> programArgs{argv[0], const_cast<char *>(launch.constData()), nullptr};
    // The count excludes the null terminator.
    int programArgc = 2;
    // programArgs and launch stay alive in main until app is destroyed, since QApplication keeps
    // using the arguments it was given.
    QApplication app(programArgc, programArgs.data());
    TestAccountPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accountpages.moc"
