/*
 * Runs the two-page personalised-flag import. showEvent resets it to page 1 and releases whatever
 * the TableFileChooser had open. browse and sheetChosen open a table through the chooser and
 * refill the mobile-column choice, and mobileColumnChanged lists a flag for each remaining column.
 * nextStep checks each page before moving on: it needs rows before page 2 and a mobile column
 * before finish. finish hands the chooser's model, the column name and the flags to the editor.
 * m_step holds the page and is changed by showEvent, previousStep and nextStep.
 */
#include "FlagImportWizard.h"
#include "ui_FlagImportWizard.h"

#include "Dialogs.h"
#include "MmsEditor.h"
#include "PersonalFlags.h"
#include "ProgramState.h"
#include "SheetTableModel.h"
#include "TableFileChooser.h"

#include <QDir>
#include <QShowEvent>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

FlagImportWizard *g_flagImportWizard = nullptr;

namespace {

const QString SystemHint = u"系统提示"_s;

} // namespace

FlagImportWizard::FlagImportWizard(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::FlagImportWizard)
    , m_chooser(std::make_unique<TableFileChooser>(this, TableFileChooser::TextHeadings::Generic,
                                                   TableFileChooser::Failures::Logged))
{
    m_ui->setupUi(this);
    m_chooser->attach(m_ui->sheetLabel, m_ui->sheetCombo, m_ui->previewGrid);
    m_ui->flagList->setColumnWidth(0, 160);
    connect(m_ui->browseButton, &QPushButton::clicked, this, &FlagImportWizard::browse);
    connect(m_ui->sheetCombo, &QComboBox::activated, this, &FlagImportWizard::sheetChosen);
    connect(m_ui->mobileCombo, &QComboBox::currentIndexChanged, this, &FlagImportWizard::mobileColumnChanged);
    connect(m_ui->previousButton, &QPushButton::clicked, this, &FlagImportWizard::previousStep);
    connect(m_ui->nextButton, &QPushButton::clicked, this, &FlagImportWizard::nextStep);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

FlagImportWizard::~FlagImportWizard()
{
    delete m_ui;
}

// m_editor is set only for the length of exec. The QPointer turns null if the editor is destroyed
// meanwhile, and finish then falls back to MmsEditor::current().
int FlagImportWizard::run(MmsEditor *editor)
{
    m_editor = editor;
    const int result = exec();
    m_editor = nullptr;
    return result;
}

void FlagImportWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as a restore by the window system, keeps the page and the open
    // file. Only a show from the program, as from exec, starts over.
    if (event->spontaneous())
        return;
    m_chooser->release();
    m_step = 1;
    showStep(1);
    m_ui->fileNameEdit->clear();
    m_ui->sheetCombo->clear();
    // Nothing is open, so no column of an earlier file is left to choose.
    fillColumns();
    // The placeholder {M} is replaced with WebParams.mmsSubmitMax.
    m_ui->introLabel->setText(u"请选择导入的Excel文件，每次最多提交不超过{M}个号码"_s.replace(
        u"{M}"_s, QString::number(WebParams.mmsSubmitMax)));
}

void FlagImportWizard::showStep(int step)
{
    // Any step other than 1 shows the mapping page.
    m_ui->pages->setCurrentWidget(step == 1 ? m_ui->filePage : m_ui->mappingPage);
    m_ui->previousButton->setEnabled(step != 1);
    m_ui->nextButton->setText(step == 1 ? u"下一步 >"_s : u"完成"_s);
}

void FlagImportWizard::fillColumns()
{
    {
        // Blocked so that clearing and setting index -1 does not fire mobileColumnChanged. Index
        // -1 means no column is chosen, which nextStep refuses on page 2.
        const QSignalBlocker block(m_ui->mobileCombo);
        m_ui->mobileCombo->clear();
        m_ui->mobileCombo->addItems(m_chooser->columnNames());
        m_ui->mobileCombo->setCurrentIndex(-1);
    }
    // The flag list is only rebuilt once a mobile column is picked.
    m_ui->flagList->clear();
}

void FlagImportWizard::browse()
{
    const QString fileName = m_chooser->askFileName(u"xls文件 (*.xls)|*.xls"_s);
    if (!fileName.isEmpty()) {
        QDir::setCurrent(AppPath);
        m_ui->fileNameEdit->setText(fileName);
        // Opened afresh: a failure leaves nothing open, which the next step then refuses. A name
        // that is not a workbook's is read as a text table, its first line as data.
        m_chooser->open(fileName);
    }
    // This also runs after a cancelled dialog, refilling from the file still open and dropping the
    // chosen column.
    fillColumns();
}

void FlagImportWizard::sheetChosen(int index)
{
    if (index < 0)
        return;
    m_chooser->openListedSheet(index);
    fillColumns();
}

void FlagImportWizard::mobileColumnChanged()
{
    // Rebuilt from scratch: one row per column other than the mobile one.
    m_ui->flagList->clear();
    const QStringList columns = m_chooser->columnNames();
    // With index -1 every column gets a row. Example: columns A, B, C with mobile index 1 give
    // rows A and C, each with PersonalFlags::flagOf of its name.
    const int mobile = m_ui->mobileCombo->currentIndex();
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < columns.size(); ++i) {
        if (i != mobile)
            items.append(new QTreeWidgetItem(QStringList{columns.at(i), PersonalFlags::flagOf(columns.at(i))}));
    }
    m_ui->flagList->addTopLevelItems(items);
}

void FlagImportWizard::previousStep()
{
    m_step = std::max(1, m_step - 1);
    showStep(m_step);
}

void FlagImportWizard::nextStep()
{
    // Page 1 goes to 2, and page 2 goes to 3, which means finish. The value is capped at 3.
    m_step = std::min(3, m_step + 1);
    if (m_step == 2) {
        // False both when nothing is open and when the open table has no rows.
        if (!m_chooser->hasRows()) {
            Dialogs::messageBox(this, u"请选择导入文件！"_s, SystemHint, Dialogs::Ok, Dialogs::Error);
            m_step = 1;
            return;
        }
        showStep(2);
        return;
    }
    if (m_ui->mobileCombo->currentIndex() < 0) {
        Dialogs::messageBox(this, u"请选择移动号码列！"_s, SystemHint, Dialogs::Ok, Dialogs::Error);
        // Still on the column page, so "上一步" goes straight back to the file.
        m_step = 2;
        return;
    }
    finish();
}

void FlagImportWizard::finish()
{
    QStringList flags;
    // The flags are taken in list order, column 1 of each row, so they follow the non-mobile
    // columns in sheet order.
    for (int i = 0; i < m_ui->flagList->topLevelItemCount(); ++i)
        flags.append(m_ui->flagList->topLevelItem(i)->text(1));
    const QString mobileColumn = m_ui->mobileCombo->currentText();
    MmsEditor *editor = m_editor ? m_editor.data() : MmsEditor::current();
    // The rows go with the editor, which keeps them until it is freed.
    if (editor)
        editor->setFlagSource(m_chooser->takeModel(), mobileColumn, flags);
    accept();
}
