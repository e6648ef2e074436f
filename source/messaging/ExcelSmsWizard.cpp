/*
 * Walks the user through a personalised SMS send from a spreadsheet. A program-initiated show
 * resets the wizard to the file page and lists the products that may be chosen. browse and
 * sheetChosen open a workbook through the TableFileChooser and refill the two column combos, and
 * choosing the message column lists every row whose mobile cell has 11 characters. nextStep moves
 * between the pages and, from the column page, calls submitRows. submitRows copies the listed
 * rows, hands them to a SubmissionRunner that makes one service call per row, and reports how the
 * run ended. While a floating run is out, closing and cancelling are refused.
 */
#include "ExcelSmsWizard.h"
#include "ui_ExcelSmsWizard.h"

#include "BuildInfo.h"
#include "Dialogs.h"
#include "Log.h"
#include "ProgramState.h"
#include "SheetTableModel.h"
#include "SmsSubmitService.h"
#include "SubmissionRunner.h"
#include "SubmitProgressWindow.h"
#include "TableFileChooser.h"
#include "TableFiles.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QShowEvent>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

ExcelSmsWizard *g_excelSmsWizard = nullptr;

namespace {

const QString Hint = u"提示"_s;
const QString SystemHint = u"系统提示"_s;

} // namespace

// The chooser is given this wizard, generic headings and logged failures. It holds the open file
// and sheet that browse, sheetChosen, fillColumns and messageColumnChosen read.
ExcelSmsWizard::ExcelSmsWizard(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ExcelSmsWizard)
    , m_chooser(std::make_unique<TableFileChooser>(this, TableFileChooser::TextHeadings::Generic,
                                                   TableFileChooser::Failures::Logged))
{
    m_ui->setupUi(this);
    // Hidden until submitRows docks a progress window in it, and hidden again when the run ends.
    m_ui->progressPanel->setVisible(false);
    m_ui->progressPanel->setMinimumSize(420, 150);
    // From here on the chooser fills the sheet label, the sheet combo and the preview grid itself.
    m_chooser->attach(m_ui->sheetLabel, m_ui->sheetCombo, m_ui->previewGrid);
    m_ui->rowList->setColumnWidth(0, 120);
    m_ui->rowList->setColumnWidth(1, 260);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &ExcelSmsWizard::browse);
    connect(m_ui->sheetCombo, &QComboBox::activated, this, &ExcelSmsWizard::sheetChosen);
    // The mobile combo reacts to every index change, because any change makes the listed rows
    // stale. The message combo reacts only to user activation, which builds the rows.
    connect(m_ui->mobileCombo, &QComboBox::currentIndexChanged, this, &ExcelSmsWizard::mobileColumnChanged);
    connect(m_ui->messageCombo, &QComboBox::activated, this, &ExcelSmsWizard::messageColumnChosen);
    connect(m_ui->previousButton, &QPushButton::clicked, this, &ExcelSmsWizard::previousStep);
    connect(m_ui->nextButton, &QPushButton::clicked, this, &ExcelSmsWizard::nextStep);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ExcelSmsWizard::~ExcelSmsWizard()
{
    delete m_ui;
}

// Example: id "1001" with a 40-character name gives "1001", two blanks, then the name's first 32
// characters. submitRows later recovers the id as the text before the first blank.
QString ExcelSmsWizard::productEntry(const QString &productId, const QString &productName)
{
    return productId + u"  "_s + productName.left(32);
}

void ExcelSmsWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as restoring a minimised window, keeps the wizard's state. Only a
    // show requested by the program resets it.
    if (event->spontaneous())
        return;
    // Drops whatever file the chooser held, so each opening starts on an empty file page.
    m_chooser->release();
    wizardStep = 1;
    showStep(1);
    m_ui->fileNameEdit->clear();
    m_ui->sheetCombo->clear();
    // The intro names the current limit from WebParams.smsSubmitMax, the same limit that
    // submitRows enforces.
    m_ui->introLabel->setText(u"请选择导入的Excel文件，每次最多提交不超过{N}个号码"_s.replace(
        u"{N}"_s, QString::number(WebParams.smsSubmitMax)));
    m_ui->productCombo->clear();
    m_productIds.clear();
    // Only products with type 1 and operator 7 are offered. m_productIds keeps their ids in the
    // same order as the combo entries.
    for (const ProductDetail &p : std::as_const(ProductDetails)) {
        if (p.productType == 1 && p.operatorId == 7) {
            m_ui->productCombo->addItem(productEntry(p.productId, p.name));
            m_productIds << p.productId;
        }
    }
    // No product is preselected. The empty combo text makes nextStep refuse to go on until one is
    // picked.
    m_ui->productCombo->setCurrentIndex(-1);
    m_ui->rowList->clear();
}

void ExcelSmsWizard::showStep(int step)
{
    // Steps 2 and 3 both show the column page; only step 1 shows the file page.
    m_ui->pages->setCurrentIndex(step == 1 ? 0 : 1);
    m_ui->previousButton->setEnabled(step != 1);
    if (step == 1) {
        m_ui->nextButton->setText(u"下一步 >"_s);
    } else {
        m_ui->nextButton->setText(u"提交"_s);
        // On the column page the submit button starts disabled. messageColumnChosen enables it
        // once a message column is chosen.
        m_ui->nextButton->setEnabled(false);
    }
}

void ExcelSmsWizard::fillColumns()
{
    const QStringList columns = m_chooser->columnNames();
    for (QComboBox *combo : {m_ui->mobileCombo, m_ui->messageCombo}) {
        // The combo's signals are blocked while it is refilled; otherwise clearing the mobile
        // combo would emit currentIndexChanged and run mobileColumnChanged. Both combos end with
        // no column chosen.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(columns);
        combo->setCurrentIndex(-1);
    }
}

void ExcelSmsWizard::browse()
{
    // Next is enabled up front, whether or not a file ends up chosen. nextStep's own check for
    // rows catches a missing file.
    m_ui->nextButton->setEnabled(true);
    QString excelError;
    const int version = TableFiles::excelVersion(&excelError);
    // A failed version lookup is reported but does not stop the browse.
    if (!excelError.isEmpty())
        Dialogs::showMessage(excelError);
    // The filter depends on the build and the reported version. Version 11 gives .xls only, 12 or
    // 14 adds .xlsx, and any other version leaves the filter empty.
    QString filter;
    // The earlier release offers .xls files only, whatever Excel is installed.
    if (BuildInfo::isEarlierRelease())
        filter = u"xls文件 (*.xls)|*.xls"_s;
    else if (version == 11)
        filter = u"xls文件 (*.xls)|*.xls"_s;
    else if (version == 12 || version == 14)
        filter = u"xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
    const QString fileName = m_chooser->askFileName(filter);
    if (!fileName.isEmpty()) {
        QDir::setCurrent(AppPath);
        m_ui->fileNameEdit->setText(fileName);
        // Each choice opens afresh; a failure leaves nothing of the earlier file behind.
        m_chooser->open(fileName);
    }
    // The combos are refilled even when no file was chosen, using whatever the chooser now holds.
    fillColumns();
}

void ExcelSmsWizard::sheetChosen(int index)
{
    // An index below 0 means nothing was activated, so it is ignored.
    if (index < 0)
        return;
    m_chooser->openListedSheet(index);
    fillColumns();
}

void ExcelSmsWizard::mobileColumnChanged()
{
    // Rows listed for the old mobile column no longer match it. They stay dropped until the
    // message column is chosen again.
    m_ui->rowList->clear();
}

void ExcelSmsWizard::messageColumnChosen()
{
    const int mobileColumn = m_ui->mobileCombo->currentIndex();
    // The rows need both columns. Choosing the message column first is refused and undone, and
    // focus moves to the mobile combo.
    if (mobileColumn < 0) {
        Dialogs::messageBox(this, u"请先选择移动电话列"_s, Hint);
        m_ui->messageCombo->setCurrentIndex(-1);
        m_ui->mobileCombo->setFocus();
        return;
    }
    m_ui->rowList->clear();
    m_ui->nextButton->setEnabled(true);
    // The columns are taken by position, so two columns with the same heading stay apart.
    const int messageColumn = m_ui->messageCombo->currentIndex();
    const SheetTableModel *model = m_chooser->model();
    QList<QTreeWidgetItem *> items;
    // Only rows whose mobile cell is exactly 11 characters long are listed: "12345678901" is kept
    // and "123 4567 8901" is dropped. The items are gathered first and added in one call.
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        const QString mobile = model->cell(row, mobileColumn);
        if (mobile.size() == 11)
            items.append(new QTreeWidgetItem(QStringList{mobile, model->cell(row, messageColumn)}));
    }
    m_ui->rowList->addTopLevelItems(items);
}

void ExcelSmsWizard::previousStep()
{
    // The step never drops below 1. Going back re-enables next, which showStep(2) or a finished
    // run may have disabled.
    wizardStep = std::max(1, wizardStep - 1);
    showStep(wizardStep);
    m_ui->nextButton->setEnabled(true);
}

void ExcelSmsWizard::nextStep()
{
    // Every click, whether moving forward or submitting, needs a product first.
    if (m_ui->productCombo->currentText().isEmpty()) {
        Dialogs::messageBox(this, u"必须先选择产品"_s, Hint);
        return;
    }
    // The step is advanced before the checks run. A failed file check at step 2 undoes the
    // advance. A missing mobile column leaves the step at 3, so the next click comes straight back
    // to the submit branch.
    if (wizardStep < 3)
        ++wizardStep;
    if (wizardStep == 1) {
        showStep(1);
    } else if (wizardStep == 2) {
        if (!m_chooser->hasRows()) {
            Dialogs::messageBox(this, u"请选择导入文件！"_s, SystemHint, Dialogs::Ok, Dialogs::Error);
            --wizardStep;
            return;
        }
        showStep(2);
    } else {
        if (m_ui->mobileCombo->currentIndex() < 0) {
            Dialogs::messageBox(this, u"请选择移动号码列！"_s, SystemHint, Dialogs::Ok, Dialogs::Error);
            return;
        }
        submitRows();
        // After a run the wizard sits on the column page again with next disabled. The same rows
        // cannot be resent until a message column is chosen again, previous is pressed, or a file
        // is browsed.
        wizardStep = 2;
        m_ui->nextButton->setEnabled(false);
    }
}

void ExcelSmsWizard::setLocked(bool locked)
{
    // Locking shows the progress panel and disables the pages and the three buttons; unlocking
    // reverses both.
    m_ui->progressPanel->setVisible(locked);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->pages), static_cast<QWidget *>(m_ui->previousButton),
                       static_cast<QWidget *>(m_ui->nextButton), static_cast<QWidget *>(m_ui->cancelButton)})
        w->setEnabled(!locked);
}

bool ExcelSmsWizard::event(QEvent *event)
{
    // The lock and unlock requests arrive as events of their own types. Each is consumed here, and
    // every other event goes on to QDialog.
    if (event->type() == WM_EXCELSMS_LOCK) {
        setLocked(true);
        return true;
    }
    if (event->type() == WM_EXCELSMS_UNLOCK) {
        setLocked(false);
        return true;
    }
    return QDialog::event(event);
}

void ExcelSmsWizard::closeProgress()
{
    // m_submitProgress is a QPointer, so a progress window that has already been destroyed is
    // skipped.
    if (m_submitProgress)
        m_submitProgress->Close();
}

void ExcelSmsWizard::submitRows()
{
    const int rows = m_ui->rowList->topLevelItemCount();
    const int limit = WebParams.smsSubmitMax;
    // Rows above WebParams.smsSubmitMax are refused before anything is sent. With a limit of 500,
    // a list of 501 rows is refused outright.
    if (rows > limit) {
        Dialogs::messageBox(this, u"提交失败：提交信息超过"_s + QString::number(limit) + u"条，请整理Excel文件后再试!"_s, Hint);
        LogInfo(u"Code:28001,发送Excel短信,提交失败,提交信息超过"_s + QString::number(limit) + u"条."_s);
        return;
    }
    // The id is the combo text before its first blank, as productEntry built it: "1001  Name"
    // gives "1001".
    const QString productId = m_ui->productCombo->currentText().section(u' ', 0, 0);
    // The network check comes after the limit check and before any progress window exists, so a
    // refusal leaves nothing to clean up.
    if (!IsNetworkConnected()) {
        Dialogs::messageBox(this, u"提交失败：网络连接已断开！"_s, Hint);
        LogInfo(u"Code:29601,发送Excel短信,提交失败,网络连接已断开."_s);
        return;
    }

    // The progress window is created without a parent. In the floating mode it stays a top-level
    // window; otherwise it is reparented into the progress panel below.
    m_submitProgress = new SubmitProgressWindow(nullptr);
    SubmitProgressWindow *progress = m_submitProgress;
    // Its mode and caller first: showing the panel shows the docked window, and its show
    // handler locks the caller it names. The earlier release floats the window above this one,
    // which it disables whole.
    const bool floating = BuildInfo::isEarlierRelease();
    m_floatingRun = floating;
    progress->noticeMode = false;
    progress->setCaller(SubmitProgressWindow::CallerExcelSms, this);
    progress->setNotice(u"正在提交Excel短信......"_s);
    if (!floating) {
        progress->setParent(m_ui->progressPanel);
        // Qt::Widget flags turn the reparented window into an embedded child laid out inside the
        // panel.
        progress->setWindowFlags(Qt::Widget);
        m_ui->progressPanel->layout()->addWidget(progress);
        m_ui->progressPanel->setVisible(true);
    }
    progress->show();
    progress->setTotal(rows - 1);
    progress->setDone(0);

    // What the rows need, taken on this thread: the calls run on the runner's worker.
    QList<std::pair<QString, QString>> rowTexts;
    // The tree items are read here, on the window thread, into plain pairs of mobile and message,
    // because the row calls run on the runner's worker.
    rowTexts.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QTreeWidgetItem *row = m_ui->rowList->topLevelItem(i);
        rowTexts.append({row->text(0), row->text(1)});
    }
    // The service address and the account are copied now, so every row call uses the values that
    // were current when the run began.
    const QString url = WebParams.smsSubmit;
    const QString user = CurrentUserName;
    const QString password = CurrentPassword;
    SubmissionRunner::Rows work;
    work.count = rows;
    // For row i, prepare copies that row's mobile and text into a call. The call submits one SMS
    // through the service and logs errors under the given code prefix. The runner decides when
    // each call runs.
    work.prepare = [&](int i) -> SubmissionRunner::Call {
        const QString mobile = rowTexts.at(i).first;
        const QString text = rowTexts.at(i).second;
        return [=] {
            return SubmissionRunner::submit(
                [&] {
                    // The corporation id is always sent empty.
                    return GetService1Soap(false, url)->g_Submit(user, password, QString(), productId, mobile, text);
                },
                u"Code:40401,执行[TForm_SendExcelSMS.Submiting]时发生错误,"_s);
        };
    };
    // The progress shows the index of the last accepted row. The earlier release looks at the
    // stop flag before a row's pending messages: a click on "停止提交" is seen after the next
    // accepted row.
    work.accepted = [](int index, const SubmissionOutcome &) {
        // rowAccepted gets a count, not an index: the first accepted row (index 0) reports 1.
        if (rowAccepted)
            rowAccepted(index + 1);
    };
    work.product = productId;
    // Only a quit gives the run up: the rows are sends, not reads, and a window closed meanwhile
    // does not take back the ones still to go.
    SubmissionRunner runner(nullptr, progress,
                            floating ? SubmissionRunner::StopCheck::OneRowLate : SubmissionRunner::StopCheck::AfterRow,
                            -1);
    // run returns only when the whole run has ended. Its accepted count and its end kind drive the
    // report below.
    const SubmissionRunner::Result run = runner.run(work);

    bool allSent = false;
    const int accepted = run.accepted;
    switch (run.end) {
    case SubmissionRunner::Result::Stopped:
        closeProgress();
        Dialogs::messageBox(this, u"信息提交被终止，已成功提交 "_s + QString::number(accepted) + u" 条信息！"_s, Hint);
        LogInfo(u"Code:36601,发送Excel短信,信息提交被终止,已提交"_s + QString::number(accepted) + u" 条信息．"_s);
        break;
    case SubmissionRunner::Result::Failed: {
        closeProgress();
        const QString &result = run.failure.text;
        // Example of the unknown case: with 3 rows accepted, the message says rows 1 to 3 are
        // confirmed and the outcome of row 4 is unknown.
        if (run.failure.kind == SubmissionOutcome::Unknown) {
            // No answer came for this row: it may have been sent. The count names only the
            // rows the service confirmed.
            const QString text = u"提交失败：前"_s + QString::number(accepted)
                                 + u"条已确认提交成功，第"_s + QString::number(accepted + 1)
                                 + u"条的提交结果未知！请整理Excel文件(删掉已经提交的)重新导入后再操作！\n\r失败原因为:"_s
                                 + result;
            Dialogs::messageBox(this, text, Hint);
            LogInfo(u"Code:35201,"_s + text + u"."_s);
        } else if (accepted == 0) {
            Dialogs::messageBox(this, u"提交失败："_s + result, Hint);
            LogInfo(u"Code:34001,发送Excel短信,提交失败,"_s + result + u"."_s);
        } else {
            const QString text = u"提交失败：前"_s + QString::number(accepted)
                                 + u"条提交成功，其他失败！请整理Excel文件(删掉已经提交的)重新导入后再操作！\n\r失败原因为:"_s
                                 + result;
            Dialogs::messageBox(this, text, Hint);
            LogInfo(u"Code:35201,"_s + text + u"."_s);
        }
        break;
    }
    case SubmissionRunner::Result::AllAccepted:
        closeProgress();
        // The earlier release keeps the wizard open on its page.
        Dialogs::messageBox(this, floating ? u"提交成功"_s : u"提交成功."_s, Hint);
        LogInfo(u"Code:37901,发送Excel短信,提交成功."_s);
        // Only a full success in the docked mode closes the wizard, and only after the progress
        // window has been released below.
        allSent = !floating;
        break;
    case SubmissionRunner::Result::GivenUp:
        // The program is ending: nothing more is shown.
        break;
    case SubmissionRunner::Result::LocalError:
        // A local error is logged before the progress window closes, then shown to the user as a
        // warning.
        LogError(u"Code:35401,执行[TForm_SendExcelSMS.Work]时发生错误,信息提交失败,"_s + run.error);
        closeProgress();
        Dialogs::messageBox(this, u"信息提交失败！\n\r"_s + run.error, Hint, Dialogs::Ok, Dialogs::Warning);
        break;
    }
    // Every kind of end, including a given-up run, releases the progress window, hides the panel
    // and clears the floating flag, so closing and cancelling work again.
    SubmissionRunner::releaseProgress(m_submitProgress);
    m_ui->progressPanel->setVisible(false);
    m_floatingRun = false;
    if (allSent)
        accept();
}

void ExcelSmsWizard::closeEvent(QCloseEvent *event)
{
    // A disabled window still gets close requests from the window manager: the run goes on.
    if (m_floatingRun) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ExcelSmsWizard::reject()
{
    // Both the cancel button and the Escape key reach reject, so during a floating run neither one
    // closes the wizard.
    if (!m_floatingRun)
        QDialog::reject();
}

SubmitProgressWindow *ExcelSmsWizard::submitProgress() const
{
    return m_submitProgress;
}
