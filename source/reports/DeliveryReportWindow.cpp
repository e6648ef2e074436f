/*
 * Shows delivery reports in a grid that a DatasetModel builds over m_list's dataset, either a page
 * at a time under m_pager or, when unpagedListing is set, as one list loaded through that listing.
 * The grid's current row and the dataset's current row follow each other in both directions, and
 * each move ends in applyRowRule, which enables the row commands for that row. Each time the
 * window itself is shown again, showEvent resets the filters and loads page 1 or the latest
 * reports. It then posts WM_REPORTMENUS so that column widths and web commands are set after the
 * show. The row commands refresh one package from the web service, mark it deleted, export to a
 * workbook, or open the service's pages for the current package.
 */
#include "DeliveryReportWindow.h"
#include "ui_DeliveryReportWindow.h"

#include "AccountService.h"
#include "Ansi.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "Dataset.h"
#include "DbDates.h"
#include "Dialogs.h"
#include "HeldWebInfoCall.h"
#include "HistoryWindow.h"
#include "Launcher.h"
#include "Log.h"
#include "Md5.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "SendReportQuery.h"
#include "ServiceAnswer.h"
#include "WebAddresses.h"
#include "WebShowWindow.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

// The destructor clears this only while it still points at that window, so a window assigned here
// later is left in place.
DeliveryReportWindow *g_reportWindow = nullptr;
// Null means the paged layout; the constructor reads it for a caption and for which controls to
// hide, so it has to be set before any window is built.
ReportListing *DeliveryReportWindow::unpagedListing = nullptr;

namespace {

const QString Hint = u"提示"_s;
// The message text is shown up to this many bytes.
constexpr int BodyShownBytes = 1000;

// While the grid has the focus the wheel moves the current row, as the arrow keys do; a right
// press makes the row under the pointer current before the menu opens. A child of the grid,
// so it goes with it.
// The grid is looked at only for wheel turns and presses: the viewport still gets hide and
// destroy events while the grid around it is being torn down, and by then the grid is no
// longer an item view.
class GridPointerRules : public QObject
{
public:
    // The viewport is stored now because the grid can no longer be asked for it during teardown;
    // parenting to the grid means no one else keeps or deletes the filter.
    explicit GridPointerRules(QAbstractItemView *grid)
        : QObject(grid), m_grid(grid), m_viewport(grid->viewport())
    {
        // Wheel and mouse events of a scroll area arrive at its viewport, not at the grid, so the
        // filter sits there.
        grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool wheel = event->type() == QEvent::Wheel;
        const bool rightPress = event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
        // Every other event type returns before the pointer comparison, and wheel or press events
        // of other objects pass through unchanged.
        if ((!wheel && !rightPress) || watched != m_viewport)
            return false;
        if (wheel) {
            // Without focus the wheel scrolls as usual.
            if (!m_grid->hasFocus())
                return false;
            // Turned towards the user (or not at all): down; away from the user: up.
            const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
            // One key per wheel event whatever its size: a delta of +120 or +240 gives one Key_Up,
            // and -120 or 0 gives one Key_Down.
            QKeyEvent key(QEvent::KeyPress, delta <= 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            // sendEvent delivers at once, so the row has already moved when true keeps the
            // viewport from also scrolling.
            QCoreApplication::sendEvent(m_grid, &key);
            return true;
        }
        // Outside any row indexAt is invalid and the current row stays as it was.
        const QModelIndex index = m_grid->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (index.isValid())
            m_grid->setCurrentIndex(index);
        // False lets the viewport still handle the press itself.
        return false;
    }

private:
    QAbstractItemView *m_grid;
    // Compared with, never called: it may be half gone when its last events arrive.
    const QObject *m_viewport;
};

} // namespace

// m_list is built from SendReportQrMsg() and m_pager with ReportPageSize rows per page, both
// before setupUi; the grid only ever shows m_list's dataset through m_model.
DeliveryReportWindow::DeliveryReportWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::DeliveryReportWindow)
    , m_list(SendReportQrMsg())
    , m_pager(ReportPageSize)
{
    m_ui->setupUi(this);

    const Qt::Alignment centred = Qt::AlignCenter;
    m_model = new DatasetModel(m_list.dataset(), this);
    // The order here fixes the grid's column indexes used below and in setMenusAndWidths: ID 0,
    // TelNum 4, SndCov 9, BgnDate 11, twelve columns in all.
    m_model->setColumns({
        {u"ID"_s, u"信息编号"_s},
        {u"PrdID"_s, u"产品编号"_s, centred},
        {u"MsgState"_s, u"状态"_s},
        {u"MsgBody"_s, u"信息内容"_s},
        // The unpaged page keeps this column hidden, under another caption.
        {u"TelNum"_s, unpagedListing ? u"扣费数量"_s : u"号码数量"_s, centred},
        {u"SndNum"_s, u"扣费数量"_s, centred},
        {u"OutFailedNum"_s, u"屏蔽数量"_s, centred},
        {u"SndErr"_s, u"取消数量"_s, centred},
        {u"SendSucc"_s, u"成功数量"_s, centred},
        {u"SndCov"_s, u"失败数量"_s, centred},
        {u"StartTime"_s, u"执行开始"_s},
        {u"BgnDate"_s, u"定时时间"_s},
    });
    m_model->setFormatter(u"MsgBody"_s, [](const QVariant &v) {
        // Null stays empty; a longer body is cut to its first BodyShownBytes bytes as
        // Ansi::leftBytes counts them.
        return v.isNull() ? QString() : Ansi::leftBytes(v.toString(), BodyShownBytes);
    });
    m_model->setFormatter(u"BgnDate"_s, [](const QVariant &v) { return DbDates::displayText(v); });
    QTableView *grid = m_ui->reportGrid;
    grid->setModel(m_model);
    // Rows are six pixels taller than a line of the grid's font; a 17-pixel line gives 23-pixel
    // rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // One width per model column; -1 leaves TelNum at the header's default. setMenusAndWidths
    // replaces all of these after each show.
    const QList<int> designWidths{80, 56, 40, 100, -1, 50, 52, 51, 60, 60, 68, 68};
    for (int c = 0; c < designWidths.size(); ++c) {
        if (designWidths.at(c) > 0)
            grid->setColumnWidth(c, designWidths.at(c));
    }
    // Owned by the grid through its QObject parent, so no pointer to it is kept.
    new GridPointerRules(grid);
    // The unpaged layout swaps the page controls for hiddenCountLabel, which find,
    // loadLatestReports and deletePackage fill.
    if (unpagedListing) {
        grid->setColumnHidden(4, true);  // TelNum
        grid->setColumnHidden(9, true);  // SndCov, the failed quantity
        for (QWidget *w : std::initializer_list<QWidget *>{m_ui->countLabel, m_ui->pageTitleLabel, m_ui->previousButton,
                                                           m_ui->nextButton, m_ui->jumpLabel, m_ui->pageCombo})
            w->hide();
        m_ui->hiddenCountLabel->show();
    }

    rowMenu = new QMenu(this);
    rowMenu->setObjectName(u"rowMenu"_s);
    rowMenu->addAction(m_ui->refreshAction);
    rowMenu->addSeparator();
    rowMenu->addAction(m_ui->lookSendingAction);
    rowMenu->addSeparator();
    rowMenu->addAction(m_ui->showHistoryAction);
    rowMenu->addSeparator();
    rowMenu->addAction(m_ui->showStatisticsAction);
    // The enables are worked out again just before the menu appears, so they match the row that
    // the right press made current.
    connect(rowMenu, &QMenu::aboutToShow, this, &DeliveryReportWindow::applyRowRule);
    // pos is in viewport coordinates; openRowMenu maps it to the screen.
    connect(grid, &QWidget::customContextMenuRequested, this, &DeliveryReportWindow::openRowMenu);

    // The grid and the dataset share one current row.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                Dataset *rows = m_list.dataset();
                // The recNo check ends the round trip: moving the dataset emits its
                // currentRowChanged, and followDatasetRow leaves the grid alone when the grid
                // already has that row.
                if (current.isValid() && current.row() != rows->recNo())
                    rows->moveTo(current.row());
            });
    // The other direction: a move made in code, such as rows->first() after reopening, becomes the
    // grid's current row.
    connect(m_list.dataset(), &Dataset::currentRowChanged, this, &DeliveryReportWindow::followDatasetRow);

    connect(m_ui->findButton, &QPushButton::clicked, this, &DeliveryReportWindow::find);
    connect(m_ui->previousButton, &QPushButton::clicked, this, &DeliveryReportWindow::previousPage);
    connect(m_ui->nextButton, &QPushButton::clicked, this, &DeliveryReportWindow::nextPage);
    connect(m_ui->pageCombo, &QComboBox::activated, this, &DeliveryReportWindow::jumpToPage);
    connect(m_ui->refreshButton, &QPushButton::clicked, this, &DeliveryReportWindow::refreshPackage);
    connect(m_ui->refreshAction, &QAction::triggered, this, &DeliveryReportWindow::refreshPackage);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &DeliveryReportWindow::deletePackage);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &DeliveryReportWindow::exportToExcel);
    // The button reopens the list after the sending page and the action does not; for the
    // number-state page only the action insists on a marked package.
    connect(m_ui->lookSendingButton, &QPushButton::clicked, this, [this] { showSendingPage(true); });
    connect(m_ui->lookSendingAction, &QAction::triggered, this, [this] { showSendingPage(false); });
    connect(m_ui->showHistoryButton, &QPushButton::clicked, this, [this] { showNumberStatePage(false); });
    connect(m_ui->showHistoryAction, &QAction::triggered, this, [this] { showNumberStatePage(true); });
    connect(m_ui->showStatisticsAction, &QAction::triggered, this, &DeliveryReportWindow::showStatisticsPage);
    connect(m_ui->showReportButton, &QPushButton::clicked, this, &DeliveryReportWindow::showMonitoringPage);
    connect(m_ui->showInBrowserButton, &QPushButton::clicked, this, &DeliveryReportWindow::showTextDataInBrowser);
    connect(m_ui->querySendReportButton, &QPushButton::clicked, this, &DeliveryReportWindow::queryPackageHistory);

    // initFilters replaces these entries on each show.
    m_ui->stateCombo->addItems(ReportFilter::stateTexts());
    // Sets the row commands for whatever the dataset holds before the first show.
    applyRowRule();
}

DeliveryReportWindow::~DeliveryReportWindow()
{
    if (g_reportWindow == this)
        g_reportWindow = nullptr;
    // m_ui is a plain pointer owned by the window; the widgets it names are children and go with
    // it.
    delete m_ui;
}

// ---- Show ----

void DeliveryReportWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The show sequence runs again only when the window itself was hidden, not each time its
    // page was.
    if (isHidden())
        m_showPending = true;
}

// m_showPending is true at construction and after hideEvent saw the window itself hidden, so
// hiding only an ancestor leaves the grid's rows in place.
void DeliveryReportWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_showPending)
        return;
    m_showPending = false;
    initFilters();
    if (unpagedListing)
        loadLatestReports();
    else if (refreshPageCount())
        showReportPage(1);
    // Posted, not called, so widths and commands are set after the show is processed; customEvent
    // picks it up.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_REPORTMENUS)));
}

void DeliveryReportWindow::customEvent(QEvent *event)
{
    if (event->type() == QEvent::Type(WM_REPORTMENUS)) {
        setMenusAndWidths();
        return;
    }
    // Any other custom event goes on to the base class.
    QWidget::customEvent(event);
}

void DeliveryReportWindow::initFilters()
{
    const QDateTime now = Clock::now();
    m_ui->endDateEdit->setDate(now.date());
    // The default range runs from seven days before Clock::now's date to that date.
    m_ui->beginDateEdit->setDate(now.addDays(-7).date());

    m_ui->productCombo->clear();
    // Entry 0 is ReportFilter::AnyText; the product is read only when productCheck is ticked.
    m_ui->productCombo->addItem(ReportFilter::AnyText);
    m_ui->productCombo->addItems(ProductList);
    m_ui->productCombo->setCurrentIndex(0);

    QStringList states = ReportFilter::stateTexts();
    SplitWithoutSpace(states, MsgStatesText, u';');
    m_ui->stateCombo->clear();
    m_ui->stateCombo->addItem(ReportFilter::AnyText);
    m_ui->stateCombo->addItems(states);
    m_ui->stateCombo->setCurrentIndex(0);
}

void DeliveryReportWindow::setMenusAndWidths()
{
    // The unpaged page has no failed-quantity column to size, and its last column keeps its width.
    const QList<int> widths = unpagedListing ? QList<int>{120, 80, 100, 200, 60, 60, 60, 60, 120, 60, 120}
                                             : QList<int>{120, 80, 60, 200, 60, 60, 60, 60, 60, 60, 120, 120};
    // The unpaged list has eleven widths, so only columns 0 to 10 are set and BgnDate keeps its
    // width; the paged list sets all twelve.
    for (int c = 0; c < widths.size(); ++c)
        m_ui->reportGrid->setColumnWidth(c, widths.at(c));
    // The web-page commands show only when ReportMenuFlags is exactly this string; any other value
    // hides them.
    const bool webPages = ReportMenuFlags == u"11111"_s;
    m_ui->lookSendingAction->setVisible(webPages);
    m_ui->showStatisticsAction->setVisible(webPages);
    m_ui->lookSendingButton->setVisible(webPages);
    // These three are hidden whatever the flags, though their slots stay connected.
    m_ui->showHistoryAction->setVisible(false);
    m_ui->showReportButton->setVisible(false);
    m_ui->showHistoryButton->setVisible(false);
}

// ---- Filter, count and pages ----

ReportFilter DeliveryReportWindow::currentFilter() const
{
    // The dates always apply; each other part is set only when its check box is ticked, otherwise
    // it keeps ReportFilter's default.
    ReportFilter filter;
    filter.user = CurrentUserName;
    filter.firstDay = m_ui->beginDateEdit->date();
    filter.lastDay = m_ui->endDateEdit->date();
    if (m_ui->packageIdCheck->isChecked())
        filter.packageId = m_ui->packageIdEdit->text().trimmed();
    if (m_ui->productCheck->isChecked())
        filter.productId = ReportFilter::productIdOfEntry(m_ui->productCombo->currentText());
    if (m_ui->stateCheck->isChecked())
        filter.state = m_ui->stateCombo->currentText().trimmed();
    if (m_ui->bodyCheck->isChecked())
        filter.bodyText = m_ui->bodyEdit->toPlainText().trimmed();
    return filter;
}

void DeliveryReportWindow::reportDatabaseError(const QString &text)
{
    Dialogs::messageBox(this, text, OemInfo.appTitle, Dialogs::Ok, Dialogs::Error);
}

bool DeliveryReportWindow::countRows(QString *error)
{
    m_ui->findButton->setEnabled(false);
    // The guard turns the find button back on at every return, the error return included.
    const auto enable = qScopeGuard([this] { m_ui->findButton->setEnabled(true); });
    const qint64 total = m_list.count(currentFilter());
    // A negative total is m_list's error signal; the pager and labels then keep their earlier
    // values.
    if (total < 0) {
        *error = m_list.lastError();
        return false;
    }
    m_pager.setTotal(total);
    m_ui->countLabel->setText(m_pager.countText());
    m_ui->pageTitleLabel->setText(m_pager.pageTitle());
    // The page list is rebuilt for the new total with page 1 selected, but no rows are read here;
    // recount and showEvent follow with page 1.
    m_ui->pageCombo->clear();
    m_ui->pageCombo->addItems(m_pager.pageEntries());
    m_ui->pageCombo->setCurrentIndex(0);
    return true;
}

bool DeliveryReportWindow::loadPage(int page, QString *error)
{
    m_ui->findButton->setEnabled(false);
    const auto enable = qScopeGuard([this] { m_ui->findButton->setEnabled(true); });
    // Set before the query, so a failed load leaves a zero count showing.
    m_ui->hiddenCountLabel->setText(u"共 0 条发送报告."_s);
    // Pages are 1-based; m_pager moves to the page only after a successful load, so a failure
    // keeps the old page number.
    if (!m_list.loadPage(currentFilter(), page, m_pager.pageSize())) {
        *error = m_list.lastError();
        return false;
    }
    m_pager.setPage(page);
    m_ui->pageTitleLabel->setText(m_pager.pageTitle());
    // Combo entries are 0-based: page 3 selects index 2.
    m_ui->pageCombo->setCurrentIndex(m_pager.page() - 1);
    applyRowRule();
    return true;
}

bool DeliveryReportWindow::refreshPageCount()
{
    QString error;
    if (countRows(&error))
        return true;
    reportDatabaseError(error);
    return false;
}

bool DeliveryReportWindow::showReportPage(int page)
{
    QString error;
    if (loadPage(page, &error))
        return true;
    reportDatabaseError(error);
    return false;
}

void DeliveryReportWindow::recount()
{
    if (refreshPageCount())
        showReportPage(1);
}

void DeliveryReportWindow::find()
{
    // The paged layout recounts and shows page 1; only the unpaged one queries here.
    if (!unpagedListing) {
        recount();
        return;
    }
    m_ui->findButton->setEnabled(false);
    const auto enable = qScopeGuard([this] { m_ui->findButton->setEnabled(true); });
    m_ui->hiddenCountLabel->setText(u"共 0 条发送报告."_s);
    Dataset *rows = m_list.dataset();
    QString error;
    if (!unpagedListing->loadMatches(rows, currentFilter(), &error)) {
        reportDatabaseError(error);
        return;
    }
    // An empty result keeps the zero count set above.
    if (!rows->isEmpty())
        m_ui->hiddenCountLabel->setText(u"共 %1 条发送报告."_s.arg(rows->recordCount()));
}

void DeliveryReportWindow::loadLatestReports()
{
    if (!unpagedListing)
        return;
    Dataset *rows = m_list.dataset();
    QString error;
    const bool loaded = unpagedListing->loadLatest(rows, CurrentUserName, &error);
    // These four go off before the error check; applyRowRule turns them back on only when rows
    // came back, so after an error or an empty result they stay off.
    m_ui->refreshAction->setEnabled(false);
    m_ui->refreshButton->setEnabled(false);
    m_ui->lookSendingButton->setEnabled(false);
    m_ui->deleteButton->setEnabled(false);
    if (!loaded) {
        reportDatabaseError(error);
        return;
    }
    if (!rows->isEmpty()) {
        m_ui->hiddenCountLabel->setText(u"共 %1 条发送报告."_s.arg(rows->recordCount()));
        applyRowRule();
    }
}

void DeliveryReportWindow::previousPage()
{
    // The bounds are checked here with a message, so neither button asks loadPage for a page
    // outside 1 to pageCount.
    if (m_pager.page() <= 1) {
        Dialogs::showMessage(u"已经是第一页！"_s);
        return;
    }
    showReportPage(m_pager.page() - 1);
}

void DeliveryReportWindow::nextPage()
{
    if (m_pager.page() >= m_pager.pageCount()) {
        Dialogs::showMessage(u"已经是最后一页！"_s);
        return;
    }
    showReportPage(m_pager.page() + 1);
}

void DeliveryReportWindow::jumpToPage(int index)
{
    // The combo reports -1 when it is empty; index 0 is page 1.
    if (index >= 0)
        showReportPage(index + 1);
}

// ---- Rows ----

void DeliveryReportWindow::followDatasetRow(int row)
{
    QTableView *grid = m_ui->reportGrid;
    // A row past the model's end, or one the grid already has, is skipped, which ends the round
    // trip with the selection-model lambda.
    if (row >= 0 && row < m_model->rowCount() && grid->currentIndex().row() != row) {
        // The column is kept; with no current index (-1) it becomes 0.
        const int column = qMax(grid->currentIndex().column(), 0);
        grid->setCurrentIndex(m_model->index(row, column));
    }
    // Runs on every dataset move, including those the grid caused.
    applyRowRule();
}

void DeliveryReportWindow::applyRowRule()
{
    const Dataset *rows = m_list.dataset();
    // A recNo below 0 means no current row, as after an empty result.
    const bool hasRow = rows->isOpen() && rows->recNo() >= 0;
    // Complete only when FinishPer reads exactly 100%; 99% or any other text leaves refresh on.
    const bool complete = hasRow && rows->asString(u"FinishPer"_s) == u"100%"_s;
    m_ui->refreshAction->setEnabled(hasRow && !complete);
    m_ui->refreshButton->setEnabled(hasRow && !complete);
    m_ui->lookSendingButton->setEnabled(hasRow);
    m_ui->deleteButton->setEnabled(hasRow);
}

void DeliveryReportWindow::openRowMenu(const QPoint &pos)
{
    rowMenu->popup(m_ui->reportGrid->viewport()->mapToGlobal(pos));
}

void DeliveryReportWindow::refreshPackage()
{
    Dataset *rows = m_list.dataset();
    // Checking the button as well means the menu action does nothing while a refresh runs or for a
    // complete package.
    if (!rows->isOpen() || rows->recNo() < 0 || !m_ui->refreshButton->isEnabled())
        return;
    m_ui->refreshButton->setEnabled(false);
    // The rule decides at the end, so a package that became complete stays closed to refresh.
    const auto closing = qScopeGuard([this] { applyRowRule(); });
    // The answer goes to the package asked about: what runs while it is out (a search, another
    // page, a timer) may change which row is current.
    const QString id = rows->asString(u"ID"_s);
    // The key is taken now and written to after the call, whatever row is current by then.
    const QVariant key = m_list.currentKey();
    if (!IsNetworkConnected()) {
        Dialogs::showMessage(u"刷新状态报告失败:请检查网络连接！"_s);
        return;
    }
    try {
        // The lambda captures user, password digest and id by value, so the call uses the values
        // of this moment.
        const PackageStatusResult result = callWebInfoHeld(
            this, WebParams.pcService,
            [user = LoginSettings.user, digest = MD5HexOfString(LoginSettings.password), id](WebInfoSoap &service) {
                return service.GetPackageStatusReport(user, digest, id);
            });
        const Head &head = required(result.head, "head");
        // ProcessStatus 0 means success; any other value shows the head's ErrorMessage and nothing
        // is written.
        if (head.ProcessStatus != 0) {
            LogError(u"Code:37201,刷新状态报告时发生错误,"_s + head.ErrorMessage);
            Dialogs::showMessage(u"刷新状态报告失败:"_s + head.ErrorMessage);
            return;
        }
        const PackageStatusBody &status = required(result.body, "body");
        int updated = 0;
        // The flag is true only on the paged layout, the one that has the failed-quantity column.
        if (m_list.writeStatus(key, status, !unpagedListing))
            updated = 1;
        else
            LogError(u"Code:36601,刷新状态报告时发生错误,"_s + m_list.lastError());
        if (updated == 1)
            Dialogs::messageBox(this, u"成功更新 %1 条发送报告！"_s.arg(updated), Hint, Dialogs::Ok,
                                Dialogs::Information);
        else
            Dialogs::messageBox(this, u"更新发送报告失败！"_s, Hint, Dialogs::Ok, Dialogs::Information);
    } catch (const AsyncTask::Abandoned &) {
        return; // the window was closed meanwhile: the program is ending
    } catch (const std::exception &e) {
        // Any other failure of the call or of the answer is logged and shown as a warning; nothing
        // is written.
        const QString error = errorTextOf(e);
        LogError(u"Code:40301,更新发送报告时发生错误,"_s + error);
        Dialogs::messageBox(this, u"更新发送报告时出错 :"_s + error, Hint, Dialogs::Ok, Dialogs::Warning);
    }
}

void DeliveryReportWindow::deletePackage()
{
    Dataset *rows = m_list.dataset();
    if (!rows->isOpen() || rows->recNo() < 0)
        return;
    m_ui->deleteButton->setEnabled(false);
    // Cancel is the default; anything but IdOk restores the enables and stops.
    const int answer = Dialogs::messageBox(this, u"确定要删除这条发送报告吗？"_s, Hint, Dialogs::OkCancel,
                                           Dialogs::Question, Dialogs::IdCancel);
    if (answer != Dialogs::IdOk) {
        applyRowRule();
        return;
    }
    // Read before the reload below changes the rows, so the log names the package that was marked.
    const QString id = rows->asString(u"ID"_s);
    int deleted = 0;
    if (m_list.markDeleted())
        deleted = 1;
    else
        LogError(u"Code:46401,删除发送记录时发生错误,"_s + m_list.lastError());
    Dialogs::messageBox(this, u"成功删除 %1 条发送报告！"_s.arg(deleted), Hint, Dialogs::Ok, Dialogs::Information);
    // Only a package that was marked is logged as deleted.
    if (deleted == 1)
        LogInfo(u"Code:47101,成功删除一条发送记录,信息包编号: ["_s + id + u']');

    // The list starts over; its errors here are logged, not shown.
    QString error;
    // The unpaged layout reloads all the user's packages; the paged one recounts and reads page 1,
    // stopping at the first failure.
    if (unpagedListing)
        unpagedListing->loadAll(rows, CurrentUserName, &error);
    else if (!countRows(&error) || !loadPage(1, &error))
        LogError(u"Code:48501,删除发送记录时发生错误,"_s + error);
    if (unpagedListing)
        m_ui->deleteButton->setEnabled(true);
    // The count label shows how many rows were loaded after the reload.
    m_ui->hiddenCountLabel->setText(u"%1 条记录"_s.arg(rows->recordCount()));
    applyRowRule();
}

// ---- Export ----

QList<DeliveryReportExport::GridColumn> DeliveryReportWindow::exportColumns() const
{
    const QTableView *grid = m_ui->reportGrid;
    const QList<DatasetModel::Column> columns = m_model->columns();
    QList<DeliveryReportExport::GridColumn> result;
    for (int c = 0; c < columns.size(); ++c) {
        // The earlier release's grid has no column for the failed quantity; its hidden columns
        // are exported too.
        if (BuildInfo::isEarlierRelease() && columns.at(c).field == u"SndCov"_s)
            continue;
        // A hidden column has no width of its own, so it is exported at the header's default
        // section size.
        const int width = grid->isColumnHidden(c) ? grid->horizontalHeader()->defaultSectionSize()
                                                  : grid->columnWidth(c);
        // The caption comes from the model header, so the unpaged TelNum caption is the one
        // exported.
        result.append({columns.at(c).field, m_model->headerData(c, Qt::Horizontal).toString(), width});
    }
    return result;
}

void DeliveryReportWindow::exportToExcel()
{
    // The earlier release exports the listed rows and needs an open dataset; otherwise every row
    // under the filter is read again over the dataset's connection, not just the shown page.
    const bool earlier = BuildInfo::isEarlierRelease();
    Dataset *rows = m_list.dataset();
    if (earlier && !rows->isOpen())
        return;
    // The commands that change or reload the list wait; each gets back the state it had.
    QList<std::pair<QWidget *, bool>> paused;
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->refreshButton, m_ui->showInBrowserButton,
                                                       m_ui->deleteButton, m_ui->exportButton}) {
        // Each widget's state is recorded before it is disabled, so the guard returns exactly what
        // was there.
        paused.append({w, w->isEnabled()});
        w->setEnabled(false);
    }
    const auto resume = qScopeGuard([&paused] {
        for (const auto &[w, enabled] : paused)
            w->setEnabled(enabled);
    });

    // The grid font's pixel size goes with the column pixel widths.
    DeliveryReportExport exporter(CurrentUserName, exportColumns(), QFontInfo(m_ui->reportGrid->font()).pixelSize());
    if (earlier) {
        // The rows as listed.
        exporter.takeListed(rows);
    } else if (!exporter.readFiltered(rows->connectionName(), currentFilter())) {
        reportDatabaseError(exporter.errorString());
        return;
    }
    if (exporter.isEmpty()) {
        Dialogs::messageBox(this, u"当前记录为空"_s, Hint, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    // Any program registered for ReportWorkbook::FileSuffix will do.
    if (!Launcher::hasProgramFor(QString::fromUtf16(ReportWorkbook::FileSuffix))) {
        LogError(u"Code:62001,执行[ExcelApp.Connect]时发生错误,"_s + u"没有可以打开 .xlsx 文件的程序"_s);
        Dialogs::messageBox(this, u"请先安装EXCEL！"_s, Hint, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    QString error;
    const QString file = ReportWorkbook::newExportFile(exporter.title(), &error);
    // An empty file name is newExportFile's failure, with error set.
    bool done = !file.isEmpty();
    // The window keeps painting while the rows are written; clicks wait.
    if (done && !exporter.write(file, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); })) {
        error = exporter.errorString();
        done = false;
    }
    if (done)
        done = ReportWorkbook::openForUser(file, &error);
    if (!done) {
        LogError(u"Code:76001,导出发送记录时发生错误,"_s + error);
        Dialogs::messageBox(this, u"导出EXCEL失败："_s + error, Hint, Dialogs::Ok, Dialogs::Warning);
    }
}

// ---- The service's pages ----

QString DeliveryReportWindow::currentPackageId() const
{
    const Dataset *rows = m_list.dataset();
    // Empty when nothing is current; the pages then get an empty message id.
    return rows->isOpen() && rows->recNo() >= 0 ? rows->asString(u"ID"_s) : QString();
}

static QString noMarkedPackageText()
{
    return BuildInfo::isEarlierRelease() ? u"请先选中某个信息包!"_s : u"请先选中一个信息包!"_s;
}

void DeliveryReportWindow::showSendingPage(bool reopenList)
{
    // ReportPageAddress fills the login and the current package id into the sending page's
    // address.
    WebShowWindow::showPage(u"查看发送直播"_s, ReportPageAddress(WebParams.sendingUrl, LoginSettings,
                                                                 ReportPlaceholders::LoginAndMessage,
                                                                 currentPackageId()));
    if (!reopenList)
        return;
    // The page may have changed the package: the list is read again from its first row.
    Dataset *rows = m_list.dataset();
    // Closing and opening runs the dataset's query again; first() then moves to the first row,
    // which the grid follows through followDatasetRow.
    rows->close();
    if (!rows->open()) {
        reportDatabaseError(rows->lastError());
        return;
    }
    if (!rows->isEmpty())
        rows->first();
    applyRowRule();
}

void DeliveryReportWindow::showNumberStatePage(bool fromMenu)
{
    const QString caption = u"号码状态查询"_s;
    QString id;
    QString day;
    // Nothing in this window adds to m_markedRows, so the date check is skipped: the menu path
    // shows the no-package message and the button opens the page with empty id and day.
    if (!m_markedRows.isEmpty()) {
        id = currentPackageId();
        day = PackageDay(id);
        // Only packages of yesterday or before have their numbers' states.
        if (!(day < Clock::now().date().toString(u"yyyy-MM-dd"_s))) {
            Dialogs::messageBox(this, u"只能查询昨天或昨天以前的信息包！"_s, caption);
            return;
        }
    } else if (fromMenu) {
        Dialogs::messageBox(this, noMarkedPackageText(), Hint);
        return;
    }
    WebShowWindow::showPage(caption, ReportPageAddress(WebParams.historyUrl, LoginSettings,
                                                       ReportPlaceholders::LoginDayAndMessage, id, day));
}

void DeliveryReportWindow::showStatisticsPage()
{
    // With m_markedRows empty here, the statistics page is never opened.
    if (m_markedRows.isEmpty()) {
        Dialogs::messageBox(this, noMarkedPackageText(), Hint);
        return;
    }
    WebShowWindow::showPage(u"查看数据分析"_s, ReportPageAddress(WebParams.statisticsUrl, LoginSettings,
                                                                 ReportPlaceholders::LoginAndMessage,
                                                                 currentPackageId()));
}

void DeliveryReportWindow::showMonitoringPage()
{
    WebShowWindow::showPage(u"监测报告"_s,
                            ReportPageAddress(WebParams.reportUrl, LoginSettings, ReportPlaceholders::Login));
}

void DeliveryReportWindow::showTextDataInBrowser()
{
    m_ui->showInBrowserButton->setEnabled(false);
    const auto enable = qScopeGuard([this] { m_ui->showInBrowserButton->setEnabled(true); });
    const QString address = TextDataAddress(WebParams.pcService, CurrentUserName, CurrentPassword);
    // StrictMode parsing leaves a malformed address invalid instead of correcting it.
    if (Launcher::openUrl(QUrl(address, QUrl::StrictMode)))
        return;
    LogError(u"Code:42201,查询历史发送报告时发生错误,"_s + u"无法打开网址："_s + address);
    Dialogs::messageBox(this, u"历史发送报告查询运行错误！"_s, Hint, Dialogs::Ok, Dialogs::Warning);
}

void DeliveryReportWindow::queryPackageHistory()
{
    m_ui->querySendReportButton->setEnabled(false);
    const auto enable = qScopeGuard([this] { m_ui->querySendReportButton->setEnabled(true); });
    // Exactly one marked row is needed; with the list empty, the message shows.
    if (m_markedRows.size() != 1) {
        Dialogs::messageBox(this, u"请选择并且只能选择一条要查询的记录!"_s, Hint, Dialogs::Ok, Dialogs::Information);
        return;
    }
    if (!g_historyWindow)
        return;
    // Column 0 is ID; the history window gets it before running modally.
    g_historyWindow->historyMsgId = m_model->index(m_markedRows.first(), 0).data().toString();
    QuitRequest::execModal(g_historyWindow);
}
