/*
 * Opens a table file for an import window. It checks the chosen name, reads the file on a worker
 * through readHeld, and turns what the reader found into a failure box or log line. On success it
 * puts the rows in the preview model and remembers the file, its sheets and the sheet shown. open
 * wraps openFile and then refreshes the attached sheet list and column widths; openSheet rereads
 * one sheet of the remembered workbook. Every failure path runs release, so the remembered fields
 * describe a file only after a read that succeeded.
 */
#include "TableFileChooser.h"

#include "AsyncTask.h"
#include "Dialogs.h"
#include "ExcelVersion.h"
#include "InputHold.h"
#include "Log.h"
#include "PickedFile.h"
#include "SheetTableModel.h"
#include "TableFiles.h"
#include "TableSource.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// What the worker found in a file: the sheets of a workbook and the rows of the sheet shown.
struct TableRead
{
    enum class Outcome
    {
        Read,
        NotOpened, // a text table that cannot be opened or read
        NotListed, // a workbook whose sheets cannot be listed
        NoSheets,
        SheetNotRead
    };
    Outcome outcome = Outcome::Read;
    QStringList sheets;
    SheetTableModel::Rows rows;
};

// Runs `task` (file work only: nothing of the windows) on a worker with the user's input held.
// Empty when the call was given up: the window was closed or the program quits meanwhile.
template <typename Task> std::optional<std::invoke_result_t<Task &>> readHeld(QWidget *owner, Task task)
{
    try {
        return InputHold::runAndWait(owner, [&task] {
            // The test hook runs inside the worker call, before the file is touched.
            if (TableFileChooser::readingStarted)
                TableFileChooser::readingStarted();
            return task();
        });
    } catch (const AsyncTask::Abandoned &) {
        return std::nullopt;
    }
}

// The rows of a sheet of a workbook; on any failure, rows with an error.
SheetTableModel::Rows readSheet(const QString &fileName, const QString &sheet)
{
    TableSource table;
    if (!TableFiles::openSheet(fileName, sheet, table)) {
        SheetTableModel::Rows failed;
        // Falls back to a fixed text when the source gives no reason, so a failed open always
        // leaves the error non-empty; readFile tells failure by that.
        failed.error = table.errorString().isEmpty() ? u"不能打开文件！"_s : table.errorString();
        return failed;
    }
    return SheetTableModel::read(table);
}

TableRead readFile(const QString &name, bool workbook, TableFileChooser::TextHeadings headings)
{
    TableRead found;
    if (!workbook) {
        TableSource table;
        const bool opened = headings == TableFileChooser::TextHeadings::FirstLine
            ? TableFiles::openTextWithHeadings(name, table)
            : TableFiles::openText(name, table);
        if (opened)
            found.rows = SheetTableModel::read(table);
        // A text table that opened but whose rows carry an error is reported the same as one that
        // never opened.
        if (!opened || !found.rows.error.isEmpty())
            found.outcome = TableRead::Outcome::NotOpened;
        return found;
    }
    if (!TableFiles::listSheets(name, &found.sheets)) {
        found.outcome = TableRead::Outcome::NotListed;
        return found;
    }
    if (found.sheets.isEmpty()) {
        found.outcome = TableRead::Outcome::NoSheets;
        return found;
    }
    // Only the first sheet is read here; the full list is kept for the sheet combo.
    found.rows = readSheet(name, found.sheets.constFirst());
    if (!found.rows.error.isEmpty())
        found.outcome = TableRead::Outcome::SheetNotRead;
    return found;
}

} // namespace

TableFileChooser::TableFileChooser(QWidget *owner, TextHeadings headings, Failures failures)
    : m_owner(owner), m_headings(headings), m_failures(failures), m_model(new SheetTableModel())
{
}

TableFileChooser::~TableFileChooser()
{
    delete m_model;
}

bool TableFileChooser::isWorkbookName(const QString &fileName)
{
    // Trimmed before the suffix is taken, so " list.XLSX " counts as a workbook.
    const QString suffix = QFileInfo(fileName.trimmed()).suffix().toLower();
    return suffix == u"xls"_s || suffix == u"xlsx"_s;
}

int TableFileChooser::excelVersion(const QString &code, const QString &routine)
{
    const int version = ExcelVersion::current();
    // 0 means no Excel was found. The box has no parent window. The 0 is still returned, and
    // importFilter then offers only txt and csv.
    if (version == 0) {
        LogError(u"Code:%1,执行[%2]时发生错误,"_s.arg(code, routine) + ExcelVersion::missingText());
        Dialogs::messageBox(nullptr, u"请确认是否已安装Excel程序！"_s, u"号码处理"_s, Dialogs::Ok, Dialogs::Information);
    }
    return version;
}

QString TableFileChooser::importFilter(int excelVersion)
{
    QString filter = u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
    // Only 11, 12 and 14 add workbook types; any other version, such as 13, gets txt and csv
    // alone.
    if (excelVersion == 11)
        filter += u"|xls文件 (*.xls)|*.xls"_s;
    else if (excelVersion == 12 || excelVersion == 14)
        filter += u"|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
    return filter;
}

void TableFileChooser::attach(QLabel *sheetLabel, QComboBox *sheetCombo, QTableView *preview)
{
    m_sheetLabel = sheetLabel;
    m_sheetCombo = sheetCombo;
    m_preview = preview;
    if (m_preview)
        m_preview->setModel(m_model);
}

void TableFileChooser::sizePreview()
{
    if (!m_preview)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_preview->setColumnWidth(c, 100);
}

QString TableFileChooser::askFileName(const QString &filter) const
{
    const QString chosen = Dialogs::getOpenFileName(m_owner, QString(), QString(), filter);
    // Said with its reason before anything is read: a FIFO, a device or a file larger than any
    // list would otherwise come out as a file that cannot be opened, or hold the window. Where
    // failures go to the log only, open() logs it.
    if (m_failures == Failures::Shown && !chosen.isEmpty()) {
        if (const QString refused = PickedFile::refusal(chosen.trimmed(), TableSource::MaxFileBytes);
            !refused.isEmpty()) {
            Dialogs::messageBox(m_owner, refused, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
            // Returned like a cancel, so the caller opens nothing.
            return QString();
        }
    }
    return chosen;
}

bool TableFileChooser::fail(const QString &text, const QString &caption)
{
    // Drops whatever was half set up before telling the user. Returns false so callers can return
    // fail(...) directly.
    release();
    if (m_failures == Failures::Shown)
        Dialogs::messageBox(m_owner, text, caption, Dialogs::Ok, Dialogs::Error);
    return false;
}

bool TableFileChooser::openFile(const QString &fileName)
{
    // Dropped first, so even an empty or refused name leaves nothing open.
    release();
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return false;
    // Said with its reason before anything is read: a FIFO, a device or a file larger than any
    // list would otherwise come out as a file that cannot be opened, or hold the window.
    if (const QString refused = PickedFile::refusal(name, TableSource::MaxFileBytes); !refused.isEmpty()) {
        LogError(refused);
        return fail(refused, u"提示"_s);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every return below, failures included.
    const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const bool workbook = isWorkbookName(name);
    std::optional<TableRead> found = readHeld(
        m_owner, [name, workbook, headings = m_headings] { return readFile(name, workbook, headings); });
    if (!found) {
        release();
        return false;
    }
    switch (found->outcome) {
    case TableRead::Outcome::NotOpened:
        return fail(u"不能打开文件！"_s, u"系统错误"_s);
    case TableRead::Outcome::NotListed:
    case TableRead::Outcome::SheetNotRead:
        return fail(u"请确认文件是否被其他应用程序占用！"_s, u"系统错误"_s);
    // Unlike the other failures, this one is logged in both modes and captioned as a notice.
    case TableRead::Outcome::NoSheets: {
        const QString why = u"工作簿中没有工作表"_s;
        LogError(u"Code:19501,执行[Tfrm_ImportLinkMan1.btnOpenFileClick]时发生错误,"_s + why);
        release();
        if (m_failures == Failures::Shown)
            Dialogs::messageBox(m_owner, why, u"提示"_s);
        return false;
    }
    case TableRead::Outcome::Read:
        break;
    }
    m_model->show(std::move(found->rows));
    m_workbook = workbook;
    m_fileName = name;
    if (workbook) {
        // The list is non-empty here, since NoSheets returned earlier.
        m_sheets = found->sheets;
        m_sheet = m_sheets.constFirst();
    }
    return true;
}

bool TableFileChooser::open(const QString &fileName)
{
    // The sheet controls follow the extension before reading, so they stay shown for a workbook
    // name even when opening fails.
    const bool workbook = isWorkbookName(fileName);
    if (m_sheetLabel)
        m_sheetLabel->setVisible(workbook);
    if (m_sheetCombo)
        m_sheetCombo->setVisible(workbook);
    const bool opened = openFile(fileName);
    if (m_sheetCombo) {
        m_sheetCombo->clear();
        // m_sheets is empty after a failure or for a text file, so the combo ends up empty then.
        m_sheetCombo->addItems(m_sheets);
        if (m_sheetCombo->count() > 0)
            m_sheetCombo->setCurrentIndex(0);
    }
    if (opened)
        sizePreview();
    return opened;
}

bool TableFileChooser::openListedSheet(int index)
{
    if (!m_sheetCombo || index < 0 || index >= m_sheetCombo->count())
        return false;
    if (!openSheet(m_sheetCombo->itemText(index)))
        return false;
    sizePreview();
    return true;
}

bool TableFileChooser::openSheet(const QString &sheet)
{
    if (!m_workbook || m_fileName.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto cursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    std::optional<SheetTableModel::Rows> rows = readHeld(
        m_owner, [fileName = m_fileName, sheet] { return readSheet(fileName, sheet); });
    // The file and its sheet list are kept, so another sheet can still be chosen; only the preview
    // and the current sheet are dropped.
    if (!rows || !m_model->show(std::move(*rows))) {
        m_model->clear();
        m_sheet.clear();
        return false;
    }
    m_sheet = sheet;
    return true;
}

void TableFileChooser::release()
{
    m_model->clear();
    m_fileName.clear();
    m_sheets.clear();
    m_sheet.clear();
    m_workbook = false;
}

std::unique_ptr<SheetTableModel> TableFileChooser::takeModel()
{
    // The caller owns the old model from here. A fresh empty one is set on the preview before
    // release, so the view never shows the model handed out.
    std::unique_ptr<SheetTableModel> taken(m_model);
    m_model = new SheetTableModel();
    if (m_preview)
        m_preview->setModel(m_model);
    release();
    return taken;
}

QStringList TableFileChooser::columnNames() const
{
    return m_model->columnNames();
}

bool TableFileChooser::hasRows() const
{
    return m_model->rowCount() > 0;
}
