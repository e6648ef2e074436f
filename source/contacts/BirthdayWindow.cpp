/*
 * Drives the birthday greetings dialog. Each show the program requests refills the product list,
 * resets the group to the book's root and rebuilds the month and day range lists from
 * Clock::today() through BirthdayPlan::Range. runQuery turns the chosen range and group into
 * BirthdayPlan's statement and lists each matching member's mobile, name and birthday. send then
 * schedules one personalised SMS per listed row through SubmissionRunner, showing a
 * SubmitProgressWindow either embedded in progressPanel or floating. m_rangesOn and m_listedOn
 * record the day the lists were made, and listsAreOfToday checks them before both querying and
 * sending.
 */
#include "BirthdayWindow.h"
#include "ui_BirthdayWindow.h"

#include "AddressBook.h"
#include "BuildInfo.h"
#include "BirthdayPlan.h"
#include "CalendarText.h"
#include "Clock.h"
#include "DataModule.h"
#include "DbDates.h"
#include "SqlRows.h"
#include "Dialogs.h"
#include "Log.h"
#include "ProgramState.h"
#include "SmsSubmitService.h"
#include "SubmissionRunner.h"
#include "SubmitProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

using namespace Qt::StringLiterals;

// Starts null; this file only defines it.
BirthdayWindow *g_birthdayWindow = nullptr;

namespace {

const QString Hint = u"提示"_s;
const QString RootGroupName = u"名片薄"_s;

// Shows an Ok-only message box under the shared caption Hint, with no icon unless one is passed.
void box(QWidget *owner, const QString &text, Dialogs::Icon icon = Dialogs::NoIcon)
{
    Dialogs::messageBox(owner, text, Hint, Dialogs::Ok, icon);
}

// Adds one action per node and then, recursively, that node's children right after it, so the flat
// menu reads in tree order. Each level indents the name by three more spaces: the root at depth 0
// has none, a child three and a grandchild six. Name and id are copied into the lambda, so the
// action does not depend on nodes once this returns.
void addGroupEntries(QMenu *menu, const QList<AddressBook::GroupNode> &nodes, int depth, QObject *receiver,
                     const std::function<void(const QString &, int)> &choose)
{
    for (const AddressBook::GroupNode &node : nodes) {
        QAction *action = menu->addAction(QString(depth * 3, u' ') + node.name);
        const QString name = node.name;
        const int id = node.id;
        QObject::connect(action, &QAction::triggered, receiver, [choose, name, id] { choose(name, id); });
        addGroupEntries(menu, node.children, depth + 1, receiver, choose);
    }
}

} // namespace

BirthdayWindow::BirthdayWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::BirthdayWindow)
{
    m_ui->setupUi(this);
    // With CustomizeWindowHint and only WindowTitleHint the frame shows a title but no close
    // button; Escape is mapped to the exit button instead.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The panel appears only while an embedded send is running. groupId is a hidden holder of the
    // chosen group's id as text, which runQuery reads.
    m_ui->progressPanel->setVisible(false);
    m_ui->groupId->setVisible(false);
    m_ui->exitButton->setShortcut(QKeySequence(Qt::Key_Escape));
    m_groupMenu = new QMenu(this);
    m_groupMenu->setObjectName(u"groupMenu"_s);

    connect(m_ui->startMonth, &QComboBox::activated, this, &BirthdayWindow::startMonthChosen);
    connect(m_ui->endMonth, &QComboBox::activated, this, &BirthdayWindow::endMonthChosen);
    connect(m_ui->startDay, &QComboBox::activated, this, &BirthdayWindow::startDayChosen);
    connect(m_ui->groupPickButton, &QPushButton::clicked, this, &BirthdayWindow::pickGroup);
    // The menu is rebuilt from the database each time it is about to show, so it always lists the
    // groups as they are then.
    connect(m_groupMenu, &QMenu::aboutToShow, this, &BirthdayWindow::fillGroupMenu);
    connect(m_ui->insertNameButton, &QPushButton::clicked, this, &BirthdayWindow::insertNameMarker);
    connect(m_ui->queryButton, &QPushButton::clicked, this, &BirthdayWindow::runQuery);
    connect(m_ui->sendButton, &QPushButton::clicked, this, &BirthdayWindow::send);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &QDialog::reject);
    // Mouse moves over the pick button are watched so the menu can pop up at the cursor; see
    // eventFilter.
    m_ui->groupPickButton->installEventFilter(this);
    m_ui->groupPickButton->setMouseTracking(true);
}

BirthdayWindow::~BirthdayWindow()
{
    delete m_ui;
}

void BirthdayWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program resets the window; spontaneous shows from the window
    // system keep what the user entered.
    if (!event->spontaneous())
        prepareShow();
}

void BirthdayWindow::prepareShow()
{
    // Only products of type 1 from operator 7 are listed, each as its id, two spaces and its name;
    // send takes the id back as the text before the first space.
    m_ui->productCombo->clear();
    for (const ProductDetail &p : std::as_const(ProductDetails)) {
        if (p.productType == 1 && p.operatorId == 7)
            m_ui->productCombo->addItem(p.productId + u"  "_s + p.name);
    }
    // No product is preselected, so send refuses until the user picks one.
    m_ui->productCombo->setCurrentIndex(-1);
    m_ui->groupName->setText(RootGroupName);
    // Starts at the root group, id -1, the same id fillGroupMenu gives the root entry.
    m_ui->groupId->setText(u"-1"_s);
    buildRangeLists();
    m_ui->memberList->clear();
    // An invalid m_listedOn marks the member list as not queried.
    m_listedOn = QDate();
    m_ui->messageText->clear();
}

// ---- The range lists ----

void BirthdayWindow::buildRangeLists()
{
    // m_rangesOn records the day these lists were made on, so listsAreOfToday can tell when
    // midnight has passed.
    const BirthdayPlan::Range range{Clock::today()};
    m_rangesOn = range.today;
    m_ui->startMonth->clear();
    m_ui->endMonth->clear();
    m_ui->startDay->clear();
    m_ui->endDay->clear();
    for (int m : range.months()) {
        m_ui->startMonth->addItem(CalendarText::monthText(m), m);
        m_ui->endMonth->addItem(CalendarText::monthText(m), m);
    }
    // setCurrentIndex does not emit activated, so the handlers are called by hand to fill the day
    // lists; startMonthChosen also replaces the endMonth items added above with the months from
    // the start month on.
    m_ui->startMonth->setCurrentIndex(0);
    m_ui->endMonth->setCurrentIndex(0);
    startMonthChosen();
    endMonthChosen();
}

void BirthdayWindow::fillDays(QComboBox *combo, int month)
{
    // Fills the combo with the range's days for month, keeping each day number as item data, and
    // selects the first.
    const BirthdayPlan::Range range{Clock::today()};
    combo->clear();
    for (int d : range.days(month))
        combo->addItem(CalendarText::dayText(d), d);
    combo->setCurrentIndex(0);
}

void BirthdayWindow::startMonthChosen()
{
    const int month = m_ui->startMonth->currentData().toInt();
    // Guards an empty combo: currentData() with no item converts to 0.
    if (month <= 0)
        return;
    fillDays(m_ui->startDay, month);
    const BirthdayPlan::Range range{Clock::today()};
    // End months begin at the start month so the end cannot precede the start; the first is
    // selected and its days filled.
    m_ui->endMonth->clear();
    for (int m : range.monthsFrom(month))
        m_ui->endMonth->addItem(CalendarText::monthText(m), m);
    m_ui->endMonth->setCurrentIndex(0);
    endMonthChosen();
}

void BirthdayWindow::endMonthChosen()
{
    const int month = m_ui->endMonth->currentData().toInt();
    if (month > 0)
        fillDays(m_ui->endDay, month);
}

void BirthdayWindow::startDayChosen()
{
    // Only when start and end share a month can the end day precede the start day. Then the end
    // days become a copy of the start days from the chosen one on. Example: start 12日 and end 5日
    // in the same month leave end days 12日 through the last start day, with 12日 selected. If the
    // end day is already at or after the start day, nothing changes.
    if (m_ui->startMonth->currentText() != m_ui->endMonth->currentText())
        return;
    if (m_ui->endDay->currentData().toInt() >= m_ui->startDay->currentData().toInt())
        return;
    m_ui->endDay->clear();
    for (int i = m_ui->startDay->currentIndex(); i < m_ui->startDay->count(); ++i)
        m_ui->endDay->addItem(m_ui->startDay->itemText(i), m_ui->startDay->itemData(i));
    m_ui->endDay->setCurrentIndex(0);
}

// ---- Group popup ----

bool BirthdayWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Records the last global cursor position over the pick button; the base result is returned,
    // so the event is never swallowed.
    if (watched == m_ui->groupPickButton && event->type() == QEvent::MouseMove)
        m_popupPoint = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    return QDialog::eventFilter(watched, event);
}

void BirthdayWindow::pickGroup()
{
    // Pops up at the last recorded mouse position, or at the button's bottom-left corner while no
    // position has been recorded and the point is still null.
    const QPoint at = m_popupPoint.isNull()
                          ? m_ui->groupPickButton->mapToGlobal(m_ui->groupPickButton->rect().bottomLeft())
                          : m_popupPoint;
    m_groupMenu->popup(at);
}

void BirthdayWindow::fillGroupMenu()
{
    m_groupMenu->clear();
    // Choosing an entry trims the indent spaces added by addGroupEntries and stores the id as text
    // in the hidden groupId field.
    const auto choose = [this](const QString &name, int id) {
        m_ui->groupName->setText(name.trimmed());
        m_ui->groupId->setText(QString::number(id));
    };
    // A root entry with id -1 heads the menu. Its children load from the group table only when the
    // data module and its table exist; otherwise the menu holds the root alone.
    AddressBook::GroupNode root;
    root.id = -1;
    root.name = RootGroupName;
    if (g_dataModule && g_dataModule->t_LinkGrp)
        root.children = AddressBook::loadGroups(g_dataModule->t_LinkGrp, -1);
    addGroupEntries(m_groupMenu, {root}, 0, this, choose);
}

void BirthdayWindow::insertNameMarker()
{
    // Inserts BirthdayPlan's name marker at the cursor; send passes the text, with each member's
    // name, to BirthdayPlan::personalise.
    m_ui->messageText->insertPlainText(QString::fromUtf16(BirthdayPlan::NameMarker));
}

// ---- Query ----

void BirthdayWindow::runQuery()
{
    // When the day has changed, the lists are rebuilt and the query is refused, since the chosen
    // months and days would fall in other years.
    if (!listsAreOfToday())
        return;
    m_ui->memberList->clear();
    // Cleared before querying so a failed query leaves an empty, unqueried list rather than a
    // stale one.
    m_listedOn = QDate();
    // The day the ranges were built, which listsAreOfToday has just confirmed is today.
    const QDate today = m_rangesOn;
    // Month and day numbers are read back from the combo texts, e.g. 9月 gives 9; the group id is
    // the hidden field's text, -1 for the root.
    const BirthdayPlan::Query q = BirthdayPlan::memberQuery(
        CalendarText::leadingNumber(m_ui->startMonth->currentText()),
        CalendarText::leadingNumber(m_ui->startDay->currentText()),
        CalendarText::leadingNumber(m_ui->endMonth->currentText()),
        CalendarText::leadingNumber(m_ui->endDay->currentText()), m_ui->groupId->text().toInt(), today);
    if (!g_dataModule) {
        LogError(u"Code:26301,执行[TFrm_Birthday.BitBtn1Click]时发生错误,"_s + u"no database"_s);
        return;
    }
    // Read straight from the engine: the whole book is scanned, and the driver's row cache
    // would cost as much again as the scan.
    SqlRows query(g_dataModule->Conn().connectionName());
    QVariantMap params;
    // Each parameter key loses its first character, the colon, before going to SqlRows.
    for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
        params.insert(it.key().mid(1), it.value());  // without the ':'
    if (!query.exec(q.sql, params)) {
        LogError(u"Code:26301,执行[TFrm_Birthday.BitBtn1Click]时发生错误,"_s + query.lastError());
        return;
    }
    QList<QTreeWidgetItem *> rows;
    // Columns 1 to 3 of each row become the item's texts 0 to 2, which send reads as mobile, name
    // and birthday. The birthday is normalised through DbDates so that send can parse it with
    // DbDates::DateFormat.
    while (query.next()) {
        rows.append(new QTreeWidgetItem(QStringList{query.value(1).toString(), query.value(2).toString(),
                                                    DbDates::dateText(DbDates::dateFromDb(query.value(3))), QString()}));
    }
    // An error met while stepping discards every row built so far, so the list is either complete
    // or empty.
    if (!query.lastError().isEmpty()) {
        qDeleteAll(rows);
        LogError(u"Code:26301,执行[TFrm_Birthday.BitBtn1Click]时发生错误,"_s + query.lastError());
        return;
    }
    // m_listedOn is set only after all rows are in, which marks the list as of today.
    m_ui->memberList->addTopLevelItems(rows);
    m_listedOn = today;
}

bool BirthdayWindow::listsAreOfToday()
{
    const QDate today = Clock::today();
    // Passes when the ranges were built today and the member list is of today or empty, since an
    // empty list has no dates to go stale. Otherwise it rebuilds, clears and warns, and the caller
    // must stop.
    if (m_rangesOn == today && (m_listedOn == today || m_ui->memberList->topLevelItemCount() == 0))
        return true;
    buildRangeLists();
    m_ui->memberList->clear();
    m_listedOn = QDate();
    box(this, u"日期已经改变，生日范围已按今天重新列出，请重新选择并查询！"_s, Dialogs::Warning);
    return false;
}

// ---- Sending ----

void BirthdayWindow::setLocked(bool locked)
{
    // Locking shows the progress panel and disables the inputs and buttons that could start
    // another run or change its data, the exit button included.
    m_ui->progressPanel->setVisible(locked);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->queryGroup), static_cast<QWidget *>(m_ui->sendButton),
                       static_cast<QWidget *>(m_ui->exitButton), static_cast<QWidget *>(m_ui->productCombo),
                       static_cast<QWidget *>(m_ui->sendTimeEdit)})
        w->setEnabled(!locked);
}

bool BirthdayWindow::event(QEvent *event)
{
    // The lock and unlock events are handled and consumed here; the progress window sends the lock
    // when it is shown.
    if (event->type() == WM_BIRTHDAY_LOCK) {
        setLocked(true);
        return true;
    }
    if (event->type() == WM_BIRTHDAY_UNLOCK) {
        setLocked(false);
        return true;
    }
    return QDialog::event(event);
}

void BirthdayWindow::closeEvent(QCloseEvent *event)
{
    // During a floating run, close events are ignored and reject does nothing until send clears
    // m_floatingRun at its end.
    if (m_floatingRun) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BirthdayWindow::reject()
{
    if (!m_floatingRun)
        QDialog::reject();
}

// m_submitProgress is a QPointer, so nothing happens if the progress window is already gone.
void BirthdayWindow::closeProgress()
{
    if (m_submitProgress)
        m_submitProgress->Close();
}

void BirthdayWindow::send()
{
    // Checks run in the order product, text, list and date; the first to fail warns and returns
    // with nothing changed.
    if (m_ui->productCombo->currentIndex() < 0 || m_ui->productCombo->currentText().isEmpty()) {
        box(this, u"请选择发送形式！"_s, Dialogs::Warning);
        return;
    }
    if (m_ui->messageText->toPlainText().trimmed().isEmpty()) {
        box(this, u"请填写发送内容！"_s, Dialogs::Warning);
        return;
    }
    if (m_ui->memberList->topLevelItemCount() == 0) {
        box(this, u"联系人列表为空，请指定联系人！"_s, Dialogs::Warning);
        return;
    }
    // The years of the greetings are those of the day the list was made on.
    if (!listsAreOfToday())
        return;
    // Copied after the date check; prepare gives it to sendTime, so each greeting's year comes
    // from the day of the query.
    const QDate listedOn = m_listedOn;
    // The product id is the combo text before its first space, as prepareShow wrote it.
    const QString productId = m_ui->productCombo->currentText().section(u' ', 0, 0);
    // Disabled for the whole run and enabled again on the network failure path and after every run
    // end.
    m_ui->sendButton->setEnabled(false);
    if (!IsNetworkConnected()) {
        box(this, u"提交失败：网络连接已断开！"_s);
        LogInfo(u"Code:31701,生日祝福,提交失败,网络连接已断开."_s);
        m_ui->sendButton->setEnabled(true);
        return;
    }

    // Created without a parent. In the embedded case it is reparented into progressPanel;
    // otherwise it floats as a top-level window. m_submitProgress tracks it until releaseProgress.
    m_submitProgress = new SubmitProgressWindow(nullptr);
    SubmitProgressWindow *progress = m_submitProgress;
    // The window must know its caller before it first shows: showing sends the lock. The
    // earlier release floats the progress window above this one, which it disables whole; its
    // run cannot be stopped.
    progress->noticeMode = false;
    progress->setCaller(SubmitProgressWindow::CallerBirthday, this);
    const bool floating = BuildInfo::isEarlierRelease();
    m_floatingRun = floating;
    if (!floating) {
        progress->hide();
        progress->setParent(m_ui->progressPanel);
        progress->setWindowFlags(Qt::Widget);
        m_ui->progressPanel->layout()->addWidget(progress);
        m_ui->progressPanel->setVisible(true);
    }
    progress->setNotice(u"正在提交生日祝福短信......"_s);
    progress->show();
    progress->setTotal(m_ui->memberList->topLevelItemCount() - 1);
    progress->setDone(0);

    // All inputs are read once before the run, so every row's call uses the same values whatever
    // the widgets show meanwhile.
    const QString text = m_ui->messageText->toPlainText();
    const QTime time = m_ui->sendTimeEdit->time();
    const QString url = WebParams.smsSubmit;
    const QString user = CurrentUserName;
    const QString password = CurrentPassword;
    // The list is sent from its end; each accepted greeting leaves it.
    const int count = m_ui->memberList->topLevelItemCount();
    // sending[i] remembers which item call i came from, so accepted deletes exactly that row.
    QList<QTreeWidgetItem *> sending(count, nullptr);
    SubmissionRunner::Rows work;
    work.count = count;
    work.prepare = [&](int i) -> SubmissionRunner::Call {
        // Sending from the end means deleting an accepted row never shifts the index of a row
        // still to go: with 3 rows, calls 0, 1 and 2 take rows 2, 1 and 0.
        QTreeWidgetItem *row = m_ui->memberList->topLevelItem(count - 1 - i);
        sending[i] = row;
        const QDate birthday = QDate::fromString(row->text(2), QString::fromUtf16(DbDates::DateFormat));
        if (!birthday.isValid())
            throw std::runtime_error("the member " + row->text(0).toStdString() + " has no birthday");
        // The send time comes from the birthday, the day the list was queried on and the chosen
        // time of day, through BirthdayPlan::sendTime.
        const QString sendTime = BirthdayPlan::sendTimeText(BirthdayPlan::sendTime(birthday, listedOn, time));
        const QString mobile = row->text(0);
        const QString greeting = BirthdayPlan::personalise(text, row->text(1));
        // The returned call captures copies of every value it needs, so it stays usable after
        // prepare returns; the inner [&] refers to those copies.
        return [=] {
            return SubmissionRunner::submit(
                [&] {
                    // The corporation id is always sent empty.
                    return GetService1Soap(false, url)->g_SchedulerSubmit(user, password, QString(), productId, sendTime,
                                                                          mobile, greeting);
                },
                u"Code:50701,执行[TFrm_Birthday.Submiting]时发生错误,"_s);
        };
    };
    work.accepted = [&](int i, const SubmissionOutcome &) {
        // The row is deleted only while it is still in the list, so an item already removed is not
        // deleted twice.
        if (m_ui->memberList->indexOfTopLevelItem(sending.at(i)) >= 0)
            delete sending.at(i);
    };
    // The earlier release's run cannot be stopped.
    work.product = productId;
    // Only a quit gives the run up: the rows are sends, not reads, and a window closed meanwhile
    // does not take back the ones still to go.
    SubmissionRunner runner(nullptr, progress,
                            floating ? SubmissionRunner::StopCheck::Never : SubmissionRunner::StopCheck::AfterRow);
    const SubmissionRunner::Result run = runner.run(work);

    const int accepted = run.accepted;
    // Every end but GivenUp closes the progress window before its message box; GivenUp shows
    // nothing.
    switch (run.end) {
    case SubmissionRunner::Result::AllAccepted:
        closeProgress();
        box(this, u"提交成功"_s);
        LogInfo(u"Code:41901,发送生日祝福短信,提交成功."_s);
        break;
    case SubmissionRunner::Result::Stopped:
        closeProgress();
        box(this, u"信息提交被终止，已成功提交 "_s + QString::number(accepted) + u" 条信息！"_s);
        LogInfo(u"Code:42201,发送生日祝福短信,信息提交被终止,已提交"_s + QString::number(accepted) + u" 条信息．"_s);
        break;
    case SubmissionRunner::Result::Failed: {
        closeProgress();
        const QString &result = run.failure.text;
        if (run.failure.kind == SubmissionOutcome::Unknown) {
            // No answer came for this greeting: it may have been scheduled. The row stays, and
            // the count names only the greetings the service confirmed.
            box(this, u"提交结果未知: "_s + result + u"\n已确认提交 "_s + QString::number(accepted) + u" 条信息。\n"_s
                          + u"信息可能已经提交成功。如需确认，请联系服务商；重新提交可能使号码收到重复的信息。"_s);
        } else if (accepted == 0) {
            box(this, u"提交失败："_s + result);
            LogInfo(u"Code:38201,生日祝福,提交失败,"_s + result + u"."_s);
        } else {
            const QString message = u"提交失败：前"_s + QString::number(accepted)
                                    + u"条提交成功，其他失败！\n\r失败原因为:"_s + result;
            box(this, message);
            LogInfo(u"Code:38901,生日祝福,提交失败,"_s + message + u"."_s);
        }
        break;
    }
    case SubmissionRunner::Result::GivenUp:
        // The program is ending: nothing more is shown.
        break;
    case SubmissionRunner::Result::LocalError:
        LogError(u"Code:40401,执行[TFrm_Birthday.Button2Click]时发生错误,"_s + run.error);
        closeProgress();
        box(this, u"信息提交失败！\n\r"_s + run.error, Dialogs::Warning);
        break;
    }
    // Runs after every end: it releases the progress window, hides the panel, enables sending
    // again and allows the window to close.
    SubmissionRunner::releaseProgress(m_submitProgress);
    m_ui->progressPanel->setVisible(false);
    m_ui->sendButton->setEnabled(true);
    m_floatingRun = false;
}

SubmitProgressWindow *BirthdayWindow::submitProgress() const
{
    return m_submitProgress;
}
