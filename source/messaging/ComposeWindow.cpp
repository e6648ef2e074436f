/*
 * Runs the compose window: the user picks a product, which sets the mode (SMS, WAP push or MMS),
 * builds a recipient list by typing, pasting, importing a file or taking numbers from the address
 * book, then writes a text or an MMS package and submits it. A submission goes submit or
 * submitMms, then checkBeforeSubmit, then lockForSubmission, whose guard is held until the call
 * returns. Next comes walkRecipients on a worker, then serviceAccepted through SubmissionRunner,
 * then insertPackageRow and reportAccepted. The file-level globals carry the schedule and the
 * address-book page between methods. The static hooks supply dialogs and MMS storage, and each
 * call site does nothing when its hook is empty.
 */
#include "ComposeWindow.h"
#include "ui_ComposeWindow.h"

#include "AddressBook.h"
#include "AsyncTask.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbDates.h"
#include "Dialogs.h"
#include "InputHold.h"
#include "Log.h"
#include "MainWindowAccess.h"
#include "MmsSubmitService.h"
#include "NumberListFile.h"
#include "NumberListLoader.h"
#include "PackageRecorder.h"
#include "PickedFile.h"
#include "ProgramState.h"
#include "RecipientEdit.h"
#include "RecipientList.h"
#include "SendReportQuery.h"
#include "SmsSubmitService.h"
#include "SubmissionRunner.h"
#include "SubmitProgressWindow.h"
#include "SubmitWalk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

// A QPointer, so it reads as null once the window it points at is destroyed; users must test it
// before each use.
QPointer<ComposeWindow> g_composeWindow;

// The schedule start, kept as a wall-clock value (see DateSettings::wallClock). commonCheck or
// editMms writes it; smsServiceCall and mmsServiceCall send it as text, and insertPackageRow
// stores it.
QDateTime SendBeginTime;
// The schedule end. commonCheck always sets it to the start plus seven days, so a 09:00 start ends
// seven days later at 09:00.
QDateTime SendEndTime;
// The address-book page shown, counted from 1. openContactQuery resets it to 0, and
// loadContactPage then clamps it to a real page.
int ContactPageNo = 0;
// The page total, set by openContactQuery. A query with no rows counts as one page.
int ContactPageCount = 0;
// Test texts joined by "|"; pickTestContent splits them at that character.
QString TestContentText;

// Hooks through which other code supplies dialogs and MMS storage. Each one starts empty, and
// every caller in this file checks it and skips the step when it is unset.
std::function<bool(QWidget *, QString *)> ComposeWindow::phrasePicker;
std::function<bool(QWidget *, QString *)> ComposeWindow::sentContentDialog;
std::function<void(QWidget *)> ComposeWindow::numberFilterDialog;
std::function<bool(QWidget *, ComposeWindow::ImportChoice *)> ComposeWindow::importDialog;
std::function<bool(QWidget *, const QStringList &, QString *)> ComposeWindow::testContentPicker;
std::function<void(ComposeWindow *)> ComposeWindow::mmsEditor;
std::function<bool(const QString &, const QString &, QString *)> ComposeWindow::markMmsSent;
std::function<qint64(const QString &)> ComposeWindow::mmsBoxCount;
std::function<void(ComposeWindow *, const QString &)> ComposeWindow::mmsBoxes;
std::function<void(ComposeWindow *, const QString &, const QByteArray &)> ComposeWindow::mmsPreview;
std::function<void(ComposeWindow *)> ComposeWindow::mmsPreviewStop;

namespace {

// The default dialog caption and the three MMS box names. The names serve both as the link labels'
// prefix and as the key passed to mmsBoxCount and mmsBoxes.
const QString Hint = u"提示"_s;
const QString DraftBox = u"草稿箱"_s;
const QString SentBox = u"已发送"_s;
const QString TrashBox = u"垃圾箱"_s;

// A message box with only an OK button. Every caller here ignores the returned result.
int box(QWidget *owner, const QString &text, const QString &caption = Hint, Dialogs::Icon icon = Dialogs::NoIcon)
{
    return Dialogs::messageBox(owner, text, caption, Dialogs::Ok, icon);
}

// The product combo's text: the id before the first ":", the name after it.
QString productIdOf(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? QString() : text.left(colon);
}

// With no colon, indexOf returns -1 and mid(0) keeps the whole text, trimmed. For example, "12:
// Name " gives "Name".
QString productNameOf(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    return text.mid(colon + 1).trimmed();
}

// Override cursors stack in Qt, so each construction pushes one cursor and its destructor pops it,
// even when the scope ends early or by an exception.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Builds the form from the designer class, keeps short-hand pointers to the list, tree and text,
// and wires every control. MmsPackage starts with AutoID "0" and an empty stream;
// checkProductContent reads the empty stream as "no package edited yet".
ComposeWindow::ComposeWindow(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ComposeWindow)
{
    m_ui->setupUi(this);
    recipientList = m_ui->recipientList;
    groupTree = m_ui->groupTree;
    messageText = m_ui->messageText;
    MmsPackage.AutoID = u"0"_s;
    MmsPackage.Stream.clear();

    // The contact list's first two columns: the name, then the mobile number that the add actions
    // read.
    m_ui->contactList->setColumnWidth(0, 95);
    m_ui->contactList->setColumnWidth(1, 120);

    // The add button's drop-down menu holds the three add actions.
    m_addMenu = new QMenu(this);
    m_addMenu->setObjectName(u"PopupMenu_SendMsg"_s);
    m_addMenu->addAction(m_ui->addSelectedAction);
    m_addMenu->addAction(m_ui->addPageAction);
    m_addMenu->addAction(m_ui->addGroupAction);
    m_ui->addMenuButton->setMenu(m_addMenu);
    // The group menu is rebuilt on each aboutToShow, so it always mirrors the group tree as it
    // stands at that moment.
    m_groupMenu = new QMenu(this);
    m_groupMenu->setObjectName(u"PopupMenu1"_s);
    connect(m_groupMenu, &QMenu::aboutToShow, this, &ComposeWindow::fillGroupMenu);

    // Before a product is chosen, the content area is the one of no product: SMS.
    applyMode(mode());

    // Product, schedule and content.
    connect(m_ui->productCombo, &QComboBox::currentIndexChanged, this, &ComposeWindow::switchProduct);
    // Every change of the boxes counts, not only a click: a screen reader's or an automation's
    // toggle, the keyboard, or code setting them.
    connect(m_ui->scheduledStartCheck, &QCheckBox::toggled, this, &ComposeWindow::scheduledStartToggled);
    // Both schedule boxes only enable or disable their date and time editors. The values are read
    // at submission time.
    connect(m_ui->scheduledEndCheck, &QCheckBox::toggled, this, &ComposeWindow::scheduledEndToggled);
    connect(m_ui->insertPhraseButton, &QPushButton::clicked, this, &ComposeWindow::insertPhrase);
    connect(m_ui->sentContentButton, &QPushButton::clicked, this, &ComposeWindow::showSentContent);
    // Both stop buttons only stop the MMS preview.
    connect(m_ui->stopButton, &QPushButton::clicked, this, &ComposeWindow::stopSubmission);
    connect(m_ui->stopMmsButton, &QPushButton::clicked, this, &ComposeWindow::stopSubmission);
    connect(m_ui->testContentButton, &QPushButton::clicked, this, &ComposeWindow::pickTestContent);
    connect(m_ui->editMmsButton, &QPushButton::clicked, this, &ComposeWindow::editMms);
    // Never started: nothing in the window needs a periodic turn of the message loop.
    m_responsiveTimer = new QTimer(this);
    // With a 500 ms interval it would call processEvents, but nothing here starts it.
    m_responsiveTimer->setObjectName(u"Timer1"_s);
    m_responsiveTimer->setInterval(500);
    connect(m_responsiveTimer, &QTimer::timeout, this, &ComposeWindow::keepResponsive);
    connect(m_ui->submitButton, &QPushButton::clicked, this, &ComposeWindow::submit);
    connect(m_ui->submitMmsButton, &QPushButton::clicked, this, &ComposeWindow::submitMms);
    // The box links (a click on an icon counts as one on its label) and their hover.
    for (QWidget *link : {m_ui->draftsLink, m_ui->draftsIcon, m_ui->sentLink, m_ui->sentIcon, m_ui->trashLink,
                          m_ui->trashIcon}) {
        // eventFilter handles hover and click on these six widgets. Mouse tracking is needed so
        // that moves arrive without a pressed button.
        link->installEventFilter(this);
        link->setMouseTracking(true);
    }
    // A mouse move over the panel outside the links clears the hover look.
    m_ui->mmsPanel->installEventFilter(this);
    m_ui->mmsPanel->setMouseTracking(true);

    // Recipient list.
    recipientList->enterGuard = [this] { return recipientEnterAllowed(); };
    // The recipient list asks these before it takes Enter or a paste; a false answer refuses the
    // input.
    recipientList->pasteGuard = [this](const QString &text) { return recipientPasteAllowed(text); };
    connect(recipientList, &QPlainTextEdit::textChanged, this, &ComposeWindow::recipientsChanged);
    connect(m_ui->clearAllButton, &QPushButton::clicked, this, &ComposeWindow::clearRecipients);
    connect(m_ui->numberFilterButton, &QPushButton::clicked, this, &ComposeWindow::openNumberFilter);
    connect(m_ui->importTextButton, &QPushButton::clicked, this, &ComposeWindow::importTextFile);
    connect(m_ui->importFileButton, &QPushButton::clicked, this, &ComposeWindow::importFile);
    connect(m_ui->removeDuplicatesButton, &QPushButton::clicked, this, &ComposeWindow::removeDuplicates);
    // The earlier release has no de-duplication button; its progress bar takes a little of the room.
    m_ui->removeDuplicatesButton->setVisible(!BuildInfo::isEarlierRelease());
    if (BuildInfo::isEarlierRelease())
        m_ui->numberProgress->setMaximumWidth(204);

    // Address book.
    connect(groupTree, &QTreeWidget::currentItemChanged, this, &ComposeWindow::groupChosen);
    connect(m_ui->previousPageButton, &QPushButton::clicked, this, &ComposeWindow::previousPage);
    connect(m_ui->nextPageButton, &QPushButton::clicked, this, &ComposeWindow::nextPage);
    // The filter records the cursor position over the button, and pickGroup pops its menu there.
    m_ui->groupPickButton->installEventFilter(this);
    connect(m_ui->groupPickButton, &QPushButton::clicked, this, &ComposeWindow::pickGroup);
    connect(m_ui->searchButton, &QPushButton::clicked, this, &ComposeWindow::searchContacts);
    connect(m_ui->clearSearchButton, &QPushButton::clicked, this, &ComposeWindow::clearSearch);
    connect(m_ui->addContactsButton, &QPushButton::clicked, this, &ComposeWindow::addSelectedContacts);
    connect(m_ui->addSelectedAction, &QAction::triggered, this, &ComposeWindow::addSelectedFromMenu);
    connect(m_ui->addPageAction, &QAction::triggered, this, &ComposeWindow::addContactPage);
    connect(m_ui->addGroupAction, &QAction::triggered, this, &ComposeWindow::addContactGroup);
}

// Only m_ui is owned raw. The widgets are children of this window and are deleted by QWidget.
ComposeWindow::~ComposeWindow()
{
    delete m_ui;
}

// Worked out anew on each call from CurrentProductType, which switchProduct sets. Before that,
// whatever value it holds maps by the same rule as any product type.
ComposeMode ComposeWindow::mode() const
{
    return ComposeRules::modeForProductType(CurrentProductType);
}

QString ComposeWindow::productText() const
{
    return m_ui->productCombo->currentText();
}

// ---- Showing ----

void ComposeWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored by the system is no new visit.
    if (!event->spontaneous())
        prepareShow();
}

// Resets the window for a new visit: it empties the list, refills the product combo with no entry
// chosen, and seeds the schedule and birthday ranges from one reading of the clock. The combo's
// signals are blocked so that switchProduct does not run until the user picks a product.
void ComposeWindow::prepareShow()
{
    // Emptying the list fires textChanged, so recipientsChanged runs here and rewrites the
    // caption.
    recipientList->clear();
    {
        const QSignalBlocker blocker(m_ui->productCombo);
        m_ui->productCombo->clear();
        m_ui->productCombo->addItems(MainWindowAccess::productList());
        m_ui->productCombo->setCurrentIndex(-1);
    }
    // The clock is read once so that the start, the end and the birthday fields all agree.
    const QDateTime now = Clock::now();
    m_ui->startDate->setDate(now.date());
    // Drops the milliseconds, so a clock at 09:15:42.731 shows 09:15:42.
    m_ui->startTime->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    // The end is seven days after now, at the same time of day as the start.
    m_ui->endDate->setDate(now.addDays(7).date());
    m_ui->endTime->setTime(m_ui->startTime->time());
    m_ui->urlEdit->clear();
    m_ui->groupName->setText(u"名片薄"_s);
    m_ui->groupId->setText(u"-1"_s);
    m_ui->birthdayFrom->setDate(now.date());
    m_ui->birthdayTo->setDate(now.addDays(7).date());
    loadGroupTree();
}

// ---- Product switch and text ----

void ComposeWindow::applyMode(ComposeMode newMode)
{
    const bool mms = newMode == ComposeMode::Mms;
    m_ui->mmsPanel->setVisible(mms);
    m_ui->smsPanel->setVisible(!mms);
    m_ui->editMmsButton->setVisible(mms);
    if (newMode == ComposeMode::WapPush)
        m_ui->urlEdit->setReadOnly(false);
    else if (newMode == ComposeMode::Sms)
        m_ui->urlEdit->setReadOnly(true);
}

// Runs on each combo index change. Index -1 only comes from clearing or resetting the combo, and
// it changes nothing.
void ComposeWindow::switchProduct()
{
    if (m_ui->productCombo->currentIndex() < 0)
        return;
    if (!m_firstSwitchDone) {
        // The memo shows its prompt until the first product is chosen; from then on it is
        // the message text for good.
        messageText->clear();
        QPalette palette = messageText->palette();
        palette.setColor(QPalette::Text, Qt::black);
        messageText->setPalette(palette);
        messageText->setEnabled(true);
        // Connected once, behind m_firstSwitchDone. A second connection would run messageChanged
        // twice for each edit.
        connect(messageText, &QPlainTextEdit::textChanged, this, &ComposeWindow::messageChanged);
        // From now on, eventFilter refuses the "|" key in the text.
        messageText->installEventFilter(this);
        m_firstSwitchDone = true;
    }
    const QString text = m_ui->productCombo->currentText();
    CurrentProductId = productIdOf(text);
    CurrentProductName = productNameOf(text);
    // Reads the product information for the newly chosen id.
    findProductInfo(CurrentProductId);

    m_ui->switchNoticePanel->setVisible(true);
    m_ui->messagePanel->setEnabled(false);
    // Hides the notice and enables the message panel again on every way out, including an
    // exception from the steps below. It runs only after the closing DelayWithMessages.
    const auto restore = qScopeGuard([this] {
        m_ui->switchNoticePanel->setVisible(false);
        m_ui->messagePanel->setEnabled(true);
    });
    // The notice stays up half a second before the switch: the window paints meanwhile, and
    // what the user types or clicks waits until the switch is done.
    InputHold::wait(500);

    // The product type comes from the product table's iPrdType field, and mode() maps it to SMS,
    // WAP push or MMS.
    CurrentProductType = GetProductField(CurrentProductId, u"iPrdType"_s).toInt();
    applyMode(mode());
    messageText->setEnabled(true);
    m_ui->insertPhraseButton->setVisible(true);
    // The test-content button is hidden on each switch.
    m_ui->testContentButton->setVisible(false);
    // A new product starts with empty text. The explicit messageChanged call then writes the
    // counter for the new mode even if clearing an empty text emitted no change.
    messageText->clear();
    messageChanged();
    DelayWithMessages(500);
}

// Rewrites the counter line each time the text changes, and removes any "|" that came in by a
// paste or by code.
void ComposeWindow::messageChanged()
{
    const QString text = messageText->toPlainText();
    if (text.contains(u'|')) {
        // Rewriting the text runs this handler again, which then writes the counter.
        messageText->setPlainText(ComposeRules::stripBars(text));
        messageText->moveCursor(QTextCursor::End);
        return;
    }
    // Collects all that the counter depends on: the mode, the recipient count, the text, the URL,
    // the product and its WAP-push limit.
    ComposeRules::CounterInput input;
    input.mode = mode();
    input.recipients = recipientList->lineCount();
    input.text = text;
    input.url = m_ui->urlEdit->text();
    input.productId = CurrentProductId;
    input.pushMax = findProductInfo(CurrentProductId).wapPushMaxLength.toInt();
    if (input.mode == ComposeMode::Mms) {
        const QString mmsType = GetProductField(CurrentProductId, u"iMmsType"_s);
        // An iMmsType of "0" takes the general size limit and "1" the video limit. Any other value
        // keeps the MmsSizeLimit set earlier.
        if (mmsType == u"0"_s)
            MmsSizeLimit = GetProductField(CurrentProductId, u"iMms_ElseSize"_s).toInt();
        else if (mmsType == u"1"_s)
            MmsSizeLimit = GetProductField(CurrentProductId, u"iMms_VideoSize"_s).toInt();
    }
    input.mmsSizeLimit = MmsSizeLimit;
    m_ui->hint->setText(ComposeRules::counterText(input));
}

// Refuses the "|" key in the text, records the cursor position over the group button, and turns
// hover and click on the box links and icons into bold labels and box openings. Anything not
// handled goes on to QWidget.
bool ComposeWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == messageText && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a typed "|" is caught here; a pasted one is removed by messageChanged.
        if (key->text() == u"|"_s) {
            box(this, ComposeRules::barRefusalText(), Hint, Dialogs::Warning);
            return true;
        }
    } else if (watched == m_ui->groupPickButton && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        PopupPoint = QCursor::pos();
    } else if (watched == m_ui->mmsPanel && event->type() == QEvent::MouseMove) {
        setBoxLinkHover(nullptr);
    } else if (auto *link = qobject_cast<QWidget *>(watched); link && link->parent() && link != m_ui->mmsPanel
               && QList<QObject *>{m_ui->draftsLink, m_ui->draftsIcon, m_ui->sentLink, m_ui->sentIcon,
                                   m_ui->trashLink, m_ui->trashIcon}.contains(watched)) {
        // A label and its icon share one hover state. Enter is passed on, while MouseMove is
        // taken.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            setBoxLinkHover(link);
            // Taken here: passed on to the panel it would count as leaving the link.
            return event->type() == QEvent::MouseMove;
        } else if (event->type() == QEvent::MouseButtonRelease && link->isEnabled()) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release counts as a click only with the left button and only inside the widget, so
            // dragging off the link and releasing cancels it.
            if (mouse->button() == Qt::LeftButton && link->rect().contains(mouse->position().toPoint())) {
                if (watched == m_ui->draftsLink || watched == m_ui->draftsIcon)
                    openMmsBox(DraftBox);
                else if (watched == m_ui->sentLink || watched == m_ui->sentIcon)
                    openMmsBox(SentBox);
                else
                    openMmsBox(TrashBox);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Only the label of the hovered pair turns bold, and both of that pair's widgets show the pointing
// hand. A null argument clears all three pairs.
void ComposeWindow::setBoxLinkHover(QWidget *hovered)
{
    const std::pair<QWidget *, QWidget *> links[] = {{m_ui->draftsLink, m_ui->draftsIcon},
                                                     {m_ui->sentLink, m_ui->sentIcon},
                                                     {m_ui->trashLink, m_ui->trashIcon}};
    for (const auto &[label, icon] : links) {
        const bool on = hovered == label || hovered == icon;
        QFont font = label->font();
        font.setBold(on);
        label->setFont(font);
        label->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
        icon->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

QWidget *ComposeWindow::mmsPanel() const
{
    return m_ui->mmsPanel;
}

// Handles the window's own event types, which are posted to it. WM_SUBMITSTART disables the submit
// controls but enables the stop buttons; WM_SUBMITDONE waits a second and then reverses that.
bool ComposeWindow::event(QEvent *event)
{
    switch (int(event->type())) {
    case WM_REFRESHVIEW:
        refreshMmsLabel();
        return true;
    case WM_MMSBOXREFRESH:
        refreshMmsBoxes();
        return true;
    case WM_SUBMITMMS:
        submitMms();
        return true;
    case WM_SUBMITSTART:
        for (QWidget *control : submitControls())
            control->setEnabled(false);
        m_ui->stopButton->setEnabled(true);
        m_ui->stopMmsButton->setEnabled(true);
        return true;
    case WM_SUBMITDONE:
        // Nothing fills the submission summary these would report; the controls come back.
        DelayWithMessages(1000);
        enableSubmitControls();
        m_ui->stopButton->setEnabled(false);
        m_ui->stopMmsButton->setEnabled(false);
        return true;
    default:
        return QWidget::event(event);
    }
}

// Shows the frame count and the size in kilobytes with three decimals: a SizeShow of 20480 gives
// 20.000.
void ComposeWindow::refreshMmsLabel()
{
    m_ui->mmsInfo->setText(u"当前彩信共"_s + QString::number(MmsPackage.FrameNum) + u"帧，彩信大小"_s
                           + QString::number(MmsPackage.SizeShow / 1024.0, 'f', 3) + u"K"_s);
}

// A missing hook or a negative count shows as 0, so each label reads as the box name followed by
// its count in brackets. The preview is redrawn only when a package is loaded.
void ComposeWindow::refreshMmsBoxes()
{
    const auto count = [](const QString &boxName) {
        const qint64 n = mmsBoxCount ? mmsBoxCount(boxName) : 0;
        return n < 0 ? u"0"_s : QString::number(n);
    };
    m_ui->draftsLink->setText(DraftBox + u'(' + count(DraftBox) + u')');
    m_ui->sentLink->setText(SentBox + u'(' + count(SentBox) + u')');
    m_ui->trashLink->setText(TrashBox + u'(' + count(TrashBox) + u')');
    if (!MmsPackage.Stream.isEmpty() && mmsPreview)
        mmsPreview(this, MmsPackage.FileName, MmsPackage.Stream);
}

// Any running preview is stopped before a box opens.
void ComposeWindow::openMmsBox(const QString &boxName)
{
    stopPreview();
    if (mmsBoxes)
        mmsBoxes(this, boxName);
}

void ComposeWindow::scheduledStartToggled()
{
    const bool on = m_ui->scheduledStartCheck->isChecked();
    m_ui->startDate->setEnabled(on);
    m_ui->startTime->setEnabled(on);
}

void ComposeWindow::scheduledEndToggled()
{
    const bool on = m_ui->scheduledEndCheck->isChecked();
    m_ui->endDate->setEnabled(on);
    m_ui->endTime->setEnabled(on);
}

// Works only after a product is chosen. A null phrase leaves the text alone; an empty but non-null
// one clears it.
void ComposeWindow::insertPhrase()
{
    if (m_ui->productCombo->currentIndex() < 0) {
        box(this, u"请首先选择信息类型在做其它后续操作!"_s, Hint, Dialogs::Warning);
        return;
    }
    if (!phrasePicker)
        return;
    QString phrase;
    // No phrase chosen: the text stays as it is.
    if (phrasePicker(this, &phrase) && !phrase.isNull())
        messageText->setPlainText(phrase);
}

// Works like insertPhrase, taking the text from the sent-content dialog.
void ComposeWindow::showSentContent()
{
    if (m_ui->productCombo->currentIndex() < 0) {
        box(this, u"请首先选择信息类型在做其它后续操作!"_s, Hint, Dialogs::Warning);
        return;
    }
    if (!sentContentDialog)
        return;
    QString text;
    if (sentContentDialog(this, &text) && !text.isNull())
        messageText->setPlainText(text);
}

// Whatever the picker returns with true replaces the text, even an empty string.
void ComposeWindow::pickTestContent()
{
    QStringList texts;
    SplitWithoutSpace(texts, TestContentText, u'|');
    if (!testContentPicker)
        return;
    QString chosen;
    if (testContentPicker(this, texts, &chosen))
        messageText->setPlainText(chosen);
}

// Opens the MMS editor after checking that a product is named and storing the schedule as picked.
// The lambda writes the wall-clock value into its target; when the value is invalid, it logs the
// date and time as entered, shows the error and returns false.
void ComposeWindow::editMms()
{
    stopPreview();
    if (m_ui->productCombo->currentText().isEmpty()) {
        box(this, u"请先选择产品"_s);
        return;
    }
    // The schedule as it stands goes with the editor (which keeps it unused).
    const auto schedule = [this](const QDate &date, const QTime &time, QDateTime *target, const QString &logText,
                                 const QString &issue) {
        *target = DateSettings::wallClock(date, time);
        if (target->isValid())
            return true;
        const QString error = u"invalid date-time "_s + DbDates::dateTimeText(date, time);
        LogError(logText + error);
        box(this, issue + error);
        return false;
    };
    // The || stops at the first failure, so the end time is not converted when the start time
    // fails.
    if (!schedule(m_ui->startDate->date(), m_ui->startTime->time(), &SendBeginTime,
                  u"Code:96801,执行[Tfrm_sendmsg.btnMMSClick],获取提交开始时间时发生错误,"_s,
                  u"DateTime Issue No.03:"_s) ||
        !schedule(m_ui->endDate->date(), m_ui->endTime->time(), &SendEndTime,
                  u"Code:97901,执行[Tfrm_sendmsg.btnMMSClick],获取提交结束时间时发生错误,"_s,
                  u"DateTime Issue No.04:"_s))
        return;
    if (mmsEditor)
        mmsEditor(this);
}

// Lets queued events run when the timer fires.
void ComposeWindow::keepResponsive()
{
    QCoreApplication::processEvents();
}

// The stop buttons only end the MMS preview.
void ComposeWindow::stopSubmission()
{
    stopPreview();
}

void ComposeWindow::stopPreview()
{
    if (mmsPreviewStop)
        mmsPreviewStop(this);
}

// ---- Checks ----

bool ComposeWindow::commonCheck()
{
    if (recipientList->lineCount() == 0) {
        box(this, u"手机号码不能为空"_s);
        recipientList->setFocus();
        return false;
    }
    if (m_ui->productCombo->currentIndex() < 0) {
        box(this, u"信息类型不能为空"_s);
        m_ui->productCombo->setFocus();
        return false;
    }
    if (m_ui->scheduledStartCheck->isChecked()) {
        // The time as picked, even one the desktop's zone skips on that day: the service
        // schedules it as written.
        const QDate date = m_ui->startDate->date();
        const QTime time = m_ui->startTime->time();
        SendBeginTime = DateSettings::wallClock(date, time);
        if (!SendBeginTime.isValid()) {
            const QString error = u"invalid date-time "_s + DbDates::dateTimeText(date, time);
            LogError(u"Code:51801,执行[CommonCheck]时发生错误,"_s + error);
            box(this, u"DateTime Issue No.01:"_s + error);
            return false;
        }
        // Both sides are wall-clock values kept as UTC, so they compare as the clock faces read,
        // and a daylight-saving change cannot shift one side against the other. A start even one
        // second before now is refused.
        if (DateSettings::wallClock(Clock::now()) > SendBeginTime) {
            box(this, u"开始时间小于当前时间,请重新选择!"_s);
            return false;
        }
        SendEndTime = SendBeginTime.addDays(7);
        return true;
    }
    // Without a schedule, the start is now, taken as it reads on the clock.
    const QDateTime now = Clock::now();
    SendBeginTime = DateSettings::wallClock(now);
    if (!SendBeginTime.isValid()) {
        const QString error = u"invalid date-time "_s + DateSettings::toText(now);
        LogError(u"Code:54001,执行[CommonCheck]时发生错误,"_s + error);
        box(this, u"DateTime Issue No.02:"_s + error);
        return false;
    }
    SendEndTime = SendBeginTime.addDays(7);
    return true;
}

// MMS needs an edited package whose product has the same iPrdType as the current product. WAP push
// passes its URL and text to ComposeRules::wapPushRefusal. SMS adds no check here.
bool ComposeWindow::checkProductContent()
{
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
        const auto refusal = ComposeRules::wapPushRefusal(m_ui->urlEdit->text(), messageText->toPlainText(),
                                                          CurrentProductName,
                                                          findProductInfo(CurrentProductId).wapPushMaxLength.toInt());
        if (!refusal)
            return true;
        box(this, refusal->text, refusal->caption, Dialogs::Warning);
        // The refusal names which field should take the focus.
        if (refusal->focus == ComposeRules::ContentRefusal::Url)
            m_ui->urlEdit->setFocus();
        else
            messageText->setFocus();
        return false;
    }
    case ComposeMode::Sms:
        break;
    }
    return true;
}

// The && means the content check runs only after the common check has passed.
bool ComposeWindow::checkBeforeSubmit()
{
    return commonCheck() && checkProductContent();
}

// The controls disabled while a submission is out. The stop buttons are not among them, so they
// follow their own rules.
QList<QWidget *> ComposeWindow::submitControls() const
{
    return {m_ui->submitButton, m_ui->insertPhraseButton, m_ui->editMmsButton, m_ui->submitMmsButton, m_ui->draftsLink, m_ui->draftsIcon,
            m_ui->sentLink, m_ui->sentIcon, m_ui->trashLink, m_ui->trashIcon, m_ui->sentContentButton};
}

// Also clears the main window's status text, so a result from an earlier submission does not
// linger.
void ComposeWindow::disableSubmitControls()
{
    for (QWidget *control : submitControls())
        control->setEnabled(false);
    MainWindowAccess::setStatusText(QString());
}

void ComposeWindow::enableSubmitControls()
{
    for (QWidget *control : submitControls())
        control->setEnabled(true);
}

// ---- Recipient list ----

bool ComposeWindow::recipientEnterAllowed()
{
    // The earlier release never refuses Enter.
    if (BuildInfo::isEarlierRelease())
        return true;
    // Enter is refused once the list holds MaxRecipients lines or more.
    if (recipientList->lineCount() >= RecipientList::MaxRecipients) {
        box(this, RecipientList::fullListText(), Hint, Dialogs::Information);
        return false;
    }
    return true;
}

// The verdict rests on the pasted numbers that pass the validity filter. Only this yes-or-no
// answer goes back to the list; the filtered numbers are not pasted from here.
bool ComposeWindow::recipientPasteAllowed(const QString &text)
{
    QStringList numbers = RecipientList::linesOf(text);
    {
        const WaitCursor wait;
        filterClipboardNumbers(numbers);
    }
    const QString refusal =
        RecipientList::pasteRefusal(numbers.size(), recipientList->lineCount(), recipientList->lineCountAfterInsert(text));
    if (refusal.isEmpty())
        return true;
    box(this, refusal, Hint, Dialogs::Information);
    return false;
}

// Rewrites the count caption and, when the list's tag() is 1, trims blank lines from the end.
// m_inTellistChange keeps it from running again while its own edits emit textChanged.
void ComposeWindow::recipientsChanged()
{
    if (m_inTellistChange)
        return;
    m_inTellistChange = true;
    const auto done = qScopeGuard([this] { m_inTellistChange = false; });
    auto caption = [this] {
        m_ui->recipientCount->setText(u"接收人列表 (当前共%1个发送对象)"_s.arg(recipientList->lineCount()));
    };
    caption();
    if (recipientList->tag() == 1) {
        // Over the limit, the user is told, at most one trailing blank line is dropped, and the
        // counter is not updated.
        if (recipientList->lineCount() > RecipientList::MaxRecipients) {
            box(this, RecipientList::fullListText(), Hint, Dialogs::Information);
            if (recipientList->removeBlankLastLine())
                caption();
            return;
        }
        bool removed = false;
        // Removes every trailing blank line, one per loop pass, and rewrites the caption only if
        // one was removed.
        while (recipientList->removeBlankLastLine())
            removed = true;
        if (removed)
            caption();
    }
    // The counter line includes the recipient count, so it is rewritten once the message text has
    // been taken over and a product is chosen.
    if (m_firstSwitchDone && m_ui->productCombo->currentIndex() >= 0)
        messageChanged();
}

void ComposeWindow::clearRecipients()
{
    recipientList->clear();
    // Runs the handler once more after the clear, so the caption is current.
    recipientsChanged();
}

void ComposeWindow::openNumberFilter()
{
    if (numberFilterDialog)
        numberFilterDialog(this);
}

// Busy only disables the panel. Idle also hides the progress bar and the operation note.
void ComposeWindow::setRecipientAreaBusy(bool busy)
{
    m_ui->recipientPanel->setEnabled(!busy);
    if (!busy) {
        m_ui->numberProgress->setVisible(false);
        m_ui->operationNote->setVisible(false);
    }
}

// Replaces the list with only its valid numbers, checked on a worker, while the progress bar
// follows the index the worker has reached. The maximum is at least 1, because a QProgressBar with
// maximum 0 shows a busy indicator instead of progress.
void ComposeWindow::filterValidNumbers(QStringList &list)
{
    m_ui->numberProgress->setVisible(true);
    m_ui->operationNote->setText(u"有效号码检查："_s);
    m_ui->operationNote->setVisible(true);
    m_ui->numberProgress->setMaximum(int(std::max<qsizetype>(list.size(), 1)));
    // Runs however the check ends: it resets the bar and switches the note to the loading step
    // that follows.
    const auto after = qScopeGuard([this] {
        m_ui->numberProgress->setValue(0);
        m_ui->operationNote->setText(u"加载号码列表："_s);
        QCoreApplication::processEvents();
    });
    // Checked on a worker, as the submission's walk is (walkRecipients).
    reportNumberRulesBeforeCheck();
    list = AsyncTask::runAndWait([&list, this](const AsyncTask::Post &post) {
        return RecipientList::filterValidNumbers(list, [&post, this](qsizetype index) {
            // Progress updates are posted back to the window thread, the only thread that touches
            // the widgets.
            post([this, index] { m_ui->numberProgress->setValue(int(index)); });
        });
    });
    reportNumberRulesAfterCheck();
}

void ComposeWindow::filterClipboardNumbers(QStringList &list)
{
    // The same validity filter, run on the window thread with no progress shown.
    list = RecipientList::filterValidNumbers(list);
}

// Replaces the whole list. A list still being loaded is stopped first, and the panel, the combo
// and the list tag are put back as a finished load would leave them.
void ComposeWindow::replaceRecipients(const QStringList &numbers)
{
    if (NumberListLoader::isLoading(recipientList)) {
        NumberListLoader::stopAll();
        // What the stopped load would have put back when done.
        setRecipientAreaBusy(false);
        m_ui->productCombo->setEnabled(true);
        recipientList->setProperty("tag", 1);
    }
    // The list's own change handling counts the lines and reports a list over the limit.
    recipientList->setPlainText(numbers.join(u'\n'));
}

void ComposeWindow::startLoader(const QStringList &numbers)
{
    // The loader fills the list in steps, using the combo, the panel, the note and the bar while
    // it runs.
    NumberListLoader::Create(numbers, m_ui->productCombo, m_ui->recipientPanel, m_ui->operationNote, m_ui->numberProgress, recipientList);
}

// importRefusal judges the file's valid count against the current line count, given whether the
// file was read to its end. A refusal re-enables the area; otherwise the loader adds the numbers.
void ComposeWindow::finishImport(QStringList &numbers, bool countedToEnd)
{
    const QString refusal = RecipientList::importRefusal(numbers.size(), recipientList->lineCount(), countedToEnd);
    if (!refusal.isEmpty()) {
        setRecipientAreaBusy(false);
        box(this, refusal, Hint, Dialogs::Information);
        return;
    }
    // Lets the window paint before the loader starts.
    QCoreApplication::processEvents();
    startLoader(numbers);
}

// Imports numbers from a text file chosen by the user. Cancelling the dialog gives an empty name
// and stops here. A file over MaxNumberFileBytes is refused before it is read.
void ComposeWindow::importTextFile()
{
    const QString fileName = Dialogs::getOpenFileName(this, QString(), QString(), u"txt文件(*.txt)"_s);
    if (fileName.isEmpty())
        return;
    if (const QString refused = PickedFile::refusal(fileName, RecipientList::MaxNumberFileBytes); !refused.isEmpty()) {
        box(this, refused, Hint, Dialogs::Warning);
        return;
    }
    m_ui->recipientPanel->setEnabled(false);
    // A small starting value shows that work has begun before any line is read.
    m_ui->numberProgress->setValue(5);
    m_ui->numberProgress->setVisible(true);
    // The list never holds more than the limit, so a file is read only until it has given more.
    RecipientList::NumberLines found;
    QString error;
    // On a read failure, the detail goes to the log and the user sees a short failure box.
    if (!RecipientList::readNumberLines(fileName, RecipientList::MaxRecipients, &found, &error)) {
        LogError(u"Code:130101,导入号码列表时发生错误,"_s + error);
        setRecipientAreaBusy(false);
        box(this, u"导入失败！"_s, Hint, Dialogs::Warning);
        return;
    }
    filterValidNumbers(found.numbers);
    finishImport(found.numbers, found.complete);
}

void ComposeWindow::importFile()
{
    if (!importDialog)
        return;
    ImportChoice choice;
    if (!importDialog(this, &choice))
        return;
    importNumberFile(choice);
}

// Imports numbers from the file named in the import dialog. Table files are read by sheet and
// column; any other file is read line by line. The size limit depends on the file's type.
void ComposeWindow::importNumberFile(const ImportChoice &choice)
{
    const QString fileName = choice.fileName.trimmed();
    if (const QString refused = PickedFile::refusal(fileName, NumberListFile::maxBytes(fileName)); !refused.isEmpty()) {
        box(this, refused, Hint, Dialogs::Warning);
        return;
    }
    m_ui->recipientPanel->setEnabled(false);
    // The list never holds more than the limit, so a file is read only until it has given more.
    RecipientList::NumberLines found;
    if (RecipientList::isTableFile(fileName)) {
        const WaitCursor wait;
        if (!readNumberColumn(fileName, choice.sheet, choice.column, found)) {
            box(this, u"从文件 "_s + fileName + u" 中提取号码的过程中出现错误！"_s, Hint, Dialogs::Information);
            setRecipientAreaBusy(false);
            return;
        }
    } else {
        const WaitCursor wait;
        QString error;
        if (!RecipientList::readNumberLines(fileName, RecipientList::MaxRecipients, &found, &error)) {
            LogError(u"Code:116101,导入号码列表时发生错误,"_s + error);
            box(this, u"导入失败！"_s, Hint, Dialogs::Warning);
            setRecipientAreaBusy(false);
            return;
        }
    }
    filterValidNumbers(found.numbers);
    QCoreApplication::processEvents();
    finishImport(found.numbers, found.complete);
}

// Reads one column of numbers from a table file, up to MaxRecipients. A failure that comes with an
// error text is logged and shown here, and the panel is enabled again.
bool ComposeWindow::readNumberColumn(const QString &fileName, const QString &sheet, int column,
                                     RecipientList::NumberLines &found)
{
    QString error;
    // The earlier release reads the sheet the workbook opens at, whatever sheet was chosen.
    const bool read = BuildInfo::isEarlierRelease()
                          ? RecipientList::readActiveSheetNumberColumn(fileName, column, RecipientList::MaxRecipients,
                                                                       &found, &error)
                          : RecipientList::readNumberColumn(fileName, sheet, column, RecipientList::MaxRecipients,
                                                            &found, &error);
    if (read)
        return true;
    if (error.isEmpty())
        return false;  // not a workbook or CSV name: nothing to report
    LogError(u"Code:231101,执行[Tfrm_sendmsg.GetNoListFromExcelSheet]时发生错误,请确认文件是否被其他应用程序占用或文件无效"_s
             + error);
    m_ui->recipientPanel->setEnabled(true);
    box(this, u"文件打开失败，请确认文件是否被其他应用程序占用或文件无效！"_s, u"号码处理"_s, Dialogs::Information);
    return false;
}

// Rebuilds the list without duplicates. The whole window is disabled, and m_dedupRunning refuses a
// second run while one is in progress. The guard restores everything and runs recipientsChanged
// once at the end. The cleaned numbers go back into the list through NumberListReloader, not in
// one step.
void ComposeWindow::removeDuplicates()
{
    if (recipientList->lineCount() == 0) {
        box(this, u"号码列表为空！"_s, u"号码处理"_s, Dialogs::Warning);
        return;
    }
    if (m_dedupRunning)
        return;
    m_dedupRunning = true;
    setEnabled(false);
    m_inTellistChange = true;  // the list is rebuilt below; its handler runs once at the end
    const auto restore = qScopeGuard([this] {
        setEnabled(true);
        m_inTellistChange = false;
        m_dedupRunning = false;
        recipientsChanged();
    });

    DedupList = LineText();
    // With a maximum of 0 the bar shows a busy indicator, since the work has no count to follow.
    m_ui->numberProgress->setMaximum(0);  // busy while the lines are collected and sorted
    m_ui->numberProgress->setVisible(true);
    m_ui->operationNote->setText(u"过滤重复号码："_s);
    m_ui->operationNote->setVisible(true);
    qsizetype blankLines = 0;
    {
        const WaitCursor wait;
        // The result holds the distinct numbers and how many blank lines were dropped. The dialog
        // reports both.
        RecipientList::DedupResult result = RecipientList::deduplicate(recipientList->toPlainText());
        DedupList = std::move(result.numbers);
        blankLines = result.blankLines;
    }
    m_ui->numberProgress->setVisible(false);
    m_ui->numberProgress->setMaximum(100);

    Dialogs::messageBox(this, RecipientList::dedupMessage(DedupList.count, blankLines), u"过滤重复号码"_s, Dialogs::Ok,
                        Dialogs::Information);
    // m_inTellistChange is still set, so clearing the list does not run the change handler.
    recipientList->clear();
    m_ui->recipientPanel->setEnabled(false);
    NumberListReloader::Create(DedupList, m_ui->productCombo, m_ui->recipientPanel, m_ui->operationNote, m_ui->numberProgress,
                                recipientList);
}

// ---- Address book ----

namespace {

// Depth-first: each group's id goes into the item's UserRole, where groupChosen and fillGroupMenu
// read it.
void addGroupItems(QTreeWidgetItem *parent, const QList<AddressBook::GroupNode> &groups)
{
    for (const AddressBook::GroupNode &group : groups) {
        auto *item = new QTreeWidgetItem(parent, QStringList{group.name});
        item->setData(0, Qt::UserRole, group.id);
        addGroupItems(item, group.children);
    }
}

// Pre-order, with depths: a top-level item is 0 and its child is 1. fillGroupMenu indents by this
// depth.
void collectTreeItems(QTreeWidgetItem *item, int depth, QList<std::pair<QTreeWidgetItem *, int>> &out)
{
    out.append({item, depth});
    for (int i = 0; i < item->childCount(); ++i)
        collectTreeItems(item->child(i), depth + 1, out);
}

} // namespace

// Rebuilds the group tree under a root with id -1. The clear and the insertion of the root are
// silent, so groupChosen does not run on a half-built tree.
void ComposeWindow::loadGroupTree()
{
    {
        const QSignalBlocker blocker(groupTree);
        groupTree->clear();
    }
    auto *root = new QTreeWidgetItem(QStringList{u"名片薄"_s});
    root->setData(0, Qt::UserRole, -1);
    {
        const QSignalBlocker blocker(groupTree);
        groupTree->addTopLevelItem(root);
    }
    if (g_dataModule && g_dataModule->t_LinkGrp)
        addGroupItems(root, AddressBook::loadGroups(g_dataModule->t_LinkGrp, -1));
    groupTree->expandAll();
    // Not blocked: making the root current fires groupChosen, which lists the root's contacts.
    groupTree->setCurrentItem(root);
}

// A null current item is possible after the tree is cleared; it runs no query.
void ComposeWindow::groupChosen()
{
    QTreeWidgetItem *item = groupTree->currentItem();
    if (!item)
        return;
    const AddressBook::Query query = AddressBook::groupQuery(item->data(0, Qt::UserRole).toInt());
    openContactQuery(query.sql, query.params);
}

// Runs the query on the shared contact dataset and shows its first page. If the query fails to
// open, the error is logged and the query counts as zero rows. Zero rows still show as one page,
// with both page buttons disabled.
void ComposeWindow::openContactQuery(const QString &sql, const QVariantMap &params)
{
    ContactPageNo = 0;
    m_ui->contactList->clear();
    Dataset *contacts = g_dataModule ? g_dataModule->t_LinkMan1 : nullptr;
    int rows = 0;
    if (contacts) {
        contacts->close();
        contacts->setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            contacts->setParam(it.key(), it.value());
        if (!contacts->open())
            LogError(u"执行[OpenContactQuery]时发生错误,"_s + contacts->lastError());
        rows = contacts->isOpen() ? contacts->recordCount() : 0;
    }
    if (rows > 0) {
        // Loads the page first: it clamps the page number from 0 to a real page before the label
        // shows it.
        loadContactPage();
        ContactPageCount = AddressBook::pageCount(rows, ContactPageSize);
        showPageLabel();
        updatePageButtons();
    } else {
        ContactPageCount = 1;
        m_ui->pageLabel->setText(u"第1页 共1页"_s);
        m_ui->previousPageButton->setEnabled(false);
        m_ui->nextPageButton->setEnabled(false);
    }
    m_ui->contactCount->setText(u"共"_s + QString::number(rows) + u"条记录"_s);
}

// Fills the list with one page of the open dataset. Take a page size of 50 and 120 rows: page 3
// gives first 100 and end min(120, 150) = 120, so 20 items. The dataset's cursor is then moved to
// the page's first row.
void ComposeWindow::loadContactPage()
{
    m_ui->contactList->clear();
    Dataset *contacts = g_dataModule ? g_dataModule->t_LinkMan1 : nullptr;
    if (!contacts || !contacts->isOpen())
        return;
    const int rows = contacts->recordCount();
    ContactPageNo = AddressBook::clampPage(ContactPageNo, AddressBook::pageCount(rows, ContactPageSize));
    const int first = (ContactPageNo - 1) * ContactPageSize;
    const int end = std::min(rows, first + ContactPageSize);
    QList<QTreeWidgetItem *> items;
    items.reserve(end - first);
    // LinkMan keeps its column order: the mobile number is column 1, the name column 2.
    for (int row = first; row < end; ++row) {
        // The name goes into the list's first column and the mobile into the second. A null value
        // becomes an empty cell.
        const QVariant name = contacts->valueAt(row, 2);
        const QVariant mobile = contacts->valueAt(row, 1);
        items.append(new QTreeWidgetItem(QStringList{name.isNull() ? QString() : name.toString(),
                                                     mobile.isNull() ? QString() : mobile.toString()}));
    }
    m_ui->contactList->addTopLevelItems(items);
    if (!items.isEmpty())
        contacts->moveTo(first);
}

void ComposeWindow::showPageLabel()
{
    m_ui->pageLabel->setText(u"第"_s + QString::number(ContactPageNo) + u"页 共"_s + QString::number(ContactPageCount)
                         + u"页"_s);
}

// Previous is off on page 0 or 1; next is off on the last page.
void ComposeWindow::updatePageButtons()
{
    m_ui->previousPageButton->setEnabled(!(ContactPageNo == 0 || ContactPageNo == 1));
    m_ui->nextPageButton->setEnabled(ContactPageNo != ContactPageCount);
}

void ComposeWindow::previousPage()
{
    // Changes the page number only; loadContactPage then clamps it back into range.
    --ContactPageNo;
    loadContactPage();
    showPageLabel();
    updatePageButtons();
}

void ComposeWindow::nextPage()
{
    ++ContactPageNo;
    loadContactPage();
    showPageLabel();
    updatePageButtons();
}

// The menu opens where the cursor last was over the button. Before any such position is known, it
// opens at the button's bottom-left corner.
void ComposeWindow::pickGroup()
{
    if (PopupPoint.isNull())
        PopupPoint = m_ui->groupPickButton->mapToGlobal(m_ui->groupPickButton->rect().bottomLeft());
    m_groupMenu->popup(PopupPoint);
}

// Rebuilds the menu from the group tree each time it opens: three spaces of indent per level, with
// the group id caught in each action. Choosing an entry trims the indent back off and fills in the
// group name and id.
void ComposeWindow::fillGroupMenu()
{
    m_groupMenu->clear();
    QList<std::pair<QTreeWidgetItem *, int>> items;
    for (int i = 0; i < groupTree->topLevelItemCount(); ++i)
        collectTreeItems(groupTree->topLevelItem(i), 0, items);
    for (const auto &[item, depth] : std::as_const(items)) {
        QAction *action = m_groupMenu->addAction(QString(depth * 3, u' ') + item->text(0));
        const int id = item->data(0, Qt::UserRole).toInt();
        connect(action, &QAction::triggered, this, [this, action, id] {
            // SelectSearchGroup
            m_ui->groupName->setText(action->text().trimmed());
            m_ui->groupId->setText(QString::number(id));
        });
    }
}

// Builds the search from the checked criteria. An empty group id means every group (-1); text that
// is not a number gives 0 through toInt. An empty query means no criterion was chosen, so nothing
// runs.
void ComposeWindow::searchContacts()
{
    AddressBook::SearchInput input;
    input.groupId = m_ui->groupId->text().toInt();
    if (m_ui->groupId->text().trimmed().isEmpty())
        input.groupId = -1;
    input.exact = m_ui->exactMatch->isChecked();
    input.byName = m_ui->byNameCheck->isChecked();
    input.name = m_ui->nameSearch->text();
    input.byMobile = m_ui->byMobileCheck->isChecked();
    input.mobile = m_ui->mobileSearch->text();
    input.byCompany = m_ui->byCompanyCheck->isChecked();
    input.company = m_ui->companySearch->text();
    input.byRemark = m_ui->byRemarkCheck->isChecked();
    input.remark = m_ui->remarkSearch->toPlainText();
    input.byBirthday = m_ui->byBirthdayCheck->isChecked();
    input.birthdayFrom = m_ui->birthdayFrom->date();
    input.birthdayTo = m_ui->birthdayTo->date();
    const AddressBook::Query query = AddressBook::searchQuery(input);
    if (query.sql.isEmpty()) {
        box(this, u"请选择并输入查询条件"_s);
        return;
    }
    openContactQuery(query.sql, query.params);
    Dataset *contacts = g_dataModule ? g_dataModule->t_LinkMan1 : nullptr;
    // openContactQuery has already shown the outcome; this adds a notice when nothing was found.
    if (!contacts || !contacts->isOpen() || contacts->isEmpty())
        box(this, u"未找到相关记录!"_s);
}

void ComposeWindow::clearSearch()
{
    m_ui->nameSearch->clear();
    m_ui->mobileSearch->clear();
    m_ui->companySearch->clear();
    m_ui->remarkSearch->clear();
}

// Appends the numbers when the limit allows it. An empty list shows the given text and can move
// the focus. The flag keeps the change handler from running during the append, so it runs once
// after the trailing blank line is dropped.
void ComposeWindow::addNumbers(const QStringList &numbers, const QString &emptyText, QWidget *focusOnEmpty)
{
    if (numbers.isEmpty()) {
        box(this, emptyText, Hint, Dialogs::Information);
        if (focusOnEmpty)
            focusOnEmpty->setFocus();
        return;
    }
    const QString refusal = RecipientList::addRefusal(numbers.size(), recipientList->lineCount());
    if (!refusal.isEmpty()) {
        box(this, refusal, Hint, Dialogs::Information);
        return;
    }
    {
        const WaitCursor wait;
        m_inTellistChange = true;
        recipientList->appendLines(numbers);
        m_inTellistChange = false;
    }
    recipientList->removeBlankLastLine();
    recipientsChanged();
}

// Column 1 holds the mobile number. Selected rows are taken even when that cell is empty.
void ComposeWindow::addSelectedContacts()
{
    QStringList numbers;
    for (int i = 0; i < m_ui->contactList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ui->contactList->topLevelItem(i);
        if (item->isSelected())
            numbers.append(item->text(1));
    }
    addNumbers(numbers, u"请先选择号码！"_s, m_ui->contactList);
}

// The menu action does the same as the button.
void ComposeWindow::addSelectedFromMenu()
{
    addSelectedContacts();
}

// Takes every row of the page shown, except those with a blank number.
void ComposeWindow::addContactPage()
{
    QStringList numbers;
    for (int i = 0; i < m_ui->contactList->topLevelItemCount(); ++i) {
        const QString number = m_ui->contactList->topLevelItem(i)->text(1);
        if (!number.trimmed().isEmpty())
            numbers.append(number);
    }
    addNumbers(numbers, u"当前页没有号码！"_s, nullptr);
}

// Takes the Mobile field of every row in the current query, on every page, not only the page
// shown. Null values become empty lines.
void ComposeWindow::addContactGroup()
{
    QStringList numbers;
    Dataset *contacts = g_dataModule ? g_dataModule->t_LinkMan1 : nullptr;
    if (contacts && contacts->isOpen()) {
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

// The result goes both to the main window's status line and to a message.
void reportResult(const QString &text)
{
    MainWindowAccess::setStatusText(text);
    Dialogs::showMessage(text);
}

} // namespace

// Submits the SMS text. m_submissionOut refuses a second submission while one is out. The lock
// guard is declared before the try, so it is released after the catch handlers have run, on every
// way out. The earlier-release build sends every line unchanged; the other build sends the valid
// numbers only.
void ComposeWindow::submit()
{
    if (m_submissionOut)
        return;
    stopPreview();
    if (!checkBeforeSubmit())
        return;
    // Only whitespace counts as empty.
    if (messageText->toPlainText().trimmed().isEmpty()) {
        box(this, u"提交失败：请先提供您要发送的内容！"_s, Hint, Dialogs::Warning);
        return;
    }
    const auto closing = lockForSubmission();
    try {
        if (!IsNetworkConnected()) {
            reportResult(u"提交失败:请检查网络连接！"_s);
            return;
        }
        if (BuildInfo::isEarlierRelease())
            submitLinesUnchanged(ComposeMode::Sms);
        else
            submitSms();
    } catch (const AsyncTask::Abandoned &) {
        // The program is ending: nothing more is shown.
    } catch (const SoapError &e) {
        LogError(u"Code:79201,执行[btnBegClick]时发生错误,"_s + e.message());
        closeSubmitProgress();
        reportResult(u"提交失败: "_s + e.message());
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        LogError(u"Code:79201,执行[btnBegClick]时发生错误,"_s + error);
        closeSubmitProgress();
        reportResult(u"提交失败: "_s + error);
    }
}

// Disables what a submission reads and returns a guard that undoes it. Panels already disabled by
// their own setEnabled(false) carry WA_ForceDisabled and are skipped, so the guard re-enables only
// the panels it disabled. QPointer protects against panels or a focus widget deleted meanwhile.
QScopeGuard<std::function<void()>> ComposeWindow::lockForSubmission()
{
    m_submissionOut = true;
    disableSubmitControls();
    // The earlier release leaves the main window enabled while it submits.
    const bool lockMain = !BuildInfo::isEarlierRelease();
    if (lockMain)
        MainWindowAccess::setMainEnabled(false);
    // What the submission reads (the list, the text, the product, the start time) stays as it
    // went out until the answer has been dealt with: the panels that hold it refuse input, as
    // the message panel does while the product is switched. A number typed meanwhile would
    // otherwise go unsent and vanish when an acceptance empties the list.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QList<QPointer<QWidget>> held;
    for (QWidget *panel : {m_ui->addressPane, m_ui->recipientPanel, m_ui->messagePanel}) {
        if (panel->testAttribute(Qt::WA_ForceDisabled))
            continue;
        panel->setEnabled(false);
        held.append(panel);
    }
    // The guard also releases the progress window through SubmissionRunner and clears
    // m_submissionOut last.
    return QScopeGuard<std::function<void()>>([this, lockMain, held, focus] {
        if (lockMain)
            MainWindowAccess::setMainEnabled(true);
        SubmissionRunner::releaseProgress(m_submitProgress);
        for (const QPointer<QWidget> &panel : held) {
            if (panel)
                panel->setEnabled(true);
        }
        enableSubmitControls();
        // Typing goes on where it was left.
        if (focus && isAncestorOf(focus) && focus->isEnabled())
            focus->setFocus();
        m_submissionOut = false;
    });
}

// The progress window is created once, with no parent, and reused. Its total is one less than the
// line count: 10 lines give 9.
SubmitProgressWindow *ComposeWindow::showSubmitProgress(qsizetype lineCount)
{
    if (!m_submitProgress)
        m_submitProgress = new SubmitProgressWindow(nullptr);
    SubmitProgressWindow *progress = m_submitProgress;
    progress->noticeMode = false;
    progress->setCaller(SubmitProgressWindow::CallerCompose, nullptr);
    progress->setNotice(u"正在提交信息......"_s);
    progress->show();
    progress->setTotal(int(lineCount) - 1);
    progress->setDone(0);
    return progress;
}

void ComposeWindow::closeSubmitProgress()
{
    if (m_submitProgress)
        m_submitProgress->Close();
}

namespace {

// Walks `lines` with `walk` on a worker thread, moving the progress window as it goes. Only the
// window thread touches the window: the worker hands over the line it has reached. It is the
// first part of the send: the user's input is held as during the call.
template <typename Walk>
auto walkOffThread(QWidget *owner, const QStringList &lines, const QPointer<SubmitProgressWindow> &progress, Walk walk)
{
    // InputHold holds the user's input while the worker walks the lines. The lines and the
    // progress pointer are captured by reference, which relies on runAndWait not returning before
    // the walk ends. walkStarting, when set, runs on the worker before the walk.
    return InputHold::runAndWait(owner, [&lines, &progress, walk](const AsyncTask::Post &post) {
        if (ComposeWindow::walkStarting)
            ComposeWindow::walkStarting();
        return walk(lines, [&post, &progress](qsizetype index) {
            post([&progress, index] {
                // The QPointer turns null if the progress window is gone by the time the post is
                // handled.
                if (progress)
                    progress->setDone(int(index));
            });
        });
    });
}

} // namespace

// Splits the list into valid numbers, returned joined, and invalid lines, while the progress
// window counts the lines walked. With no valid number, the user is warned and the caller stops.
SubmitWalkResult ComposeWindow::walkRecipients()
{
    const QStringList lines = recipientList->lines();
    showSubmitProgress(lines.size());
    // The rules judge the numbers on the worker, where they cannot tell the user anything.
    // Nothing that could change a rule can run meanwhile: the rules change only with the
    // account's products, which are loaded before anything can be submitted.
    reportNumberRulesBeforeCheck();
    const SubmitWalkResult walk = walkOffThread(
        this, lines, m_submitProgress,
        [](const QStringList &list, const auto &progress) { return SubmitWalk::walk(list, progress); });
    reportNumberRulesAfterCheck();
    if (walk.validCount == 0)
        box(this, u"提交失败：没有有效的号码！"_s, Hint, Dialogs::Warning);
    return walk;
}

// Sends the call as one package of one row and turns the runner's outcome into true, false or an
// exception. On acceptance, state gets a fresh value whose MsgID is the outcome's text. A give-up
// becomes Abandoned; a local error or a failure before the service acts becomes runtime_error,
// which the submit handlers report.
bool ComposeWindow::serviceAccepted(const std::function<CSubmitState()> &call, qsizetype numberCount,
                                    const QString &errorCode, const QString &refusalCode, CSubmitState *state)
{
    // One package of all the numbers: a run of one row that cannot be stopped.
    SubmissionRunner runner(this, nullptr, SubmissionRunner::StopCheck::Never);
    SubmissionRunner::Rows package;
    package.count = 1;
    package.product = CurrentProductId;
    package.numberCount = [numberCount](int) { return numberCount; };
    package.prepare = [&call](int) -> SubmissionRunner::Call {
        return [call] { return SubmissionRunner::answerOf(call); };
    };
    package.accepted = [state](int, const SubmissionOutcome &outcome) {
        *state = CSubmitState();
        state->MsgID = outcome.text;
    };
    // Runs the call once and waits for its outcome.
    const SubmissionRunner::Result run = runner.run(package);
    if (run.end == SubmissionRunner::Result::AllAccepted)
        return true;
    if (run.end == SubmissionRunner::Result::GivenUp)
        throw AsyncTask::Abandoned();
    if (run.end == SubmissionRunner::Result::LocalError)
        throw std::runtime_error(run.error.toStdString());
    const SubmissionOutcome &failure = run.failure;
    switch (failure.kind) {
    case SubmissionOutcome::Unknown:
        // The request left but no answer came: the package may well have been accepted, so
        // this is no refusal, and the list stays as it is. No local row exists for a package
        // without an id, so the delivery reports cannot show it: the user is told only what
        // can be done.
        LogError(errorCode + failure.text);
        closeSubmitProgress();
        reportResult(u"提交结果未知: "_s + failure.text + u"\n\r"_s
                     + u"信息可能已经提交成功。如需确认，请联系服务商；重新提交可能使号码收到重复的信息。"_s);
        return false;
    case SubmissionOutcome::Refused:
        // State -1 with the service's text marks the refusal for the caller.
        state->State = -1;
        state->MsgState = failure.text;
        closeSubmitProgress();
        reportResult(u"提交失败: "_s + failure.text);
        LogInfo(refusalCode + failure.text);
        return false;
    default:
        // The call failed before the service could act: reported by the caller as a failure.
        throw std::runtime_error(failure.text.toStdString());
    }
}

// Shows and logs the success text built from the message id and the walk.
void ComposeWindow::reportAccepted(const QString &msgId, const SubmitWalkResult &walk, const QString &logCode)
{
    closeSubmitProgress();
    const QString result = SubmitWalk::successText(msgId, walk);
    MainWindowAccess::setStatusText(result);
    Dialogs::showMessage(result);
    LogInfo(logCode + result);
    // What is left is for correction: the invalid lines only.
    recipientList->setPlainText(walk.invalid.join(u'\n'));
}

// Copies everything the call needs now, because the returned function runs on a worker. A checked
// schedule box picks the scheduled submit, which also takes the start as DateSettings text.
std::function<CSubmitState()> ComposeWindow::smsServiceCall(const QString &numbers, const QString &text) const
{
    const bool scheduled = m_ui->scheduledStartCheck->isChecked();
    const QString begin = DateSettings::toText(SendBeginTime);
    const QString product = CurrentProductId;
    // The session's plain password: in the earlier release it keeps the blanks typed around it,
    // which the login's digest leaves out.
    const QString password = CurrentPassword;
    // Taken here: the call runs on a worker, while the window thread may change the settings.
    const QString url = WebParams.smsSubmit;
    const QString user = LoginSettings.user;
    return [=] {
        const std::unique_ptr<Service1Soap> service = GetService1Soap(false, url);
        if (scheduled)
            return service->g_SchedulerSubmit(user, password, QString(), product, begin, numbers, text);
        return service->g_Submit(user, password, QString(), product, numbers, text);
    };
}

// Works like smsServiceCall, and also copies the package's title and byte stream.
std::function<CSubmitState()> ComposeWindow::mmsServiceCall(const QString &numbers) const
{
    const bool scheduled = m_ui->scheduledStartCheck->isChecked();
    const QString begin = DateSettings::toText(SendBeginTime);
    const QString product = CurrentProductId;
    const QString subject = MmsPackage.Title;
    const QByteArray emsBuffer = MmsPackage.Stream;
    const QString password = CurrentPassword;
    const QString url = WebParams.mmsSubmit;
    const QString user = LoginSettings.user;
    return [=] {
        const std::unique_ptr<MmsWebInterfaceSoap> service = GetMmsWebInterfaceSoap(false, url);
        if (scheduled)
            return service->SchedulerSubmitMmsWithEmsAndKey(user, password, QString(), product, begin, numbers,
                                                            subject, emsBuffer, QString());
        return service->SubmitMmsWithEms(user, password, QString(), product, numbers, subject, emsBuffer);
    };
}

void ComposeWindow::markPackageSent()
{
    // The service has the package: a local failure from here on is a warning beside the
    // success, and the Message row and the list are still brought up to date.
    if (PersonalMmsMode || !markMmsSent)
        return;
    QString error;
    if (!markMmsSent(MmsPackage.AutoID, MmsPackage.FileName, &error)) {
        LogError(u"Code:279401,提交彩信时发生错误,"_s + error);
        Dialogs::messageBox(nullptr, u"访问本地数据库失败："_s + error, u"异常提示"_s);
    }
}

// Walks the list, sends the valid numbers with the trimmed text, records the package row, then
// leaves only the invalid lines in the list. Any failed step returns false before anything is
// recorded.
bool ComposeWindow::submitSms()
{
    const SubmitWalkResult walk = walkRecipients();
    if (walk.validCount == 0)
        return false;

    const QString text = messageText->toPlainText().trimmed();
    CSubmitState state;
    if (!serviceAccepted(smsServiceCall(walk.numbers, text), walk.validCount,
                         u"Code:79201,执行[btnBegClick]时发生错误,"_s, u"Code:78901,提交失败："_s, &state))
        return false;

    insertPackageRow(state.MsgID, CurrentProductId, QString::number(walk.validCount), text, QString());
    reportAccepted(state.MsgID, walk, u"Code:77801,"_s);
    return true;
}

// Sends every line as typed, with no validity walk. The count reported and stored is the number of
// lines. On acceptance the whole list is emptied, not left with the invalid lines.
bool ComposeWindow::submitLinesUnchanged(ComposeMode mode)
{
    const QStringList lines = recipientList->lines();
    showSubmitProgress(lines.size());
    const QString numbers = walkOffThread(
        this, lines, m_submitProgress,
        [](const QStringList &list, const auto &progress) { return SubmitWalk::joinUnchanged(list, progress); });
    CSubmitState state;
    if (mode == ComposeMode::Mms) {
        // An unknown outcome marks nothing sent and keeps the list, as on the SMS road.
        if (!serviceAccepted(mmsServiceCall(numbers), lines.size(), u"Code:279401,提交彩信时发生错误,"_s,
                             u"Code:279601,提交失败："_s, &state))
            return false;
        markPackageSent();
        insertPackageRow(state.MsgID, CurrentProductId, QString::number(lines.size()), QString(), MmsPackage.Title);
        // Posted, not called, so the box counts are refreshed after the submission has returned.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_MMSBOXREFRESH)));
    } else {
        const QString text = messageText->toPlainText().trimmed();
        if (!serviceAccepted(smsServiceCall(numbers, text), lines.size(), u"Code:79201,执行[btnBegClick]时发生错误,"_s,
                             u"Code:78901,提交失败："_s, &state))
            return false;
        insertPackageRow(state.MsgID, CurrentProductId, QString::number(lines.size()), text, QString());
    }
    recipientList->clear();
    closeSubmitProgress();
    reportResult(u"信息已经提交成功！"_s);
    return true;
}

// Submits the MMS package. WM_SUBMITMMS calls it too. The guard, the lock and the error handling
// follow submit, but there is no check of the SMS text here.
void ComposeWindow::submitMms()
{
    if (m_submissionOut)
        return;
    stopPreview();
    // The mode's own checks: under an SMS product (a package sent from a box) no package check.
    if (!checkBeforeSubmit())
        return;
    const auto closing = lockForSubmission();
    const auto failed = [this](const QString &error) {
        LogError(u"Code:279401,提交彩信时发生错误,"_s + error);
        closeSubmitProgress();
        reportResult(u"提交失败: "_s + error);
    };
    try {
        if (!IsNetworkConnected()) {
            reportResult(u"提交失败:请检查网络连接！"_s);
            return;
        }
        if (BuildInfo::isEarlierRelease())
            submitLinesUnchanged(ComposeMode::Mms);
        else
            submitMmsPackage();
    } catch (const AsyncTask::Abandoned &) {
        // The program is ending: nothing more is shown.
    } catch (const SoapError &e) {
        failed(e.message());
    } catch (const std::exception &e) {
        failed(QString::fromUtf8(e.what()));
    }
}

// Walks the list, sends the package to the valid numbers, marks it sent, records its row,
// refreshes the boxes and reports. The subject is read before the call, so the recorded row uses
// the subject that was sent.
bool ComposeWindow::submitMmsPackage()
{
    const SubmitWalkResult walk = walkRecipients();
    if (walk.validCount == 0) {
        LogInfo(u"Code:268501,提交失败，没有有效号码."_s);
        return false;
    }

    const QString subject = MmsPackage.Title;
    CSubmitState state;
    // An unknown outcome marks nothing sent: the package stays where it was until the reports tell.
    if (!serviceAccepted(mmsServiceCall(walk.numbers), walk.validCount, u"Code:279401,提交彩信时发生错误,"_s,
                         u"Code:279601,提交失败："_s, &state))
        return false;

    markPackageSent();
    insertPackageRow(state.MsgID, CurrentProductId, QString::number(walk.validCount), QString(), subject);
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_MMSBOXREFRESH)));
    reportAccepted(state.MsgID, walk, u"Code:278501,"_s);
    return true;
}

// A wall-clock value is stored as it reads: converting it to the desktop's zone would move it.
static QVariant scheduleToDb(const QDateTime &wallClock)
{
    // An invalid value gives empty text, which is stored as a null string variant.
    const QString text = DateSettings::toText(wallClock);
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Stores the package's local row through PackageRecorder. Under PersonalMmsMode no row is stored,
// and it still returns true.
bool ComposeWindow::insertPackageRow(const QString &msgId, const QString &productId, const QString &telNum,
                                  const QString &msgBody, const QString &subject)
{
    if (PersonalMmsMode)
        return true;
    Dataset *qrMsg = SendReportQrMsg();

    // roundTrip drops the fractions of a second, so the stored time reads back as it was written.
    const QDateTime lastQuery = DateSettings::roundTrip(Clock::now());
    if (!lastQuery.isValid()) {
        const QString error = u"invalid date-time "_s + DateSettings::toText(Clock::now());
        LogError(u"Code:286101,执行[Tfrm_sendmsg.InsertLocateDB]时发生错误,获取LastQuery时间出错,"_s + error);
        box(this, u"DateTime Issue No.05:"_s + error);
        return false;
    }

    QString body;
    QString url;
    switch (ComposeRules::modeForProductType(CurrentProductType)) {
    case ComposeMode::Mms:
        // The MMS body is the current month and day as four digits, then "|", then the subject.
        // The URL is the package's file name. A WAP push stores no body.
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
    // A product id that reads as a whole number, even with blanks around it, is stored as a
    // number; any other id is stored as it is. For example, " 12 " becomes 12.
    const qlonglong productNumber = productId.trimmed().toLongLong(&numeric);

    FieldValues row{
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
        {u"BgnDate"_s, scheduleToDb(SendBeginTime)},
        {u"EndDate"_s, scheduleToDb(SendEndTime)},
        {u"MsgBody"_s, body},
        {u"URLStr"_s, url},
    };
    // The earlier release leaves the blocked and succeeded counts empty.
    if (BuildInfo::isEarlierRelease())
        row.removeIf([](const auto &v) { return v.first == u"OutFailedNum"_s || v.first == u"SendSucc"_s; });
    // Written off the window thread: a database another program keeps locked holds the row
    // back, never the window, and the row is kept until it goes in.
    PackageRecorder *recorder = PackageRecorder::instance();
    // Connected once, so each recorded row triggers showPackageRows a single time.
    if (!m_recorderWatched) {
        m_recorderWatched = true;
        connect(recorder, &PackageRecorder::recorded, this, &ComposeWindow::showPackageRows);
    }
    // A non-empty error means the row is not in yet; the recorder keeps it and tells the user, and
    // false goes back to the caller.
    const QString error = recorder->record(ConnectionFile(qrMsg->connectionName()), msgId, row);
    if (!error.isEmpty()) {
        // The service has the package whatever happens here: the caller still reports success.
        Dialogs::messageBox(nullptr,
                            u"信息包 %1 已经提交成功，但暂时无法记入本地数据库：%2\n"
                            "记录已保留，数据库可用后将自动记入。"_s.arg(msgId, error),
                            u"异常提示"_s);
        return false;
    }
    showPackageRows();
    return true;
}

// Reopens the package dataset only when it is already open and moves to its first row when rows
// exist.
void ComposeWindow::showPackageRows()
{
    // The list of packages is read again only where it is open. Opening it here would read
    // every package stored so far after each submission: memory and time that grow with a day
    // of sending, for a list nobody looks at.
    Dataset *qrMsg = SendReportQrMsg();
    if (!qrMsg->isOpen())
        return;
    qrMsg->close();
    qrMsg->open();
    if (!qrMsg->isEmpty())
        qrMsg->first();
}

// Null until the first submission creates the window.
SubmitProgressWindow *ComposeWindow::submitProgress() const
{
    return m_submitProgress;
}
