/*
 * Drives a two-step wizard for choosing a number file: step one picks the file and worksheet, and
 * step two picks the column that holds the mobile numbers, with a preview shown throughout. The
 * TableFileChooser opens the file and fills the sheet combo and the preview grid, and fillColumns
 * copies its column names into the column combo. m_step tracks the page; nextStep checks each step
 * before moving on or accepting. Each fresh showing and each close releases the chooser, so no
 * file stays open between runs.
 */
#include "NumberImportDialog.h"
#include "ui_NumberImportDialog.h"

#include "Dialogs.h"
#include "SheetTableModel.h"
#include "TableFileChooser.h"

#include <QHeaderView>
#include <QShowEvent>

using namespace Qt::StringLiterals;

NumberImportDialog *g_numberImportDialog = nullptr;

NumberImportDialog::NumberImportDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::NumberImportDialog)
    , m_chooser(std::make_unique<TableFileChooser>(this, TableFileChooser::TextHeadings::FirstLine,
                                                   TableFileChooser::Failures::Shown))
{
    m_ui->setupUi(this);
    m_chooser->attach(m_ui->sheetLabel, m_ui->sheetCombo, m_ui->previewGrid);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &NumberImportDialog::browse);
    connect(m_ui->sheetCombo, &QComboBox::activated, this, &NumberImportDialog::sheetChosen);
    connect(m_ui->nextButton, &QPushButton::clicked, this, &NumberImportDialog::nextStep);
    connect(m_ui->previousButton, &QPushButton::clicked, this, &NumberImportDialog::previousStep);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

NumberImportDialog::~NumberImportDialog()
{
    delete m_ui;
}

bool NumberImportDialog::choose(QString *fileName, QString *sheet, int *column)
{
    // Output pointers may be null; only the non-null ones are filled, and only after OK.
    if (exec() != QDialog::Accepted)
        return false;
    if (fileName)
        *fileName = m_ui->fileNameEdit->text();
    if (sheet)
        *sheet = m_ui->sheetCombo->currentText();
    if (column)
        *column = m_ui->mobileCombo->currentIndex();
    return true;
}

void NumberImportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example after the window is restored,
    // so the dialog keeps its state; only a show from the program starts over.
    if (event->spontaneous())
        return;
    m_chooser->release();
    m_step = 1;
    showStep(1);
    m_ui->fileNameEdit->clear();
    m_ui->sheetCombo->clear();
    m_chosen.clear();
}

void NumberImportDialog::done(int result)
{
    // Every close lets go of the file and its preview.
    m_chooser->release();
    QDialog::done(result);
}

void NumberImportDialog::showStep(int step)
{
    m_ui->pages->setCurrentIndex(step == 1 ? 0 : 1);
    m_ui->previousButton->setEnabled(step != 1);
    m_ui->nextButton->setText(step == 1 ? u"下一步 >"_s : u"完成"_s);
}

void NumberImportDialog::browse()
{
    const int version = TableFileChooser::excelVersion(u"34701"_s, u"Tfrm_ImportLinkMan1.ExcelVersion"_s);
    const QString fileName = m_chooser->askFileName(TableFileChooser::importFilter(version));
    // A cancelled file choice still refreshes the column combo from whatever the chooser currently
    // holds.
    if (fileName.isEmpty()) {
        fillColumns();
        return;
    }
    m_chosen = fileName;
    m_ui->fileNameEdit->setText(fileName);
    // Next stays disabled while the file opens, so it cannot be pressed before the preview is
    // ready.
    m_ui->nextButton->setEnabled(false);
    const bool opened = m_chooser->open(fileName);
    m_ui->nextButton->setEnabled(true);
    if (opened)
        fillColumns();
}

void NumberImportDialog::sheetChosen(int index)
{
    if (index < 0)
        return;
    m_chooser->openListedSheet(index);
    fillColumns();
}

void NumberImportDialog::fillColumns()
{
    m_ui->mobileCombo->clear();
    m_ui->mobileCombo->addItems(m_chooser->columnNames());
    // No column is selected after a refill, so nextStep refuses to finish until the user picks
    // one.
    m_ui->mobileCombo->setCurrentIndex(-1);
}

void NumberImportDialog::nextStep()
{
    // m_step never goes past 3. From step 1 it becomes 2; from step 2 it becomes 3, which is the
    // finishing check.
    if (m_step < 3)
        ++m_step;
    if (m_step == 2) {
        if (!m_chooser->hasRows()) {
            Dialogs::messageBox(this, u"请选择导入文件！"_s, u"系统提示"_s, Dialogs::Ok, Dialogs::Error);
            // Without preview rows the step goes back to 1, and the first page stays shown.
            --m_step;
            return;
        }
        showStep(2);
        return;
    }
    if (m_ui->mobileCombo->currentIndex() < 0) {
        Dialogs::messageBox(this, u"请选择移动号码列！"_s, u"系统提示"_s, Dialogs::Ok, Dialogs::Error);
        // For example, on step 2 with no column chosen, m_step has just become 3 and is put back
        // to 2.
        m_step = 2;
        return;
    }
    accept();
}

void NumberImportDialog::previousStep()
{
    // The step never drops below 1, so Previous on the first page just shows it again.
    m_step = std::max(1, m_step - 1);
    showStep(m_step);
}
