/*
 * Runs the window of the logged-in session. Construction builds the status panes, image lists,
 * popup menus, hidden design-time navigation groups, timers and skin, and starts the per-second
 * network indicator. The first show the program makes fetches the account, builds the menu bar,
 * tool bar and navigation groups from Main_UI.xml, binding each item to a slot found by its event
 * id, and posts an event so the products load from the loop once the window paints. Forms are
 * docked into tabs of m_ui->pages by index. A confirmed close sets m_closing, requests the quit
 * and queues endModalLoop on the login window, whose loop carries the program.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "AccountProducts.h"
#include "Ansi.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Log.h"
#include "NavigationBar.h"
#include "AccountService.h"
#include "HeldWebInfoCall.h"
#include "ServiceAnswer.h"
#include "QuitRequest.h"
#include "Skin.h"
#include "Md5.h"
#include "ConfigFiles.h"
#include "StartupFiles.h"
#include "LoginWindow.h"
#include "ProgramState.h"
#include "UpdateThread.h"
#include "BirthdayWindow.h"
#include "ComposeWindow.h"
#include "ExcelSmsWizard.h"
#include "HolidayWindow.h"
#include "TipWindow.h"
#include "MemberManagerWindow.h"
#include "DeliveryReportWindow.h"
#include "PhraseManagerWindow.h"
#include "SystemSettingsDialog.h"
#include "DatabaseBackup.h"
#include "AboutDialog.h"
#include "HelpFile.h"
#include "KeptPackages.h"
#include "AccountPagesWindow.h"
#include "WebAddresses.h"
#include "WebPage.h"
#include "WebShowWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

// Set when tips must be scheduled afresh: at the first show and on a tick whose clock reads
// midnight. tipsTick passes it to the tips controller and clears it.
bool TipsPending = false;
// Filled from the primary screen in prepareShow; they stay zero until then or when there is no
// primary screen.
int ScreenWidth = 0;
int ScreenHeight = 0;
int TaskbarHeight = 0;

MainWindow *g_mainWindow = nullptr;

namespace {

// Indices into m_ui->pages; a form shown on a page is docked into the tab of that index.
constexpr int PageWeb = 10;
constexpr int PageCompose = 5;
constexpr int PageMembers = 4;
constexpr int PageReports = 7;
constexpr int PagePhrases = 6;
const QString NetUp = u"互联网状态：连接正常"_s;
const QString NetDown = u"互联网状态：连接断开"_s;
// Separates a heading from the service's own text in message boxes.
const QString LineBreak = u"\n\r"_s;

// SkinIndex values outside the skin menu fall back to the first skin.
int validSkinIndex(int index)
{
    // For example, a SkinIndex of -1, or one equal to Skin::count(), gives 0.
    return index >= 0 && index < Skin::count() ? index : 0;
}

// A status pane is one line high: texts of several lines (the submission results) show their
// lines side by side and elided, with the whole text as the tip, instead of growing the bar.
class StatusPaneLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // The height is one text line plus 6 pixels for the frame, whatever the text holds, so a
    // multi-line text never makes the status bar taller.
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), fontMetrics().height() + 6}; }
    // A width of 0 lets the bar squeeze the pane; the text is elided instead of clipped.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height() + 6}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        // 3 pixels of padding on each side inside the frame.
        const QRect area = contentsRect().adjusted(3, 0, -3, 0);
        QString line = text();
        // Carriage returns are dropped and line feeds become spaces, so "a\n\rb" paints as "a b".
        line.replace(u"\r"_s, QString()).replace(u'\n', u' ');
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, int(alignment()), fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
    }

    bool event(QEvent *e) override
    {
        // Only a multi-line text is shown whole as the tip; any other text falls through to
        // QLabel's own tooltip handling.
        if (e->type() == QEvent::ToolTip && text().contains(u'\n')) {
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
            return true;
        }
        return QLabel::event(e);
    }
};

void setIndicator(QLabel *pane, bool up)
{
    // Black text while the connection is up, red while it is down.
    pane->setText(up ? NetUp : NetDown);
    pane->setStyleSheet(up ? u"color: black;"_s : u"color: red;"_s);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(new Ui::MainWindow)
{
    m_ui->setupUi(this);
    initialise();
    // Registers this window as the target of MainWindowAccess, whose status-text, enable and
    // compose-page requests arrive through the shell methods below.
    MainWindowAccess::setShell(this);
}

MainWindow::~MainWindow()
{
    // The update thread is stopped and joined before the panes it reports into are destroyed.
    stopUpdate();
    // Cleared only while still registered, so another window that took the place afterwards keeps
    // it.
    if (MainWindowAccess::shell() == this)
        MainWindowAccess::setShell(nullptr);
    delete m_ui;
}

void MainWindow::shellSetStatusText(const QString &text)
{
    // Null until createStatusPanes has run.
    if (statusMessage)
        statusMessage->setText(text);
}

void MainWindow::shellSetEnabled(bool enabled)
{
    setEnabled(enabled);
}

void MainWindow::shellShowComposePage()
{
    showComposePage(nullptr);
}

void MainWindow::initialise()
{
    // The minimise button does nothing in this window.
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    // Left column 190 pixels and pages 834; only the pages column grows with the window.
    m_ui->mainSplitter->setSizes({190, 834});
    m_ui->mainSplitter->setStretchFactor(1, 1);
    m_ui->productTable->setColumnWidth(0, 60);
    // The earlier release gives the name column 70 pixels, later ones 65; loadAccountInfo sets it
    // again by the number of products.
    m_ui->productTable->setColumnWidth(1, BuildInfo::isEarlierRelease() ? 70 : 65);
    m_ui->productTable->setColumnWidth(2, 60);

    skinData = new TSkinData(this);
    skinData->setObjectName(u"SkinData1"_s);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(u"ToolBar2"_s);
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, toolBar);

    // Never shown: a hidden tree created with five column headings.
    holidayScratchList = new QTreeWidget(this);
    holidayScratchList->setObjectName(u"ListViewTmp"_s);
    holidayScratchList->setHeaderLabels({u"节日名称"_s, u"日期类型"_s, u"月"_s, u"日"_s, u"对应当年的阳历日期"_s});
    holidayScratchList->hide();

    // The panes must exist before networkTimer first fires, and skinMenu and navigationBar before
    // prepareShow and buildUiFromXml use them.
    createStatusPanes();
    createImageLists();
    createPopupMenus();
    createDesignGroups();

    networkTimer = new QTimer(this);
    networkTimer->setObjectName(u"TimerNetCheck"_s);
    // The network is checked once a second.
    networkTimer->setInterval(1000);
    connect(networkTimer, &QTimer::timeout, this, &MainWindow::checkNetwork);
    tipsTimer = new QTimer(this);
    tipsTimer->setObjectName(u"TimerTips"_s);
    // tipsTick stops the timer and restarts it after each run, so the next tick counts from the
    // end of the last one.
    tipsTimer->setInterval(501);
    connect(tipsTimer, &QTimer::timeout, this, &MainWindow::tipsTick);
    heartbeatTimer = new QTimer(this);
    heartbeatTimer->setObjectName(u"TimerHeartbeat"_s);

    // The system settings load first; applySkin then reads SkinIndex, cut back into the skin
    // menu's range.
    StartupFiles::loadSystemSettings(this);
    applySkin(validSkinIndex(SkinIndex));
    createTrayIcon();
    // The indicator is live from here on, also while the login window is open.
    networkTimer->start();
}

void MainWindow::createStatusPanes()
{
    QFont paneFont;
    // The families are tried in order; the fixed pixel size sets the line height that
    // StatusPaneLabel builds its height on.
    paneFont.setFamilies({u"宋体"_s, u"SimSun"_s, u"WenQuanYi Micro Hei"_s});
    paneFont.setPixelSize(12);
    m_ui->mainStatusBar->setFont(paneFont);
    m_ui->mainStatusBar->setSizeGripEnabled(false);

    // A centred, framed label; a width of 0 or less leaves its width free.
    auto pane = [this](const QString &name, int width) {
        auto *label = new QLabel(m_ui->mainStatusBar);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        if (width > 0)
            label->setFixedWidth(width);
        return label;
    };
    accountPane = pane(u"RzStatusPane2"_s, 185);
    connectionPane = pane(u"RzStatusPane3"_s, 176);
    // Only the message pane can receive texts of several lines, so only it is a StatusPaneLabel.
    statusMessage = new StatusPaneLabel(m_ui->mainStatusBar);
    statusMessage->setObjectName(u"RzStatusPane1"_s);
    statusMessage->setFrameShape(QFrame::StyledPanel);
    statusMessage->setAlignment(BuildInfo::isEarlierRelease() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    progressPane = new QProgressBar(m_ui->mainStatusBar);
    progressPane->setObjectName(u"RzProgressStatus1"_s);
    // Fixed at 296 pixels; it runs 0 to 100 until the update thread reports sizes.
    progressPane->setFixedWidth(296);
    progressPane->setRange(0, 100);
    progressPane->setValue(0);
    progressPane->setTextVisible(true);
    progressPane->setAccessibleName(u"下载进度"_s);
    versionPane = pane(u"RzVersionInfoStatus1"_s, 106);

    m_ui->mainStatusBar->addWidget(accountPane);
    m_ui->mainStatusBar->addWidget(connectionPane);
    // Stretch 1: the message pane takes whatever width the fixed panes leave.
    m_ui->mainStatusBar->addWidget(statusMessage, 1);
    m_ui->mainStatusBar->addWidget(progressPane);
    m_ui->mainStatusBar->addWidget(versionPane);
}

void MainWindow::createImageLists()
{
    QList<QPixmap> pictures;
    // Seventeen pictures named with two-digit indices, so i = 5 loads ":/icons/tool_05.png".
    for (int i = 0; i < 17; ++i)
        pictures.append(QPixmap(u":/icons/tool_%1.png"_s.arg(i, 2, 10, QLatin1Char('0'))));
    // Eight lists, six of 32 pixels and two of 16; each receives the same seventeen pictures, so
    // they differ only in size.
    const struct
    {
        const char16_t *name;
        int size;
    } lists[] = {
        {u"ImageList_ToolBar_Big1", 32},          {u"ImageList_ToolBar_Big2", 32},
        {u"ImageList_ToolBar_Small1", 32},        {u"ImageList_Left_GroupIn_Big1", 32},
        {u"ImageList_Left_GroupIn_Big2", 32},     {u"ImageList_Left_GroupIn_Small1", 32},
        {u"ImageList_Left_GroupOut1", 16},        {u"ImageList_Left_GroupOut2", 16},
    };
    for (const auto &l : lists) {
        auto *list = new TImageList(QString::fromUtf16(l.name), QSize(l.size, l.size), this);
        for (const QPixmap &p : pictures)
            list->add(p);
        m_imageLists.append(list);
    }
}

void MainWindow::createPopupMenus()
{
    auto menu = [this](const QString &name, const QList<QAction *> &actions) {
        auto *m = new QMenu(this);
        m->setObjectName(name);
        m->addActions(actions);
        return m;
    };
    // findComponent finds these menus by object name when Main_UI.xml gives a tool button a popup
    // menu.
    backupMenu = menu(u"PopupMenu1"_s, {m_ui->backupPopupAction, m_ui->restorePopupAction});
    skinMenu = menu(u"PopupMenu2"_s, {m_ui->crystalBlueSkinAction, m_ui->skyBlueSkinAction, m_ui->appleGreenSkinAction, m_ui->winterSkinAction});
    certificationMenu = menu(u"PopupMenu3"_s, {m_ui->certificationUploadPopupAction, m_ui->certificationQueryPopupAction});
    composeMenu = menu(u"PopupMenu4"_s, {m_ui->composePopupAction, m_ui->excelSmsPopupAction, m_ui->personalMmsPopupAction});
    // The Tag is the skin index chooseSkin applies and stores; the order 0 to 3 must match the
    // order of skinMenu's actions, which setSkinIndex uses to place the check mark.
    m_ui->crystalBlueSkinAction->setProperty("Tag", 0);
    m_ui->skyBlueSkinAction->setProperty("Tag", 1);
    m_ui->appleGreenSkinAction->setProperty("Tag", 2);
    m_ui->winterSkinAction->setProperty("Tag", 3);

    const struct
    {
        QAction *action;
        Command handler;
    } bindings[] = {
        {m_ui->backupPopupAction, &MainWindow::backupFromPopup},   {m_ui->restorePopupAction, &MainWindow::restoreFromPopup},
        {m_ui->crystalBlueSkinAction, &MainWindow::chooseSkin},   {m_ui->skyBlueSkinAction, &MainWindow::chooseSkyBlueSkin},
        {m_ui->appleGreenSkinAction, &MainWindow::chooseAppleGreenSkin},   {m_ui->winterSkinAction, &MainWindow::chooseWinterSkin},
        {m_ui->certificationUploadPopupAction, &MainWindow::certificationUploadFromPopup}, {m_ui->certificationQueryPopupAction, &MainWindow::certificationQueryFromPopup},
        {m_ui->composePopupAction, &MainWindow::composeFromPopup}, {m_ui->excelSmsPopupAction, &MainWindow::excelSmsFromPopup},
        {m_ui->personalMmsPopupAction, &MainWindow::personalMmsFromPopup},
    };
    for (const auto &b : bindings) {
        QAction *action = b.action;
        const Command handler = b.handler;
        // Each action runs its handler with itself as sender; action and handler are captured by
        // value for each binding.
        connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
    }
}

void MainWindow::createDesignGroups()
{
    navigationBar = new TGroupBar(m_ui->accountColumn);
    navigationBar->setObjectName(u"RzGroupBar2"_s);
    // The bar sits in the account column only to hold the groups; it is hidden right after.
    m_ui->accountColumnLayout->addWidget(navigationBar);
    // The account panel takes the navigation bar's place.
    navigationBar->hide();

    const QSize itemSize(32, 32);
    // Design-time items pass their own button as sender, which unselectNavigationItem later
    // unchecks.
    auto addItems = [this, itemSize](TGroupBarGroup *group, const QList<QPair<QString, Command>> &items) {
        for (const auto &item : items) {
            QToolButton *button = group->addItem(item.first, QIcon(), itemSize);
            const Command handler = item.second;
            connect(button, &QToolButton::clicked, this, [this, button, handler] { (this->*handler)(button); });
        }
    };
    // Three design-time groups come first, all hidden; buildUiFromXml adds the file's groups after
    // them.
    pageGroup = navigationBar->addGroup(u"常用任务"_s);
    addItems(pageGroup, {{u"编写信息"_s, &MainWindow::showComposePage},
                        {u"发送记录"_s, &MainWindow::showReportsPage},
                        {u"通信录"_s, &MainWindow::showMemberManager},
                        {u"常用短语"_s, &MainWindow::showPhrasePage},
                        {u"节假日"_s, &MainWindow::showHolidayLists},
                        {u"生日祝福"_s, &MainWindow::showBirthdayGreetings}});
    accountGroup = navigationBar->addGroup(u"账号管理"_s);
    addItems(accountGroup, {{u"账户信息"_s, &MainWindow::accountInfoItemClicked},
                        {u"账单明细"_s, &MainWindow::billItemClicked},
                        {u"修改密码"_s, &MainWindow::passwordFromNavigation},
                        {u"子账号"_s, &MainWindow::subAccountItemClicked}});
    // This group gets no items here.
    otherGroup = navigationBar->addGroup(u"其他功能"_s);
    pageGroup->hide();
    accountGroup->hide();
    otherGroup->hide();
}

void MainWindow::createTrayIcon()
{
    // Desktops without a notification area simply have no tray icon.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(u"RzTrayIcon1"_s);
    QIcon icon = QApplication::windowIcon();
    // Falls back to the first tool picture when the application has no window icon.
    if (icon.isNull())
        icon = QIcon(u":/icons/tool_00.png"_s);
    trayIcon->setIcon(icon);
    trayIcon->show();
}

// ---- Showing ----

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs once, and only for a show the program makes, not for one the window system sends.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    prepareShow();
}

void MainWindow::prepareShow()
{
    // The earlier release hides the login window first and starts with the left column hidden
    // (its menu check mark stays set); it has no update thread and no account information.
    const bool earlier = BuildInfo::isEarlierRelease();
    // The earlier release hides the login window before anything loads; later releases wait until
    // the end of this method.
    if (earlier) {
        if (g_loginWindow)
            g_loginWindow->hideKeepingLoop();
        m_ui->leftColumn->setVisible(false);
    }
    // The update thread starts here once its window exists.
    showNoticeBoard();
    ReadSmsIni();
    // Returns at once on the earlier release.
    startUpdate();

    const QString caption = OemInfo.appTitle + u" V"_s + BuildInfo::release();
    setWindowTitle(caption);
    if (trayIcon)
        trayIcon->setToolTip(caption);

    // Stores the checked index back, so an out-of-range SkinIndex is written to SystemSet.ini as
    // 0.
    setSkinIndex(validSkinIndex(SkinIndex));
    // Pages are switched only through showInTab and showEmbedded; the tabs never show.
    m_ui->pages->tabBar()->hide();

    // loadAccountInfo waits on a service call; a close confirmed meanwhile sets m_closing through
    // finishClose.
    if (!earlier)
        loadAccountInfo();
    // Closed while the account was asked for: the program is ending.
    if (m_closing)
        return;

    QString error;
    if (!buildUiFromXml(&error)) {
        LogError(u"Code:85801,执行[Main_UI]时发生错误,"_s + error);
        Dialogs::messageBox(this, u"读取配置文件失败!\n"_s + error, u"错误提示"_s, Dialogs::Ok, Dialogs::NoIcon);
        // prepareShow stops here: no navigation group opens and no products are posted.
        QuitRequest::request();
        return;
    }
    // Index 3 is the first group after the three design-time groups, counting from 0.
    navigationBar->openGroup(3);
    versionPane->setText(u"Ver:"_s + BuildInfo::release());

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The full screen size, taskbar included.
        ScreenWidth = screen->geometry().width();
        ScreenHeight = screen->geometry().height();
        // The room the desktop keeps for its panel at the bottom.
        TaskbarHeight = screen->geometry().bottom() - screen->availableGeometry().bottom();
    }
    tipsTimer->setInterval(501);
    tipsTimer->start();
    // The first tick then schedules the tips before any midnight.
    TipsPending = true;

    // The products load from the loop once the window is on screen, so that it paints while they
    // load. This runs while the window is being shown: handling the pending messages here would
    // load them before it is, with the login window gone and nothing on screen meanwhile.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_LOADPRODUCTS)));
    // Later releases hide the login window only now, so it stays on screen while the account
    // loads.
    if (earlier)
        return;
    if (g_loginWindow)
        g_loginWindow->hideKeepingLoop();
}

void MainWindow::showNoticeBoard()
{
    // Release 3.0.1.8 leaves the board empty; so does an empty address, without a browser.
    if (BuildInfo::isEarlierRelease() || WebParams.publicNoticeUrl.trimmed().isEmpty())
        return;
    // The browser is made once and laid into the notice-board area; later calls only navigate
    // again.
    if (!noticeBoard) {
        noticeBoard = new WebPage(m_ui->noticeBoard);
        noticeBoard->setObjectName(u"noticeBrowser"_s);
        noticeBoard->setAccessibleName(u"公告栏"_s);
        auto *layout = new QVBoxLayout(m_ui->noticeBoard);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(noticeBoard);
    }
    noticeBoard->navigate(WebParams.publicNoticeUrl);
}

void MainWindow::customEvent(QEvent *event)
{
    if (event->type() == QEvent::Type(WM_LOADPRODUCTS)) {
        // Skipped once a close was confirmed, since loading makes service calls and shows boxes
        // for a program that is ending.
        if (!m_closing)
            loadProducts();
        return;
    }
    QMainWindow::customEvent(event);
}

// ---- Pages ----

void MainWindow::showInTab(QWidget *form, int index)
{
    // A null form or an index outside the pages is ignored.
    if (!form || index < 0 || index >= m_ui->pages->count())
        return;
    // The noticeBoard pages use the whole width; the earlier release leaves the column alone.
    if (!BuildInfo::isEarlierRelease())
        m_ui->leftColumn->setVisible(index != PageWeb);
    showEmbedded(form, index);
}

void MainWindow::showEmbedded(QWidget *form, int index)
{
    QWidget *page = m_ui->pages->widget(index);
    // The form is reparented only when it is not already on that page, so repeated shows do not
    // add it to the layout again.
    if (form->parentWidget() != page) {
        form->setParent(page);
        page->layout()->addWidget(form);
    }
    skinData->addNestedForm(form);
    form->show();
    m_ui->pages->setCurrentIndex(index);
    // The page is made visible after becoming current, in case it was hidden.
    page->setVisible(true);
}

// ---- Skins ----

void MainWindow::applySkin(int index)
{
    skinData->loadSkin(index);
    // setActive is called only once; later skin changes only load the new skin.
    if (!skinData->isActive())
        skinData->setActive(true);
}

void MainWindow::setSkinIndex(int index)
{
    const QList<QAction *> items = skinMenu->actions();
    for (QAction *item : items)
        item->setChecked(false);
    // Exactly one skin action is checked; an index outside the menu leaves none checked but is
    // still stored and written.
    if (index >= 0 && index < items.size())
        items.at(index)->setChecked(true);
    SkinIndex = index;
    WriteIniString(AppPath + u"SystemSet.ini"_s, u"SysSet"_s, u"SkinIndex"_s, QString::number(index));
}

void MainWindow::chooseSkin(QObject *Sender)
{
    // The Tag set in createPopupMenus; the three other skin commands pass their own action here.
    const int tag = Sender->property("Tag").toInt();
    applySkin(tag);
    setSkinIndex(tag);
}

void MainWindow::chooseSkyBlueSkin(QObject *Sender)
{
    chooseSkin(Sender);
}

void MainWindow::chooseAppleGreenSkin(QObject *Sender)
{
    chooseSkin(Sender);
}

void MainWindow::chooseWinterSkin(QObject *Sender)
{
    chooseSkin(Sender);
}

// ---- Timers ----

void MainWindow::checkNetwork()
{
    NetConnected = IsNetworkConnected();
    // The shared flag and the pane are refreshed together each second.
    setIndicator(connectionPane, NetConnected);
}

void MainWindow::tipsTick()
{
    // Stopped while running, so a tick that takes longer does not queue more ticks behind it.
    tipsTimer->stop();
    // With an interval under a second, some tick falls within 00:00:00 as long as each run stays
    // short.
    if (Clock::now().toString(u"HH:mm:ss"_s) == u"00:00:00"_s)
        TipsPending = true;
    if (g_tipsController) {
        if (TipsPending)
            g_tipsController->schedule.setPending();
        TipsPending = false;
        // The tips say what is wrong in the log; the timer always runs on.
        try {
            // A failure is only logged, so the timer is still restarted below.
            g_tipsController->tick();
        } catch (const std::exception &e) {
            LogError(u"Code:177501,设置生日祝福和节假日提醒时发生错误,"_s + QString::fromLocal8Bit(e.what()));
        }
    }
    tipsTimer->start();
}

void MainWindow::startUpdate()
{
    // Started once: not on the earlier release, and not again while m_updateThread is set.
    if (BuildInfo::isEarlierRelease() || m_updateThread)
        return;
    m_updateThread = new UpdateThread(AppPath, u"3.0.2.9"_s, this);
    connect(m_updateThread, &UpdateThread::statusChanged, this, [this](const QString &text) {
        statusMessage->setText(text);
    });
    connect(m_updateThread, &UpdateThread::progressChanged, this, [this](qint64 done, qint64 total) {
        // The bar counts in kibibytes so that large files stay within its integer range.
        progressPane->setMaximum(int(std::min<qint64>(total / 1024, INT_MAX)));
        progressPane->setValue(int(std::min<qint64>(done / 1024, INT_MAX)));
    });
    // When the thread ends, the message pane and bar are reset.
    connect(m_updateThread, &QThread::finished, this, &MainWindow::updateThreadEnded);
    m_updateThread->start();
}

void MainWindow::stopUpdate()
{
    if (!m_updateThread)
        return;
    // The thread is asked to stop and then joined; m_updateThread stays set, so startUpdate does
    // not start it again.
    m_updateThread->abort();
    m_updateThread->wait();
}

void MainWindow::updateThreadEnded()
{
    statusMessage->clear();
    progressPane->setValue(0);
}

// ---- Closing ----

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A declined confirmation keeps the window open; nothing of finishClose runs.
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    finishClose();
    event->accept();
}

bool MainWindow::confirmClose()
{
    // Only the low byte of DirectClose counts: 0x101 closes without asking, 0x100 asks.
    if ((DirectClose & 0xFF) == 0
        && Dialogs::messageBox(this, u"您确定要退出程序吗？"_s, u"提示"_s, Dialogs::OkCancel, Dialogs::Question)
               != Dialogs::IdOk)
        return false;
    // From here the close is confirmed: the skin and the tips stop before the window goes.
    skinData->setActive(false);
    tipsTimer->stop();
    LogInfo(u"Code:144401,退出客户端."_s);
    // Told only after the user confirmed, so a cancelled close says nothing about kept packages.
    KeptPackages::tellOnQuit(this);
    return true;
}

void MainWindow::finishClose()
{
    // Read by prepareShow and customEvent so that work waiting on the loop stops.
    m_closing = true;
    // A quit the user confirmed gives up whatever call is out, whichever way the window was
    // closed: nothing is left to take its answer, and the program must not wait for it.
    QuitRequest::request();
    // The update thread is joined here as well as in the destructor; a second stop is harmless
    // since it only aborts and waits.
    stopUpdate();
    // The login window's loop is the program's loop: closing it ends the program.
    if (g_loginWindow)
        QMetaObject::invokeMethod(g_loginWindow, &LoginWindow::endModalLoop, Qt::QueuedConnection);
}

// ---- Main_UI.xml ----

QObject *MainWindow::findComponent(const QString &name) const
{
    // An empty name means no component; findChild searches every descendant by object name and
    // returns the first match.
    if (name.isEmpty())
        return nullptr;
    return findChild<QObject *>(name);
}

void MainWindow::bindCommand(QObject *item, const QString &eventId)
{
    // An event id without an entry in the table that BuildEventTable fills leaves the item
    // unbound.
    const char *handler = FindEvent(eventId);
    if (!handler)
        return;
    auto run = [this, item, handler] {
        // commandStarted is emitted first; the handler is then called by name through the
        // meta-object system, so it must be an invokable taking one QObject pointer.
        emit commandStarted(QString::fromLatin1(handler));
        QMetaObject::invokeMethod(this, handler, Qt::DirectConnection, Q_ARG(QObject *, item));
    };
    if (auto *action = qobject_cast<QAction *>(item)) {
        connect(action, &QAction::triggered, this, [action, run](bool checked) {
            // A check mark changes only where a command sets it.
            if (action->isCheckable()) {
                const QSignalBlocker block(action);
                // Qt toggles a checkable action before triggered; this puts the mark back unseen.
                // For example, with the mark on, a click gives checked false, the mark is reset to
                // true, and toggleSendingMark then reads true, clears it and hides its target.
                action->setChecked(!checked);
            }
            run();
        });
    } else if (auto *button = qobject_cast<QAbstractButton *>(item)) {
        // Items that are neither actions nor buttons get no binding.
        connect(button, &QAbstractButton::clicked, this, run);
    }
}

bool MainWindow::buildUiFromXml(QString *errorText)
{
    // The event table must be filled before any bindCommand below looks an id up.
    BuildEventTable();
    MainUiDocument doc;
    const MainUiReadResult read = ReadMainUiFile(AppPath + u"Main_UI.xml"_s, &doc);
    // Only a file that could not be loaded requests the quit here; for both failures, prepareShow
    // logs, shows the error and requests the quit.
    if (read.status == MainUiReadResult::LoadFailed) {
        LogError(u"Code:55101,读取[Main_UI]文件时发生错误,"_s + read.errorText);
        QuitRequest::request();
        *errorText = read.errorText;
        return false;
    }
    if (read.status == MainUiReadResult::BuildFailed) {
        *errorText = read.errorText;
        return false;
    }

    // Named components must be of the kind the file expects; no name found means none.
    auto imageList = [this](const QString &name, TImageList **list) {
        *list = nullptr;
        QObject *component = findComponent(name);
        // A name with no component counts as none and leaves the list null; only a component of
        // another kind fails.
        if (!component)
            return true;
        *list = qobject_cast<TImageList *>(component);
        return *list != nullptr;
    };
    auto popupMenu = [this](const QString &name, QMenu **menu) {
        *menu = nullptr;
        QObject *component = findComponent(name);
        if (!component)
            return true;
        *menu = qobject_cast<QMenu *>(component);
        return *menu != nullptr;
    };
    auto wrongKind = [errorText](const QString &name, const char *kind) {
        *errorText = u"The component \"%1\" is not %2."_s.arg(name, QString::fromLatin1(kind));
        return false;
    };
    TImageList *toolImages = nullptr;
    if (!imageList(doc.toolBarImages, &toolImages))
        return wrongKind(doc.toolBarImages, "an image list");
    TImageList *largeImages = nullptr;
    if (!imageList(doc.largeImages, &largeImages))
        return wrongKind(doc.largeImages, "an image list");
    TImageList *smallImages = nullptr;
    if (!imageList(doc.smallImages, &smallImages))
        return wrongKind(doc.smallImages, "an image list");
    // One entry per tool button, null where it has no menu, kept parallel to doc.toolButtons so
    // the build loop can index both by n.
    QList<QMenu *> buttonMenus;
    for (const MainUiToolButton &b : std::as_const(doc.toolButtons)) {
        QMenu *menu = nullptr;
        if (!popupMenu(b.popupMenu, &menu))
            return wrongKind(b.popupMenu, "a popup menu");
        buttonMenus.append(menu);
    }

    // Menu.
    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(u"MainMenu2"_s);
    for (const MainUiMenu &m : std::as_const(doc.menus)) {
        QMenu *menu = menuBar->addMenu(m.title);
        menu->setEnabled(m.enabled);
        // Only the menu titled "视图" gets the open handler.
        if (m.title == u"视图"_s)
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { viewMenuOpened(menu); });
        for (const MainUiMenuItem &i : m.items) {
            QAction *action = menu->addAction(i.title);
            action->setEnabled(i.enabled);
            // Checked items become checkable; unchecked items are never checkable, so
            // bindCommand's mark reset touches only these.
            if (i.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // Hidden, not removed: the item is still bound below.
            action->setVisible(!IsHiddenForAccount(i.eventValue, false));
            bindCommand(action, i.eventId);
        }
    }
    setMenuBar(menuBar);
    mainMenu = menuBar;

    // Tool bar, in document order.
    toolBar->clear();
    // Buttons take the size of the named tool-bar list, or 32 by 32 when the file names none.
    const QSize iconSize = toolImages ? toolImages->size() : QSize(32, 32);
    toolBar->setIconSize(iconSize);
    for (qsizetype n = 0; n < doc.toolButtons.size(); ++n) {
        const MainUiToolButton &b = doc.toolButtons.at(n);
        const bool hidden = IsHiddenForAccount(b.eventValue, false);
        if (b.kind == MainUiToolButton::Separator) {
            QAction *separator = toolBar->addSeparator();
            separator->setVisible(!hidden);
            continue;
        }
        auto *button = new QToolButton(toolBar);
        button->setText(b.title);
        button->setEnabled(b.enabled);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setIconSize(iconSize);
        // A negative image index leaves the button without an icon.
        if (toolImages && b.imageIndex >= 0)
            button->setIcon(toolImages->icon(b.imageIndex));
        if (QMenu *menu = buttonMenus.at(n)) {
            button->setMenu(menu);
            // DropDown gives a split button; any other kind with a menu opens it on press. A
            // right-click also pops the menu up at the cursor.
            button->setPopupMode(b.kind == MainUiToolButton::DropDown ? QToolButton::MenuButtonPopup
                                                                       : QToolButton::InstantPopup);
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(button, &QWidget::customContextMenuRequested, this,
                    [button, menu](const QPoint &pos) { menu->popup(button->mapToGlobal(pos)); });
        }
        QAction *holder = toolBar->addWidget(button);
        // A widget in a tool bar is hidden through the action that holds it, not the widget
        // itself.
        holder->setVisible(!hidden);
        bindCommand(button, b.eventId);
    }

    // Navigation bar: the groups of the file follow the three design-time groups.
    if (largeImages)
        navigationBar->setLargeImages(largeImages);
    if (smallImages)
        navigationBar->setSmallImages(smallImages);
    // Any other style text, empty included, gives the Outlook style.
    if (doc.navigationStyle == u"gbscategoryview"_s)
        navigationBar->setStyle(TGroupBar::CategoryView);
    else if (doc.navigationStyle == u"gbstasklist"_s)
        navigationBar->setStyle(TGroupBar::TaskList);
    else
        navigationBar->setStyle(TGroupBar::OutlookStyle);
    // Read back from the bar, so the groups use whatever lists the bar holds, also when the file
    // named none.
    TImageList *large = navigationBar->largeImages();
    TImageList *small = navigationBar->smallImages();
    for (const MainUiGroup &g : std::as_const(doc.groups)) {
        TGroupBarGroup *group = navigationBar->addGroup(g.title);
        if (small)
            group->setCaptionIcon(small->icon(g.captionImageIndex), small->size());
        for (const MainUiGroupItem &i : g.items) {
            QToolButton *item = group->addItem(i.title, large ? large->icon(i.imageIndex) : QIcon(),
                                               large ? large->size() : QSize(32, 32));
            // Group items pass true to IsHiddenForAccount, where menu and tool-bar items pass
            // false.
            item->setVisible(!IsHiddenForAccount(i.eventValue, true));
            bindCommand(item, i.eventId);
        }
    }
    return true;
}

// ---- Account and products ----

void MainWindow::loadAccountInfo()
{
    // Every failure of this method is shown as a warning and logged at info level with its own
    // code.
    auto report = [this](const QString &code, const QString &text) {
        Dialogs::messageBox(this, u"加载产品账号信息失败！"_s + LineBreak + text, u"提示"_s, Dialogs::Ok,
                            Dialogs::Warning);
        LogInfo(u"Code:"_s + code + u",加载产品信息失败,"_s + text);
    };
    AccountProductInfoResult result;
    const QString user = LoginSettings.user;
    // The service receives the MD5 hex digest of the stored password, not the password itself.
    const QString digest = MD5HexOfString(LoginSettings.password);
    try {
        // Waits for the answer while the window stays live; a close meanwhile ends the wait with
        // AsyncTask::Abandoned.
        result = callWebInfoHeld(this, WebParams.pcService,
                                 [user, digest](WebInfoSoap &service) { return service.GetAccountInfo(user, digest); });
        // A missing head throws and is reported as 203501; a head with a nonzero status is
        // reported as 202901.
        const Head &head = required(result.head, "head");
        if (head.ProcessStatus != 0) {
            report(u"202901"_s, head.ErrorMessage);
            return;
        }
    } catch (const AsyncTask::Abandoned &) {
        return; // the window was closed meanwhile
    } catch (const std::exception &e) {
        report(u"203501"_s, errorTextOf(e));
        return;
    }
    // Errors in the body are reported separately as 204201, and the fields already set stay as
    // they are.
    try {
        const AccountInfoBody &body = required(result.body, "body");
        m_ui->customerAccount->setText(body.AccountId);
        m_ui->customerName->setText(body.ClientName);
        m_ui->customerState->setText(body.AccountStateDescript);
        IsSubAccountText = QString::number(body.IsSubAccount);
        m_ui->productTable->clear();
        // Room for the scroll bar once the list no longer fits.
        m_ui->productTable->setColumnWidth(1, body.AccountProduct.size() < 6 ? 85 : 65);
        for (const AccountProductResult &p : body.AccountProduct) {
            auto *row = new QTreeWidgetItem(m_ui->productTable);
            row->setText(0, QString::number(p.ProductId));
            row->setText(1, p.ProductName);
            row->setText(2, QString::number(p.Remain));
        }
    } catch (const std::exception &e) {
        report(u"204201"_s, errorTextOf(e));
    }
}

void MainWindow::loadProducts()
{
    const QString user = LoginSettings.user;
    const QString password = MD5HexOfString(LoginSettings.password);
    // Each failing step below shows a box, logs its own code and requests the quit; only the
    // closing SetRegExpression failure is merely logged.
    const QString productsFailed = u"加载产品信息失败！"_s;
    const QString tablesFailed = u"获取服务器端全部产品的相关信息失败，确认后退出系统!"_s;

    // 1. The products.
    ArrayOfProduct products;
    try {
        const ProductLstResult result = callWebInfoHeld(
            this, WebParams.pcService,
            [user, password](WebInfoSoap &service) { return service.CltAllIdNameType(user, password); });
        const Head &head = required(result.head, "head");
        if (head.ProcessStatus != 0) {
            Dialogs::messageBox(this, productsFailed + LineBreak + head.ErrorMessage, u"提示"_s, Dialogs::Ok,
                                Dialogs::Warning);
            LogInfo(u"Code:233601,加载产品信息失败,"_s + head.ErrorMessage);
            QuitRequest::request();
            return;
        }
        // Cleared before the empty check, so an account without products leaves ProductList empty.
        ProductList.clear();
        products = required(result.body, "body").productLst;
        if (products.isEmpty()) {
            Dialogs::messageBox(this, u"该账号没有购买可使用的产品!"_s, u"提示"_s, Dialogs::Ok, Dialogs::NoIcon);
            LogInfo(u"Code:232101,该账号没有购买可使用的产品."_s);
            QuitRequest::request();
            return;
        }
        ProductList = ProductListLines(products);
    } catch (const AsyncTask::Abandoned &) {
        return; // the window was closed meanwhile: the program is ending
    } catch (const std::exception &e) {
        const QString text = errorTextOf(e);
        LogError(u"Code:231901,加载产品信息时发生错误,"_s + text);
        Dialogs::messageBox(this, productsFailed + LineBreak + text, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        QuitRequest::request();
        return;
    }

    // 2. The number rule.
    try {
        const NumRuleResult result = callWebInfoHeld(this, WebParams.pcService, [user, password](WebInfoSoap &service) {
            return service.GetNumRule(user, password);
        });
        // Stored here but applied only at the end, once the product tables are built.
        NumRuleText = required(result.body, "body").numRule;
    } catch (const AsyncTask::Abandoned &) {
        return;
    } catch (const std::exception &e) {
        LogError(u"Code:233301,获取服务器端支持的手机号正则表达式时发生错误,"_s + errorTextOf(e));
        Dialogs::messageBox(this, u"获取服务器端支持的手机号正则表达式失败!"_s, u"提示"_s, Dialogs::Ok,
                            Dialogs::NoIcon);
        QuitRequest::request();
        return;
    }

    // 3. The product tables.
    QString error;
    // The tables are built from the products fetched in step 1.
    if (!BuildProductTables(products, &ProductDetails, &ProductInfos, &error)) {
        LogError(u"Code:236601,获取服务器端全部产品的相关信息时发生错误,"_s + error);
        Dialogs::messageBox(this, tablesFailed, u"提示"_s, Dialogs::Ok, Dialogs::NoIcon);
        QuitRequest::request();
        return;
    }

    // 4. The MMS limits.
    try {
        const MmsProductLstResult result = callWebInfoHeld(
            this, WebParams.pcService,
            [user, password](WebInfoSoap &service) { return service.CltAllMmsInfo(user, password); });
        // A failure to apply the limits is thrown into the same handler, so it gets the same box
        // and code as a failed call.
        if (!ApplyMmsLimits(required(result.body, "body").mmsLst, &ProductDetails, &error))
            throw std::runtime_error(error.toStdString());
    } catch (const AsyncTask::Abandoned &) {
        return;
    } catch (const std::exception &e) {
        LogError(u"Code:239401,获取服务器端全部产品的相关信息时发生错误,"_s + errorTextOf(e));
        Dialogs::messageBox(this, tablesFailed, u"提示"_s, Dialogs::Ok, Dialogs::NoIcon);
        QuitRequest::request();
        return;
    }

    // 5.-7.
    if (g_composeWindow)
        showInTab(g_composeWindow, PageCompose);
    accountPane->setText(u"登录账号:"_s + CurrentUserName);
    // Marked up regardless of the last check; the next checkNetwork tick sets it again.
    setIndicator(connectionPane, true);
    if (!SetRegExpression(NumRuleText, &error))
        LogError(u"Code:241301,执行[SetRegExpression]时发生错误,"_s + error);
}

// ---- Commands ----

void MainWindow::pageCommand(int item)
{
    // The index must lie within pageGroup's items, since at() is read before the switch; that item
    // is passed as sender so its mark is cleared.
    QObject *sender = pageGroup->items().at(item);
    switch (item) {
    case 0: showComposePage(sender); break;
    case 1: showReportsPage(sender); break;
    case 2: showMemberManager(sender); break;
    case 3: showPhrasePage(sender); break;
    case 4: showHolidayLists(sender); break;
    case 5: showBirthdayGreetings(sender); break;
    default: break;
    }
}

void MainWindow::clickMenuItem(QAction *item, Command handler)
{
    // A missing or disabled action blocks the command, so the tool-bar and popup shortcuts follow
    // the menu item's enabled state.
    if (item && item->isEnabled())
        (this->*handler)(item);
}

void MainWindow::toggleSendingMark(QObject *Sender, QWidget *target)
{
    // Read and written as properties, so both actions and buttons work; the sender becomes
    // checkable if it was not.
    const bool mark = !Sender->property("checked").toBool();
    Sender->setProperty("checkable", true);
    Sender->setProperty("checked", mark);
    target->setVisible(mark);
}

void MainWindow::unselectNavigationItem(QObject *Sender)
{
    // Only buttons inside a navigation group, whose parent's parent is a TGroupBarGroup, are
    // unchecked; menu actions and tool-bar buttons pass through.
    if (auto *item = qobject_cast<QToolButton *>(Sender); item && item->parentWidget()
        && qobject_cast<TGroupBarGroup *>(item->parentWidget()->parentWidget()))
        item->setChecked(false);
}


void MainWindow::showExcelSms(QObject *)
{
    if (g_excelSmsWizard)
        g_excelSmsWizard->exec();
}

void MainWindow::showSystemSettings(QObject *)
{
    if (g_systemSettingsDialog)
        QuitRequest::execModal(g_systemSettingsDialog);
}

void MainWindow::backupDatabase(QObject *)
{
    // Menu and popup backups differ only in the kind passed.
    DatabaseBackup::backup(this, DatabaseBackup::MenuBackup);
}

void MainWindow::backupFromPopup(QObject *)
{
    DatabaseBackup::backup(this, DatabaseBackup::PopupBackup);
}

void MainWindow::restoreDatabase(QObject *)
{
    DatabaseBackup::restore(this, DatabaseBackup::MenuRestore, Dialogs::IdCancel);
}

void MainWindow::restoreFromPopup(QObject *)
{
    DatabaseBackup::restore(this, DatabaseBackup::PopupRestore, Dialogs::IdOk);
}

void MainWindow::showAbout(QObject *)
{
    if (g_aboutDialog)
        QuitRequest::execModal(g_aboutDialog);
}

void MainWindow::openManual(QObject *)
{
    HelpFile::open(this);
}

// ---- Account web pages ----

void MainWindow::showAccountPage(const QString &page, bool flagged)
{
    // The address is built first, then the page is docked, which on later releases hides the left
    // column, and only then loaded.
    if (!g_accountPages)
        return;
    g_accountPages->pageUrl = AccountPageAddress(page, LoginSettings, flagged);
    showInTab(g_accountPages, PageWeb);
    g_accountPages->navigate();
}

void MainWindow::showAccountDetails(QObject *)
{
    showAccountPage(WebParams.accountDetails, true);
}

void MainWindow::showBillDetails(QObject *)
{
    showAccountPage(WebParams.billDetail, true);
}

void MainWindow::showSubAccounts(QObject *)
{
    // Release 3.0.1.8 shows the account-management page here.
    if (BuildInfo::isEarlierRelease())
        showAccountPage(WebParams.webFunctionPage, false);
    else
        showAccountPage(WebParams.accountManager, true);
}

void MainWindow::showPasswordPage(QObject *)
{
    // The password page is the account-manager page, with the flag.
    showAccountPage(WebParams.accountManager, true);
}

void MainWindow::showReceivedMessages(QObject *)
{
    showAccountPage(WebParams.receiveMsg, true);
}

void MainWindow::showAccountManagement(QObject *)
{
    showAccountPage(WebParams.webFunctionPage, false);
}

void MainWindow::showCertificationUpload(QObject *Sender)
{
    certificationUploadFromPopup(Sender);
}

void MainWindow::showCertificationQuery(QObject *Sender)
{
    certificationQueryFromPopup(Sender);
}

void MainWindow::certificationUploadFromPopup(QObject *)
{
    // Certification pages open in their own window, not on page 10.
    WebShowWindow::showPage(u"提交认证"_s, CertificationAddress(WebParams.uploadMobileCode, LoginSettings));
}

void MainWindow::certificationQueryFromPopup(QObject *)
{
    WebShowWindow::showPage(u"查询认证"_s, CertificationAddress(WebParams.searchDataInfo, LoginSettings));
}

// Commands without effect.
void MainWindow::viewMenuOpened(QObject *) {}
// These commands do nothing; the design-time account items bound to them are in a hidden group.
void MainWindow::noticeBoardItemClicked(QObject *) {}
void MainWindow::accountInfoItemClicked(QObject *) {}
void MainWindow::billItemClicked(QObject *) {}
void MainWindow::subAccountItemClicked(QObject *) {}

void MainWindow::quitFromMenu(QObject *)
{
    // Goes through closeEvent, so the quit is still confirmed.
    close();
}

void MainWindow::quitFromToolBar(QObject *)
{
    close();
}

void MainWindow::composeFromMenu(QObject *)
{
    // Menu, tool-bar and popup commands reach the pages through pageCommand's indices 0 to 5.
    pageCommand(0);
}

void MainWindow::reportsFromMenu(QObject *)
{
    pageCommand(1);
}

void MainWindow::membersFromMenu(QObject *)
{
    pageCommand(2);
}

void MainWindow::phrasesFromMenu(QObject *)
{
    pageCommand(3);
}

void MainWindow::holidaysFromMenu(QObject *)
{
    pageCommand(4);
}

void MainWindow::birthdaysFromMenu(QObject *)
{
    pageCommand(5);
}

void MainWindow::composeFromToolBar(QObject *)
{
    pageCommand(0);
}

void MainWindow::reportsFromToolBar(QObject *)
{
    pageCommand(1);
}

void MainWindow::membersFromToolBar(QObject *)
{
    pageCommand(2);
}

void MainWindow::phrasesFromToolBar(QObject *)
{
    pageCommand(3);
}

void MainWindow::holidaysFromToolBar(QObject *)
{
    pageCommand(4);
}

void MainWindow::birthdaysFromToolBar(QObject *)
{
    pageCommand(5);
}

void MainWindow::composeFromPopup(QObject *)
{
    pageCommand(0);
}

void MainWindow::toggleToolBar(QObject *Sender)
{
    // The toolbar's visibility follows the sender's mark.
    toggleSendingMark(Sender, toolBar);
}

void MainWindow::toggleSideBar(QObject *Sender)
{
    toggleSendingMark(Sender, m_ui->leftColumn);
}

void MainWindow::accountDetailsFromToolBar(QObject *)
{
    // Runs only while the menu's account-details action is enabled.
    clickMenuItem(m_ui->accountDetailsAction, &MainWindow::showAccountDetails);
}

void MainWindow::billDetailsFromToolBar(QObject *)
{
    clickMenuItem(m_ui->billDetailsAction, &MainWindow::showBillDetails);
}

void MainWindow::subAccountsFromToolBar(QObject *)
{
    clickMenuItem(m_ui->subAccountsAction, &MainWindow::showSubAccounts);
}

void MainWindow::systemSettingsFromToolBar(QObject *)
{
    clickMenuItem(m_ui->systemSettingsAction, &MainWindow::showSystemSettings);
}

void MainWindow::manualFromToolBar(QObject *Sender)
{
    openManual(Sender);
}

void MainWindow::excelSmsFromPopup(QObject *)
{
    clickMenuItem(m_ui->excelSmsAction, &MainWindow::showExcelSms);
}

void MainWindow::personalMmsFromPopup(QObject *)
{
    clickMenuItem(m_ui->personalMmsAction, &MainWindow::showPersonalMmsPage);
}

void MainWindow::showComposePage(QObject *)
{
    if (!g_composeWindow)
        return;
    // Shown, its group tree reloaded, and personal MMS mode left.
    showInTab(g_composeWindow, PageCompose);
    g_composeWindow->loadGroupTree();
    g_composeWindow->PersonalMmsMode = false;
}

void MainWindow::showReportsPage(QObject *Sender)
{
    // The earlier release reloads the latest reports; later releases recount instead.
    if (g_reportWindow) {
        showInTab(g_reportWindow, PageReports);
        if (BuildInfo::isEarlierRelease())
            g_reportWindow->loadLatestReports();
        else
            g_reportWindow->recount();
    }
    unselectNavigationItem(Sender);
}

void MainWindow::showMemberManager(QObject *Sender)
{
    if (g_memberManager)
        showInTab(g_memberManager, PageMembers);
    unselectNavigationItem(Sender);
}

void MainWindow::showPhrasePage(QObject *Sender)
{
    // Made on first use and kept; the left column stays as it is.
    if (!g_phraseManager) {
        // Made on first use and laid into the phrase page.
        g_phraseManager = new PhraseManagerWindow(m_ui->phrasePage);
        m_ui->phrasePageLayout->addWidget(g_phraseManager);
    }
    showEmbedded(g_phraseManager, PagePhrases);
    unselectNavigationItem(Sender);
}

void MainWindow::showHolidayLists(QObject *Sender)
{
    // Runs as a modal dialog; the navigation item is unchecked once it closes.
    if (g_holidayWindow)
        g_holidayWindow->exec();
    unselectNavigationItem(Sender);
}

void MainWindow::showBirthdayGreetings(QObject *Sender)
{
    if (g_birthdayWindow)
        g_birthdayWindow->exec();
    unselectNavigationItem(Sender);
}

void MainWindow::passwordFromNavigation(QObject *Sender)
{
    // Runs only while the change-password menu action is enabled.
    clickMenuItem(m_ui->changePasswordAction, &MainWindow::showPasswordPage);
    unselectNavigationItem(Sender);
}

void MainWindow::showPersonalMmsPage(QObject *)
{
    // Unlike showComposePage, this makes the compose window when it is missing and skips showInTab
    // and the group tree reload.
    if (!g_composeWindow) {
        g_composeWindow = new ComposeWindow(m_ui->composePage);
        m_ui->composePageLayout->addWidget(g_composeWindow);
    }
    showEmbedded(g_composeWindow, PageCompose);
    // Set after the page shows, so the compose window is in personal MMS mode from here on.
    g_composeWindow->PersonalMmsMode = true;
}
