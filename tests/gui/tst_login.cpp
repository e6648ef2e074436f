// The login window against the operator service, through the real windows.

#include "Dialogs.h"
#include "StartupHolds.h"
#include "IniFile.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "Log.h"
#include "QuitRequest.h"
#include "ReadFaults.h"
#include "ShownText.h"
#include "TestFolder.h"
#include "Md5.h"
#include "MainWindow.h"
#include "ui_MainWindow.h"
#include "ui_LoginWindow.h"
#include "LoginWindow.h"
#include "ProgramState.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test class that drives the real LoginWindow and MainWindow against one OperatorSim, started
// once for the whole run. init gives each test a fresh TestFolder and a fresh pair of windows, and
// cleanup removes them again. Tests that change how the simulator answers undo it through a scope
// guard that calls m_sim.reset(), because every later test uses the same m_sim.
class TestLogin : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;
    // Replaced in each init and released in each cleanup, so the memory files one test writes
    // never reach the next test.
    std::unique_ptr<TestFolder> m_folder;

    // Program-wide globals that a login fills outlive the windows. Clearing them here, together
    // with the quit request and the recorded boxes, makes every new window pair start from what a
    // fresh program would see.
    void resetState()
    {
        // The default LoginMemory ensures the new login window gets its user, password and proxy
        // choices from the files in the test folder, not from an earlier login.
        LoginSettings = LoginMemory();
        CurrentUserName.clear();
        CurrentPassword.clear();
        IsSubAccountText.clear();
        ProductList.clear();
        ProductDetails.clear();
        ProductInfos.clear();
        // cancelRequestsTheEnd and the quitting rows of closeDuringAStartupCall leave a quit
        // pending, and the isPending checks in later tests must not see it.
        QuitRequest::resetForTests();
        // After this, a shown() check in a test sees only the boxes of that test's own windows.
        Dialogs::reset();
    }

    // The windows as the start-up creates them: the main window first, the login window last.
    void createWindows()
    {
        // createWindows is also called partway through tests (loginTwoUsers,
        // nextStartFillsRememberedLogin) to act as a second program start, so each call first
        // clears what the earlier start left behind.
        resetState();
        g_mainWindow = new MainWindow;
        // goodLoginShowsMainWindowWithProducts expects g_mainWindow to be visible right after the
        // login click, so the main window must already exist when the login window is made.
        g_loginWindow = new LoginWindow;
        g_loginWindow->show();
    }

    // Deletes in the reverse order of createWindows. It also nulls both globals, so the cleanup
    // after a test that already destroyed them deletes null pointers, which does nothing.
    void destroyWindows()
    {
        delete g_loginWindow;
        g_loginWindow = nullptr;
        delete g_mainWindow;
        g_mainWindow = nullptr;
    }

    // Fills the fields the way a user would and clicks 登录. The tests check the outcome right after
    // this returns, so the click's work finishes inside mouseClick. The products, which arrive
    // later from the event loop, need QTRY_ waits.
    void login(const QString &user, const QString &password, bool remember)
    {
        // The user box is an editable combo; setEditText lets a name be typed that is not in the
        // history yet.
        g_loginWindow->m_ui->userCombo->setEditText(user);
        g_loginWindow->m_ui->passwordEdit->setText(password);
        g_loginWindow->m_ui->savePasswordCheck->setChecked(remember);
        QTest::mouseClick(g_loginWindow->m_ui->loginButton, Qt::LeftButton);
    }

    // "demo" (its password remembered or not), then "demo-sub" with its password remembered: two
    // lines of user.dat. The windows are gone afterwards.
    void loginTwoUsers(bool rememberFirst)
    {
        login(u"demo"_s, u"demo123"_s, rememberFirst);
        // In the simulator's data "demo" has 7 products and "demo-sub" has 2. Waiting for each
        // count means the start-up calls have been answered before the windows are deleted.
        QTRY_COMPARE(ProductList.size(), 7);
        // Deleting and remaking the windows acts as a restart, so the second login adds a second
        // line to user.dat instead of replacing the session.
        destroyWindows();
        createWindows();
        login(u"demo-sub"_s, u"demo123"_s, true);
        QTRY_COMPARE(ProductList.size(), 2);
        destroyWindows();
    }

    // Returns only the texts, in the order Dialogs::shown() gives them. Comparing the result with
    // an empty QStringList asserts that no box appeared at all.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const Dialogs::Record &r : Dialogs::shown())
            texts.append(r.text);
        return texts;
    }

private slots:
    // Runs once, before the first test.
    void initTestCase()
    {
        // In test mode, boxes are recorded in Dialogs::shown() and take their answers from
        // Dialogs::queueAnswer, so no test waits for a person.
        Dialogs::setTestMode(true);
        // The probe reports the network as up. networkDownStopsTheLogin swaps in a false probe and
        // puts this one back.
        NetProbe::setProbe([] { return true; });
        // If the simulator does not start, every test would fail, so the whole run stops here and
        // prints the simulator's own error text.
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    }

    // Runs before each test: first the files, then the windows, because the login window reads the
    // memory files when it is made.
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        // QFile::copy fails if the target exists, so the QVERIFY also catches a data.mdb left in
        // the fresh folder. Each test gets its own copy of the database made from data.~db.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        // Points the PCService entry at this run's simulator. passwordLongerThanTheFieldStaysWhole
        // rewrites the file to point at a second simulator.
        QVERIFY(m_folder->writeFile(u"WebParams.ini"_s,
                                    ("[PCService]\r\nPCService=" + m_sim.webInfoUrl().toUtf8() + "\r\n")));
        createWindows();
    }

    // The windows go first, then the folder they used.
    void cleanup()
    {
        destroyWindows();
        m_folder.reset();
    }

    void goodLoginShowsMainWindowWithProducts()
    {
        QVERIFY(g_loginWindow->isVisible());
        QVERIFY(!g_mainWindow->isVisible());
        QCOMPARE(g_loginWindow->windowTitle(), OemInfo.appTitle + u" V3.0.2.9"_s);
        // No saved login yet: the password box is ticked, and the proxy kind is "none".
        QVERIFY(g_loginWindow->m_ui->savePasswordCheck->isChecked());
        QVERIFY(g_loginWindow->m_ui->passwordEdit->text().isEmpty());
        // With no curlogin.dat, the proxy kind combo shows its first choice, and the address field
        // stays disabled and empty.
        QCOMPARE(g_loginWindow->m_ui->proxyKindCombo->currentText(), u"不使用代理"_s);
        QVERIFY(!g_loginWindow->m_ui->proxyAddressEdit->isEnabled());
        QVERIFY(g_loginWindow->m_ui->proxyAddressEdit->text().isEmpty());

        // The padded name "  demo " is stored as "demo" (checked two lines below), so the user
        // name is trimmed before the login.
        login(u"  demo "_s, u"demo123"_s, true);
        QVERIFY(g_mainWindow->isVisible());
        QVERIFY(!g_loginWindow->isVisible());
        QCOMPARE(CurrentUserName, u"demo"_s);
        QCOMPARE(CurrentPassword, u"demo123"_s);

        // The product list fills after the main window appears, which is why a QTRY wait is needed
        // here, unlike the checks just above.
        QTRY_COMPARE(ProductList.size(), 7);
        const QTreeWidget *products = g_mainWindow->m_ui->productTable;
        QCOMPARE(products->topLevelItemCount(), 7);
        // The columns are id, name and remaining amount; the first row is product 1001 with 500000
        // left.
        QCOMPARE(products->topLevelItem(0)->text(0), u"1001"_s);
        QCOMPARE(products->topLevelItem(0)->text(1), u"行业短信-移动联通电信"_s);
        QCOMPARE(products->topLevelItem(0)->text(2), u"500000"_s);
        QCOMPARE(g_mainWindow->m_ui->customerName->text(), u"示范科技有限公司"_s);
        QCOMPARE(g_mainWindow->m_ui->customerAccount->text(), u"demo"_s);
        // Each ProductList entry has the form "id: name". Index 3 is product 1004.
        QCOMPARE(ProductList.at(3), u"1004: 彩信（全网）"_s);
        QCOMPARE(ProductDetails.size(), 7);
        QCOMPARE(ProductDetails.at(3).mmsVideoSize, 100);
        // GetProductField looks a field up by product id and field name and returns it as text.
        QCOMPARE(GetProductField(u"108"_s, u"iMms_VideoSize"_s), u"50"_s);
        QCOMPARE(g_mainWindow->accountPane->text(), u"登录账号:demo"_s);
        QVERIFY(IsValidPhoneNumber(u"13800138000"_s));
        // A successful login shows no box and requests no quit.
        QVERIFY(Dialogs::shown().isEmpty());
        QVERIFY(!QuitRequest::isPending());
    }

    // While the login and each start-up call of the main window is out, the window paints and
    // holds what the user clicks or types; answered, the same calls, boxes and windows follow.
    void heldCallsPaintAndHoldInput_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("texts");
        // The accepted row holds Login and then the main window's four start-up calls, in the
        // order they are made. The refused row holds only Login, because the refusal box ends the
        // attempt before any account call.
        QTest::newRow("accepted") << u"demo123"_s
                                  << QStringList{u"Login"_s, u"GetAccountInfo"_s, u"CltAllIdNameType"_s,
                                                 u"GetNumRule"_s, u"CltAllMmsInfo"_s}
                                  << QStringList();
        QTest::newRow("refused") << u"wrong"_s << QStringList{u"Login"_s} << QStringList{u"用户名或密码错误！"_s};
    }

    void heldCallsPaintAndHoldInput()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, held);
        QFETCH(QStringList, texts);
        // The guard resets the simulator even when a failed check returns early, because the holds
        // change the m_sim that later tests share.
        const auto release = qScopeGuard([this] { m_sim.reset(); });
        // The request count before the click; operationsSince counts only calls made after this
        // mark.
        const qsizetype mark = m_sim.requests().size();
        // Returns one HeldCall per name in held, in the same order, so calls.back() is the last
        // call to be answered.
        const auto calls = StartupHolds::hold(m_sim, held);
        login(u"demo"_s, password, true);
        // The products are asked for from the loop, once the main window is on screen.
        QTRY_VERIFY_WITH_TIMEOUT(calls.back()->released(), 300000);
        // Only the accepted row gets as far as the account pane. The refused row stops at the
        // login box.
        if (texts.isEmpty())
            QTRY_COMPARE(g_mainWindow->accountPane->text(), u"登录账号:demo"_s);

        // Empty when every call was held as required; otherwise the description is printed when
        // the check fails.
        const QString notHeld = HeldCall::notHeldWell(calls);
        QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
        // Checks that, after the holds, the same account calls were made in the same order, with
        // none repeated or added.
        QCOMPARE(HeldCall::operationsSince(m_sim, mark, StartupHolds::accountCalls()), held);
        QCOMPARE(shownTexts(), texts);
        // The main window is visible exactly when no box was shown.
        QCOMPARE(g_mainWindow->isVisible(), texts.isEmpty());
        if (texts.isEmpty()) {
            QCOMPARE(ProductList.size(), 7);
            QCOMPARE(g_mainWindow->m_ui->customerName->text(), u"示范科技有限公司"_s);
            QCOMPARE(g_mainWindow->m_ui->productTable->topLevelItemCount(), 7);
            QVERIFY(IsValidPhoneNumber(u"13800138000"_s));
            QVERIFY(!QuitRequest::isPending());
        } else {
            // After a refusal, the login button is enabled again for the next attempt.
            QVERIFY(g_loginWindow->m_ui->loginButton->isEnabled());
        }
    }

    // A second click on 登录 while the login is out is refused: it neither logs in again once
    // the login window is hidden nor queues behind the start-up calls.
    void secondClickDuringTheLoginLogsInOnce()
    {
        const auto release = qScopeGuard([this] { m_sim.reset(); });
        const qsizetype mark = m_sim.requests().size();
        // With "hang", Login gets no answer until m_sim.reset() lets it through. The HeldCall
        // below uses that reset as its release, with the login window and its button as the place
        // where input goes.
        QVERIFY(m_sim.setFailure(u"Login"_s, u"hang"_s));
        HeldCall held({HeldCall::logged(m_sim, mark, u"Login"_s), [] { return g_loginWindow; },
                       [] { return g_loginWindow->m_ui->loginButton; }, [this] { m_sim.reset(); }, u"Login"_s});
        login(u"demo"_s, u"demo123"_s, true);
        // Already released when login returns, so the whole hold took place inside the click.
        QVERIFY(held.released());
        QTRY_COMPARE(ProductList.size(), 7);
        QCoreApplication::processEvents();
        // No click or key reached the window while Login was out, so a second 登录 never started.
        QCOMPARE(held.inputWhileOut(), 0);
        // Each account call was made exactly once, in order. A repeated login would repeat them.
        QCOMPARE(HeldCall::operationsSince(m_sim, mark, StartupHolds::accountCalls()), StartupHolds::accountCalls());
        QVERIFY(g_mainWindow->isVisible());
        QVERIFY(!g_loginWindow->isVisible());
        QCOMPARE(shownTexts(), QStringList());
    }

    // The user closes a window while a start-up call is out. Closing the login window ends the
    // program at once; closing the main window asks whether to quit, and quitting gives the call
    // up. Either way nothing of the call's answer is applied and no later call is made.
    void closeDuringAStartupCall_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("closeMain");
        // The accessibility action runs the menu command from the event loop; quitByMenu below
        // does the same through a queued trigger.
        QTest::addColumn<bool>("byMenu"); // the menu's 退出软件, run as an accessibility action runs it
        QTest::addColumn<int>("answer"); // to the quit question
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("ending");
        // The quit question that closing the main window asks.
        const QString question = u"您确定要退出程序吗？"_s;
        // The calls made up to and including the products call that hangs.
        const QStringList toProducts{u"Login"_s, u"GetAccountInfo"_s, u"CltAllIdNameType"_s};
        // The login-window rows queue no answer (0) and expect no box, because closing that window
        // ends the program without asking.
        QTest::newRow("login window, login")
            << u"Login"_s << false << false << 0 << QStringList{u"Login"_s} << QStringList() << true;
        QTest::newRow("login window, account information")
            << u"GetAccountInfo"_s << false << false << 0 << QStringList{u"Login"_s, u"GetAccountInfo"_s}
            << QStringList() << true;
        QTest::newRow("main window, products, quit")
            << u"CltAllIdNameType"_s << true << false << int(Dialogs::IdOk) << toProducts << QStringList{question}
            << true;
        // Cancel keeps the program running, so the hung call is let through and all account calls
        // follow as usual.
        QTest::newRow("main window, products, stay")
            << u"CltAllIdNameType"_s << true << false << int(Dialogs::IdCancel) << StartupHolds::accountCalls()
            << QStringList{question} << false;
        QTest::newRow("main window's menu, products, quit")
            << u"CltAllIdNameType"_s << true << true << int(Dialogs::IdOk) << toProducts << QStringList{question}
            << true;
        QTest::newRow("main window's menu, products, stay")
            << u"CltAllIdNameType"_s << true << true << int(Dialogs::IdCancel) << StartupHolds::accountCalls()
            << QStringList{question} << false;
    }

    void closeDuringAStartupCall()
    {
        QFETCH(QString, operation);
        QFETCH(bool, closeMain);
        QFETCH(bool, byMenu);
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, texts);
        QFETCH(bool, ending);
        const auto release = qScopeGuard([this] { m_sim.reset(); });
        // Zero stands for "no answer queued", so only the main-window rows queue one.
        if (answer)
            Dialogs::queueAnswer(answer);
        const qsizetype mark = m_sim.requests().size();
        // Makes only the chosen operation hang; the calls before it are answered normally.
        QVERIFY(m_sim.setFailure(operation, u"hang"_s));
        QWidget *closed = closeMain ? static_cast<QWidget *>(g_mainWindow) : g_loginWindow;
        bool closeQueued = false;
        // True once the operation appears among the requests logged since mark.
        const auto callIsOut = HeldCall::logged(m_sim, mark, operation);
        // The menu's command runs from the loop, as an accessibility action's does.
        const auto quitByMenu = [callIsOut, &closeQueued] {
            if (!callIsOut())
                return false;
            if (!closeQueued) {
                closeQueued = true;
                QAction *quit = nullptr;
                for (QAction *action : g_mainWindow->findChildren<QAction *>()) {
                    if (action->text() == u"退出软件(&Q)"_s)
                        quit = action;
                }
                if (quit)
                    QMetaObject::invokeMethod(quit, &QAction::trigger, Qt::QueuedConnection);
            }
            return true;
        };
        // Closes either through the menu or through closingOnceOut on the chosen window. No input
        // target is given, because this test counts closes, not clicks.
        HeldCall held({byMenu ? std::function<bool()>(quitByMenu)
                              : HeldCall::closingOnceOut(callIsOut, closed, &closeQueued),
                       [closed] { return closed; },
                       {},
                       [this] { m_sim.reset(); },
                       operation});
        login(u"demo"_s, u"demo123"_s, true);
        // A row that ends the program waits until the closed window is hidden. A row that stays
        // waits until the products are filled.
        if (ending)
            QTRY_VERIFY(!closed->isVisible());
        else
            QTRY_COMPARE(ProductList.size(), 7);
        // Lets events already queued after the close run before the checks, so any late use of the
        // call's answer would show up.
        QCoreApplication::processEvents();
        QVERIFY(closeQueued);
        QCOMPARE(HeldCall::operationsSince(m_sim, mark, StartupHolds::accountCalls()), calls);
        QCOMPARE(shownTexts(), texts);
        if (ending) {
            // Nothing from the hung products call was applied.
            QVERIFY(ProductList.isEmpty());
            // The account shows only when its own call was answered before the close.
            QCOMPARE(g_mainWindow->m_ui->customerName->text().isEmpty(), calls.size() <= 2);
        } else {
            QVERIFY(g_mainWindow->isVisible());
            QCOMPARE(g_mainWindow->m_ui->customerName->text(), u"示范科技有限公司"_s);
        }
        // Only the ending rows leave a quit pending; cancel requests nothing.
        QCOMPARE(QuitRequest::isPending(), ending);
    }

    void wrongPasswordShowsServiceMessageAndWritesNothing()
    {
        // A copy of user.dat before the attempt, to show that a refusal does not change it.
        const QByteArray userDat = m_folder->readFile(u"user.dat"_s);
        login(u"demo"_s, u"wrong"_s, true);
        QCOMPARE(shownTexts(), QStringList{u"用户名或密码错误！"_s});
        QCOMPARE(Dialogs::shown().at(0).caption, u"提示"_s);
        // The session file is written only after a successful login.
        QVERIFY(!QFile::exists(m_folder->filePath(u"curlogin.dat"_s)));
        QCOMPARE(m_folder->readFile(u"user.dat"_s), userDat);
        QVERIFY(!g_mainWindow->isVisible());
        QVERIFY(g_loginWindow->isVisible());
        QVERIFY(g_loginWindow->m_ui->loginButton->isEnabled());
        // A refused login sets no current user.
        QVERIFY(CurrentUserName.isEmpty());
    }

    // A refusal or a fault of any length reaches the box and the log cut, and the window stays
    // ready for the next attempt.
    void longServiceTextsAreCut_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shownStart");
        QTest::addColumn<QString>("logStart");
        // Ten million 'x' characters. The fault row uses it twice, for twenty million.
        const QByteArray huge(10'000'000, 'x');
        const QByteArray head = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                "<soap:Body>";
        // A refusal sent with status 200: the box starts with the service's own message (empty
        // shownStart), and its log line starts with the "Code:18001" prefix.
        QTest::newRow("refusal of 10 million characters")
            << head + "<LoginResponse xmlns=\"http://tempuri.org/\"><LoginResult><head><ProcessStatus>1</ProcessStatus>"
                      "<ErrorType>1</ErrorType><ErrorMessage>" + huge
                   + "</ErrorMessage></head><body/></LoginResult></LoginResponse></soap:Body></soap:Envelope>"
            << 200 << QString() << u"Code:18001,登录失败,"_s;
        // A SOAP fault sent with status 500: the box text starts with a fixed 12-character message
        // ending in "\n\r", and the log line starts with "Code:19201".
        QTest::newRow("fault of 20 MB")
            << head + "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + huge + huge
                   + "</faultstring></soap:Fault></soap:Body></soap:Envelope>"
            << 500 << u"登录失败,出现错误！\n\r"_s << u"Code:19201,登录失败,出现错误,"_s;
    }

    void longServiceTextsAreCut()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, shownStart);
        QFETCH(QString, logStart);
        QStringList logged;
        Log::setSink([&logged](Log::Level, const QString &text) { logged.append(text); });
        QVERIFY(m_sim.setCannedAnswer(u"Login"_s, answer, status));
        login(u"demo"_s, u"demo123"_s, true);
        // Reset right away, so the second attempt below gets the usual answer.
        QVERIFY(m_sim.reset());
        // Removes the sink before this function's logged list goes out of scope, so no later log
        // line reaches the lambda's reference to it.
        Log::setSink({});

        const QStringList texts = shownTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(shownStart), qPrintable(texts.first().left(80)));
        QVERIFY(texts.first().size() <= shownStart.size() + ShownText::MaxLength + 1);
        QVERIFY(texts.first().contains(u"x…"_s));
        // Exactly one log line has the expected prefix, and it is cut the same way as the box
        // text.
        const QStringList lines = logged.filter(logStart);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().size() <= logStart.size() + ShownText::MaxLength + 1);
        QVERIFY(!QFile::exists(m_folder->filePath(u"curlogin.dat"_s)));
        QVERIFY(g_loginWindow->isVisible());
        QVERIFY(g_loginWindow->m_ui->loginButton->isEnabled());

        // The next attempt, answered as usual, logs in.
        Dialogs::reset();
        login(u"demo"_s, u"demo123"_s, true);
        QVERIFY(g_mainWindow->wasShown());
    }

    void networkDownStopsTheLogin()
    {
        // Counts Login requests so far, to show that no new one is sent.
        const qsizetype before = m_sim.requests(u"Login"_s).size();
        NetProbe::setProbe([] { return false; });
        login(u"demo"_s, u"demo123"_s, true);
        // The probe is put back before any check, so a failing check cannot leave the network down
        // for later tests.
        NetProbe::setProbe([] { return true; });
        QCOMPARE(shownTexts(), QStringList{u"登录失败,请检查网络连接！"_s});
        // The login stops before any request reaches the service.
        QCOMPARE(m_sim.requests(u"Login"_s).size(), before);
        QVERIFY(!g_mainWindow->isVisible());
    }

    void nextStartFillsRememberedLogin_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember password") << true;
        QTest::newRow("forget password") << false;
    }

    void nextStartFillsRememberedLogin()
    {
        QFETCH(bool, remember);
        login(u"demo"_s, u"demo123"_s, remember);
        QVERIFY(g_mainWindow->isVisible());
        QTRY_COMPARE(ProductList.size(), 7);
        // Deleting and remaking the windows acts as a restart that reads back the files this login
        // wrote.
        destroyWindows();

        createWindows();
        QCOMPARE(g_loginWindow->m_ui->userCombo->currentText(), u"demo"_s);
        // One login gives one history entry.
        QCOMPARE(g_loginWindow->m_ui->userCombo->count(), 1);
        QCOMPARE(g_loginWindow->m_ui->savePasswordCheck->isChecked(), remember);
        // The password is filled in only when it was remembered.
        QCOMPARE(g_loginWindow->m_ui->passwordEdit->text(), remember ? u"demo123"_s : QString());
    }

    // user.dat that cannot be read when the login window is made (out of file handles): the
    // user is told why, and the login that follows leaves the file's users as they were instead
    // of a history of one line.
    void unreadableHistoryIsSaidAndKept()
    {
        // Leaves two users in user.dat and no windows.
        loginTwoUsers(true);
        const QByteArray users = m_folder->readFile(u"user.dat"_s);
        {
            // The fault lasts only for this block, so only reads made while these windows are
            // created fail. failed() shows that the fault was actually hit.
            ReadFaultAt fault(1, u"user.dat"_s);
            createWindows();
            QVERIFY(!fault.failed().isEmpty());
        }
        QCOMPARE(shownTexts().size(), 1);
        // The box names the file and the system's error text.
        QVERIFY2(shownTexts().at(0).contains(u"user.dat"_s) && shownTexts().at(0).contains(u"Too many open files"_s),
                 qPrintable(shownTexts().at(0)));
        // A history that cannot be read is only reported; it does not end the program.
        QVERIFY(!QuitRequest::isPending());
        QCOMPARE(g_loginWindow->m_ui->userCombo->count(), 0);

        Dialogs::reset();
        login(u"demo"_s, u"demo123"_s, true);
        QVERIFY(g_mainWindow->isVisible());
        QTRY_COMPARE(ProductList.size(), 7);
        // The later login keeps both users in user.dat instead of writing a history of one line.
        QCOMPARE(m_folder->readFile(u"user.dat"_s), users);
    }

    void historyUserWithoutSavedPasswordEmptiesPassword()
    {
        // "demo" without a saved password, then "demo-sub" with one.
        loginTwoUsers(false);

        createWindows();
        QComboBox *users = g_loginWindow->m_ui->userCombo;
        QCOMPARE(users->count(), 2);
        // The most recent login is the one preselected.
        QCOMPARE(users->currentText(), u"demo-sub"_s);
        QCOMPARE(g_loginWindow->m_ui->passwordEdit->text(), u"demo123"_s);

        users->setCurrentIndex(users->findText(u"demo"_s));
        // QComboBox emits activated only on a user's choice, not on setCurrentIndex, so the test
        // emits it to run the window's handler.
        emit users->activated(users->currentIndex());
        QCOMPARE(users->currentText(), u"demo"_s);
        QVERIFY(!g_loginWindow->m_ui->savePasswordCheck->isChecked());
        // Choosing "demo", which has no saved password, clears the password and unticks the box.
        QVERIFY(g_loginWindow->m_ui->passwordEdit->text().isEmpty());

        users->setCurrentIndex(users->findText(u"demo-sub"_s));
        emit users->activated(users->currentIndex());
        QVERIFY(g_loginWindow->m_ui->savePasswordCheck->isChecked());
        QCOMPARE(g_loginWindow->m_ui->passwordEdit->text(), u"demo123"_s);
    }

    // A password longer than the files' 20-byte field: the session keeps and uses all of it
    // (the account calls after the login accept it), both files keep it whole, and the next start
    // logs in with it.
    void passwordLongerThanTheFieldStaysWhole()
    {
        // All ASCII, so 25 characters make 25 bytes, five more than the 20-byte field.
        const QString longPassword = u"demo123demo123demo123demo"_s;  // 25 bytes
        QTemporaryDir fixtureDir;
        // Writes into the temporary directory a copy of the simulator's data with one more
        // account, "longpw", which has one product.
        const QString fixture = OperatorSim::fixtureVariant(fixtureDir.path(), [&](QJsonObject &f) {
            QJsonArray accounts = f.value(u"accounts"_s).toArray();
            accounts.append(QJsonObject{{u"user"_s, u"longpw"_s}, {u"password"_s, longPassword},
                                        {u"accountId"_s, u"longpw"_s}, {u"clientName"_s, u"长密码公司"_s},
                                        {u"state"_s, u"正常"_s}, {u"isSubAccount"_s, 0},
                                        {u"products"_s, QJsonArray{QJsonObject{{u"id"_s, 1001}, {u"remain"_s, 100}}}}});
            f.insert(u"accounts"_s, accounts);
        });
        // A second simulator just for this test; m_sim and its data stay as they are.
        OperatorSim sim;
        QVERIFY2(sim.start(fixture), qPrintable(sim.errorText()));
        // The windows are remade after WebParams.ini points at the new simulator, since the
        // start-up reads it.
        destroyWindows();
        QVERIFY(m_folder->writeFile(u"WebParams.ini"_s, ("[PCService]\r\nPCService=" + sim.webInfoUrl().toUtf8() + "\r\n")));
        createWindows();

        login(u"longpw"_s, longPassword, true);
        QVERIFY(g_mainWindow->isVisible());
        QCOMPARE(CurrentPassword, longPassword);
        QCOMPARE(LoginSettings.password, longPassword);
        // The account calls after the login carry the digest of the whole password.
        QTRY_COMPARE(ProductList.size(), 1);
        // The last CltAllIdNameType request carries the MD5 hex of the whole 25-character
        // password. A password cut to 20 bytes would give a different digest.
        QCOMPARE(sim.requests(u"CltAllIdNameType"_s).constLast().value(u"args"_s).toObject().value(u"password"_s).toString(),
                 MD5HexOfString(longPassword));
        QVERIFY(Dialogs::shown().isEmpty());

        const IniFile saved(m_folder->filePath(u"curlogin.dat"_s));
        // The password is stored scrambled; descrambling gives back all 25 characters.
        QCOMPARE(DescrambleConfigText(saved.readBytes(u"login"_s, u"pwd"_s)), longPassword);
        destroyWindows();

        createWindows();
        QCOMPARE(g_loginWindow->m_ui->passwordEdit->text(), longPassword);
        QComboBox *users = g_loginWindow->m_ui->userCombo;
        users->setCurrentIndex(users->findText(u"longpw"_s));
        // Choosing the user from the history fills in the password from user.dat; the check below
        // shows that it stays whole too.
        emit users->activated(users->currentIndex());
        QCOMPARE(g_loginWindow->m_ui->passwordEdit->text(), longPassword);
        const qsizetype before = sim.requests(u"Login"_s).size();
        QTest::mouseClick(g_loginWindow->m_ui->loginButton, Qt::LeftButton);
        // Exactly one new Login for this click.
        QCOMPARE(sim.requests(u"Login"_s).size(), before + 1);
        // On failure, the shown box texts explain why.
        QVERIFY2(g_mainWindow->isVisible(), qPrintable(shownTexts().join(u'\n')));
        QCOMPARE(CurrentPassword, longPassword);
    }

    // What the login window does not change comes back from a login as it was: the update
    // proxy, and list choices the window could not show (missing, or beyond the list).
    void unchangedValuesSurviveALogin_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("keys");
        // Keys of the [update] section, which the login window does not edit.
        const QStringList update{u"update/upUserUpProxy"_s, u"update/upproxyServer"_s, u"update/upProxyPort"_s,
                                 u"update/upProxyUser"_s, u"update/upProxyPwd"_s};
        QTest::newRow("update proxy")
            << QByteArray("[login]\r\nuser=demo\r\nsavepwd=1\r\nserver=0\r\nport=0\r\nproxy=0\r\n"
                          "[update]\r\nupUserUpProxy=1\r\nupproxyServer=proxy.corp.cn\r\nupProxyPort=3128\r\n"
                          "upProxyUser=updater\r\nupProxyPwd=up-secret\r\n")
            << update;
        // Missing keys must still be missing after the login; value() turns missing into empty on
        // both sides.
        QTest::newRow("server, port and proxy missing")
            << QByteArray("[login]\r\nuser=demo\r\nsavepwd=1\r\n")
            << QStringList{u"login/server"_s, u"login/port"_s, u"login/proxy"_s};
        // Choice indexes 7, 3 and 9 go past the lists; they must be written back as stored.
        QTest::newRow("beyond the lists")
            << QByteArray("[login]\r\nuser=demo\r\nsavepwd=1\r\nserver=7\r\nport=3\r\nproxy=9\r\n")
            << QStringList{u"login/server"_s, u"login/port"_s, u"login/proxy"_s};
        QTest::newRow("SOCKS proxy with the update proxy")
            << QByteArray("[login]\r\nuser=demo\r\nsavepwd=1\r\nserver=1\r\nport=0\r\nproxy=1\r\n"
                          "ip=10.0.0.9\r\nagent_user=s\r\nagent_pwd=p\r\nagent_port=1080\r\n"
                          "[update]\r\nupUserUpProxy=1\r\nupproxyServer=10.0.0.8\r\nupProxyPort=8080\r\n"
                          "upProxyUser=\r\nupProxyPwd=\r\n")
            << QStringList{u"login/server"_s, u"login/proxy"_s, u"login/ip"_s, u"login/agent_user"_s,
                           u"login/agent_pwd"_s, u"login/agent_port"_s} + update;
    }

    void unchangedValuesSurviveALogin()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, keys);
        // The windows are deleted before curlogin.dat is written, so the new windows read the
        // stored text.
        destroyWindows();
        QVERIFY(m_folder->writeFile(u"curlogin.dat"_s, stored));
        const IniFile before(m_folder->filePath(u"curlogin.dat"_s), IniFile::Deferred);
        // Splits "section/key" at the first slash: "login/server" reads key "server" in section
        // "login". A missing key reads as "<missing>".
        auto value = [](const IniFile &ini, const QString &key) {
            return ini.readString(key.section(u'/', 0, 0), key.section(u'/', 1), u"<missing>"_s);
        };
        QStringList expected;
        for (const QString &key : keys)
            expected.append(key + u'=' + value(before, key).replace(u"<missing>"_s, QString()));
        createWindows();
        login(u"demo"_s, u"demo123"_s, true);
        QVERIFY(g_mainWindow->isVisible());
        const IniFile after(m_folder->filePath(u"curlogin.dat"_s));
        QStringList actual;
        for (const QString &key : keys)
            actual.append(key + u'=' + value(after, key).replace(u"<missing>"_s, QString()));
        QCOMPARE(actual, expected);
    }

    void clearHistoryRemovesTheMemoryFiles()
    {
        login(u"demo"_s, u"demo123"_s, true);
        QTRY_COMPARE(ProductList.size(), 7);
        destroyWindows();
        createWindows();
        // Clearing the history empties the user box and the password field and deletes both memory
        // files.
        QTest::mouseClick(g_loginWindow->m_ui->clearHistoryButton, Qt::LeftButton);
        QCOMPARE(g_loginWindow->m_ui->userCombo->count(), 0);
        QVERIFY(g_loginWindow->m_ui->userCombo->currentText().isEmpty());
        QVERIFY(g_loginWindow->m_ui->passwordEdit->text().isEmpty());
        QVERIFY(!QFile::exists(m_folder->filePath(u"user.dat"_s)));
        QVERIFY(!QFile::exists(m_folder->filePath(u"curlogin.dat"_s)));
    }

    void storedSocksProxyIsShownAndSavedBack()
    {
        destroyWindows();
        // Stores server 2, proxy kind 2 and its SOCKS address, user, password and port, with
        // savepwd=0.
        QVERIFY(m_folder->writeFile(u"curlogin.dat"_s,
                                    "[login]\r\nuser=demo\r\nsavepwd=0\r\nserver=2\r\nport=0\r\nproxy=2\r\n"
                                    "ip=10.0.0.1\r\nagent_user=sock\r\nagent_pwd=spw\r\nagent_port=1080\r\n"));
        createWindows();
        // The stored indexes select the same entries in the combos, and the address fields are
        // enabled.
        QCOMPARE(g_loginWindow->m_ui->proxyKindCombo->currentIndex(), 2);
        QCOMPARE(g_loginWindow->m_ui->serverCombo->currentIndex(), 2);
        QVERIFY(g_loginWindow->m_ui->proxyAddressEdit->isEnabled());
        QCOMPARE(g_loginWindow->m_ui->proxyAddressEdit->text(), u"10.0.0.1"_s);
        QCOMPARE(g_loginWindow->m_ui->proxyPortEdit->text(), u"1080"_s);

        // A login that does not remember the password still writes the proxy settings back
        // unchanged.
        login(u"demo"_s, u"demo123"_s, false);
        QVERIFY(g_mainWindow->isVisible());
        const IniFile saved(m_folder->filePath(u"curlogin.dat"_s));
        QCOMPARE(saved.readString(u"login"_s, u"proxy"_s, QString()), u"2"_s);
        QCOMPARE(saved.readString(u"login"_s, u"server"_s, QString()), u"2"_s);
        QCOMPARE(saved.readString(u"login"_s, u"ip"_s, QString()), u"10.0.0.1"_s);
        QCOMPARE(saved.readString(u"login"_s, u"agent_user"_s, QString()), u"sock"_s);
        QCOMPARE(saved.readString(u"login"_s, u"agent_pwd"_s, QString()), u"spw"_s);
        QCOMPARE(saved.readString(u"login"_s, u"agent_port"_s, QString()), u"1080"_s);
    }

    void enterInEitherFieldLogsIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("user") << u"User"_s;
        QTest::newRow("password") << u"Pwd"_s;
    }

    void enterInEitherFieldLogsIn()
    {
        QFETCH(QString, field);
        g_loginWindow->m_ui->userCombo->setEditText(u"demo"_s);
        g_loginWindow->m_ui->passwordEdit->setText(u"demo123"_s);
        // For the user field, the key goes to the combo's line edit, where typing happens.
        QWidget *target = field == u"User"_s ? static_cast<QWidget *>(g_loginWindow->m_ui->userCombo->lineEdit())
                                             : g_loginWindow->m_ui->passwordEdit;
        // The window is activated so that setFocus takes effect and the key reaches the target.
        g_loginWindow->activateWindow();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(g_mainWindow->isVisible());
        QCOMPARE(CurrentUserName, u"demo"_s);
    }

    void tabWalksTheVisibleControlsInOrder()
    {
        g_loginWindow->activateWindow();
        // Focus moves by Tab only in the active window, so the test waits until the window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(g_loginWindow));
        g_loginWindow->m_ui->userCombo->setFocus();
        // The order that Tab follows from the user box.
        const QList<QWidget *> expected = {g_loginWindow->m_ui->clearHistoryButton, g_loginWindow->m_ui->passwordEdit,
                                           g_loginWindow->m_ui->savePasswordCheck, g_loginWindow->m_ui->loginButton,
                                           g_loginWindow->m_ui->cancelButton};
        for (QWidget *next : expected) {
            // Each Tab is sent to whichever widget has focus now, so one wrong step makes every
            // later comparison fail too.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void cancelRequestsTheEnd()
    {
        QTest::mouseClick(g_loginWindow->m_ui->cancelButton, Qt::LeftButton);
        // Cancel only requests the end; the request stays pending for the test to see.
        QVERIFY(QuitRequest::isPending());
    }

    void portFieldsTakeDigitsOnly()
    {
        // Proxy kind 1 enables the port field.
        g_loginWindow->m_ui->proxyKindCombo->setCurrentIndex(1);
        QVERIFY(g_loginWindow->m_ui->proxyPortEdit->isEnabled());
        g_loginWindow->m_ui->proxyPortEdit->clear();
        // The letters and the minus sign are refused, so "10a8-0" leaves "1080".
        QTest::keyClicks(g_loginWindow->m_ui->proxyPortEdit, u"10a8-0"_s);
        QCOMPARE(g_loginWindow->m_ui->proxyPortEdit->text(), u"1080"_s);
        // Going back to kind 0 disables the port and empties it.
        g_loginWindow->m_ui->proxyKindCombo->setCurrentIndex(0);
        QVERIFY(!g_loginWindow->m_ui->proxyPortEdit->isEnabled());
        QVERIFY(g_loginWindow->m_ui->proxyPortEdit->text().isEmpty());
    }

    // Last: a quit stays in force for the rest of the program. The program quitting while the
    // login is out (the desktop session ending) does not leave the wait before the answer, nor
    // hang it: the login ends as answered.
    void quitDuringTheLoginStillEndsTheWait()
    {
        // The guard resets the simulator even when a check fails, since m_sim is shared.
        const auto release = qScopeGuard([this] { m_sim.reset(); });
        const qsizetype mark = m_sim.requests().size();
        // Holds only Login.
        const auto calls = StartupHolds::hold(m_sim, {u"Login"_s});
        bool quitWhileOut = false;
        // Runs when the held Login is let through. It asks the application to exit while the login
        // waits, and the flag records that this happened during the click.
        calls.back()->setAtRelease([&quitWhileOut] {
            QCoreApplication::exit(0);
            quitWhileOut = true;
        });
        login(u"demo"_s, u"demo123"_s, true);
        QVERIFY(quitWhileOut);
        const QString notHeld = HeldCall::notHeldWell(calls);
        QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
        // The exit did not make the login send Login again.
        QCOMPARE(m_sim.requestsSince(mark, u"Login"_s).size(), 1);
        QCOMPARE(shownTexts(), QStringList());
        // Despite the exit, the login ends as answered: the user is set and the main window shows.
        QCOMPARE(CurrentUserName, u"demo"_s);
        QVERIFY(g_mainWindow->isVisible());
    }
};

// Creates the application object and runs the private slots in the order they are declared, each
// test between init and cleanup. That order is why the quit test comes last.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
