/*
 * The message compose window: the user picks a product, writes the text, builds a recipient list
 * by typing, pasting, importing a text or table file, or picking contacts from the address book,
 * and submits it to the web service. Picking a product switches the layout through applyMode and
 * turns the memo into the message text; recipient edits pass through TellistChange, which keeps
 * the caption and the character counter current. Submission runs CommonCheck and
 * CheckProductContent, shows the shared progress window, sends the valid numbers, writes a row to
 * the local report table and leaves only the invalid lines in the list. The dialog hooks are
 * static functions set from outside; an unset hook makes its button do nothing.
 */
#include "unit_SendMsg.h"
#include "ui_unit_SendMsg.h"

#include "AddressBook.h"
#include "Clock.h"
#include "Dataset.h"
#include "DbDates.h"
#include "Dialogs.h"
#include "Log.h"
#include "MainFormAccess.h"
#include "RecipientEdit.h"
#include "RecipientList.h"
#include "SMSSubmitService.h"
#include "SendReportQuery.h"
#include "SubmitWalk.h"
#include "UFrm_SendExcelSMSProgress.h"
#include "unit_Public.h"
#include "unit_ThreadLoadNoList.h"
#include "unit_datamod.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QShowEvent>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

QPointer<Tfrm_sendmsg> frm_sendmsg;

// Set by CommonCheck and read by the submission and the report row; on both paths of CommonCheck
// the end is seven days after the begin.
QDateTime SendBeginTime;
QDateTime SendEndTime;
// The address book page shown, counted from 1; OpenContactQuery sets it to 0 and LoadContactPage
// clamps it before use.
int ContactPageNo = 0;
int ContactPageCount = 0;
// A bar-separated list of sample texts, split by Button4Click.
QString TestContentText;

std::function<bool(QWidget *, QString *)> Tfrm_sendmsg::phrasePicker;
std::function<void(QWidget *)> Tfrm_sendmsg::sentContentDialog;
std::function<void(QWidget *)> Tfrm_sendmsg::numberFilterDialog;
std::function<bool(QWidget *, Tfrm_sendmsg::ImportChoice *)> Tfrm_sendmsg::importDialog;
std::function<bool(QWidget *, const QStringList &, QString *)> Tfrm_sendmsg::testContentPicker;

namespace {

const QString Hint = u"提示"_s;

int box(QWidget *owner, const QString &text, const QString &caption = Hint, Dialogs::Icon icon = Dialogs::NoIcon)
{
    return Dialogs::messageBox(owner, text, caption, Dialogs::Ok, icon);
}

// The product combo's text: the id before the first ":", the name after it.
QString productIdOf(const QString &text)
{
    // For "12:SMS" the id is "12" and the name "SMS"; with no colon the id is empty and the name
    // is the whole trimmed text, since indexOf gives -1 and mid then starts at 0.
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? QString() : text.left(colon);
}

QString productNameOf(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    return text.mid(colon + 1).trimmed();
}

// Sets the busy cursor for the lifetime of a scope and restores it on every exit, early returns
// included.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

Tfrm_sendmsg::Tfrm_sendmsg(QWidget *parent)
    : QWidget(parent), ui(new Ui::Tfrm_sendmsg)
{
    ui->setupUi(this);
    Tellist = ui->Tellist;
    TreeView1 = ui->TreeView1;
    Mem_Msg = ui->Mem_Msg;
    // An empty stream makes CheckProductContent refuse an MMS submission until a package has been
    // edited.
    MmsPackage.AutoID = u"0"_s;
    MmsPackage.Stream.clear();

    ui->ListView1->setColumnWidth(0, 95);
    ui->ListView1->setColumnWidth(1, 120);

    m_popupSendMsg = new QMenu(this);
    m_popupSendMsg->setObjectName(u"PopupMenu_SendMsg"_s);
    m_popupSendMsg->addAction(ui->MenuItem_AddSelected);
    m_popupSendMsg->addAction(ui->MenuItem_AddCurPage);
    m_popupSendMsg->addAction(ui->MenuItem_AddCurGroup);
    ui->RzMenuButton_SendMsg->setMenu(m_popupSendMsg);
    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(u"PopupMenu1"_s);
    // The group menu is rebuilt from the tree each time it opens, so it follows changes to the
    // groups.
    connect(m_popupMenu1, &QMenu::aboutToShow, this, &Tfrm_sendmsg::PopupMenu1Popup);

    // Product, schedule and content.
    connect(ui->cbx_Prdid, &QComboBox::currentIndexChanged, this, &Tfrm_sendmsg::cbx_PrdidChange);
    connect(ui->cbx_Begin, &QCheckBox::clicked, this, &Tfrm_sendmsg::cbx_BeginClick);
    connect(ui->cbx_End, &QCheckBox::clicked, this, &Tfrm_sendmsg::cbx_EndClick);
    connect(ui->btnSms, &QPushButton::clicked, this, &Tfrm_sendmsg::btnSmsClick);
    connect(ui->BtnMsgRecord, &QPushButton::clicked, this, &Tfrm_sendmsg::BtnMsgRecordClick);
    connect(ui->btnEnd, &QPushButton::clicked, this, &Tfrm_sendmsg::btnEndClick);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &Tfrm_sendmsg::btnEndClick);
    connect(ui->Button4, &QPushButton::clicked, this, &Tfrm_sendmsg::Button4Click);
    // Never started: nothing in the window needs a periodic turn of the message loop.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_sendmsg::Timer1Timer);
    connect(ui->btnBeg, &QPushButton::clicked, this, &Tfrm_sendmsg::btnBegClick);

    // Recipient list.
    Tellist->enterGuard = [this] { return TellistEnterAllowed(); };
    Tellist->pasteGuard = [this](const QString &text) { return TellistPasteAllowed(text); };
    connect(Tellist, &QPlainTextEdit::textChanged, this, &Tfrm_sendmsg::TellistChange);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &Tfrm_sendmsg::BitBtn6Click);
    connect(ui->BitBtn7, &QPushButton::clicked, this, &Tfrm_sendmsg::BitBtn7Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &Tfrm_sendmsg::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &Tfrm_sendmsg::BitBtn4Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &Tfrm_sendmsg::BitBtn1Click);

    // Address book.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &Tfrm_sendmsg::TreeView1Change);
    connect(ui->BtnFirst, &QPushButton::clicked, this, &Tfrm_sendmsg::BtnFirstClick);
    connect(ui->BtnNext, &QPushButton::clicked, this, &Tfrm_sendmsg::BtnNextClick);
    // The filter on Button1 records where the cursor was, which Button1Click uses to place the
    // group menu.
    ui->Button1->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, &Tfrm_sendmsg::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &Tfrm_sendmsg::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &Tfrm_sendmsg::Button3Click);
    connect(ui->BitBtn5, &QPushButton::clicked, this, &Tfrm_sendmsg::BitBtn5Click);
    connect(ui->MenuItem_AddSelected, &QAction::triggered, this, &Tfrm_sendmsg::MenuItem_AddSelectedClick);
    connect(ui->MenuItem_AddCurPage, &QAction::triggered, this, &Tfrm_sendmsg::MenuItem_AddCurPageClick);
    connect(ui->MenuItem_AddCurGroup, &QAction::triggered, this, &Tfrm_sendmsg::MenuItem_AddCurGroupClick);
}

Tfrm_sendmsg::~Tfrm_sendmsg()
{
    delete ui;
}

ComposeMode Tfrm_sendmsg::mode() const
{
    return ComposeRules::modeForProductType(CurrentProductType);
}

// ---- Showing ----

void Tfrm_sendmsg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored by the system is no new visit.
    if (!event->spontaneous())
        FormShow();
}

// Every non-spontaneous show resets the form. The product list is refilled with its signals
// blocked and no entry selected, so cbx_PrdidChange does not run until the user picks one. The
// begin time is now without milliseconds and the end a week later, and reloading the group tree
// selects the root, whose contacts are then loaded.
void Tfrm_sendmsg::FormShow()
{
    Tellist->clear();
    {
        const QSignalBlocker blocker(ui->cbx_Prdid);
        ui->cbx_Prdid->clear();
        ui->cbx_Prdid->addItems(MainFormAccess::productList());
        ui->cbx_Prdid->setCurrentIndex(-1);
    }
    const QDateTime now = Clock::now();
    ui->BeginDate->setDate(now.date());
    ui->BeginTime->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    ui->EndDate->setDate(now.addDays(7).date());
    ui->EndTime->setTime(ui->BeginTime->time());
    ui->edtUrl->clear();
    ui->edtGroupName->setText(u"名片薄"_s);
    ui->edtGroupId->setText(u"-1"_s);
    ui->Birthday0->setDate(now.date());
    ui->Birthday1->setDate(now.addDays(7).date());
    LoadGroupTree();
}

// ---- Product switch and text ----

void Tfrm_sendmsg::applyMode(ComposeMode newMode)
{
    // Only MMS shows Panel7 and the MMS button, with Panel10 hidden; the URL is editable for WAP
    // push, read-only for SMS and left as it is for MMS.
    const bool mms = newMode == ComposeMode::Mms;
    ui->Panel7->setVisible(mms);
    ui->Panel10->setVisible(!mms);
    ui->btnMMS->setVisible(mms);
    if (newMode == ComposeMode::WapPush)
        ui->edtUrl->setReadOnly(false);
    else if (newMode == ComposeMode::Sms)
        ui->edtUrl->setReadOnly(true);
}

void Tfrm_sendmsg::cbx_PrdidChange()
{
    // Index -1 comes from FormShow clearing the combo; there is no product to load then.
    if (ui->cbx_Prdid->currentIndex() < 0)
        return;
    if (!m_firstSwitchDone) {
        // The memo shows its prompt until the first product is chosen; from then on it is
        // the message text for good.
        Mem_Msg->clear();
        QPalette palette = Mem_Msg->palette();
        palette.setColor(QPalette::Text, Qt::black);
        Mem_Msg->setPalette(palette);
        Mem_Msg->setEnabled(true);
        // Connected only on the first switch, behind m_firstSwitchDone, so the handler is never
        // connected twice.
        connect(Mem_Msg, &QPlainTextEdit::textChanged, this, &Tfrm_sendmsg::Mem_MsgChange);
        Mem_Msg->installEventFilter(this);
        m_firstSwitchDone = true;
    }
    const QString text = ui->cbx_Prdid->currentText();
    CurrentProductId = productIdOf(text);
    CurrentProductName = productNameOf(text);
    FindPrdInfo(CurrentProductId);

    // The notice shows and Panel4 is disabled for about half a second; the scope guard undoes both
    // on every exit.
    ui->Panel_Notice->setVisible(true);
    ui->Panel4->setEnabled(false);
    const auto restore = qScopeGuard([this] {
        ui->Panel_Notice->setVisible(false);
        ui->Panel4->setEnabled(true);
    });
    // Events are processed first so the notice is painted before the sleep blocks the thread.
    QCoreApplication::processEvents();
    QThread::msleep(500);

    // The product type must be read before mode() is used, since mode() is derived from it.
    CurrentProductType = GetProductField(CurrentProductId, u"iPrdType"_s).toInt();
    applyMode(mode());
    Mem_Msg->setEnabled(true);
    ui->btnSms->setVisible(true);
    ui->Button4->setVisible(false);
    Mem_Msg->clear();
    // The counter is computed again for the new product's mode and limits.
    Mem_MsgChange();
    DelayWithMessages(500);
}

void Tfrm_sendmsg::Mem_MsgChange()
{
    const QString text = Mem_Msg->toPlainText();
    // A pasted bar gets past the key filter, so it is stripped here.
    if (text.contains(u'|')) {
        // Rewriting the text runs this handler again, which then writes the counter.
        Mem_Msg->setPlainText(ComposeRules::stripBars(text));
        Mem_Msg->moveCursor(QTextCursor::End);
        return;
    }
    ComposeRules::CounterInput input;
    input.mode = mode();
    input.recipients = Tellist->lineCount();
    input.text = text;
    input.url = ui->edtUrl->text();
    input.productId = CurrentProductId;
    input.pushMax = FindPrdInfo(CurrentProductId).WapPushMaxLen.toInt();
    if (input.mode == ComposeMode::Mms) {
        const QString mmsType = GetProductField(CurrentProductId, u"iMmsType"_s);
        // An iMmsType of 0 takes the general size limit and 1 the video limit; any other value
        // keeps the previous MmsSizeLimit.
        if (mmsType == u"0"_s)
            MmsSizeLimit = GetProductField(CurrentProductId, u"iMms_ElseSize"_s).toInt();
        else if (mmsType == u"1"_s)
            MmsSizeLimit = GetProductField(CurrentProductId, u"iMms_VideoSize"_s).toInt();
    }
    input.mmsSizeLimit = MmsSizeLimit;
    ui->Label13->setText(ComposeRules::counterText(input));
}

// Typing a bar in the memo is refused with a warning and the key is swallowed. For Button1, moving
// over it or entering it records the global cursor position where the group menu will open.
bool Tfrm_sendmsg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Mem_Msg && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->text() == u"|"_s) {
            box(this, ComposeRules::barRefusalText(), Hint, Dialogs::Warning);
            return true;
        }
    } else if (watched == ui->Button1 && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        PopupPoint = QCursor::pos();
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_sendmsg::cbx_BeginClick()
{
    // The begin editors are usable only while the box is checked, which also makes CommonCheck
    // treat the send as scheduled.
    const bool on = ui->cbx_Begin->isChecked();
    ui->BeginDate->setEnabled(on);
    ui->BeginTime->setEnabled(on);
}

void Tfrm_sendmsg::cbx_EndClick()
{
    const bool on = ui->cbx_End->isChecked();
    ui->EndDate->setEnabled(on);
    ui->EndTime->setEnabled(on);
}

void Tfrm_sendmsg::btnSmsClick()
{
    if (ui->cbx_Prdid->currentIndex() < 0) {
        box(this, u"请首先选择信息类型在做其它后续操作!"_s, Hint, Dialogs::Warning);
        return;
    }
    if (!phrasePicker)
        return;
    QString phrase;
    // No phrase chosen: the text stays as it is.
    if (phrasePicker(this, &phrase) && !phrase.isNull())
        Mem_Msg->setPlainText(phrase);
}

void Tfrm_sendmsg::BtnMsgRecordClick()
{
    if (ui->cbx_Prdid->currentIndex() < 0) {
        box(this, u"请首先选择信息类型在做其它后续操作!"_s, Hint, Dialogs::Warning);
        return;
    }
    if (sentContentDialog)
        sentContentDialog(this);
}

// TestContentText is split on bars before the picker is offered; a cancelled pick leaves the memo
// untouched.
void Tfrm_sendmsg::Button4Click()
{
    QStringList texts;
    SplitWithoutSpace(texts, TestContentText, u'|');
    if (!testContentPicker)
        return;
    QString chosen;
    if (testContentPicker(this, texts, &chosen))
        Mem_Msg->setPlainText(chosen);
}

void Tfrm_sendmsg::Timer1Timer()
{
    QCoreApplication::processEvents();
}

void Tfrm_sendmsg::btnEndClick()
{
    StopPreview();
}

void Tfrm_sendmsg::StopPreview()
{
    // The MMS preview frame plays nothing until the MMS views are present.
}

// ---- Checks ----

bool Tfrm_sendmsg::CommonCheck()
{
    // Checks run in order: recipients, product, then schedule, focusing the field at fault. Both
    // paths set SendBeginTime and SendEndTime: a scheduled send beginning at 09:30:00 on some day
    // ends at 09:30:00 seven days later.
    if (Tellist->lineCount() == 0) {
        box(this, u"手机号码不能为空"_s);
        Tellist->setFocus();
        return false;
    }
    if (ui->cbx_Prdid->currentIndex() < 0) {
        box(this, u"信息类型不能为空"_s);
        ui->cbx_Prdid->setFocus();
        return false;
    }
    if (ui->cbx_Begin->isChecked()) {
        const QTime t = ui->BeginTime->time();
        const QDateTime start(ui->BeginDate->date(), QTime(t.hour(), t.minute(), t.second()));
        const QString format = u"yyyy-MM-dd HH:mm:ss"_s;
        // Formatting and parsing back drops milliseconds; the result is invalid only when the text
        // does not parse.
        SendBeginTime = QDateTime::fromString(start.toString(format), format);
        if (!SendBeginTime.isValid()) {
            const QString error = u"invalid date-time "_s + start.toString(format);
            LogError(u"Code:51801,执行[CommonCheck]时发生错误,"_s + error);
            box(this, u"DateTime Issue No.01:"_s + error);
            return false;
        }
        // A scheduled begin that is not later than now is refused.
        if (Clock::now() > SendBeginTime) {
            box(this, u"开始时间小于当前时间,请重新选择!"_s);
            return false;
        }
        SendEndTime = SendBeginTime.addDays(7);
        return true;
    }
    const QDateTime now = Clock::now();
    // Unscheduled, the begin is now, passed through DateSettings::roundTrip, which reports failure
    // as an invalid date-time.
    SendBeginTime = DateSettings::roundTrip(now);
    if (!SendBeginTime.isValid()) {
        const QString error = u"invalid date-time "_s + DateSettings::toText(now);
        LogError(u"Code:54001,执行[CommonCheck]时发生错误,"_s + error);
        box(this, u"DateTime Issue No.02:"_s + error);
        return false;
    }
    SendEndTime = SendBeginTime.addDays(7);
    return true;
}

bool Tfrm_sendmsg::CheckProductContent()
{
    // MMS needs an edited package whose product has the same type as the chosen one. WAP push is
    // judged by ComposeRules, and the refusal says whether the URL or the text gets the focus. SMS
    // passes here; an empty text is refused in btnBegClick.
    switch (mode()) {
    case ComposeMode::Mms:
        if (MmsPackage.Stream.isEmpty()) {
            box(this, u"请先编辑彩信文件！"_s, Hint, Dialogs::Warning);
            return false;
        }
        if (GetProductField(MmsPackage.PrdID, u"iPrdType"_s) != GetProductField(CurrentProductId, u"iPrdType"_s)) {
            box(this, u"当前产品类型和当前彩信类型不符，请重新对该彩信资源进行编辑并保存！"_s, Hint, Dialogs::Warning);
            return false;
        }
        return true;
    case ComposeMode::WapPush: {
        const auto refusal = ComposeRules::wapPushRefusal(ui->edtUrl->text(), Mem_Msg->toPlainText(),
                                                          CurrentProductName,
                                                          FindPrdInfo(CurrentProductId).WapPushMaxLen.toInt());
        if (!refusal)
            return true;
        box(this, refusal->text, refusal->caption, Dialogs::Warning);
        if (refusal->focus == ComposeRules::ContentRefusal::Url)
            ui->edtUrl->setFocus();
        else
            Mem_Msg->setFocus();
        return false;
    }
    case ComposeMode::Sms:
        break;
    }
    return true;
}

bool Tfrm_sendmsg::CheckBeforeSubmit()
{
    return CommonCheck() && CheckProductContent();
}

QList<QWidget *> Tfrm_sendmsg::submitControls() const
{
    // Disabled as one set while submitting and enabled again by btnBegClick's scope guard.
    return {ui->btnBeg, ui->btnSms, ui->btnMMS, ui->BitBtnMMSBegSubmit, ui->Label15, ui->Image3,
            ui->Label19, ui->Image4, ui->Label20, ui->Image5, ui->BtnMsgRecord};
}

void Tfrm_sendmsg::DisableSubmitControls()
{
    for (QWidget *control : submitControls())
        control->setEnabled(false);
    MainFormAccess::setStatusText(QString());
}

void Tfrm_sendmsg::EnableSubmitControls()
{
    for (QWidget *control : submitControls())
        control->setEnabled(true);
}

// ---- Recipient list ----

bool Tfrm_sendmsg::TellistEnterAllowed()
{
    // Once the list holds MaxRecipients lines, no further line can be started.
    if (Tellist->lineCount() >= RecipientList::MaxRecipients) {
        box(this, RecipientList::fullListText(), Hint, Dialogs::Information);
        return false;
    }
    return true;
}

// The pasted lines are filtered to valid numbers under a busy cursor, then pasteRefusal weighs the
// filtered count, the current count and the count after the insert; an empty refusal lets the
// paste through.
bool Tfrm_sendmsg::TellistPasteAllowed(const QString &text)
{
    QStringList numbers = RecipientList::linesOf(text);
    {
        const WaitCursor wait;
        FilterClipboardNumbers(numbers);
    }
    const QString refusal =
        RecipientList::pasteRefusal(numbers.size(), Tellist->lineCount(), Tellist->lineCountAfterInsert(text));
    if (refusal.isEmpty())
        return true;
    box(this, refusal, Hint, Dialogs::Information);
    return false;
}

// Removing blank lines edits the text and fires textChanged again, so m_inTellistChange stops the
// nested call and the scope guard clears it on every exit. When the list's tag is 1, a list over
// MaxRecipients is refused with one trailing blank line removed; otherwise every trailing blank
// line goes. The counter is refreshed last, as the recipient count feeds it, but only after a
// product is chosen.
void Tfrm_sendmsg::TellistChange()
{
    if (m_inTellistChange)
        return;
    m_inTellistChange = true;
    const auto done = qScopeGuard([this] { m_inTellistChange = false; });
    auto caption = [this] {
        ui->Panel6->setText(u"接收人列表 (当前共%1个发送对象)"_s.arg(Tellist->lineCount()));
    };
    caption();
    if (Tellist->tag() == 1) {
        if (Tellist->lineCount() > RecipientList::MaxRecipients) {
            box(this, RecipientList::fullListText(), Hint, Dialogs::Information);
            if (Tellist->removeBlankLastLine())
                caption();
            return;
        }
        bool removed = false;
        while (Tellist->removeBlankLastLine())
            removed = true;
        if (removed)
            caption();
    }
    if (m_firstSwitchDone && ui->cbx_Prdid->currentIndex() >= 0)
        Mem_MsgChange();
}

void Tfrm_sendmsg::BitBtn6Click()
{
    Tellist->clear();
    TellistChange();
}

void Tfrm_sendmsg::BitBtn7Click()
{
    if (numberFilterDialog)
        numberFilterDialog(this);
}

void Tfrm_sendmsg::setRecipientAreaBusy(bool busy)
{
    // Busy only disables Panel5; idle also hides the bar and the operation note.
    ui->Panel5->setEnabled(!busy);
    if (!busy) {
        ui->ProgressBar1->setVisible(false);
        ui->LabelOperationNote->setVisible(false);
    }
}

void Tfrm_sendmsg::FilterValidNumbers(QStringList &list)
{
    ui->ProgressBar1->setVisible(true);
    ui->LabelOperationNote->setText(u"有效号码检查："_s);
    ui->LabelOperationNote->setVisible(true);
    // The maximum is at least 1, so an empty list gives a range of 0..1 rather than a 0..0 busy
    // bar.
    ui->ProgressBar1->setMaximum(int(std::max<qsizetype>(list.size(), 1)));
    // The guard resets the bar and sets the note for the loading step that follows, also when
    // filtering throws.
    const auto after = qScopeGuard([this] {
        ui->ProgressBar1->setValue(0);
        ui->LabelOperationNote->setText(u"加载号码列表："_s);
        QCoreApplication::processEvents();
    });
    // The filter reports each index, which moves the bar and lets the window repaint.
    list = RecipientList::filterValidNumbers(list, [this](qsizetype index) {
        ui->ProgressBar1->setValue(int(index));
        QCoreApplication::processEvents();
    });
}

void Tfrm_sendmsg::FilterClipboardNumbers(QStringList &list)
{
    // The same filter without progress, used for pasted text.
    list = RecipientList::filterValidNumbers(list);
}

void Tfrm_sendmsg::startLoader(const QStringList &numbers)
{
    TThreadLoadNoList::Create(numbers, ui->cbx_Prdid, ui->Panel5, ui->LabelOperationNote, ui->ProgressBar1, Tellist);
}

void Tfrm_sendmsg::finishImport(QStringList &numbers)
{
    // The imported count is checked against the current list; on refusal the area is enabled again
    // and nothing is loaded.
    const QString refusal = RecipientList::importRefusal(numbers.size(), Tellist->lineCount());
    if (!refusal.isEmpty()) {
        setRecipientAreaBusy(false);
        box(this, refusal, Hint, Dialogs::Information);
        return;
    }
    QCoreApplication::processEvents();
    // TThreadLoadNoList::Create gets the numbers along with the combo, panel, note, bar and list
    // it works with.
    startLoader(numbers);
}

void Tfrm_sendmsg::BitBtn3Click()
{
    // Only .txt files are offered; a cancelled dialog changes nothing.
    const QString fileName = Dialogs::getOpenFileName(this, QString(), QString(), u"txt文件(*.txt)"_s);
    if (fileName.isEmpty())
        return;
    ui->Panel5->setEnabled(false);
    // The bar starts at 5 to show that reading has begun.
    ui->ProgressBar1->setValue(5);
    ui->ProgressBar1->setVisible(true);
    QStringList lines;
    QString error;
    if (!RecipientList::readNumberLines(fileName, &lines, &error)) {
        LogError(u"Code:130101,导入号码列表时发生错误,"_s + error);
        setRecipientAreaBusy(false);
        box(this, u"导入失败！"_s, Hint, Dialogs::Warning);
        return;
    }
    FilterValidNumbers(lines);
    finishImport(lines);
}

void Tfrm_sendmsg::BitBtn4Click()
{
    if (!importDialog)
        return;
    ImportChoice choice;
    if (!importDialog(this, &choice))
        return;
    ImportNumberFile(choice);
}

void Tfrm_sendmsg::ImportNumberFile(const ImportChoice &choice)
{
    ui->Panel5->setEnabled(false);
    const QString fileName = choice.fileName.trimmed();
    QStringList lines;
    // Table files are read from the chosen sheet and column, anything else as lines of text; both
    // paths filter to valid numbers and then go through finishImport.
    if (RecipientList::isTableFile(fileName)) {
        const WaitCursor wait;
        if (!GetNoListFromExcelSheet(fileName, choice.sheet, choice.column, lines)) {
            // GetNoListFromExcelSheet may already have shown its own message before this one.
            box(this, u"从文件 "_s + fileName + u" 中提取号码的过程中出现错误！"_s, Hint, Dialogs::Information);
            setRecipientAreaBusy(false);
            return;
        }
        FilterValidNumbers(lines);
    } else {
        const WaitCursor wait;
        QString error;
        if (!RecipientList::readNumberLines(fileName, &lines, &error)) {
            LogError(u"Code:116101,导入号码列表时发生错误,"_s + error);
            box(this, u"导入失败！"_s, Hint, Dialogs::Warning);
            setRecipientAreaBusy(false);
            return;
        }
        FilterValidNumbers(lines);
    }
    QCoreApplication::processEvents();
    finishImport(lines);
}

bool Tfrm_sendmsg::GetNoListFromExcelSheet(const QString &fileName, const QString &sheet, int column,
                                           QStringList &list)
{
    QString error;
    if (RecipientList::readNumberColumn(fileName, sheet, column, &list, &error))
        return true;
    if (error.isEmpty())
        return false;  // not a workbook or CSV name: nothing to report
    LogError(u"Code:231101,执行[Tfrm_sendmsg.GetNoListFromExcelSheet]时发生错误,请确认文件是否被其他应用程序占用或文件无效"_s
             + error);
    // On a read error Panel5 is enabled again before the message is shown.
    ui->Panel5->setEnabled(true);
    box(this, u"文件打开失败，请确认文件是否被其他应用程序占用或文件无效！"_s, u"号码处理"_s, Dialogs::Information);
    return false;
}

void Tfrm_sendmsg::BitBtn1Click()
{
    if (Tellist->lineCount() == 0) {
        box(this, u"号码列表为空！"_s, u"号码处理"_s, Dialogs::Warning);
        return;
    }
    // The flag keeps a second run from starting while one is in progress.
    if (m_dedupRunning)
        return;
    m_dedupRunning = true;
    setEnabled(false);
    m_inTellistChange = true;  // the list is rebuilt below; its handler runs once at the end
    // The guard re-enables the window, clears both flags and runs TellistChange once, on every
    // exit.
    const auto restore = qScopeGuard([this] {
        setEnabled(true);
        m_inTellistChange = false;
        m_dedupRunning = false;
        TellistChange();
    });

    DedupList.clear();
    ui->ProgressBar1->setMaximum(0);  // busy while the lines are collected and sorted
    ui->ProgressBar1->setVisible(true);
    ui->LabelOperationNote->setText(u"过滤重复号码："_s);
    ui->LabelOperationNote->setVisible(true);
    qsizetype blankLines = 0;
    {
        const WaitCursor wait;
        // deduplicate returns the unique numbers and the count of blank lines, both shown in the
        // summary.
        RecipientList::DedupResult result = RecipientList::deduplicate(Tellist->toPlainText());
        DedupList = std::move(result.numbers);
        blankLines = result.blankLines;
    }
    ui->ProgressBar1->setVisible(false);
    ui->ProgressBar1->setMaximum(100);

    Dialogs::messageBox(this, RecipientList::dedupMessage(DedupList.size(), blankLines), u"过滤重复号码"_s, Dialogs::Ok,
                        Dialogs::Information);
    // The list is cleared while the change handler is still suppressed, then TThreadLoadNoListEx
    // refills it from DedupList with Panel5 disabled.
    Tellist->clear();
    ui->Panel5->setEnabled(false);
    TThreadLoadNoListEx::Create(DedupList, ui->cbx_Prdid, ui->Panel5, ui->LabelOperationNote, ui->ProgressBar1,
                                Tellist);
}

// ---- Address book ----

namespace {

// Recursive: each group becomes a child item with its id stored in Qt::UserRole, and its own
// children are added below it.
void addGroupItems(QTreeWidgetItem *parent, const QList<AddressBook::GroupNode> &groups)
{
    for (const AddressBook::GroupNode &group : groups) {
        auto *item = new QTreeWidgetItem(parent, QStringList{group.name});
        item->setData(0, Qt::UserRole, group.id);
        addGroupItems(item, group.children);
    }
}

// Pre-order walk: a parent comes before its children, each paired with its depth below the top
// level.
void collectTreeItems(QTreeWidgetItem *item, int depth, QList<std::pair<QTreeWidgetItem *, int>> &out)
{
    out.append({item, depth});
    for (int i = 0; i < item->childCount(); ++i)
        collectTreeItems(item->child(i), depth + 1, out);
}

} // namespace

// Clearing and adding the root happen with signals blocked, so no contacts load for the half-built
// tree. The root carries id -1, the whole book, and groups are added only when datamod and its
// group table exist. setCurrentItem then selects the root, and the change handler loads its
// contacts.
void Tfrm_sendmsg::LoadGroupTree()
{
    {
        const QSignalBlocker blocker(TreeView1);
        TreeView1->clear();
    }
    auto *root = new QTreeWidgetItem(QStringList{u"名片薄"_s});
    root->setData(0, Qt::UserRole, -1);
    {
        const QSignalBlocker blocker(TreeView1);
        TreeView1->addTopLevelItem(root);
    }
    if (datamod && datamod->t_LinkGrp)
        addGroupItems(root, AddressBook::loadGroups(datamod->t_LinkGrp, -1));
    TreeView1->expandAll();
    TreeView1->setCurrentItem(root);
}

void Tfrm_sendmsg::TreeView1Change()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    // The group id stored in the item picks the query; -1 is the root.
    const AddressBook::Query query = AddressBook::groupQuery(item->data(0, Qt::UserRole).toInt());
    OpenContactQuery(query.sql, query.params);
}

void Tfrm_sendmsg::OpenContactQuery(const QString &sql, const QVariantMap &params)
{
    // The page starts at 0 and LoadContactPage clamps it to a valid page before reading rows.
    ContactPageNo = 0;
    ui->ListView1->clear();
    Dataset *contacts = datamod ? datamod->t_LinkMan1 : nullptr;
    int rows = 0;
    if (contacts) {
        contacts->close();
        contacts->setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            contacts->setParam(it.key(), it.value());
        // A failed open is logged and counts as zero rows.
        if (!contacts->open())
            LogError(u"执行[OpenContactQuery]时发生错误,"_s + contacts->lastError());
        rows = contacts->isOpen() ? contacts->recordCount() : 0;
    }
    if (rows > 0) {
        LoadContactPage();
        ContactPageCount = AddressBook::pageCount(rows, ContactPageSize);
        showPageLabel();
        UpdatePageButtons();
    } else {
        // With no rows the label reads page 1 of 1 and both buttons are off.
        ContactPageCount = 1;
        ui->LblPage->setText(u"第1页 共1页"_s);
        ui->BtnFirst->setEnabled(false);
        ui->BtnNext->setEnabled(false);
    }
    ui->Label16->setText(u"共"_s + QString::number(rows) + u"条记录"_s);
}

void Tfrm_sendmsg::LoadContactPage()
{
    ui->ListView1->clear();
    Dataset *contacts = datamod ? datamod->t_LinkMan1 : nullptr;
    if (!contacts || !contacts->isOpen())
        return;
    const int rows = contacts->recordCount();
    // Pages are counted from 1: with a page size of 20 and 45 rows, page 3 covers rows 40 to 44,
    // as first is 40 and end is min(45, 60).
    ContactPageNo = AddressBook::clampPage(ContactPageNo, AddressBook::pageCount(rows, ContactPageSize));
    const int first = (ContactPageNo - 1) * ContactPageSize;
    const int end = std::min(rows, first + ContactPageSize);
    QList<QTreeWidgetItem *> items;
    items.reserve(end - first);
    // LinkMan keeps its column order: the mobile number is column 1, the name column 2.
    for (int row = first; row < end; ++row) {
        const QVariant name = contacts->valueAt(row, 2);
        const QVariant mobile = contacts->valueAt(row, 1);
        items.append(new QTreeWidgetItem(QStringList{name.isNull() ? QString() : name.toString(),
                                                     mobile.isNull() ? QString() : mobile.toString()}));
    }
    ui->ListView1->addTopLevelItems(items);
    // The dataset's current record is moved to the first row of the page, only when the page has
    // rows.
    if (!items.isEmpty())
        contacts->moveTo(first);
}

void Tfrm_sendmsg::showPageLabel()
{
    ui->LblPage->setText(u"第"_s + QString::number(ContactPageNo) + u"页 共"_s + QString::number(ContactPageCount)
                         + u"页"_s);
}

void Tfrm_sendmsg::UpdatePageButtons()
{
    // BtnFirst is enabled unless on page 0 or 1, and BtnNext unless on the last page.
    ui->BtnFirst->setEnabled(!(ContactPageNo == 0 || ContactPageNo == 1));
    ui->BtnNext->setEnabled(ContactPageNo != ContactPageCount);
}

void Tfrm_sendmsg::BtnFirstClick()
{
    // Steps back one page; LoadContactPage clamps the number if it leaves the range.
    --ContactPageNo;
    LoadContactPage();
    showPageLabel();
    UpdatePageButtons();
}

void Tfrm_sendmsg::BtnNextClick()
{
    ++ContactPageNo;
    LoadContactPage();
    showPageLabel();
    UpdatePageButtons();
}

void Tfrm_sendmsg::Button1Click()
{
    // Before the cursor has been over the button, the menu opens below its bottom-left corner.
    if (PopupPoint.isNull())
        PopupPoint = ui->Button1->mapToGlobal(ui->Button1->rect().bottomLeft());
    m_popupMenu1->popup(PopupPoint);
}

void Tfrm_sendmsg::PopupMenu1Popup()
{
    // Each group is indented three spaces per level; choosing one trims the indent and fills in
    // the group name and id. A group at depth 2 named "Sales" shows as six spaces and "Sales", and
    // "Sales" lands in edtGroupName.
    m_popupMenu1->clear();
    QList<std::pair<QTreeWidgetItem *, int>> items;
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
        collectTreeItems(TreeView1->topLevelItem(i), 0, items);
    for (const auto &[item, depth] : std::as_const(items)) {
        QAction *action = m_popupMenu1->addAction(QString(depth * 3, u' ') + item->text(0));
        const int id = item->data(0, Qt::UserRole).toInt();
        connect(action, &QAction::triggered, this, [this, action, id] {
            // SelectSearchGroup
            ui->edtGroupName->setText(action->text().trimmed());
            ui->edtGroupId->setText(QString::number(id));
        });
    }
}

void Tfrm_sendmsg::Button2Click()
{
    AddressBook::SearchInput input;
    // An empty id field would read as 0, so it is set to -1, the whole book.
    input.groupId = ui->edtGroupId->text().toInt();
    if (ui->edtGroupId->text().trimmed().isEmpty())
        input.groupId = -1;
    input.exact = ui->match1->isChecked();
    input.byName = ui->CheckBox1->isChecked();
    input.name = ui->Lname->text();
    input.byMobile = ui->CheckBox2->isChecked();
    input.mobile = ui->Mobile->text();
    input.byCompany = ui->CheckBox3->isChecked();
    input.company = ui->CoName->text();
    input.byRemark = ui->CheckBox4->isChecked();
    input.remark = ui->Remark->toPlainText();
    input.byBirthday = ui->CheckBox5->isChecked();
    input.birthdayFrom = ui->Birthday0->date();
    input.birthdayTo = ui->Birthday1->date();
    const AddressBook::Query query = AddressBook::searchQuery(input);
    // An empty query means no criterion was both checked and filled in.
    if (query.sql.isEmpty()) {
        box(this, u"请选择并输入查询条件"_s);
        return;
    }
    OpenContactQuery(query.sql, query.params);
    Dataset *contacts = datamod ? datamod->t_LinkMan1 : nullptr;
    // A query that found nothing, or could not open, is reported after the list is refreshed.
    if (!contacts || !contacts->isOpen() || contacts->isEmpty())
        box(this, u"未找到相关记录!"_s);
}

void Tfrm_sendmsg::Button3Click()
{
    ui->Lname->clear();
    ui->Mobile->clear();
    ui->CoName->clear();
    ui->Remark->clear();
}

// Empty input shows emptyText and focuses a control if one is given; addRefusal then weighs the
// new count against the current one. The lines are appended with the change handler suppressed,
// one trailing blank line is dropped, and the handler runs once at the end.
void Tfrm_sendmsg::addNumbers(const QStringList &numbers, const QString &emptyText, QWidget *focusOnEmpty)
{
    if (numbers.isEmpty()) {
        box(this, emptyText, Hint, Dialogs::Information);
        if (focusOnEmpty)
            focusOnEmpty->setFocus();
        return;
    }
    const QString refusal = RecipientList::addRefusal(numbers.size(), Tellist->lineCount());
    if (!refusal.isEmpty()) {
        box(this, refusal, Hint, Dialogs::Information);
        return;
    }
    {
        const WaitCursor wait;
        m_inTellistChange = true;
        Tellist->appendLines(numbers);
        m_inTellistChange = false;
    }
    Tellist->removeBlankLastLine();
    TellistChange();
}

void Tfrm_sendmsg::BitBtn5Click()
{
    QStringList numbers;
    // The number comes from column 1 of each selected row; blank numbers are not skipped here.
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->ListView1->topLevelItem(i);
        if (item->isSelected())
            numbers.append(item->text(1));
    }
    addNumbers(numbers, u"请先选择号码！"_s, ui->ListView1);
}

void Tfrm_sendmsg::MenuItem_AddSelectedClick()
{
    BitBtn5Click();
}

void Tfrm_sendmsg::MenuItem_AddCurPageClick()
{
    QStringList numbers;
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        const QString number = ui->ListView1->topLevelItem(i)->text(1);
        // Blank numbers on the page are skipped.
        if (!number.trimmed().isEmpty())
            numbers.append(number);
    }
    addNumbers(numbers, u"当前页没有号码！"_s, nullptr);
}

void Tfrm_sendmsg::MenuItem_AddCurGroupClick()
{
    QStringList numbers;
    Dataset *contacts = datamod ? datamod->t_LinkMan1 : nullptr;
    if (contacts && contacts->isOpen()) {
        // All rows of the open query are taken, not just the current page; a null mobile becomes
        // an empty line.
        const int column = contacts->fieldIndex(u"Mobile"_s);
        numbers.reserve(contacts->recordCount());
        for (int row = 0; row < contacts->recordCount(); ++row) {
            const QVariant value = contacts->valueAt(row, column);
            numbers.append(value.isNull() ? QString() : value.toString());
        }
    }
    addNumbers(numbers, u"当前分组没有号码！"_s, nullptr);
}

// ---- Submission ----

namespace {

// Close runs the window's cleanup whether it is shown or not; freeProgressWindow also deletes it
// and clears the shared pointer, so the next submission creates a new one.
void closeProgressWindow()
{
    if (Frm_SendExcelSMSProgress)
        Frm_SendExcelSMSProgress->Close();
}

void freeProgressWindow()
{
    if (Frm_SendExcelSMSProgress) {
        Frm_SendExcelSMSProgress->Close();
        delete Frm_SendExcelSMSProgress.data();
        Frm_SendExcelSMSProgress = nullptr;
    }
}

// The status bar and the message box get the same text.
void reportFailure(const QString &text)
{
    MainFormAccess::setStatusText(text);
    Dialogs::showMessage(text);
}

} // namespace

void Tfrm_sendmsg::btnBegClick()
{
    // Order: preview stopped, checks, non-empty text, then the controls and the main window are
    // disabled. From there the scope guard enables the main window, frees the progress window and
    // enables the controls again on every exit, exceptions included.
    StopPreview();
    if (!CheckBeforeSubmit())
        return;
    if (Mem_Msg->toPlainText().trimmed().isEmpty()) {
        box(this, u"提交失败：请先提供您要发送的内容！"_s, Hint, Dialogs::Warning);
        return;
    }
    DisableSubmitControls();
    MainFormAccess::setMainEnabled(false);
    const auto closing = qScopeGuard([this] {
        MainFormAccess::setMainEnabled(true);
        freeProgressWindow();
        EnableSubmitControls();
    });
    try {
        if (!IsNetworkConnected()) {
            reportFailure(u"提交失败:请检查网络连接！"_s);
            return;
        }
        submitSms();
    } catch (const SoapError &e) {
        LogError(u"Code:79201,执行[btnBegClick]时发生错误,"_s + e.message());
        closeProgressWindow();
        reportFailure(u"提交失败: "_s + e.message());
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        LogError(u"Code:79201,执行[btnBegClick]时发生错误,"_s + error);
        closeProgressWindow();
        reportFailure(u"提交失败: "_s + error);
    }
}

bool Tfrm_sendmsg::submitSms()
{
    // The shared window is reused if it exists and set up in progress mode for the compose caller,
    // which shows no stop button and sends no lock event.
    if (!Frm_SendExcelSMSProgress)
        Frm_SendExcelSMSProgress = new TFrm_SendExcelSMSProgress(nullptr);
    TFrm_SendExcelSMSProgress *progress = Frm_SendExcelSMSProgress;
    progress->NoticeMode = false;
    progress->CallerKind = TFrm_SendExcelSMSProgress::CallerCompose;
    progress->SetNotice(u"正在提交信息......"_s);
    progress->show();
    const QStringList lines = Tellist->lines();
    progress->SetTotal(int(lines.size()) - 1);
    progress->SetDone(0);
    QCoreApplication::processEvents();

    // The walk sorts the lines into valid and invalid numbers, reporting each index to the shared
    // progress window through the global pointer, which is checked on every call.
    const SubmitWalkResult walk = SubmitWalk::walk(lines, [](qsizetype index) {
        if (Frm_SendExcelSMSProgress)
            Frm_SendExcelSMSProgress->SetDone(int(index));
        QCoreApplication::processEvents();
    });
    if (walk.validCount == 0) {
        box(this, u"提交失败：没有有效的号码！"_s, Hint, Dialogs::Warning);
        return false;
    }

    const QString text = Mem_Msg->toPlainText().trimmed();
    const std::unique_ptr<Service1Soap> service = GetService1Soap(false, WebParams.SmsSubmit);
    CSubmitState state;
    try {
        // A checked begin box sends through the scheduler with the begin time as text; otherwise
        // the package goes at once.
        if (ui->cbx_Begin->isChecked())
            state = service->g_SchedulerSubmit(LoginSettings.user, LoginSettings.pwd, QString(), CurrentProductId,
                                               DateSettings::toText(SendBeginTime), walk.numbers, text);
        else
            state = service->g_Submit(LoginSettings.user, LoginSettings.pwd, QString(), CurrentProductId, walk.numbers,
                                      text);
    } catch (const SoapError &e) {
        // Errors with a known outcome are rethrown to btnBegClick, which logs them and reports a
        // failure.
        if (!e.outcomeUnknown())
            throw;
        // The request left but no answer came: the package may well have been accepted, so
        // this is no refusal, and the list stays as it is until the reports tell.
        LogError(u"Code:79201,执行[btnBegClick]时发生错误,"_s + e.message());
        closeProgressWindow();
        reportFailure(u"提交结果未知: "_s + e.message() + u"\n\r"_s
                      + u"信息可能已经提交成功，请先查看发送报告，再决定是否重新提交。"_s);
        return false;
    }

    // A non-zero state is a refusal; its MsgState text is shown and logged, and the list is kept
    // as it is.
    if (state.State != 0) {
        closeProgressWindow();
        reportFailure(u"提交失败: "_s + state.MsgState);
        LogInfo(u"Code:78901,提交失败："_s + state.MsgState);
        return false;
    }

    // The count of valid numbers goes in as text; InsertLocateDB stores it as an integer in
    // TelNum.
    InsertLocateDB(state.MsgID, CurrentProductId, QString::number(walk.validCount), text, QString());
    closeProgressWindow();
    QCoreApplication::processEvents();

    const QString result = SubmitWalk::successText(state.MsgID, walk);
    MainFormAccess::setStatusText(result);
    Dialogs::showMessage(result);
    LogInfo(u"Code:77801,"_s + result);

    // What is left is for correction: the invalid lines only.
    Tellist->setPlainText(walk.invalid.join(u'\n'));
    return true;
}

bool Tfrm_sendmsg::InsertLocateDB(const QString &msgId, const QString &productId, const QString &telNum,
                                  const QString &msgBody, const QString &subject)
{
    // In personal MMS mode no report row is written and the call counts as a success.
    if (PersonalMmsMode)
        return true;
    Dataset *qrMsg = SendReportQrMsg();

    const QDateTime lastQuery = DateSettings::roundTrip(Clock::now());
    if (!lastQuery.isValid()) {
        const QString error = u"invalid date-time "_s + DateSettings::toText(Clock::now());
        LogError(u"Code:286101,执行[Tfrm_sendmsg.InsertLocateDB]时发生错误,获取LastQuery时间出错,"_s + error);
        box(this, u"DateTime Issue No.05:"_s + error);
        return false;
    }

    // The body depends on the mode: MMS stores the month and day as four digits, a bar and the
    // subject, with the package file name as URL; WAP push stores an empty body and URL; SMS
    // stores the text.
    QString body;
    QString url;
    switch (ComposeRules::modeForProductType(CurrentProductType)) {
    case ComposeMode::Mms:
        body = Clock::now().toString(u"MMdd"_s) + u'|' + subject;
        url = MmsPackage.FileName;
        break;
    case ComposeMode::WapPush:
        break;
    case ComposeMode::Sms:
        body = msgBody;
        break;
    }
    bool numeric = false;
    // A numeric product id is stored as a number, anything else as the text.
    const qlonglong productNumber = productId.trimmed().toLongLong(&numeric);

    // Counters start at zero, BgnDate and EndDate come from CommonCheck, and the dates pass
    // through DbDates::toDb.
    const FieldValues row{
        {u"ID"_s, msgId},
        {u"UD"_s, CurrentUserName},
        {u"PrdID"_s, numeric ? QVariant(productNumber) : QVariant(productId)},
        {u"TelNum"_s, telNum.toInt()},
        {u"SndNum"_s, 0},
        {u"SndErr"_s, 0},
        {u"OutFailedNum"_s, 0},
        {u"SendSucc"_s, 0},
        {u"SndCov"_s, 0},
        {u"MsgState"_s, u"提交"_s},
        {u"LastQuery"_s, DbDates::toDb(lastQuery)},
        {u"BgnDate"_s, DbDates::toDb(SendBeginTime)},
        {u"EndDate"_s, DbDates::toDb(SendEndTime)},
        {u"MsgBody"_s, body},
        {u"URLStr"_s, url},
    };
    QString error;
    // The dataset is opened only if closed; an open or insert failure leaves its lastError text as
    // the error.
    if (!qrMsg->isOpen() && !qrMsg->open())
        error = qrMsg->lastError();
    if (error.isEmpty() && !qrMsg->insertRecord(u"Message"_s, row).isValid())
        error = qrMsg->lastError();
    if (!error.isEmpty()) {
        // The service has the package whatever happens here: the caller still reports success.
        LogError(u"Code:289701,执行[Tfrm_sendmsg.InsertLocateDB]时发生错误,"_s + error);
        Dialogs::messageBox(nullptr, u"访问本地数据库失败："_s + error, u"异常提示"_s);
        return false;
    }
    // Reopened so the dataset shows the new row, then moved to its first record when it has any.
    qrMsg->close();
    qrMsg->open();
    if (!qrMsg->isEmpty())
        qrMsg->first();
    return true;
}
