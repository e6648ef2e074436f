#pragma once
// Spreadsheets and text files read as tables, without an office suite: .xlsx streamed from
// the zip (never a whole-workbook DOM), .xls through freexl, .csv and .txt by our own reader.
// Rows come out one at a time, so a sheet of a million rows costs little memory.
//
// Cell values are text as the old data providers rendered them: whole numbers without a
// trailing ".0", long digit strings never in exponent form (an 11-digit phone number stored as
// a number reads back as its digits), dates "yyyy-MM-dd" (plus " HH:mm:ss" unless midnight),
// booleans "TRUE"/"FALSE". A cell without a value reads as a null QString.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TableSourceBackend;

class TableSource
{
public:
    enum class Kind { None, Xlsx, Xls, Text };
    // FirstRowNames: the first non-blank row names the columns and is not data (a blank
    // heading becomes "F<n>"). GenericNames: every row is data and the columns are "F1", "F2", ...
    enum class Header { FirstRowNames, GenericNames };
    // How open() picks the reader: by the extension (.xlsx and .xls as workbooks, every other
    // name as text), or as a workbook or as text whatever the name says.
    enum class ReadAs { ByExtension, Workbook, Text };

    TableSource();
    ~TableSource();
    TableSource(const TableSource &) = delete;
    TableSource &operator=(const TableSource &) = delete;

    // Opens by extension: .xlsx and .xls as workbooks (a workbook whose content is the other
    // kind is read as what it is), any other name as text. As a workbook, the content decides
    // the reader (a zip, or an Excel 97-2003 file). Lists the sheets; reads no rows yet.
    // A text file holding NUL characters or a line longer than MaxTextLineBytes is refused; so is
    // a text table with a row of more fields than a sheet has columns (16,384) or a quote still
    // open at the end of the file (a damaged file: the quote would swallow every row after it).
    // Both are found before any row is read. Lines end at CR LF, LF or a lone CR.
    bool open(const QString &fileName, ReadAs readAs = ReadAs::ByExtension);
    // From the next open() on, a text file longer than this is refused before any of it is read,
    // and no pass over it reads further (a negative value: no bound but the file's own).
    void setMaxTextBytes(qint64 maxBytes) { m_maxTextBytes = maxBytes; }
    void close();
    bool isOpen() const;
    Kind kind() const;
    QString fileName() const;

    // Why the last call failed; empty after a success. The text can be shown to the user.
    QString errorString() const;

    // Worksheets in workbook order; a text file has one, named by its file name without folder.
    QStringList sheetNames() const;
    // The sheet a workbook opens at: its active (selected) tab when it is a worksheet, else the
    // first sheet. Empty when there is no sheet.
    QString activeSheet() const;

    // Starts reading a sheet from its top (also to read the same sheet again). An empty name
    // takes the first sheet. Fails for an unknown sheet, and for a text file without any column.
    bool selectSheet(const QString &sheetName = QString(), Header header = Header::FirstRowNames);
    QString currentSheet() const;
    QStringList columnNames() const;
    // The sheet row (1-based) of the first row with a value of the selected sheet; 0 when none.
    qint64 firstRowNumber() const { return m_firstRowNumber; }

    // The next data row, as wide as its last cell with a value (read cells with value(): a cell
    // past the end is null, as is every cell of a blank row). Rows are never padded to the
    // headings, so a sheet costs what its cells hold, not the grid they span. Blank rows between
    // data rows come out as empty rows; blank rows before the first and after the last data row
    // do not. False at the end of the sheet, and on a read failure (errorString() is then not
    // empty).
    bool readRow(QStringList &row);

    // The values of one column (0-based) from the current position to the end of the sheet.
    bool readColumn(int column, QStringList &values);
    // The same values one at a time, for a reader that keeps only some: take returns false to
    // stop reading there, which is no failure.
    bool readColumn(int column, const std::function<bool(const QString &value)> &take);

    // One column of a sheet of a file in one call: every row is data (GenericNames), rows
    // shorter than the column give a null value.
    static bool readColumn(const QString &fileName, const QString &sheetName, int column,
                           QStringList *values, QString *error);

    // One column of the sheet the workbook opens at (activeSheet(); a text file's one sheet),
    // from the sheet's row 1 to its last row with a value: blank rows above the first row with a
    // value come out as null values too, as when the whole column is copied.
    static bool readActiveSheetColumn(const QString &fileName, int column, QStringList *values, QString *error);

    // The lines of a text file, with the encoding found as for a text table (UTF-8 with or
    // without BOM, UTF-16 with BOM, else GBK); line ends removed, blank lines kept.
    static bool readLines(const QString &fileName, QStringList *lines, QString *error);
    // The same lines one at a time; take returns false to stop reading there (no failure). A
    // file longer than maxBytes (when not negative) is refused, and no pass reads past it.
    static bool readLines(const QString &fileName, const std::function<bool(const QString &line)> &take,
                          QString *error, qint64 maxBytes = -1);

    // The largest file open() and readLines() take, looked at before any of it is read: a list of
    // a million members with every column filled is a few hundred MB as text, far less as a
    // workbook, and a larger file would keep the user waiting for minutes on what no list holds.
    // A FIFO, a device or a folder is refused too, with what it is.
    static constexpr qint64 MaxFileBytes = qint64(1) << 30;

    // A text line longer than this is not taken for a row of a table (nor a line of a list).
    static constexpr qsizetype MaxTextLineBytes = 1 << 20;

    // How a number cell reads as text.
    static QString numberText(double value);

private:
    bool fail(const QString &text);

    std::unique_ptr<TableSourceBackend> m_backend;
    qint64 m_maxTextBytes = -1;
    Kind m_kind = Kind::None;
    QString m_fileName;
    QString m_error;
    QStringList m_sheets;
    QString m_sheet;
    QStringList m_columns;
    bool m_sheetSelected = false;
    qint64 m_lastRowNumber = 0;
    qint64 m_firstRowNumber = 0;
    qint64 m_pendingBlank = 0;
    int m_wantedColumn = -1;
    QStringList m_held;
    bool m_hasHeld = false;
};
