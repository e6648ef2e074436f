/*
 * Builds and runs the program's main window. The constructor creates the fixed parts: status
 * panes, image lists, popup menus, hidden navigation groups, timers, skin and tray icon. The first
 * non-spontaneous show then reads Main_UI.xml into the menu bar, tool bar and navigation groups,
 * binding each item to a command by its event id. It fills the account panel and posts an event
 * that loads products, the number rule, the product tables and the MMS limits in that order; a
 * failure there requests the program's end. Closing the window ends the login window's modal loop,
 * which is the program's loop.
 */
#include "Unit_MainForm.h"
#include "ui_Unit_MainForm.h"

#include "AccountProducts.h"
#include "Ansi.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Log.h"
#include "NavigationBar.h"
#include "PCService.h"
#include "QuitRequest.h"
#include "Skin.h"
#include "Unit_MyMD5.h"
#include "unit_ConfigFiles.h"
#include "unit_Login.h"
#include "unit_Public.h"
#include "unit_SendMsg.h"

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

#include <stdexcept>

using namespace Qt::StringLiterals;

// Filled by LoadProducts from the service's product list; it is cleared before each fill, so a
// reply without a body leaves it empty.
QStringList ProductList;
QString ReportMenuFlags;
// Set by FormShow and again by TimerTipsTimer at midnight; nothing in this file clears it.
bool TipsPending = false;
// Set by FormShow from the primary screen; the three stay 0 when there is none.
int ScreenWidth = 0;
int ScreenHeight = 0;
int TaskbarHeight = 0;

// Set by createWindowsAndRun before the single-instance check.
TFrm_MainForm *Frm_MainForm = nullptr;

namespace {

// ShowInTab hides Panel1 for this page only; PageCompose is the compose window's page.
constexpr int PageWeb = 10;
constexpr int PageCompose = 5;
const QString NetUp = u"互联网状态：连接正常"_s;
const QString NetDown = u"互联网状态：连接断开"_s;
// Joins a dialog's headline and the error text below it.
const QString LineBreak = u"\n\r"_s;

// A SoapError gives its own message; any other exception's what() is read in the local 8-bit
// encoding.
QString errorTextOf(const std::exception &e)
{
    if (const auto *soap = dynamic_cast<const SoapError *>(&e))
        return soap->message();
    return QString::fromLocal8Bit(e.what());
}

// A reply without the part the caller relies on is an error of the call, not a crash.
template<typename T>
const T &required(const std::optional<T> &part, const char *what)
{
    if (!part)
        throw std::runtime_error(std::string("The answer has no ") + what + ".");
    return *part;
}

// SkinIndex values outside the skin menu fall back to the first skin.
int validSkinIndex(int index)
{
    // With four skins, for example, 4 or -1 both give 0, while 2 stays 2.
    return index >= 0 && index < Skin::count() ? index : 0;
}

// A status pane is one line high: texts of several lines (the submission results) show their
// lines side by side and elided, with the whole text as the tip, instead of growing the bar.
class StatusPaneLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // The height is fixed at the font height plus 6 pixels; only the width comes from QLabel.
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), fontMetrics().height() + 6}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height() + 6}; }

protected:
    // CRs are dropped and LFs become spaces, so "ok\r\nfail" is drawn as "ok fail". The text is
    // elided on the right inside a margin of 3 pixels on each side.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect().adjusted(3, 0, -3, 0);
        QString line = text();
        line.replace(u"\r"_s, QString()).replace(u'\n', u' ');
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(area, int(alignment()), fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
    }

    bool event(QEvent *e) override
    {
        // Only a text of several lines shows itself whole as the tip; any other tool-tip event
        // goes to QLabel.
        if (e->type() == QEvent::ToolTip && text().contains(u'\n')) {
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
            return true;
        }
        return QLabel::event(e);
    }
};

// Red text marks a lost connection, black a working one.
void setIndicator(QLabel *pane, bool up)
{
    pane->setText(up ? NetUp : NetDown);
    pane->setStyleSheet(up ? u"color: black;"_s : u"color: red;"_s);
}

} // namespace

TFrm_MainForm::TFrm_MainForm(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::TFrm_MainForm)
{
    // FormCreate runs after setupUi, because it reaches into the widgets of ui.
    ui->setupUi(this);
    FormCreate();
}

TFrm_MainForm::~TFrm_MainForm()
{
    delete ui;
}

void TFrm_MainForm::FormCreate()
{
    // The minimise button does nothing in this window.
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    // The navigation pane starts at 190 pixels; stretch factor 1 gives the right pane all width
    // gained on resizing.
    ui->Splitter1->setSizes({190, 834});
    ui->Splitter1->setStretchFactor(1, 1);
    ui->LvProducts->setColumnWidth(0, 60);
    ui->LvProducts->setColumnWidth(1, 65);
    ui->LvProducts->setColumnWidth(2, 60);

    // Must exist before ApplySkin below and before any showEmbedded call, which registers forms
    // with it.
    SkinData1 = new TSkinData(this);
    SkinData1->setObjectName(u"SkinData1"_s);

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(u"ToolBar2"_s);
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar2->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, ToolBar2);

    // A hidden holiday table with five columns: name, date type, month, day, and the solar date in
    // the current year.
    ListViewTmp = new QTreeWidget(this);
    ListViewTmp->setObjectName(u"ListViewTmp"_s);
    ListViewTmp->setHeaderLabels({u"节日名称"_s, u"日期类型"_s, u"月"_s, u"日"_s, u"对应当年的阳历日期"_s});
    ListViewTmp->hide();

    createStatusPanes();
    createImageLists();
    createPopupMenus();
    createDesignGroups();

    TimerNetCheck = new QTimer(this);
    TimerNetCheck->setObjectName(u"TimerNetCheck"_s);
    // The network indicator is refreshed once a second.
    TimerNetCheck->setInterval(1000);
    connect(TimerNetCheck, &QTimer::timeout, this, &TFrm_MainForm::TimerNetCheckTimer);
    TimerTips = new QTimer(this);
    TimerTips->setObjectName(u"TimerTips"_s);
    // Under a second, so that at least one tick can fall within the second 00:00:00 that
    // TimerTipsTimer looks for.
    TimerTips->setInterval(501);
    connect(TimerTips, &QTimer::timeout, this, &TFrm_MainForm::TimerTipsTimer);
    TimerHeartbeat = new QTimer(this);
    TimerHeartbeat->setObjectName(u"TimerHeartbeat"_s);

    // SkinIndex is used only after the settings are loaded, and through validSkinIndex, because a
    // stored value can lie outside the skin menu.
    LoadSystemSettings(this);
    ApplySkin(validSkinIndex(SkinIndex));
    createTrayIcon();
    // The indicator is live from here on, also while the login window is open.
    TimerNetCheck->start();
}

// Left to right: the login account (185 pixels), the network indicator (176), the message pane,
// the download progress (296) and the version (106).
void TFrm_MainForm::createStatusPanes()
{
    QFont paneFont;
    paneFont.setFamilies({u"宋体"_s, u"SimSun"_s, u"WenQuanYi Micro Hei"_s});
    paneFont.setPixelSize(12);
    ui->sbrMain->setFont(paneFont);
    ui->sbrMain->setSizeGripEnabled(false);

    // A width of 0 would leave the pane's width free; every call here passes a fixed width.
    auto pane = [this](const QString &name, int width) {
        auto *label = new QLabel(ui->sbrMain);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        if (width > 0)
            label->setFixedWidth(width);
        return label;
    };
    RzStatusPane2 = pane(u"RzStatusPane2"_s, 185);
    RzStatusPane3 = pane(u"RzStatusPane3"_s, 176);
    // A StatusPaneLabel, so that a multi-line submission result keeps the bar one line high.
    RzStatusPane1 = new StatusPaneLabel(ui->sbrMain);
    RzStatusPane1->setObjectName(u"RzStatusPane1"_s);
    RzStatusPane1->setFrameShape(QFrame::StyledPanel);
    RzStatusPane1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    RzProgressStatus1 = new QProgressBar(ui->sbrMain);
    RzProgressStatus1->setObjectName(u"RzProgressStatus1"_s);
    RzProgressStatus1->setFixedWidth(296);
    RzProgressStatus1->setRange(0, 100);
    RzProgressStatus1->setValue(0);
    RzProgressStatus1->setTextVisible(true);
    RzProgressStatus1->setAccessibleName(u"下载进度"_s);
    RzVersionInfoStatus1 = pane(u"RzVersionInfoStatus1"_s, 106);

    ui->sbrMain->addWidget(RzStatusPane2);
    ui->sbrMain->addWidget(RzStatusPane3);
    // Stretch 1 gives the message pane all the width the fixed panes leave over.
    ui->sbrMain->addWidget(RzStatusPane1, 1);
    ui->sbrMain->addWidget(RzProgressStatus1);
    ui->sbrMain->addWidget(RzVersionInfoStatus1);
}

// The 17 pictures are loaded once and added to each of the eight lists, which differ only in name
// and icon size (32 or 16 pixels).
void TFrm_MainForm::createImageLists()
{
    QList<QPixmap> pictures;
    for (int i = 0; i < 17; ++i)
        pictures.append(QPixmap(u":/icons/tool_%1.png"_s.arg(i, 2, 10, QLatin1Char('0'))));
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

void TFrm_MainForm::createPopupMenus()
{
    auto menu = [this](const QString &name, const QList<QAction *> &actions) {
        auto *m = new QMenu(this);
        m->setObjectName(name);
        m->addActions(actions);
        return m;
    };
    PopupMenu1 = menu(u"PopupMenu1"_s, {ui->N3, ui->N4});
    PopupMenu2 = menu(u"PopupMenu2"_s, {ui->N6, ui->N7, ui->N9, ui->N10});
    PopupMenu3 = menu(u"PopupMenu3"_s, {ui->N42, ui->N43});
    PopupMenu4 = menu(u"PopupMenu4"_s, {ui->N47, ui->N48, ui->N49});
    // These tags are the skin indexes that N6Click reads, so the order of the skin menu is the
    // order of the skins.
    ui->N6->setProperty("Tag", 0);
    ui->N7->setProperty("Tag", 1);
    ui->N9->setProperty("Tag", 2);
    ui->N10->setProperty("Tag", 3);

    const struct
    {
        QAction *action;
        TNotifyEvent handler;
    } bindings[] = {
        {ui->N3, &TFrm_MainForm::N3Click},   {ui->N4, &TFrm_MainForm::N4Click},
        {ui->N6, &TFrm_MainForm::N6Click},   {ui->N7, &TFrm_MainForm::N7Click},
        {ui->N9, &TFrm_MainForm::N9Click},   {ui->N10, &TFrm_MainForm::N10Click},
        {ui->N42, &TFrm_MainForm::N42Click}, {ui->N43, &TFrm_MainForm::N43Click},
        {ui->N47, &TFrm_MainForm::N47Click}, {ui->N48, &TFrm_MainForm::N48Click},
        {ui->N49, &TFrm_MainForm::N49Click},
    };
    // Each action calls its own handler with itself as the sender.
    for (const auto &b : bindings) {
        QAction *action = b.action;
        const TNotifyEvent handler = b.handler;
        connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
    }
}

// The whole group bar stays hidden. BuildUiFromXml adds the file's groups after the three design
// groups, so those file groups start at index 3.
void TFrm_MainForm::createDesignGroups()
{
    RzGroupBar2 = new TGroupBar(ui->Panel3);
    RzGroupBar2->setObjectName(u"RzGroupBar2"_s);
    ui->Panel3Layout->addWidget(RzGroupBar2);
    // The account panel takes the navigation bar's place.
    RzGroupBar2->hide();

    const QSize itemSize(32, 32);
    auto addItems = [this, itemSize](TGroupBarGroup *group, const QList<QPair<QString, TNotifyEvent>> &items) {
        for (const auto &item : items) {
            // Design items have no icon; their size is 32 by 32.
            QToolButton *button = group->addItem(item.first, QIcon(), itemSize);
            const TNotifyEvent handler = item.second;
            connect(button, &QToolButton::clicked, this, [this, button, handler] { (this->*handler)(button); });
        }
    };
    // pageCommand picks buttons of this group by position: 0 compose, 1 send records, 2 contacts,
    // 3 phrases, 4 holidays, 5 birthdays. Reordering these items changes which command each menu
    // entry runs.
    RzGroup1 = RzGroupBar2->addGroup(u"常用任务"_s);
    addItems(RzGroup1, {{u"编写信息"_s, &TFrm_MainForm::RzGroup1Items1Click},
                        {u"发送记录"_s, &TFrm_MainForm::RzGroup1Items3Click},
                        {u"通信录"_s, &TFrm_MainForm::RzGroup1Items0Click},
                        {u"常用短语"_s, &TFrm_MainForm::RzGroup1Items2Click},
                        {u"节假日"_s, &TFrm_MainForm::RzGroup1Items4Click},
                        {u"生日祝福"_s, &TFrm_MainForm::RzGroup1Items5Click}});
    RzGroup2 = RzGroupBar2->addGroup(u"账号管理"_s);
    addItems(RzGroup2, {{u"账户信息"_s, &TFrm_MainForm::RzGroup2Items0Click},
                        {u"账单明细"_s, &TFrm_MainForm::RzGroup2Items1Click},
                        {u"修改密码"_s, &TFrm_MainForm::RzGroup2Items2Click},
                        {u"子账号"_s, &TFrm_MainForm::RzGroup2Items3Click}});
    // This group gets no items here.
    RzGroup3 = RzGroupBar2->addGroup(u"其他功能"_s);
    RzGroup1->hide();
    RzGroup2->hide();
    RzGroup3->hide();
}

// RzTrayIcon1 then stays unset; FormShow checks it before setting the tip.
void TFrm_MainForm::createTrayIcon()
{
    // Desktops without a notification area simply have no tray icon.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    RzTrayIcon1 = new QSystemTrayIcon(this);
    RzTrayIcon1->setObjectName(u"RzTrayIcon1"_s);
    QIcon icon = QApplication::windowIcon();
    // Without an application icon the tray shows the first toolbar picture.
    if (icon.isNull())
        icon = QIcon(u":/icons/tool_00.png"_s);
    RzTrayIcon1->setIcon(icon);
    RzTrayIcon1->show();
}

// ---- Showing ----

void TFrm_MainForm::showEvent(QShowEvent *event)
{
    // m_shown makes FormShow run only once. Shows that come from the window system (spontaneous)
    // never start it.
    QMainWindow::showEvent(event);
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    FormShow();
}

// The order matters. The XML interface must build before the navigation bar opens a group.
// Products are loaded through a posted event, so the window is drawn before the service calls run.
void TFrm_MainForm::FormShow()
{
    // The update thread and the notice board start here once their windows exist.
    ReadSmsIni();

    const QString caption = OemInfo.AppTitle + u" V"_s + BuildInfo::release();
    setWindowTitle(caption);
    if (RzTrayIcon1)
        RzTrayIcon1->setToolTip(caption);

    // Also ticks the matching skin menu entry and writes the index back to SystemSet.ini.
    SetSkinIndex(validSkinIndex(SkinIndex));
    // Pages are switched only from code (ShowInTab), never by tabs.
    ui->PageControl1->tabBar()->hide();

    LoadAccountInfo();

    QString error;
    if (!BuildUiFromXml(&error)) {
        LogError(u"Code:85801,执行[Main_UI]时发生错误,"_s + error);
        Dialogs::messageBox(this, u"读取配置文件失败!"_s, u"错误提示"_s, Dialogs::Ok, Dialogs::NoIcon);
        QuitRequest::request();
        return;
    }
    // Index 3 is the first group read from Main_UI.xml, after the three design groups.
    RzGroupBar2->openGroup(3);
    RzVersionInfoStatus1->setText(u"Ver:"_s + BuildInfo::release());

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        ScreenWidth = screen->geometry().width();
        ScreenHeight = screen->geometry().height();
        // The room the desktop keeps for its panel at the bottom.
        TaskbarHeight = screen->geometry().bottom() - screen->availableGeometry().bottom();
    }
    TimerTips->setInterval(501);
    TimerTips->start();
    TipsPending = true;

    // LoadProducts runs from the event loop after FormShow has returned.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_LOADPRODUCTS)));
    // The login window goes out of sight, but its modal loop keeps running as the program's loop.
    if (frm_login)
        frm_login->hideKeepingLoop();
    QCoreApplication::processEvents();
}

void TFrm_MainForm::customEvent(QEvent *event)
{
    if (event->type() == QEvent::Type(WM_LOADPRODUCTS)) {
        LoadProducts();
        return;
    }
    QMainWindow::customEvent(event);
}

// ---- Pages ----

void TFrm_MainForm::ShowInTab(QWidget *form, int index)
{
    // A null form, or an index outside the page control, does nothing.
    if (!form || index < 0 || index >= ui->PageControl1->count())
        return;
    // The web pages use the whole width.
    ui->Panel1->setVisible(index != PageWeb);
    showEmbedded(form, index);
}

// The form is moved into the page's layout only the first time; the page must have a layout. Every
// call registers the form with the skin again and makes the page current.
void TFrm_MainForm::showEmbedded(QWidget *form, int index)
{
    QWidget *page = ui->PageControl1->widget(index);
    if (form->parentWidget() != page) {
        form->setParent(page);
        page->layout()->addWidget(form);
    }
    SkinData1->addNestedForm(form);
    form->show();
    ui->PageControl1->setCurrentIndex(index);
    page->setVisible(true);
}

// ---- Skins ----

void TFrm_MainForm::ApplySkin(int index)
{
    SkinData1->loadSkin(index);
    if (!SkinData1->isActive())
        SkinData1->setActive(true);
}

// An index outside the menu unticks every entry but is still stored and written. For example, 7
// with four skins leaves no entry ticked and writes "7".
void TFrm_MainForm::SetSkinIndex(int index)
{
    const QList<QAction *> items = PopupMenu2->actions();
    for (QAction *item : items)
        item->setChecked(false);
    if (index >= 0 && index < items.size())
        items.at(index)->setChecked(true);
    SkinIndex = index;
    WriteIniString(AppPath + u"SystemSet.ini"_s, u"SysSet"_s, u"SkinIndex"_s, QString::number(index));
}

// The sender's Tag picks the skin. N7, N9 and N10 forward their own sender here, so each applies
// its own index.
void TFrm_MainForm::N6Click(QObject *Sender)
{
    const int tag = Sender->property("Tag").toInt();
    ApplySkin(tag);
    SetSkinIndex(tag);
}

void TFrm_MainForm::N7Click(QObject *Sender)
{
    N6Click(Sender);
}

void TFrm_MainForm::N9Click(QObject *Sender)
{
    N6Click(Sender);
}

void TFrm_MainForm::N10Click(QObject *Sender)
{
    N6Click(Sender);
}

// ---- Timers ----

void TFrm_MainForm::TimerNetCheckTimer()
{
    // The check runs on the windows' thread each second; the result is shared through
    // NetConnected.
    NetConnected = IsNetworkConnected();
    setIndicator(RzStatusPane3, NetConnected);
}

void TFrm_MainForm::TimerTipsTimer()
{
    // The timer is stopped while the handler runs and started again, so the next tick counts from
    // the end of the handler.
    TimerTips->stop();
    // A tick within the second 00:00:00 marks the day's tips as due again.
    if (Clock::now().toString(u"HH:mm:ss"_s) == u"00:00:00"_s)
        TipsPending = true;
    // The holiday and birthday tips run here when they are due, once their windows exist.
    TimerTips->start();
}

// Clears the message pane and resets the progress bar to 0.
void TFrm_MainForm::TerminateProc()
{
    RzStatusPane1->clear();
    RzProgressStatus1->setValue(0);
}

// ---- Closing ----

void TFrm_MainForm::closeEvent(QCloseEvent *event)
{
    // A refused close leaves the window open and skips FormClose.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TFrm_MainForm::FormCloseQuery()
{
    // Only the low byte of DirectClose counts: 0 asks first, anything else closes at once. For
    // example, 256 has a low byte of 0, so it asks.
    if ((DirectClose & 0xFF) == 0
        && Dialogs::messageBox(this, u"您确定要退出程序吗？"_s, u"提示"_s, Dialogs::OkCancel, Dialogs::Question)
               != Dialogs::IdOk)
        return false;
    // The skin and the tips timer stop before the window closes.
    SkinData1->setActive(false);
    TimerTips->stop();
    LogInfo(u"Code:144401,退出客户端."_s);
    return true;
}

// Queued, so the loop ends only after this close event has been handled.
void TFrm_MainForm::FormClose()
{
    // The login window's loop is the program's loop: closing it ends the program.
    if (frm_login)
        QMetaObject::invokeMethod(frm_login, &TFrm_Login::endModalLoop, Qt::QueuedConnection);
}

// ---- Main_UI.xml ----

QObject *TFrm_MainForm::findComponent(const QString &name) const
{
    // An empty name gives null, which the lookups in BuildUiFromXml read as no component given.
    if (name.isEmpty())
        return nullptr;
    return findChild<QObject *>(name);
}

void TFrm_MainForm::bindCommand(QObject *item, const QString &eventId)
{
    // An unknown event id, or an entry without a handler, leaves the item unbound. The entry is
    // copied by value into the lambda, and commandStarted is emitted with the handler's name
    // before the handler runs.
    const RObjectEvent *found = FindEventEntry(eventId);
    if (!found || !found->Handler)
        return;
    const RObjectEvent entry = *found;
    auto run = [this, item, entry] {
        emit commandStarted(QString::fromLatin1(entry.HandlerName));
        (this->*entry.Handler)(item);
    };
    // Qt has already flipped a checkable action when triggered arrives. The blocked setChecked
    // flips it back without a signal, so only the command itself changes the mark.
    if (auto *action = qobject_cast<QAction *>(item)) {
        connect(action, &QAction::triggered, this, [action, run](bool checked) {
            // A check mark changes only where a command sets it.
            if (action->isCheckable()) {
                const QSignalBlocker block(action);
                action->setChecked(!checked);
            }
            run();
        });
    } else if (auto *button = qobject_cast<QAbstractButton *>(item)) {
        // Items that are neither actions nor buttons get no binding.
        connect(button, &QAbstractButton::clicked, this, run);
    }
}

// The event table is built first, because bindCommand looks entries up in it. A file that fails to
// load also logs and requests the end; a build failure only returns its error. Every named
// component's kind is checked before any menu or button is built.
bool TFrm_MainForm::BuildUiFromXml(QString *errorText)
{
    BuildEventTable();
    MainUiDocument doc;
    const MainUiReadResult read = ReadMainUiFile(AppPath + u"Main_UI.xml"_s, &doc);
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
    // Holds one entry per tool button, separators included, so the tool-bar loop can take the menu
    // at the same index n.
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
        // Opening the view menu calls N5Click each time.
        if (m.title == u"视图"_s)
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { N5Click(menu); });
        for (const MainUiMenuItem &i : m.items) {
            QAction *action = menu->addAction(i.title);
            action->setEnabled(i.enabled);
            // A checked item becomes checkable; unchecked items are not checkable at all.
            if (i.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            action->setVisible(!IsHiddenForAccount(i.eventValue, false));
            bindCommand(action, i.eventId);
        }
    }
    setMenuBar(menuBar);
    MainMenu2 = menuBar;

    // Tool bar, in document order.
    ToolBar2->clear();
    // Without a tool-bar image list the icons are 32 by 32.
    const QSize iconSize = toolImages ? toolImages->size() : QSize(32, 32);
    ToolBar2->setIconSize(iconSize);
    for (qsizetype n = 0; n < doc.toolButtons.size(); ++n) {
        const MainUiToolButton &b = doc.toolButtons.at(n);
        const bool hidden = IsHiddenForAccount(b.eventValue, false);
        if (b.kind == MainUiToolButton::Separator) {
            QAction *separator = ToolBar2->addSeparator();
            separator->setVisible(!hidden);
            continue;
        }
        auto *button = new QToolButton(ToolBar2);
        button->setText(b.title);
        button->setEnabled(b.enabled);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setIconSize(iconSize);
        if (toolImages && b.imageIndex >= 0)
            button->setIcon(toolImages->icon(b.imageIndex));
        // A drop-down button gets a split arrow; any other button opens its menu on a plain click.
        // A right click also opens the menu at the pointer.
        if (QMenu *menu = buttonMenus.at(n)) {
            button->setMenu(menu);
            button->setPopupMode(b.kind == MainUiToolButton::DropDown ? QToolButton::MenuButtonPopup
                                                                       : QToolButton::InstantPopup);
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(button, &QWidget::customContextMenuRequested, this,
                    [button, menu](const QPoint &pos) { menu->popup(button->mapToGlobal(pos)); });
        }
        // A widget in a tool bar is shown or hidden through its holder action, not through the
        // widget itself.
        QAction *holder = ToolBar2->addWidget(button);
        holder->setVisible(!hidden);
        bindCommand(button, b.eventId);
    }

    // Navigation bar: the groups of the file follow the three design-time groups.
    if (largeImages)
        RzGroupBar2->setLargeImages(largeImages);
    if (smallImages)
        RzGroupBar2->setSmallImages(smallImages);
    // Any style other than these two gives the Outlook style.
    if (doc.navigationStyle == u"gbscategoryview"_s)
        RzGroupBar2->setStyle(TGroupBar::CategoryView);
    else if (doc.navigationStyle == u"gbstasklist"_s)
        RzGroupBar2->setStyle(TGroupBar::TaskList);
    else
        RzGroupBar2->setStyle(TGroupBar::OutlookStyle);
    // Read back from the bar, so lists set earlier serve when the file names none.
    TImageList *large = RzGroupBar2->largeImages();
    TImageList *small = RzGroupBar2->smallImages();
    for (const MainUiGroup &g : std::as_const(doc.groups)) {
        TGroupBarGroup *group = RzGroupBar2->addGroup(g.title);
        if (small)
            group->setCaptionIcon(small->icon(g.captionImageIndex), small->size());
        for (const MainUiGroupItem &i : g.items) {
            QToolButton *item = group->addItem(i.title, large ? large->icon(i.imageIndex) : QIcon(),
                                               large ? large->size() : QSize(32, 32));
            item->setVisible(!IsHiddenForAccount(i.eventValue, true));
            bindCommand(item, i.eventId);
        }
    }
    return true;
}

// ---- Account and products ----

void TFrm_MainForm::LoadAccountInfo()
{
    // The three codes: 202901 for a non-zero status, 203501 for a failed call or a missing head,
    // 204201 for a missing body or a failure while filling. None of them ends the program.
    auto report = [this](const QString &code, const QString &text) {
        Dialogs::messageBox(this, u"加载产品账号信息失败！"_s + LineBreak + text, u"提示"_s, Dialogs::Ok,
                            Dialogs::Warning);
        LogInfo(u"Code:"_s + code + u",加载产品信息失败,"_s + text);
    };
    AccountProductInfoResult result;
    try {
        // The password is sent as the MD5 hex of the remembered one.
        result = GetWebInfoSoap(false, WebParams.PCService)
                     ->GetAccountInfo(LoginSettings.user, MD5HexOfString(LoginSettings.pwd));
        const Head &head = required(result.head, "head");
        if (head.ProcessStatus != 0) {
            report(u"202901"_s, head.ErrorMessage);
            return;
        }
    } catch (const std::exception &e) {
        report(u"203501"_s, errorTextOf(e));
        return;
    }
    try {
        const AccountInfoBody &body = required(result.body, "body");
        ui->labCustomerAccount->setText(body.AccountId);
        ui->labCustomerName->setText(body.ClientName);
        ui->labCustomerState->setText(body.AccountStateDescript);
        IsSubAccountText = QString::number(body.IsSubAccount);
        ui->LvProducts->clear();
        // Room for the scroll bar once the list no longer fits.
        ui->LvProducts->setColumnWidth(1, body.AccountProduct.size() < 6 ? 85 : 65);
        for (const AccountProductResult &p : body.AccountProduct) {
            auto *row = new QTreeWidgetItem(ui->LvProducts);
            row->setText(0, QString::number(p.ProductId));
            row->setText(1, p.ProductName);
            row->setText(2, QString::number(p.Remain));
        }
    } catch (const std::exception &e) {
        report(u"204201"_s, errorTextOf(e));
    }
}

// Four service calls run in order, and the events are handled between them. Each failure shows a
// message, logs, requests the end and returns, so later steps do not run.
void TFrm_MainForm::LoadProducts()
{
    const QString user = LoginSettings.user;
    const QString password = MD5HexOfString(LoginSettings.pwd);
    const QString productsFailed = u"加载产品信息失败！"_s;
    const QString tablesFailed = u"获取服务器端全部产品的相关信息失败，确认后退出系统!"_s;

    // 1. The products.
    ArrayOfProduct products;
    QCoreApplication::processEvents();
    try {
        const ProductLstResult result = GetWebInfoSoap(false, WebParams.PCService)->CltAllIdNameType(user, password);
        const Head &head = required(result.head, "head");
        if (head.ProcessStatus != 0) {
            Dialogs::messageBox(this, productsFailed + LineBreak + head.ErrorMessage, u"提示"_s, Dialogs::Ok,
                                Dialogs::Warning);
            LogInfo(u"Code:233601,加载产品信息失败,"_s + head.ErrorMessage);
            QuitRequest::request();
            return;
        }
        // Cleared before the body is read; a missing body leaves the list empty.
        ProductList.clear();
        products = required(result.body, "body").productLst;
        // An account with no products cannot go on, so the program ends.
        if (products.isEmpty()) {
            Dialogs::messageBox(this, u"该账号没有购买可使用的产品!"_s, u"提示"_s, Dialogs::Ok, Dialogs::NoIcon);
            LogInfo(u"Code:232101,该账号没有购买可使用的产品."_s);
            QuitRequest::request();
            return;
        }
        ProductList = ProductListLines(products);
    } catch (const std::exception &e) {
        const QString text = errorTextOf(e);
        LogError(u"Code:231901,加载产品信息时发生错误,"_s + text);
        Dialogs::messageBox(this, productsFailed + LineBreak + text, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        QuitRequest::request();
        return;
    }

    // 2. The number rule.
    QCoreApplication::processEvents();
    try {
        const NumRuleResult result = GetWebInfoSoap(false, WebParams.PCService)->GetNumRule(user, password);
        // Stored only here; it is applied by SetRegExpression at the end, after all four calls
        // have succeeded.
        NumRuleText = required(result.body, "body").numRule;
    } catch (const std::exception &e) {
        LogError(u"Code:233301,获取服务器端支持的手机号正则表达式时发生错误,"_s + errorTextOf(e));
        Dialogs::messageBox(this, u"获取服务器端支持的手机号正则表达式失败!"_s, u"提示"_s, Dialogs::Ok,
                            Dialogs::NoIcon);
        QuitRequest::request();
        return;
    }

    // 3. The product tables.
    QString error;
    // Built from the product list of step 1.
    if (!BuildProductTables(products, &PrdDetails, &PrdInfos, &error)) {
        LogError(u"Code:236601,获取服务器端全部产品的相关信息时发生错误,"_s + error);
        Dialogs::messageBox(this, tablesFailed, u"提示"_s, Dialogs::Ok, Dialogs::NoIcon);
        QuitRequest::request();
        return;
    }

    // 4. The MMS limits.
    QCoreApplication::processEvents();
    try {
        const MmsProductLstResult result = GetWebInfoSoap(false, WebParams.PCService)->CltAllMmsInfo(user, password);
        // A failed ApplyMmsLimits is thrown, so the same catch logs and reports it.
        if (!ApplyMmsLimits(required(result.body, "body").mmsLst, &PrdDetails, &error))
            throw std::runtime_error(error.toStdString());
    } catch (const std::exception &e) {
        LogError(u"Code:239401,获取服务器端全部产品的相关信息时发生错误,"_s + errorTextOf(e));
        Dialogs::messageBox(this, tablesFailed, u"提示"_s, Dialogs::Ok, Dialogs::NoIcon);
        QuitRequest::request();
        return;
    }

    // 5.-7.
    if (frm_sendmsg)
        ShowInTab(frm_sendmsg, PageCompose);
    RzStatusPane2->setText(u"登录账号:"_s + CurrentUserName);
    // Shown as connected here until the next timer tick checks again.
    setIndicator(RzStatusPane3, true);
    // A rule that cannot be set is only logged; the program goes on.
    if (!SetRegExpression(NumRuleText, &error))
        LogError(u"Code:241301,执行[SetRegExpression]时发生错误,"_s + error);
}

// ---- Commands ----

void TFrm_MainForm::pageCommand(int item)
{
    // item must index one of RzGroup1's six buttons, since at() is called before the switch.
    QObject *sender = RzGroup1->items().at(item);
    switch (item) {
    case 0: RzGroup1Items1Click(sender); break;
    case 1: RzGroup1Items3Click(sender); break;
    case 2: RzGroup1Items0Click(sender); break;
    case 3: RzGroup1Items2Click(sender); break;
    case 4: RzGroup1Items4Click(sender); break;
    case 5: RzGroup1Items5Click(sender); break;
    default: break;
    }
}

void TFrm_MainForm::clickMenuItem(QAction *item, TNotifyEvent handler)
{
    // Runs the handler only for an enabled menu item, so a tool button follows the state of its
    // menu entry.
    if (item && item->isEnabled())
        (this->*handler)(item);
}

void TFrm_MainForm::toggleSendingMark(QObject *Sender, QWidget *target)
{
    // Flips the sender's check mark and shows or hides the target with it: N21 the tool bar, N22
    // Panel1.
    const bool mark = !Sender->property("checked").toBool();
    Sender->setProperty("checkable", true);
    Sender->setProperty("checked", mark);
    target->setVisible(mark);
}

void TFrm_MainForm::unselectNavigationItem(QObject *Sender)
{
    // Only a navigation item, whose grandparent is a group, loses its check; other senders are
    // left as they are.
    if (auto *item = qobject_cast<QToolButton *>(Sender); item && item->parentWidget()
        && qobject_cast<TGroupBarGroup *>(item->parentWidget()->parentWidget()))
        item->setChecked(false);
}

// The account web pages, the settings dialog, backup and restore, the about box, the help file,
// the reports, the member manager, phrases, holidays, birthdays and the Excel wizard open here
// once their windows are part of the program.
void TFrm_MainForm::N2Click(QObject *) {}
void TFrm_MainForm::N25Click(QObject *) {}
void TFrm_MainForm::N26Click(QObject *) {}
void TFrm_MainForm::N27Click(QObject *) {}
void TFrm_MainForm::N38Click(QObject *) {}
void TFrm_MainForm::N15Click(QObject *) {}
void TFrm_MainForm::N17Click(QObject *) {}
void TFrm_MainForm::N36Click(QObject *) {}
void TFrm_MainForm::N13Click(QObject *) {}
void TFrm_MainForm::N14Click(QObject *) {}
void TFrm_MainForm::N40Click(QObject *) {}
void TFrm_MainForm::N41Click(QObject *) {}
void TFrm_MainForm::N45Click(QObject *) {}
void TFrm_MainForm::ToolBtnWebFunClick(QObject *) {}
// Bound to PopupMenu1 and PopupMenu3 in createPopupMenus.
void TFrm_MainForm::N3Click(QObject *) {}
void TFrm_MainForm::N4Click(QObject *) {}
void TFrm_MainForm::N42Click(QObject *) {}
void TFrm_MainForm::N43Click(QObject *) {}

// Commands without effect.
void TFrm_MainForm::N5Click(QObject *) {}
void TFrm_MainForm::N50Click(QObject *) {}
void TFrm_MainForm::RzGroup2Items0Click(QObject *) {}
void TFrm_MainForm::RzGroup2Items1Click(QObject *) {}
void TFrm_MainForm::RzGroup2Items3Click(QObject *) {}

void TFrm_MainForm::N28Click(QObject *)
{
    // Goes through closeEvent, so the exit question and FormClose apply.
    close();
}

void TFrm_MainForm::ToolButton1Click(QObject *)
{
    close();
}

void TFrm_MainForm::N23Click(QObject *)
{
    // Each menu and tool-bar page command forwards a position in RzGroup1 to pageCommand.
    pageCommand(0);
}

void TFrm_MainForm::N24Click(QObject *)
{
    pageCommand(1);
}

void TFrm_MainForm::N18Click(QObject *)
{
    pageCommand(2);
}

void TFrm_MainForm::N19Click(QObject *)
{
    pageCommand(3);
}

void TFrm_MainForm::N20Click(QObject *)
{
    pageCommand(4);
}

void TFrm_MainForm::N29Click(QObject *)
{
    pageCommand(5);
}

void TFrm_MainForm::ToolButton3Click(QObject *)
{
    pageCommand(0);
}

void TFrm_MainForm::ToolButton10Click(QObject *)
{
    pageCommand(1);
}

void TFrm_MainForm::ToolButton12Click(QObject *)
{
    pageCommand(2);
}

void TFrm_MainForm::ToolButton13Click(QObject *)
{
    pageCommand(3);
}

void TFrm_MainForm::ToolButton8Click(QObject *)
{
    pageCommand(4);
}

void TFrm_MainForm::ToolButton14Click(QObject *)
{
    pageCommand(5);
}

void TFrm_MainForm::N47Click(QObject *)
{
    pageCommand(0);
}

void TFrm_MainForm::N21Click(QObject *Sender)
{
    toggleSendingMark(Sender, ToolBar2);
}

void TFrm_MainForm::N22Click(QObject *Sender)
{
    toggleSendingMark(Sender, ui->Panel1);
}

void TFrm_MainForm::ToolButton11Click(QObject *)
{
    clickMenuItem(ui->N2, &TFrm_MainForm::N2Click);
}

void TFrm_MainForm::ToolButton17Click(QObject *)
{
    clickMenuItem(ui->N25, &TFrm_MainForm::N25Click);
}

void TFrm_MainForm::ToolButton16Click(QObject *)
{
    clickMenuItem(ui->N26, &TFrm_MainForm::N26Click);
}

void TFrm_MainForm::ToolButton6Click(QObject *)
{
    clickMenuItem(ui->N15, &TFrm_MainForm::N15Click);
}

void TFrm_MainForm::ToolButton18Click(QObject *Sender)
{
    // Calls N14Click directly, without the enabled check that clickMenuItem makes.
    N14Click(Sender);
}

void TFrm_MainForm::N48Click(QObject *)
{
    clickMenuItem(ui->N45, &TFrm_MainForm::N45Click);
}

void TFrm_MainForm::N49Click(QObject *)
{
    clickMenuItem(ui->N46, &TFrm_MainForm::N46Click);
}

void TFrm_MainForm::RzGroup1Items1Click(QObject *)
{
    // Without a compose window there is nothing to show.
    if (!frm_sendmsg)
        return;
    ShowInTab(frm_sendmsg, PageCompose);
    // The group tree is reloaded each time, and the plain compose mode is restored.
    frm_sendmsg->LoadGroupTree();
    frm_sendmsg->PersonalMmsMode = false;
}

void TFrm_MainForm::RzGroup1Items3Click(QObject *Sender)
{
    unselectNavigationItem(Sender);
}

void TFrm_MainForm::RzGroup1Items0Click(QObject *Sender)
{
    unselectNavigationItem(Sender);
}

void TFrm_MainForm::RzGroup1Items2Click(QObject *Sender)
{
    unselectNavigationItem(Sender);
}

void TFrm_MainForm::RzGroup1Items4Click(QObject *Sender)
{
    unselectNavigationItem(Sender);
}

void TFrm_MainForm::RzGroup1Items5Click(QObject *Sender)
{
    unselectNavigationItem(Sender);
}

void TFrm_MainForm::RzGroup2Items2Click(QObject *Sender)
{
    // Runs N27 only when its menu entry is enabled, then unticks the navigation item.
    clickMenuItem(ui->N27, &TFrm_MainForm::N27Click);
    unselectNavigationItem(Sender);
}

void TFrm_MainForm::N46Click(QObject *)
{
    // Created on demand inside TabSheet6's layout when no compose window exists yet.
    if (!frm_sendmsg) {
        frm_sendmsg = new Tfrm_sendmsg(ui->TabSheet6);
        ui->TabSheet6Layout->addWidget(frm_sendmsg);
    }
    showEmbedded(frm_sendmsg, PageCompose);
    // The same compose window, switched to personal MMS mode after it is shown.
    frm_sendmsg->PersonalMmsMode = true;
}
