#pragma once
// The file-opening part of the import windows: the file filter by the Excel version, the file
// dialog, the sheet list of a workbook, the preview of the chosen sheet and the failure boxes.
// The reader is chosen by the extension (.xls and .xlsx as workbooks, every other name as a
// text table), so a text file whose folder or name holds ".xls" elsewhere is read as text.
// The preview is read whole, so no file stays open between calls. The file is read on a worker
// with the user's input held: a large file or a slow disk never keeps the window from painting.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QTableView;
class QWidget;
class SheetTableModel;

class TableFileChooser
{
public:
    // How a text file is opened: its first line names the columns, or every line is data in
    // columns "F1", "F2", ...
    enum class TextHeadings { FirstLine, Generic };
    // Whether an opening failure is told to the user (the number-list and member imports) or
    // only logged (the Excel SMS wizard).
    enum class Failures { Shown, Logged };

    TableFileChooser(QWidget *owner, TextHeadings headings, Failures failures);
    ~TableFileChooser();
    TableFileChooser(const TableFileChooser &) = delete;
    TableFileChooser &operator=(const TableFileChooser &) = delete;

    // The Excel version for the file filters. 0 logs "Code:<code>,执行[<routine>]时发生错误,"
    // and shows "请确认是否已安装Excel程序！" captioned "号码处理".
    static int excelVersion(const QString &code, const QString &routine);
    // The import filter of the number windows: txt and csv, plus xls (11) and xlsx (12, 14).
    static QString importFilter(int excelVersion);

    // .xls and .xlsx (the extension, in any case).
    static bool isWorkbookName(const QString &fileName);

    // The window's controls the chooser keeps up to date: the sheet list with its label (shown
    // for workbooks only) and the preview grid (columns 100 wide after each opening).
    void attach(QLabel *sheetLabel, QComboBox *sheetCombo, QTableView *preview);

    // Runs the open dialog; an empty name when cancelled.
    QString askFileName(const QString &filter) const;

    // Opens a file afresh (whatever was open before is dropped first) and previews its first
    // sheet. False after a failure (shown or logged as configured); nothing of the file is kept.
    bool open(const QString &fileName);
    // Previews another sheet of the open workbook; false (nothing shown) on failure.
    bool openSheet(const QString &sheet);
    // The same for the sheet at this position of the attached sheet list.
    bool openListedSheet(int index);
    // Drops the file and the preview.
    void release();

    bool isWorkbook() const { return m_workbook; }
    QString fileName() const { return m_fileName; }
    QStringList sheets() const { return m_sheets; }
    QString currentSheet() const { return m_sheet; }
    // The preview: column titles and rows of the chosen sheet.
    SheetTableModel *model() const { return m_model; }
    // Hands the preview's rows to a new owner; the chooser goes on with nothing open.
    std::unique_ptr<SheetTableModel> takeModel();
    QStringList columnNames() const;
    bool hasRows() const;

    // Tests: runs on the worker as it starts reading a file, while the user's input is held.
    static inline std::function<void()> readingStarted;

private:
    bool fail(const QString &text, const QString &caption);
    bool openFile(const QString &fileName);
    void sizePreview();

    QWidget *m_owner;
    QLabel *m_sheetLabel = nullptr;
    QComboBox *m_sheetCombo = nullptr;
    QTableView *m_preview = nullptr;
    TextHeadings m_headings;
    Failures m_failures;
    SheetTableModel *m_model;
    QString m_fileName;
    QStringList m_sheets;
    QString m_sheet;
    bool m_workbook = false;
};
