// The earlier release's login and main window against the operator service: the port list from
// port.dat, the password's digest taken without its blanks while the submissions get them, and
// the smaller start of the main window.

#include "BuildInfo.h"
#include "CommandTable.h"
#include "ConfigFiles.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "StartupHolds.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "Md5.h"
#include "NavigationBar.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "PortList.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "ShownBoxes.h"
#include "TestFolder.h"
#include "ui_LoginWindow.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Fixture for the login tests: each test builds a fresh folder and fresh windows, and cleanup
// deletes them. m_sim is started once in initTestCase and reset after every test.
class TestEarlierLogin : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;
    // Replaced by each prepareFolder call and released in cleanup, after the windows that read its
    // files are deleted.
    std::unique_ptr<TestFolder> m_folder;

    // Path of a file under the test data's mainui folder; for example data("all_ids.xml") gives
    // BRISVANE_TEST_DATA followed by "/mainui/all_ids.xml".
    static QString data(const QString &name)
    {
        return QString::fromUtf8(BRISVANE_TEST_DATA) + u"/mainui/"_s + name;
    }

    // Must run before createWindows, because the windows read port.dat, data.mdb, WebParams.ini
    // and Main_UI.xml from this folder when they are built. A failed QVERIFY here returns only
    // from this helper, but the failure is still recorded for the test.
    void prepareFolder(const QString &mainUi = QString())
    {
        // Built from the earlier release's image directory.
        m_folder = std::make_unique<TestFolder>(true, QStringLiteral(BRISVANE_IMAGE_DIR_EARLIER));
        // The database the program opens is a copy of data.~db, so the folder's data.~db itself is
        // never changed.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        // Writes WebParams.ini from m_sim so the program's service calls reach the simulator.
        QVERIFY(m_folder->writeFile(u"WebParams.ini"_s, m_sim.webParamsIni()));
        if (!mainUi.isEmpty()) {
            // QFile::copy does not overwrite an existing file, so the image's Main_UI.xml is
            // removed first.
            QFile::remove(m_folder->filePath(u"Main_UI.xml"_s));
            QVERIFY(QFile::copy(mainUi, m_folder->filePath(u"Main_UI.xml"_s)));
        }
    }

    // Clears every global the previous test's login may have filled, so a test never starts logged
    // in. The login window is created and shown last, once g_mainWindow and g_dataModule are set.
    void createWindows()
    {
        LoginSettings = LoginMemory();
        CurrentUserName.clear();
        CurrentPassword.clear();
        IsSubAccountText.clear();
        ProductList.clear();
        QuitRequest::resetForTests();
        Dialogs::reset();
        g_mainWindow = new MainWindow;
        g_dataModule = new DataModule;
        g_loginWindow = new LoginWindow;
        g_loginWindow->show();
    }

    // Fills the editable user combo and the password, then clicks the button. The tests check the
    // windows right after this returns, so the click handler has finished the login by then.
    void login(const QString &user, const QString &password)
    {
        g_loginWindow->m_ui->userCombo->setEditText(user);
        g_loginWindow->m_ui->passwordEdit->setText(password);
        QTest::mouseClick(g_loginWindow->m_ui->loginButton, Qt::LeftButton);
    }

    // Items of the port combo in order, empty texts included; the "lines as they are" row expects
    // one.
    QStringList portItems() const
    {
        QStringList items;
        for (int i = 0; i < g_loginWindow->m_ui->portCombo->count(); ++i)
            items << g_loginWindow->m_ui->portCombo->itemText(i);
        return items;
    }

    // Every item built from Main_UI.xml, by its caption.
    QMap<QString, QObject *> builtItems() const
    {
        QMap<QString, QObject *> items;
        // Each entry in the menu bar is read as a menu, and its actions are keyed by caption. If
        // two items share a caption, QMap::insert keeps the one inserted last.
        for (QAction *menu : g_mainWindow->mainMenu->actions())
            for (QAction *a : menu->menu()->actions())
                items.insert(a->text(), a);
        // Buttons with no text are skipped, so they do not all collapse under the empty key.
        for (QToolButton *b : g_mainWindow->toolBar->findChildren<QToolButton *>()) {
            if (!b->text().isEmpty())
                items.insert(b->text(), b);
        }
        const auto groups = g_mainWindow->navigationBar->groups();
        // Starts at group 3, so the first three groups of the navigation bar are not included.
        for (qsizetype g = 3; g < groups.size(); ++g)
            for (QToolButton *b : groups.at(g)->items())
                items.insert(b->text(), b);
        return items;
    }

    // Actions use isVisible. Widgets use isHidden, which is true only for a widget hidden on its
    // own, so a button counts as shown even when its window is not on screen.
    static bool shown(QObject *item)
    {
        if (auto *a = qobject_cast<QAction *>(item))
            return a->isVisible();
        return !qobject_cast<QWidget *>(item)->isHidden();
    }

private slots:
    void initTestCase()
    {
        BuildInfo::setRelease(u"3.0.1.8"_s);
        Dialogs::setTestMode(true);
        NetProbe::setProbe([] { return true; });
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    }

    // Each global is deleted and set to null, so the next createWindows builds fresh windows.
    // m_sim.reset() also clears a Login hang set with setFailure.
    void cleanup()
    {
        delete g_loginWindow;
        g_loginWindow = nullptr;
        delete g_mainWindow;
        g_mainWindow = nullptr;
        delete g_dataModule;
        g_dataModule = nullptr;
        m_folder.reset();
        m_sim.reset();
    }

    // "8080","8080","abc","ABC" gives "8080","abc": duplicates are dropped without regard to case,
    // and the first spelling stays. " 80\n80\n\n" gives " 80","80","": lines are not trimmed and a
    // blank line is an item, but a final line break adds nothing. CRLF and LF both end a line, and
    // an empty file gives no items.
    void portLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("duplicates without case") << QByteArray("8080\r\n8080\r\nabc\r\nABC\r\n")
                                                 << QStringList{u"8080"_s, u"abc"_s};
        QTest::newRow("lines as they are") << QByteArray(" 80\n80\n\n") << QStringList{u" 80"_s, u"80"_s, QString()};
        QTest::newRow("no final line break") << QByteArray("21\r\n23") << QStringList{u"21"_s, u"23"_s};
        QTest::newRow("empty") << QByteArray() << QStringList();
    }

    void portLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, items);
        prepareFolder();
        QVERIFY(m_folder->writeFile(u"port.dat"_s, file));
        createWindows();
        QCOMPARE(portItems(), items);
        // A readable port.dat raises no box.
        QCOMPARE(shownTexts(), QStringList());
        // The port combo stays hidden even when it has items.
        QVERIFY(g_loginWindow->m_ui->portCombo->isHidden());
        // The file is only read.
        QCOMPARE(m_folder->readFile(u"port.dat"_s), file);
    }

    // With no port.dat, the login window creates an empty one (0 bytes) and lists no ports.
    void missingPortFileIsCreatedEmpty()
    {
        prepareFolder();
        QFile::remove(m_folder->filePath(u"port.dat"_s));
        createWindows();
        QVERIFY(QFileInfo(m_folder->filePath(u"port.dat"_s)).isFile());
        QCOMPARE(QFileInfo(m_folder->filePath(u"port.dat"_s)).size(), 0);
        QCOMPARE(portItems(), QStringList());
    }

    void unreadablePortFileIsReportedAndTheLoginGoesOn()
    {
        prepareFolder();
        // A directory in place of port.dat makes the file impossible to read.
        QVERIFY(QDir().mkpath(m_folder->filePath(u"port.dat"_s)));
        createWindows();
        // The system's text, then why.
        QCOMPARE(shownTexts().size(), 1);
        // The box holds failureText, a line break, then at least 12 more characters that name
        // port.dat.
        QVERIFY2(shownTexts().first().startsWith(PortList::failureText() + u'\n') &&
                     shownTexts().first().contains(u"port.dat"_s) &&
                     shownTexts().first().size() > PortList::failureText().size() + 12,
                 qPrintable(shownTexts().first()));
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(PortList::failureText(),
                 u"访问port.dat失败,在 Vista 或 Windows7 下,请\"以系统管理员身份运行\"该程序!"_s);
        // Only the boxes raised by the login itself are counted below; the failed port file does
        // not stop the login.
        Dialogs::clearShown();
        login(u"demo"_s, u"demo123"_s);
        QVERIFY(g_mainWindow->isVisible());
        QCOMPARE(shownTexts(), QStringList());
    }

    void passwordDigestIsTrimmedAndSubmissionsKeepItsBlanks()
    {
        prepareFolder();
        createWindows();
        // Counts are taken before the login, so requests made while the windows start do not
        // affect the checks.
        const qsizetype logins = m_sim.requests(u"Login"_s).size();
        const qsizetype products = m_sim.requests(u"CltAllIdNameType"_s).size();
        // The password has a blank at each end.
        login(u"demo"_s, u" demo123 "_s);
        QVERIFY(g_mainWindow->isVisible());
        QVERIFY(!g_loginWindow->isVisible());
        QCOMPARE(m_sim.requests(u"Login"_s).size(), logins + 1);
        const QJsonObject args = m_sim.requests(u"Login"_s).last().value(u"args"_s).toObject();
        QCOMPARE(args.value(u"userName"_s).toString(), u"demo"_s);
        // Login is sent the MD5 hex of the trimmed password, "demo123".
        QCOMPARE(args.value(u"password"_s).toString(), MD5HexOfString(u"demo123"_s));
        // The submission services get the password with its blanks; the later digests go with
        // the password the service accepted.
        QCOMPARE(CurrentPassword, u" demo123 "_s);
        // In memory, LoginSettings holds the trimmed password while CurrentPassword keeps the
        // blanks.
        QCOMPARE(LoginSettings.password, u"demo123"_s);
        // The products load with the accepted password instead of ending the program.
        QTRY_COMPARE(ProductList.size(), 7);
        QCOMPARE(m_sim.requests(u"CltAllIdNameType"_s).last().value(u"args"_s).toObject().value(u"password"_s).toString(),
                 MD5HexOfString(u"demo123"_s));
        // At least one new product request was made after the login.
        QVERIFY(m_sim.requests(u"CltAllIdNameType"_s).size() > products);
        QVERIFY(!QuitRequest::isPending());
        // The login file keeps what was typed.
        LoginSettings = LoginMemory();
        // Reloading from the login file gives the untrimmed text, so what was saved differs from
        // the in-memory trimmed value.
        LoadLoginMemory();
        QCOMPARE(LoginSettings.password, u" demo123 "_s);
        QCOMPARE(LoginSettings.user, u"demo"_s);
    }

    // The login window paints through a slow login, the main window through each product call;
    // a click or a key waits for the answer, and the same calls and boxes follow.
    void heldCallsPaintAndHoldInput_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("texts");
        // Accepted: the four start-up calls are held one after another and no box appears.
        // Refused: only Login is held, and the one box has the error text.
        QTest::newRow("accepted") << u"demo123"_s
                                  << QStringList{u"Login"_s, u"CltAllIdNameType"_s, u"GetNumRule"_s, u"CltAllMmsInfo"_s}
                                  << QStringList();
        QTest::newRow("refused") << u"wrong"_s << QStringList{u"Login"_s} << QStringList{u"用户名或密码错误！"_s};
    }

    void heldCallsPaintAndHoldInput()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, held);
        QFETCH(QStringList, texts);
        prepareFolder();
        createWindows();
        // Marks the request count before the login, so only the calls made by the login are
        // compared.
        const qsizetype mark = m_sim.requests().size();
        const auto calls = StartupHolds::hold(m_sim, held);
        login(u"demo"_s, password);
        // Waits up to 300000 ms for the last held call to be released.
        QTRY_VERIFY_WITH_TIMEOUT(calls.back()->released(), 300000);
        // The main window shows exactly when no box is expected.
        QCOMPARE(g_mainWindow->isVisible(), texts.isEmpty());
        if (texts.isEmpty())
            QTRY_COMPARE(g_mainWindow->accountPane->text(), u"登录账号:demo"_s);

        // notHeldWell returns empty text when every held call behaved; otherwise its text is
        // printed as the failure.
        const QString notHeld = HeldCall::notHeldWell(calls);
        QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
        // The account calls since the mark must match the held list exactly, in order and once
        // each.
        QCOMPARE(HeldCall::operationsSince(m_sim, mark, StartupHolds::accountCalls()), held);
        QCOMPARE(shownTexts(), texts);
        // The accepted login loads 7 products; the refused one loads none.
        QCOMPARE(ProductList.size(), texts.isEmpty() ? 7 : 0);
        QVERIFY(!QuitRequest::isPending());
    }

    // A second click on 登录 while the login is out is refused: the login window is hidden once
    // the main window shows, and the click must not log in again from there.
    void secondClickDuringTheLoginLogsInOnce()
    {
        prepareFolder();
        createWindows();
        const qsizetype mark = m_sim.requests().size();
        // Login hangs in the simulator until m_sim.reset() is called.
        QVERIFY(m_sim.setFailure(u"Login"_s, u"hang"_s));
        // The HeldCall is given the Login call logged since the mark, the login window, the login
        // button as the target of the second click, and m_sim.reset() as its release.
        HeldCall held({HeldCall::logged(m_sim, mark, u"Login"_s), [] { return g_loginWindow; },
                       [] { return g_loginWindow->m_ui->loginButton; }, [this] { m_sim.reset(); }, u"Login"_s});
        login(u"demo"_s, u"demo123"_s);
        QVERIFY(held.released());
        QTRY_COMPARE(ProductList.size(), 7);
        // Runs any queued work from the second click before the calls are counted, so a second
        // Login would show in the list.
        QCoreApplication::processEvents();
        // Login appears only once; the second click started nothing.
        QCOMPARE(HeldCall::operationsSince(m_sim, mark, StartupHolds::accountCalls()),
                 (QStringList{u"Login"_s, u"CltAllIdNameType"_s, u"GetNumRule"_s, u"CltAllMmsInfo"_s}));
        QVERIFY(g_mainWindow->isVisible());
        QVERIFY(!g_loginWindow->isVisible());
        QCOMPARE(shownTexts(), QStringList());
    }

    // Closing the login window while the login is out ends the program at once: the login is
    // given up, no box, no main window.
    void closeDuringTheLoginEndsTheProgram()
    {
        prepareFolder();
        createWindows();
        const qsizetype mark = m_sim.requests().size();
        QVERIFY(m_sim.setFailure(u"Login"_s, u"hang"_s));
        bool closeQueued = false;
        // closingOnceOut wraps the Login condition with the login window and &closeQueued, and the
        // test then expects closeQueued to be set. No click target is given.
        HeldCall held({HeldCall::closingOnceOut(HeldCall::logged(m_sim, mark, u"Login"_s), g_loginWindow, &closeQueued),
                       [] { return g_loginWindow; },
                       {},
                       [this] { m_sim.reset(); },
                       u"Login"_s});
        login(u"demo"_s, u"demo123"_s);
        QVERIFY(closeQueued);
        QVERIFY(!g_loginWindow->isVisible());
        QVERIFY(!g_mainWindow->isVisible());
        QVERIFY(QuitRequest::isPending());
        QCOMPARE(HeldCall::operationsSince(m_sim, mark, StartupHolds::accountCalls()), QStringList{u"Login"_s});
        QCOMPARE(shownTexts(), QStringList());
        // The login was abandoned, so the user name was never recorded.
        QVERIFY(CurrentUserName.isEmpty());
    }

    void userNameIsSentAsTyped()
    {
        prepareFolder();
        createWindows();
        // The user name has a trailing blank and, unlike the password's digest, it is not trimmed.
        login(u"demo "_s, u"demo123"_s);
        const QJsonObject args = m_sim.requests(u"Login"_s).last().value(u"args"_s).toObject();
        QCOMPARE(args.value(u"userName"_s).toString(), u"demo "_s);
    }

    void mainWindowStartsSmaller()
    {
        // Replaces Main_UI.xml with all_ids.xml before the windows are built.
        prepareFolder(data(u"all_ids.xml"_s));
        createWindows();
        const qsizetype before = m_sim.requests().size();
        login(u"demo-sub"_s, u"demo123"_s);
        QVERIFY(g_mainWindow->isVisible());
        // The simulator gives this account 2 products.
        QTRY_COMPARE(ProductList.size(), 2);
        // The title is OemInfo.appTitle, then " V" and the release set in initTestCase.
        QCOMPARE(g_mainWindow->windowTitle(), OemInfo.appTitle + u" V3.0.1.8"_s);
        QCOMPARE(g_mainWindow->versionPane->text(), u"Ver:3.0.1.8"_s);
        QVERIFY(g_mainWindow->m_ui->leftColumn->isHidden());
        // Product table column 1 starts 70 pixels wide.
        QCOMPARE(g_mainWindow->m_ui->productTable->columnWidth(1), 70);
        // No account information, no update list, no notice board: only the login and the products.
        QStringList operations;
        // Collects the operation name of every request since the mark.
        for (const QJsonObject &r : m_sim.requests().mid(before))
            operations << r.value(u"operation"_s).toString();
        QVERIFY2(!operations.contains(u"GetAccountInfo"_s), qPrintable(operations.join(u',')));
        QVERIFY2(!operations.contains(u"UpdateList"_s), qPrintable(operations.join(u',')));
        QVERIFY(operations.contains(u"Login"_s));
        // The sub-account text stays empty although the user logged in as demo-sub.
        QVERIFY(IsSubAccountText.isEmpty());

        // The sub-account commands stay hidden even for a sub-account, on every bar.
        const QMap<QString, QObject *> items = builtItems();
        // Three captions are hidden and two stay shown, so the check cannot pass merely because
        // every item is hidden.
        QVERIFY(!shown(items.value(u"命令3"_s)));
        QVERIFY(!shown(items.value(u"按钮28"_s)));
        QVERIFY(!shown(items.value(u"项目42"_s)));
        QVERIFY(shown(items.value(u"命令4"_s)));
        QVERIFY(shown(items.value(u"项目41"_s)));

        // 48 commands: id 49 finds nothing.
        BuildEventTable();
        // The table has 48 entries, the last with id "48".
        QCOMPARE(EventTable.size(), 48);
        QCOMPARE(EventTable.last().EventId, u"48"_s);
        QVERIFY(!FindEvent(u"49"_s));
        QSignalSpy started(g_mainWindow, &MainWindow::commandStarted);
        // If all_ids.xml built an item captioned 命令49, triggering it must emit no commandStarted,
        // since no entry matches id 49. Without that item the check is skipped.
        if (QObject *item = items.value(u"命令49"_s)) {
            if (auto *a = qobject_cast<QAction *>(item))
                a->trigger();
            QCOMPARE(started.size(), 0);
        }

    }
};

// Creates the application and runs each private slot as a test.
QTEST_MAIN(TestEarlierLogin)
#include "tst_earlier_login.moc"
