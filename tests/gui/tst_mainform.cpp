// The main window shell: Main_UI.xml, the commands, the product load and the close rules.

#include "Dialogs.h"
#include "IniFile.h"
#include "Log.h"
#include "NavigationBar.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "QuitRequest.h"
#include "Skin.h"
#include "TestFolder.h"
#include "MainWindow.h"
#include "ModalDriver.h"
#include "ui_MainWindow.h"
#include "ui_LoginWindow.h"
#include "LoginWindow.h"
#include "ProgramState.h"
#include "DataModule.h"
#include "Dataset.h"
#include "PackageRecorder.h"
#include "WriteLockHolder.h"
#include "WebShowWindow.h"
#include "DeliveryReportWindow.h"
#include "HeldCall.h"
#include "WindowSystemInput.h"
#include "ui_DeliveryReportWindow.h"

#include <QDir>
#include <QAction>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <optional>

using namespace Qt::StringLiterals;

class TestMainForm : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;
    std::unique_ptr<TestFolder> m_folder;

    // Builds a fixture path from the compile-time root BRISVANE_TEST_DATA. For example,
    // data("all_ids.xml") gives "<root>/mainui/all_ids.xml".
    static QString data(const QString &name)
    {
        return QString::fromUtf8(BRISVANE_TEST_DATA) + u"/mainui/"_s + name;
    }

    // Each call replaces m_folder with a new TestFolder. The database starts as a copy of
    // data.~db, and WebParams.ini points PCService at the simulator's web info URL. Main_UI.xml is
    // replaced only when mainUi is non-empty; with an empty mainUi the folder's own Main_UI.xml
    // stays.
    void prepareFolder(const OperatorSim &sim, const QString &mainUi = QString())
    {
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        // The ini file is written with CRLF line ends, and the URL comes from whichever simulator
        // is passed in, so a test with its own OperatorSim gets its own URL.
        QVERIFY(m_folder->writeFile(u"WebParams.ini"_s,
                                    ("[PCService]\r\nPCService=" + sim.webInfoUrl().toUtf8() + "\r\n")));
        if (!mainUi.isEmpty()) {
            // QFile::copy does not overwrite an existing file, so the old Main_UI.xml has to be
            // removed first or the copy would fail.
            QFile::remove(m_folder->filePath(u"Main_UI.xml"_s));
            QVERIFY(QFile::copy(mainUi, m_folder->filePath(u"Main_UI.xml"_s)));
        }
    }

    // Clears the globals that an earlier login may have filled, so that counts such as
    // ProductList.size() reflect only this login. It then creates the main window, data module and
    // login window, and logs in by clicking. QVERIFY inside a helper returns only from the helper,
    // not from the calling test.
    void startAndLogin(const QString &user, const QString &password)
    {
        LoginSettings = LoginMemory();
        CurrentUserName.clear();
        IsSubAccountText.clear();
        ProductList.clear();
        QuitRequest::resetForTests();
        Dialogs::reset();
        g_mainWindow = new MainWindow;
        g_dataModule = new DataModule;
        g_loginWindow = new LoginWindow;
        g_loginWindow->show();
        g_loginWindow->m_ui->userCombo->setEditText(user);
        g_loginWindow->m_ui->passwordEdit->setText(password);
        QTest::mouseClick(g_loginWindow->m_ui->loginButton, Qt::LeftButton);
        // The main window must already have been shown when the click returns.
        QVERIFY(g_mainWindow->wasShown());
    }

    // Gives the texts of every dialog recorded by Dialogs, in the order they were shown, whatever
    // their kind.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const Dialogs::Record &r : Dialogs::shown())
            texts.append(r.text);
        return texts;
    }

    // Every item built from the file, by its caption.
    QMap<QString, QObject *> builtItems() const
    {
        // QMap::insert replaces an existing key, so when two items share a caption, the one
        // collected last wins.
        QMap<QString, QObject *> items;
        for (QAction *menu : g_mainWindow->mainMenu->actions())
            for (QAction *a : menu->menu()->actions())
                items.insert(a->text(), a);
        // Tool buttons without text are skipped, so they never land under the empty key.
        for (QToolButton *b : g_mainWindow->toolBar->findChildren<QToolButton *>()) {
            if (!b->text().isEmpty())
                items.insert(b->text(), b);
        }
        // Navigation groups 0 to 2 are not collected; only groups from index 3 onward go into the
        // map.
        const auto groups = g_mainWindow->navigationBar->groups();
        for (qsizetype g = 3; g < groups.size(); ++g)
            for (QToolButton *b : groups.at(g)->items())
                items.insert(b->text(), b);
        return items;
    }

    // Actions are triggered; any other item is treated as a button and clicked.
    static void click(QObject *item)
    {
        if (auto *a = qobject_cast<QAction *>(item))
            a->trigger();
        else
            qobject_cast<QAbstractButton *>(item)->click();
    }

    // An action counts as shown when its own visible flag is set. A widget counts as shown when it
    // was not explicitly hidden, even if its window is not on screen.
    static bool shownByRule(QObject *item)
    {
        if (auto *a = qobject_cast<QAction *>(item))
            return a->isVisible();
        auto *w = qobject_cast<QWidget *>(item);
        return !w->isHidden();
    }

private slots:
    // Runs once for the whole class: dialogs are recorded instead of shown, the network probe
    // always reports a connection, and the shared simulator is started once.
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        NetProbe::setProbe([] { return true; });
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    }

    // The windows and the data module are deleted and their globals set to null, so the next
    // startAndLogin builds all three afresh. The simulator started in initTestCase is reset here,
    // not restarted.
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

    void everyEventIdReachesItsHandler()
    {
        prepareFolder(m_sim, data(u"all_ids.xml"_s));
        startAndLogin(u"demo-sub"_s, u"demo123"_s);
        // Products load after the login returns, so the count is polled until it reaches two.
        QTRY_COMPARE(ProductList.size(), 2);
        // Builds the table that FindEventEntry reads below.
        BuildEventTable();

        QSignalSpy started(g_mainWindow, &MainWindow::commandStarted);
        const QMap<QString, QObject *> items = builtItems();
        // With DirectClose at 0, the exit commands ask before closing instead of closing straight
        // away.
        DirectClose = 0;
        for (int id = 1; id <= 49; ++id) {
            // Maps an id to its caption. Ids 1 to 19 and 44 to 49 give "命令N", 20 to 33 give "按钮N",
            // and 34 to 43 give "项目N". For example, id 20 gives "按钮20" and id 40 gives "项目40".
            const QString caption = id <= 19 || (id >= 44) ? u"命令%1"_s.arg(id)
                                    : id <= 33             ? u"按钮%1"_s.arg(id)
                                                           : u"项目%1"_s.arg(id);
            QVERIFY2(items.contains(caption), qPrintable(caption));
            // The two exit commands ask first; the answer keeps the window.
            if (id == 5 || id == 33)
                Dialogs::queueAnswer(Dialogs::IdCancel);
            // The certification commands open the modal page window: closed again at once.
            std::shared_ptr<bool> closed;
            // ModalDriver answers the modal WebShowWindow that these two ids open. Without this,
            // the click would not return.
            if (id == 44 || id == 45)
                closed = ModalDriver::when<WebShowWindow>([](WebShowWindow *window) { window->reject(); });
            // The spy is cleared before each click, so its count holds only the signals from this
            // id.
            started.clear();
            click(items.value(caption));
            const RObjectEvent *entry = FindEventEntry(QString::number(id));
            // An entry without a handler name must start no command. Otherwise exactly one
            // commandStarted must arrive, carrying that handler name as its first argument.
            if (!entry->HandlerName) {
                QCOMPARE(started.size(), 0);
                continue;
            }
            QCOMPARE(started.size(), 1);
            QCOMPARE(started.at(0).at(0).toString(), QString::fromLatin1(entry->HandlerName));
        }
        // Both exit questions were cancelled, so the window is still up, and the question was
        // recorded exactly once for id 5 and once for id 33.
        QVERIFY(g_mainWindow->isVisible());
        QCOMPARE(shownTexts().count(u"您确定要退出程序吗？"_s), 2);

        // "07" is shown but selects nothing.
        started.clear();
        QVERIFY(shownByRule(items.value(u"零七"_s)));
        click(items.value(u"零七"_s));
        QCOMPARE(started.size(), 0);
    }

    void toolBarAndSideBarFollowTheirMark()
    {
        prepareFolder(m_sim);
        startAndLogin(u"demo"_s, u"demo123"_s);
        // The "demo" account gets seven products, against two for "demo-sub".
        QTRY_COMPARE(ProductList.size(), 7);
        const QMap<QString, QObject *> items = builtItems();
        auto *toolBarItem = qobject_cast<QAction *>(items.value(u"工具栏(&T)"_s));
        auto *sideBarItem = qobject_cast<QAction *>(items.value(u"侧边栏(&S)"_s));
        QVERIFY(toolBarItem && sideBarItem);
        // The tool bar item starts checked. Each trigger flips both the check mark and the tool
        // bar's hidden state.
        QVERIFY(toolBarItem->isChecked());
        toolBarItem->trigger();
        QVERIFY(!toolBarItem->isChecked());
        QVERIFY(g_mainWindow->toolBar->isHidden());
        toolBarItem->trigger();
        QVERIFY(toolBarItem->isChecked());
        QVERIFY(!g_mainWindow->toolBar->isHidden());
        sideBarItem->trigger();
        QVERIFY(g_mainWindow->m_ui->leftColumn->isHidden());
        // The tool bar shows its buttons in file order.
        QStringList captions;
        // Only actions whose widget is a QToolButton are collected, in the tool bar's action
        // order, and only the first three captions are compared.
        for (QAction *a : g_mainWindow->toolBar->actions()) {
            if (auto *b = qobject_cast<QToolButton *>(g_mainWindow->toolBar->widgetForAction(a)))
                captions.append(b->text());
        }
        QCOMPARE(captions.mid(0, 3), QStringList({u"编写信息"_s, u"发送记录"_s, u"会员管理"_s}));
        QCOMPARE(g_mainWindow->windowTitle(), OemInfo.appTitle + u" V3.0.2.9"_s);
        QCOMPARE(g_mainWindow->versionPane->text(), u"Ver:3.0.2.9"_s);
    }

    void subAccountCommandsHidden_data()
    {
        // The rows tie the user to whether the sub-account items are expected to be shown: hidden
        // for "demo" and shown for "demo-sub".
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("shown");
        QTest::newRow("account") << u"demo"_s << false;
        QTest::newRow("sub-account") << u"demo-sub"_s << true;
    }

    void subAccountCommandsHidden()
    {
        QFETCH(QString, user);
        QFETCH(bool, shown);
        prepareFolder(m_sim, data(u"all_ids.xml"_s));
        startAndLogin(user, u"demo123"_s);
        // The tool bar lays out its buttons from the loop, which loads the products too.
        QTRY_VERIFY(!ProductList.isEmpty());
        // The flag text is "1" for the sub-account and "0" for the plain account.
        QCOMPARE(IsSubAccountText, shown ? u"1"_s : u"0"_s);
        const QMap<QString, QObject *> items = builtItems();
        // 命令3, 按钮28 and 项目42 follow the flag. Their neighbours 命令4, 按钮27 and 项目41 are shown either
        // way.
        QCOMPARE(shownByRule(items.value(u"命令3"_s)), shown);
        QCOMPARE(shownByRule(items.value(u"按钮28"_s)), shown);
        QCOMPARE(shownByRule(items.value(u"项目42"_s)), shown);
        QVERIFY(shownByRule(items.value(u"命令4"_s)));
        QVERIFY(shownByRule(items.value(u"按钮27"_s)));
        QVERIFY(shownByRule(items.value(u"项目41"_s)));
    }

    void brokenMainUiEndsTheProgram_data()
    {
        // loadError marks the files whose failure must also produce the "Code:55101," log entry.
        // These are the files that are not well-formed and the ones nested too deep.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loadError");
        QTest::newRow("not well-formed") << u"not_wellformed.xml"_s << true;
        QTest::newRow("eventid not a number") << u"bad_eventid.xml"_s << false;
        QTest::newRow("image list of the wrong kind") << u"wrong_kind.xml"_s << false;
        QTest::newRow("no declaration") << u"no_declaration.xml"_s << false;
        QTest::newRow("foreign root") << u"foreign_root.xml"_s << false;
        QTest::newRow("nested too deep") << u"nested_too_deep.xml"_s << true;
    }

    void brokenMainUiEndsTheProgram()
    {
        QFETCH(QString, file);
        QFETCH(bool, loadError);
        QStringList logged;
        // The sink captures the log lines written during startup only.
        Log::setSink([&logged](Log::Level, const QString &text) { logged.append(text); });
        prepareFolder(m_sim, data(file));
        startAndLogin(u"demo"_s, u"demo123"_s);
        // The sink captures the local list by reference, so it is removed before the list goes out
        // of scope.
        Log::setSink({});
        // The system's text, then why.
        QVERIFY2(Dialogs::shown().last().text.startsWith(u"读取配置文件失败!\n"_s) &&
                     Dialogs::shown().last().text.size() > 12,
                 qPrintable(Dialogs::shown().last().text));
        QCOMPARE(Dialogs::shown().last().caption, u"错误提示"_s);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::NoIcon);
        QCOMPARE(Dialogs::shown().last().buttons, Dialogs::Ok);
        // The error also leaves a quit pending, with the box kept to an OK button, no icon and its
        // own caption.
        QVERIFY(QuitRequest::isPending());
        // "Code:85801," must be logged exactly once for every row. "Code:55101," is logged once
        // only for the rows marked loadError.
        QCOMPARE(logged.filter(u"Code:85801,"_s).size(), 1);
        QCOMPARE(logged.filter(u"Code:55101,"_s).size(), loadError ? 1 : 0);
        // The show sequence stops: no products are asked for.
        QCoreApplication::processEvents();
        QVERIFY(ProductList.isEmpty());
    }

    void accountWithoutProductsEndsTheProgram()
    {
        // A separate simulator serves the fixture without products, so the shared m_sim stays as
        // it was.
        OperatorSim sim;
        QVERIFY2(sim.start(data(u"fixture_noproducts.json"_s)), qPrintable(sim.errorText()));
        prepareFolder(sim);
        startAndLogin(u"empty"_s, u"empty123"_s);
        QTRY_VERIFY(QuitRequest::isPending());
        QVERIFY(shownTexts().contains(u"该账号没有购买可使用的产品!"_s));
        // The sequence stops after the empty product list, before it asks for the number rule.
        QVERIFY(sim.requests(u"GetNumRule"_s).isEmpty());
    }

    void productServiceFailureEndsTheProgram_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        // Each row names the service operation made to fail and the start of the message expected
        // for it. Only the start is compared, because more text may follow.
        QTest::newRow("products") << u"CltAllIdNameType"_s << u"加载产品信息失败！\n\r"_s;
        QTest::newRow("number rule") << u"GetNumRule"_s << u"获取服务器端支持的手机号正则表达式失败!"_s;
        QTest::newRow("MMS limits") << u"CltAllMmsInfo"_s << u"获取服务器端全部产品的相关信息失败，确认后退出系统!"_s;
    }

    void productServiceFailureEndsTheProgram()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        prepareFolder(m_sim);
        // "http500" is the failure mode passed to the simulator for the chosen operation.
        // setFailure must accept it before the login starts.
        QVERIFY(m_sim.setFailure(operation, u"http500"_s));
        startAndLogin(u"demo"_s, u"demo123"_s);
        QTRY_VERIFY(QuitRequest::isPending());
        bool found = false;
        for (const QString &text : shownTexts())
            found = found || text.startsWith(message);
        QVERIFY2(found, qPrintable(shownTexts().join(u" | "_s)));
        // The account pane does not receive its login-account text when the sequence ends this
        // early.
        QVERIFY(!g_mainWindow->accountPane->text().startsWith(u"登录账号"_s));
    }

    // A failed account-info call shows its message but does not end the program. Products still
    // load, the sub-account flag stays empty and the product table stays empty.
    void accountInfoFailureIsOnlyReported()
    {
        prepareFolder(m_sim);
        QVERIFY(m_sim.setFailure(u"GetAccountInfo"_s, u"fault"_s));
        startAndLogin(u"demo-sub"_s, u"demo123"_s);
        QTRY_COMPARE(ProductList.size(), 2);
        QVERIFY(shownTexts().value(0).startsWith(u"加载产品账号信息失败！\n\r"_s));
        QVERIFY(!QuitRequest::isPending());
        QVERIFY(IsSubAccountText.isEmpty());
        QCOMPARE(g_mainWindow->m_ui->productTable->topLevelItemCount(), 0);
    }

    // A quit the user confirms while a report refresh is out ends the program at once, whichever
    // way the window was closed: the refresh is given up, and nothing of its answer is applied.
    void quitDuringAHeldReportRefresh_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("the desktop's close") << false;
        QTest::newRow("the menu's 退出软件, run as an accessibility action runs it") << true;
    }

    void quitDuringAHeldReportRefresh()
    {
        QFETCH(bool, byMenu);
        prepareFolder(m_sim);
        startAndLogin(u"demo"_s, u"demo123"_s);
        QTRY_COMPARE(ProductList.size(), 7);
        // The scope guard is declared after the window, so it runs first on return and clears the
        // global before the window it points to is destroyed.
        DeliveryReportWindow reports;
        g_reportWindow = &reports;
        const auto forget = qScopeGuard([] { g_reportWindow = nullptr; });
        // The same timestamp is bound three times, in order, to the three placeholders BgnDate,
        // EndDate and LastQuery.
        const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
        QSqlQuery insert(ADOConnection1());
        insert.prepare(u"INSERT INTO Message (ID, UD, PrdID, MsgState, MsgBody, BgnDate, EndDate, LastQuery, TelNum, "
                       "SndNum, SndErr, SndCov, OutFailedNum, SendSucc) "
                       "VALUES ('R0001', 'demo', 1001, '提交', '', ?, ?, ?, 5, 0, 0, 0, '0', '0')"_s);
        for (int i = 0; i < 3; ++i)
            insert.addBindValue(now);
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        // The report page lists the inserted row once it is read back. A click on the centre of
        // cell (0, 1) then selects that row for the refresh.
        g_mainWindow->showReportsPage(nullptr);
        QTableView *grid = reports.m_ui->reportGrid;
        QTRY_COMPARE(grid->model()->rowCount(), 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(grid->model()->index(0, 1)).center());

        // Old records are cleared so that afterwards only the exit question may appear. The queued
        // OK answers that question.
        Dialogs::clearShown();
        DirectClose = 0;
        Dialogs::queueAnswer(Dialogs::IdOk);
        // Requests made before this mark are ignored, so requestsSince counts only the refresh
        // started by this test.
        const qsizetype mark = m_sim.requests().size();
        QVERIFY(m_sim.setFailure(u"GetPackageStatusReport"_s, u"hang"_s));
        bool closeAsked = false;
        // Returns false until the simulator has seen a GetPackageStatusReport after the mark. The
        // first time it returns true, it queues a single close, either through the window system
        // or through a queued trigger of each action captioned "退出软件(&Q)". The close then runs
        // from the event loop while the call is held, not inside this check. closeAsked stops a
        // second close from being queued.
        const auto callIsOut = [&] {
            if (m_sim.requestsSince(mark, u"GetPackageStatusReport"_s).isEmpty())
                return false;
            if (!closeAsked) {
                closeAsked = true;
                if (byMenu) {
                    for (QAction *action : g_mainWindow->findChildren<QAction *>()) {
                        if (action->text() == u"退出软件(&Q)"_s)
                            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
                    }
                } else
                    WindowSystemInput::queueClose(g_mainWindow);
            }
            return true;
        };
        // The held call gets the check above, the window and status bar through the globals, and a
        // callback that resets the simulator, all for the named operation.
        HeldCall held({callIsOut, [] { return g_mainWindow; }, [] { return g_mainWindow->statusBar(); },
                       [this] { m_sim.reset(); }, u"GetPackageStatusReport"_s});
        // Returns once the refresh has ended: at once when it is given up, else with its answer.
        QTest::mouseClick(reports.m_ui->refreshButton, Qt::LeftButton);

        QVERIFY(closeAsked);
        QVERIFY(!g_mainWindow->isVisible());
        // No late answer: no box after the question, the row as it was.
        QCOMPARE(shownTexts(), QStringList{u"您确定要退出程序吗？"_s});
        // Exactly one refresh request went out, and the row still has its inserted state, so no
        // part of a later answer was applied.
        QCOMPARE(m_sim.requestsSince(mark, u"GetPackageStatusReport"_s).size(), 1);
        QSqlQuery state(ADOConnection1());
        QVERIFY(state.exec(u"SELECT MsgState FROM Message WHERE ID = 'R0001'"_s) && state.next());
        QCOMPARE(state.value(0).toString(), u"提交"_s);
        QVERIFY(QuitRequest::isPending());
    }

    void closeRules_data()
    {
        // Each row gives the DirectClose value, the queued answer (0 for none), whether close()
        // must succeed, and whether the exit question must appear.
        QTest::addColumn<int>("directClose");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("asked");
        QTest::newRow("direct") << 1 << 0 << true << false;
        QTest::newRow("asked, OK") << 0 << int(Dialogs::IdOk) << true << true;
        QTest::newRow("asked, cancel") << 0 << int(Dialogs::IdCancel) << false << true;
    }

    void closeRules()
    {
        QFETCH(int, directClose);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, asked);
        prepareFolder(m_sim);
        startAndLogin(u"demo"_s, u"demo123"_s);
        QTRY_COMPARE(ProductList.size(), 7);
        Dialogs::clearShown();
        DirectClose = directClose;
        if (answer)
            Dialogs::queueAnswer(answer);
        // close() returns whether the window actually closed. With DirectClose 1, no question is
        // asked.
        QCOMPARE(g_mainWindow->close(), closes);
        QCOMPARE(shownTexts().contains(u"您确定要退出程序吗？"_s), asked);
        // The tips timer and the skin timer keep running only when the close was refused.
        QCOMPARE(g_mainWindow->tipsTimer->isActive(), !closes);
        QCOMPARE(g_mainWindow->skinData->isActive(), !closes);
        // A quit the user confirmed ends the program, whatever call is out.
        QCOMPARE(QuitRequest::isPending(), closes);
    }

    void quitSaysWhatIsKept_data()
    {
        QTest::addColumn<int>("directClose");
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing kept") << 0 << false;
        QTest::newRow("a package kept, asked") << 0 << true;
        QTest::newRow("a package kept, direct") << 1 << true;
    }

    // A quit while a package row waits for the database says where the row is kept.
    void quitSaysWhatIsKept()
    {
        QFETCH(int, directClose);
        QFETCH(bool, kept);
        prepareFolder(m_sim);
        startAndLogin(u"demo"_s, u"demo123"_s);
        QTRY_COMPARE(ProductList.size(), 7);
        // The write wait and the retry interval are shortened for this test. The scope guard puts
        // both back to -1 however the test ends.
        setDatabaseWriteWait(0);
        PackageRecorder::setRetryInterval(1);
        const auto restore = qScopeGuard([] {
            setDatabaseWriteWait(-1);
            PackageRecorder::setRetryInterval(-1);
        });
        std::optional<WriteLockHolder> lock;
        if (kept) {
            // The lock on the local database file is taken by this process, so the recorded row
            // has to wait. record() returns a non-empty value for it.
            lock.emplace(WriteLockHolder::Holder::ThisProcess, LocalDatabaseFile());
            QVERIFY(lock->held());
            const FieldValues row{{u"ID"_s, u"6601"_s}, {u"UD"_s, u"demo"_s}, {u"MsgState"_s, u"提交"_s}};
            QVERIFY(!PackageRecorder::instance()->record(LocalDatabaseFile(), u"6601"_s, row).isEmpty());
        }
        Dialogs::clearShown();
        DirectClose = directClose;
        // An answer is queued only when DirectClose is 0, because only then is the question asked.
        if (directClose == 0)
            Dialogs::queueAnswer(Dialogs::IdOk);
        QVERIFY(g_mainWindow->close());
        // The closing message about kept rows appears once when a row is waiting, and not at all
        // otherwise.
        const QStringList told = shownTexts().filter(u"尚未记入本地数据库"_s);
        QCOMPARE(told.size(), kept ? 1 : 0);
        if (kept) {
            const QString keptFile = QDir::toNativeSeparators(PackageRecorder::keptFile(LocalDatabaseFile()));
            // The message has to give the count, "有 1 个", and the kept file path in the platform's
            // native separators.
            QVERIFY2(told.first().contains(u"有 1 个"_s) && told.first().contains(keptFile), qPrintable(told.first()));
            // Once the lock is released, the test waits up to 600000 ms (ten minutes) for the
            // recorder to write out its pending row.
            lock->release();
            QTRY_COMPARE_WITH_TIMEOUT(PackageRecorder::instance()->pendingCount(), 0, 600000);
        }
    }

    void skinMenuAppliesAndStores()
    {
        prepareFolder(m_sim);
        startAndLogin(u"demo"_s, u"demo123"_s);
        // Triggering the skin action sets the global index, the loaded skin and the application
        // style sheet. It also leaves only this action checked in the skin menu.
        g_mainWindow->m_ui->appleGreenSkinAction->trigger();
        QCOMPARE(SkinIndex, 2);
        QCOMPARE(g_mainWindow->skinData->loadedSkin(), 2);
        QCOMPARE(qApp->styleSheet(), Skin::styleSheet(2));
        for (QAction *item : g_mainWindow->skinMenu->actions())
            QCOMPARE(item->isChecked(), item == g_mainWindow->m_ui->appleGreenSkinAction);
        // The choice is also written to SystemSet.ini under SysSet/SkinIndex. The default of -1
        // would show that the key is missing.
        QCOMPARE(IniFile(m_folder->filePath(u"SystemSet.ini"_s)).readInteger(u"SysSet"_s, u"SkinIndex"_s, -1), 2);
    }

    void webPageTakesTheWholeWidth()
    {
        prepareFolder(m_sim);
        startAndLogin(u"demo"_s, u"demo123"_s);
        QTRY_COMPARE(ProductList.size(), 7);
        // Both widgets are created without a parent. showInTab reparents them into the window,
        // which then owns them.
        auto *noticeBoard = new QWidget;
        auto *members = new QWidget;
        // Page 10 hides the left column and places the widget on webPage with its skin registered.
        // Page 4 shows the left column again.
        g_mainWindow->showInTab(noticeBoard, 10);
        QVERIFY(g_mainWindow->m_ui->leftColumn->isHidden());
        QCOMPARE(g_mainWindow->m_ui->pages->currentIndex(), 10);
        QCOMPARE(noticeBoard->parentWidget(), g_mainWindow->m_ui->webPage);
        QVERIFY(g_mainWindow->skinData->isRegistered(noticeBoard));
        g_mainWindow->showInTab(members, 4);
        QVERIFY(!g_mainWindow->m_ui->leftColumn->isHidden());
        QCOMPARE(g_mainWindow->m_ui->pages->currentIndex(), 4);
        QVERIFY(members->isVisible());
    }

    void networkIndicatorFollowsTheProbe()
    {
        prepareFolder(m_sim);
        // No login here: only the main window is created, after the login settings are reset, and
        // checkNetwork is called directly with each probe result.
        LoginSettings = LoginMemory();
        g_mainWindow = new MainWindow;
        NetProbe::setProbe([] { return false; });
        g_mainWindow->checkNetwork();
        // A failed probe shows the disconnected text in red and clears NetConnected. A good probe
        // shows the normal text and leaves the network timer running.
        QCOMPARE(g_mainWindow->connectionPane->text(), u"互联网状态：连接断开"_s);
        QVERIFY(g_mainWindow->connectionPane->styleSheet().contains(u"red"_s));
        QVERIFY(!NetConnected);
        NetProbe::setProbe([] { return true; });
        g_mainWindow->checkNetwork();
        QCOMPARE(g_mainWindow->connectionPane->text(), u"互联网状态：连接正常"_s);
        QVERIFY(g_mainWindow->networkTimer->isActive());
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
