/*
 * Runs a two-page dialog that turns a chosen file into a column-to-field mapping. browse() opens a
 * text or workbook file and fills a preview model with its first rows. It then rebuilds the
 * mapping list with one row per preview column; sheetChosen() swaps the previewed sheet.
 * assignField() writes a member field into the current mapping row. next() walks m_step from 1 to
 * 3, builds a MemberImportMapping from the hidden field column, and accepts only when a MOBILE
 * field is mapped. Every show calls prepare(), which resets the step, field list, preview, source
 * and mapping.
 */
#include "MemberImportWizard.h"
#include "ui_MemberImportWizard.h"

#include "Dialogs.h"
#include "ExcelVersion.h"
#include "Log.h"
#include "MemberDatabase.h"
#include "PickedFile.h"
#include "SheetTableModel.h"
#include "TableFiles.h"
#include "TableSource.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

namespace {

// Columns of the mapping list: the file's heading, the chosen field's caption, and the hidden
// internal field name that next() reads.
enum MappingColumn { SourceColumn, CaptionColumn, FieldColumn };

// Shared by reportEmpty() for every file judged empty.
const QString EmptyFile = u"所指定的文件可能为空，请检查文件内容！"_s;

// The preview shows the top of the file; the run reads it whole again, so a file of a million
// rows never sits in memory.
constexpr qsizetype PreviewRows = 1000;

// Shows the busy cursor for its scope and restores it on destruction, so every return path inside
// the scope puts the cursor back.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Decides workbook versus text by suffix alone, ignoring case: "Data.XLSX" is a workbook, while
// "data.csv" and a name without a suffix go the text path.
bool isWorkbookName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == u"xls" || suffix == u"xlsx";
}

} // namespace

MemberImportWizard::MemberImportWizard(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::MemberImportWizard)
    , m_preview(new SheetTableModel(this))
{
    m_ui->setupUi(this);
    m_ui->previewTable->setModel(m_preview);
    m_ui->mappingList->setColumnWidth(SourceColumn, 120);
    m_ui->mappingList->setColumnWidth(CaptionColumn, 120);
    m_ui->mappingList->headerItem()->setTextAlignment(CaptionColumn, Qt::AlignCenter);
    // The field column only carries the internal name for next(); the user sees the caption beside
    // it.
    m_ui->mappingList->setColumnHidden(FieldColumn, true);
    // Enter advances the wizard.
    m_ui->nextButton->setDefault(true);

    connect(m_ui->browseButton, &QPushButton::clicked, this, &MemberImportWizard::browse);
    connect(m_ui->sheetCombo, &QComboBox::activated, this, &MemberImportWizard::sheetChosen);
    connect(m_ui->nextButton, &QPushButton::clicked, this, &MemberImportWizard::next);
    connect(m_ui->previousButton, &QPushButton::clicked, this, &MemberImportWizard::previous);
    connect(m_ui->fieldCombo, &QComboBox::activated, this, &MemberImportWizard::assignField);
    connect(m_ui->clearButton, &QPushButton::clicked, this, &MemberImportWizard::clearMapping);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

MemberImportWizard::~MemberImportWizard()
{
    delete m_ui;
}

void MemberImportWizard::showEvent(QShowEvent *event)
{
    // Runs before the base show, so the dialog never appears with the previous run's file or
    // mapping.
    prepare();
    QDialog::showEvent(event);
}

void MemberImportWizard::prepare()
{
    m_step = 1;
    showStep(1);
    // Fields are reloaded on every show, so the fieldCombo indexes keep matching m_fields for
    // assignField().
    loadTargetFields();
    m_ui->fileNameEdit->clear();
    m_ui->sheetCombo->clear();
    m_ui->mappingList->clear();
    m_preview->clear();
    m_source = MemberImportSource();
    m_mapping = MemberImportMapping();
}

void MemberImportWizard::showStep(int step)
{
    // Only two pages exist: step 1 shows the file page and any later step the mapping page, where
    // the Next button becomes the finishing button.
    m_ui->steps->setCurrentIndex(step == 1 ? 0 : 1);
    m_ui->previousButton->setEnabled(step != 1);
    m_ui->nextButton->setText(step == 1 ? u"下一步 >"_s : u"完成"_s);
}

void MemberImportWizard::loadTargetFields()
{
    m_fields.clear();
    m_ui->fieldCombo->clear();
    QString error;
    // A failed load is only logged; if no fields result, the combo stays empty, nothing can be
    // assigned, and next() refuses for want of MOBILE.
    if (!MemberFields::load(MemberDatabase::connectionName(), &m_fields, &error))
        LogError(u"Code:52701,执行[LoadTargetFields]时发生错误,"_s + error);
    for (const MemberField &field : std::as_const(m_fields))
        m_ui->fieldCombo->addItem(field.caption);
}

void MemberImportWizard::loadSourceColumns()
{
    m_ui->mappingList->clear();
    const QStringList columns = m_preview->columnNames();
    for (int c = 0; c < columns.size(); ++c) {
        auto *item = new QTreeWidgetItem(m_ui->mappingList, {columns.at(c), QString(), QString()});
        // The preview column index kept here is what next() stores as the source column for the
        // mapped field.
        item->setData(SourceColumn, Qt::UserRole, c);
        item->setTextAlignment(CaptionColumn, Qt::AlignCenter);
    }
    // Selects the first row so assignField() has a target right away.
    if (m_ui->mappingList->topLevelItemCount() > 0)
        m_ui->mappingList->setCurrentItem(m_ui->mappingList->topLevelItem(0));
}

QString MemberImportWizard::fileFilter()
{
    const int version = ExcelVersion::current();
    // A version of 0 is taken as no Excel installed: it is logged and told to the user, yet the
    // filter is still built from it and returned.
    if (version == 0) {
        LogError(u"Code:59601,执行[ExcelVersion]时发生错误,"_s + ExcelVersion::missingText());
        Dialogs::messageBox(this, u"请确认是否已安装Excel程序！"_s, u"号码处理"_s, Dialogs::Ok, Dialogs::Information);
    }
    return MemberImport::fileFilter(version);
}

void MemberImportWizard::reportEmpty()
{
    // Clears the name and the sheets too, so nothing of the refused file stays on screen as if it
    // were open.
    m_ui->fileNameEdit->clear();
    m_ui->sheetCombo->clear();
    m_preview->clear();
    m_ui->browseButton->setFocus();
    Dialogs::messageBox(this, EmptyFile, u"提示"_s, Dialogs::Ok);
}

bool MemberImportWizard::showPreview(TableSource &table, bool blankRowIsEmpty)
{
    if (!m_preview->load(table, PreviewRows)) {
        const QString reason = m_preview->errorString();
        LogError(u"Code:34101,导入联系人时发生错误,"_s + reason);
        Dialogs::messageBox(this, reason, u"提示"_s, Dialogs::Ok);
        return false;
    }
    // A table is empty when it has no rows at all or, when asked, a single row whose every cell
    // trims to nothing. One row holding "" and "  " counts as empty; one holding " a" does not.
    bool empty = m_preview->rowCount() == 0;
    if (!empty && blankRowIsEmpty && m_preview->rowCount() == 1) {
        empty = true;
        for (int c = 0; c < m_preview->columnCount(); ++c)
            empty = empty && m_preview->cell(0, c).trimmed().isEmpty();
    }
    if (empty) {
        reportEmpty();
        return false;
    }
    // Each preview column starts 100 pixels wide.
    for (int c = 0; c < m_preview->columnCount(); ++c)
        m_ui->previewTable->setColumnWidth(c, 100);
    return true;
}

bool MemberImportWizard::openText(const QString &fileName)
{
    m_ui->sheetLabel->hide();
    m_ui->sheetCombo->hide();
    TableSource table;
    if (!TableFiles::openTextWithHeadings(fileName, table)) {
        // A file without a single column is an empty file, not an unreadable one.
        // Read only up to its first line with something on it: a file refused as a table may be
        // of any length, and none of its lines is kept.
        QString error;
        // A zero-byte file is blank without reading it.
        bool blank = QFileInfo(fileName).size() == 0;
        bool onlyBlankLines = true;
        // Returns false at the first line with content, which leaves onlyBlankLines false; it ends
        // true only if every line read was blank.
        const auto blankLine = [&onlyBlankLines](const QString &line) {
            onlyBlankLines = line.trimmed().isEmpty();
            return onlyBlankLines;
        };
        // If readLines fails, blank stays false and the file is reported as unopenable rather than
        // empty.
        if (!blank && TableSource::readLines(fileName, blankLine, &error))
            blank = onlyBlankLines;
        if (blank) {
            reportEmpty();
            LogError(u"Code:33701,导入联系人时发生错误,所指定的文件可能为空，请检查文件内容,"_s + fileName);
        } else {
            m_preview->clear();
            Dialogs::messageBox(this, u"不能打开文件！"_s, u"系统错误"_s, Dialogs::Ok, Dialogs::Error);
        }
        return false;
    }
    m_source = MemberImportSource{fileName, QString(), false};
    // Text files never use the blank-row rule.
    return showPreview(table, false);
}

bool MemberImportWizard::openWorkbook(const QString &fileName)
{
    m_ui->sheetLabel->show();
    m_ui->sheetCombo->show();
    QStringList sheets;
    // The sheet list fills the combo before the open, so the sheets show even when opening the
    // first one fails.
    TableFiles::listSheets(fileName, &sheets);
    m_ui->sheetCombo->clear();
    m_ui->sheetCombo->addItems(sheets);
    TableSource table;
    // A workbook without sheets and a first sheet that cannot be opened get the same message.
    if (sheets.isEmpty() || !TableFiles::openSheetOfListedWorkbook(fileName, sheets.constFirst(), table)) {
        m_preview->clear();
        Dialogs::messageBox(this, u"请确认文件是否被其他应用程序占用！"_s, u"系统错误"_s, Dialogs::Ok, Dialogs::Error);
        return false;
    }
    m_ui->sheetCombo->setCurrentIndex(0);
    // The run reads this sheet unless sheetChosen() replaces it later.
    m_source = MemberImportSource{fileName, sheets.constFirst(), true};
    // An .xls sheet that is blank still reads as one row of nothing.
    return showPreview(table, QFileInfo(fileName).suffix().toLower() == u"xls");
}

void MemberImportWizard::browse()
{
    const QString fileName = Dialogs::getOpenFileName(this, windowTitle(), QString(), fileFilter());
    // The trimmed name is checked against the size limit; a cancelled dialog gives an empty name
    // and skips this check.
    if (const QString refused = PickedFile::refusal(fileName.trimmed(), TableSource::MaxFileBytes);
        !fileName.isEmpty() && !refused.isEmpty()) {
        m_ui->fileNameEdit->setText(fileName);
        m_preview->clear();
        Dialogs::messageBox(this, refused, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    if (!fileName.isEmpty()) {
        m_ui->fileNameEdit->setText(fileName);
        // Lets the file name paint before the blocking open below.
        QApplication::processEvents();
        // Next stays disabled while the file loads, so no step change can run on a half-filled
        // preview.
        m_ui->nextButton->setEnabled(false);
        {
            WaitCursor wait;
            const QString name = fileName.trimmed();
            if (isWorkbookName(name))
                openWorkbook(name);
            else
                openText(name);
        }
        m_ui->nextButton->setEnabled(true);
    }
    // Runs even when the dialog was cancelled, rebuilding the mapping rows from whatever the
    // preview holds and dropping any fields already assigned.
    loadSourceColumns();
}

void MemberImportWizard::sheetChosen(int index)
{
    // Text files have no sheets, and a combo without a choice gives -1.
    if (index < 0 || !m_source.workbook)
        return;
    const QString sheet = m_ui->sheetCombo->itemText(index);
    TableSource table;
    // Cleared first, so a sheet that fails to open leaves an empty preview and no mapping rows,
    // with no message.
    m_preview->clear();
    if (TableFiles::openSheet(m_source.fileName, sheet, table)) {
        // m_source.sheet changes only when the sheet actually opened.
        m_source.sheet = sheet;
        if (m_preview->load(table, PreviewRows)) {
            for (int c = 0; c < m_preview->columnCount(); ++c)
                m_ui->previewTable->setColumnWidth(c, 100);
        }
    }
    loadSourceColumns();
}

void MemberImportWizard::next()
{
    // Step 1 goes to 2 and step 2 to 3; the guard keeps a repeated press from passing 3.
    if (m_step < 3)
        ++m_step;
    if (m_step == 2) {
        // The mapping page needs a previewed file; without one the step is undone.
        if (m_preview->rowCount() > 0) {
            showStep(2);
        } else {
            Dialogs::messageBox(this, u"请选择导入文件！"_s, u"系统提示"_s, Dialogs::Ok, Dialogs::Error);
            --m_step;
        }
        return;
    }
    MemberImportMapping mapping;
    mapping.source = m_source;
    mapping.headings = m_preview->columnNames();
    // Only rows whose field columnOf() knows go in, keyed by the upper-cased field name. A row at
    // preview column 2 mapped to "mobile" adds MOBILE → 2.
    for (int i = 0; i < m_ui->mappingList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ui->mappingList->topLevelItem(i);
        const QString upper = item->text(FieldColumn).toUpper();
        if (!upper.isEmpty() && !MemberFields::columnOf(upper).isEmpty())
            mapping.columns.insert(upper, item->data(SourceColumn, Qt::UserRole).toInt());
    }
    if (!mapping.has(u"MOBILE"_s)) {
        Dialogs::messageBox(this, u"联系人中的移动号码域没有相应导入域！"_s, u"系统提示"_s, Dialogs::Ok, Dialogs::Error);
        // Stays on the mapping page so the user can add the missing field.
        m_step = 2;
        return;
    }
    m_mapping = mapping;
    accept();
}

void MemberImportWizard::previous()
{
    // Never goes below step 1.
    m_step = std::max(1, m_step - 1);
    showStep(m_step);
}

void MemberImportWizard::assignField(int index)
{
    QTreeWidgetItem *current = m_ui->mappingList->currentItem();
    // index follows fieldCombo, which holds m_fields in the same order.
    if (!current || index < 0 || index >= m_fields.size())
        return;
    const MemberField &field = m_fields.at(index);
    // Each member field takes one column only.
    for (int i = 0; i < m_ui->mappingList->topLevelItemCount(); ++i) {
        if (m_ui->mappingList->topLevelItem(i)->text(FieldColumn) == field.fieldName)
            return;
    }
    current->setText(CaptionColumn, field.caption);
    current->setText(FieldColumn, field.fieldName);
    // After an assignment the next row becomes current, so fields can be picked one after another
    // down the list.
    const int row = m_ui->mappingList->indexOfTopLevelItem(current);
    if (row + 1 < m_ui->mappingList->topLevelItemCount())
        m_ui->mappingList->setCurrentItem(m_ui->mappingList->topLevelItem(row + 1));
}

void MemberImportWizard::clearMapping()
{
    // Only the assignments go; the source rows stay.
    for (int i = 0; i < m_ui->mappingList->topLevelItemCount(); ++i) {
        m_ui->mappingList->topLevelItem(i)->setText(CaptionColumn, QString());
        m_ui->mappingList->topLevelItem(i)->setText(FieldColumn, QString());
    }
}
