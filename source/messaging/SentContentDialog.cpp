/*
 * Drives the sent-content window. Each show resets both date fields to today, clears the text and
 * searches. The search reads the range through SentContentSearch and reports whichever case stops
 * it; otherwise it reopens the data module's message records and selects the first row. The list
 * model is built on the first search, and its selection fills the text box through rowChosen.
 * insertText keeps that text and accepts, and choose hands it to the caller; deleteRecord removes
 * the selected package after a confirmation.
 */
#include "SentContentDialog.h"
#include "ui_SentContentDialog.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbDates.h"
#include "Dialogs.h"
#include "Log.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "SentContentSearch.h"

#include <QHeaderView>
#include <QMenu>

using namespace Qt::StringLiterals;

// A QPointer turns null when the dialog is destroyed, so whoever holds it can test it before use.
QPointer<SentContentDialog> g_sentContentDialog;

namespace {

const QString Hint = u"提示"_s;

// Returns the message box's answer; only an OK button unless buttons says otherwise.
int box(QWidget *owner, const QString &text, Dialogs::Buttons buttons = Dialogs::Ok)
{
    return Dialogs::messageBox(owner, text, Hint, buttons);
}

QString notADate(const QString &text)
{
    return u"'%1' is not a valid date"_s.arg(text.trimmed());
}

} // namespace

SentContentDialog::SentContentDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::SentContentDialog)
    , m_contextMenu(new QMenu(this))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // A two-digit year would read back in another century: the dates show in full, whatever
    // the desktop's short date format.
    m_ui->startDate->setDisplayFormat(QString::fromUtf16(DbDates::DateFormat));
    m_ui->endDate->setDisplayFormat(QString::fromUtf16(DbDates::DateFormat));
    m_ui->startDate->setAccessibleNames(u"查询起始日期"_s);
    m_ui->endDate->setAccessibleNames(u"查询截止日期"_s);
    m_contextMenu->addAction(m_ui->deleteRecordAction);

    connect(m_ui->searchButton, &QPushButton::clicked, this, &SentContentDialog::search);
    connect(m_ui->insertButton, &QPushButton::clicked, this, &SentContentDialog::insertText);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->deleteRecordAction, &QAction::triggered, this, &SentContentDialog::deleteRecord);
    connect(m_ui->recordList, &QWidget::customContextMenuRequested, this, &SentContentDialog::showContextMenu);
}

SentContentDialog::~SentContentDialog()
{
    delete m_ui;
}

// Runs once in effect: after m_records is set it returns at once, so the model and the selection
// connection are made a single time. Without a data module it fails and search does nothing.
bool SentContentDialog::attachRecords()
{
    if (m_records)
        return true;
    if (!g_dataModule)
        return false;
    m_records = g_dataModule->T_MsgRecord;
    m_model = new DatasetModel(m_records, this);
    m_model->setColumns({{u"BgnDate"_s, u"发送时间"_s}, {u"MsgBody"_s, u"发送内容"_s}});
    // The time is left out at midnight; formatted only for the rows on screen.
    m_model->setFormatter(u"BgnDate"_s, [](const QVariant &v) { return DbDates::displayText(v); });
    m_ui->recordList->setModel(m_model);
    m_ui->recordList->horizontalHeader()->setStretchLastSection(true);
    m_ui->recordList->verticalHeader()->setDefaultSectionSize(m_ui->recordList->fontMetrics().height() + 4);
    m_ui->recordList->setColumnWidth(0, 100);
    m_ui->recordList->setColumnWidth(1, 155);
    // The selection model exists only after setModel, so this connection must follow it.
    connect(m_ui->recordList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SentContentDialog::rowChosen);
    return true;
}

void SentContentDialog::showEvent(QShowEvent *event)
{
    // Clearing the chosen text keeps an earlier choice from being returned by a later choose.
    m_chosenText.clear();
    m_ui->startDate->clear();
    m_ui->endDate->clear();
    m_ui->startDate->setCalendarDate(Clock::today());
    m_ui->endDate->setCalendarDate(Clock::today());
    m_ui->contentText->clear();
    if (m_records)
        m_records->close();
    QDialog::showEvent(event);
    search();
}

void SentContentDialog::search()
{
    if (!attachRecords())
        return;
    // Closed before the range is read, so a refused range leaves no earlier result open.
    m_records->close();
    QDate start;
    QDate end;
    const QString startText = m_ui->startDate->text();
    const QString endText = m_ui->endDate->text();
    switch (SentContentSearch::readRange(startText, endText, m_ui->startDate->displayFormat(), &start, &end)) {
    case SentContentSearch::Range::None:
    // For None, start and end stay invalid QDates, which open takes as no date limit.
    case SentContentSearch::Range::Limited:
        break;
    case SentContentSearch::Range::StartMissing:
        box(this, u"请指定查询的起始日期！"_s);
        return;
    case SentContentSearch::Range::EndMissing:
        // Offers OK and Cancel, but either answer ends the search here.
        box(this, u"请指定查询的截止日期！"_s, Dialogs::OkCancel);
        return;
    case SentContentSearch::Range::StartUnreadable:
        LogError(u"Code:11301,执行[TFrmMsgRecord.btnSearchClick],获取查询起始时间时发生错误,"_s + notADate(startText));
        box(this, u"所指定的查询起始日期格式不正确！"_s);
        return;
    case SentContentSearch::Range::EndUnreadable:
        LogError(u"Code:12401,执行[TFrmMsgRecord.btnSearchClick],获取查询截止时间时发生错误,"_s + notADate(endText));
        box(this, u"所指定的查询截止日期格式不正确！"_s);
        return;
    case SentContentSearch::Range::Inverted:
        box(this, u"查询的起始日期不能晚于截止日期！"_s);
        return;
    }
    // A failed open is only logged; the record count below is still read.
    if (!SentContentSearch::open(m_records, CurrentUserName, start, end))
        LogError(u"读取已发送内容时发生错误,"_s + m_records->lastError());
    m_ui->contentText->clear();
    // Selecting the first row raises selectionChanged, so rowChosen shows the newest package's
    // text.
    if (m_records->recordCount() > 0)
        m_ui->recordList->selectRow(0);
}

// -1 before the model exists or when nothing is selected; otherwise the first selected row.
int SentContentDialog::selectedRow() const
{
    if (!m_model)
        return -1;
    const QModelIndexList rows = m_ui->recordList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SentContentDialog::rowChosen()
{
    const int row = selectedRow();
    // The list row is used as the dataset's record position; when moveTo fails the text box keeps
    // what it had.
    if (row < 0 || !m_records->moveTo(row))
        return;
    m_ui->contentText->setPlainText(m_records->asString(u"MsgBody"_s));
}

void SentContentDialog::showContextMenu(const QPoint &pos)
{
    // pos arrives in the list viewport's coordinates and is mapped to the screen for the popup.
    if (selectedRow() >= 0)
        m_contextMenu->popup(m_ui->recordList->viewport()->mapToGlobal(pos));
}

void SentContentDialog::deleteRecord()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (Dialogs::messageBox(this, u"确定要删除该条发送记录吗？"_s, Hint, Dialogs::OkCancel, Dialogs::Question)
        != Dialogs::IdOk)
        return;
    // On failure the error is logged and the selection and text are left as they were.
    if (!m_records->moveTo(row) || !m_records->deleteCurrent(u"message"_s, u"ID"_s)) {
        LogError(u"删除发送记录时发生错误,"_s + m_records->lastError());
        return;
    }
    m_ui->recordList->clearSelection();
    m_ui->contentText->clear();
}

void SentContentDialog::insertText()
{
    const QString text = m_ui->contentText->toPlainText();
    // Only whitespace counts as empty; the text kept below is the untrimmed one.
    if (text.trimmed().isEmpty()) {
        box(this, u"发送内容为空，没有可插入的内容！"_s);
        return;
    }
    m_chosenText = text;
    accept();
}

bool SentContentDialog::choose(QString *text)
{
    // m_chosenText is set only by insertText just before accept, so an accepted dialog always
    // carries it.
    if (QuitRequest::execModal(this) != QDialog::Accepted)
        return false;
    *text = m_chosenText;
    return true;
}
