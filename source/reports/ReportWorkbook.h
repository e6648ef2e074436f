#pragma once
// The one layout of the report exports (the package list, the per-number history): on every
// sheet a title merged over the first row, centred both ways, bold, size 18; the column captions
// in row 2, bold, size 10; then up to 65534 data rows (sheet rows 3 to 65536) in size 9. A full
// sheet goes on in a new sheet after it, with its own title and captions. Rows are written in
// order and not kept, so an export of any length costs little memory.
//
// The exports are handed to the desktop's spreadsheet program: a new workbook in a folder of the
// program's own under the system's temporary folder, which the user saves where they like.

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class ExcelWriter;

class ReportWorkbook
{
public:
    // What a column holds, and so how its cells are written.
    enum class Kind {
        Text,      // text under the text format "@", so digits stay as they were
        LongText,  // a message text: whole, up to the cell limit
        Integer,   // a number; a stored value that is no whole number stays text
        DateTime,  // a date-time; the date alone at midnight; unreadable values stay text
    };
    struct Column
    {
        QString caption;
        double width = 8.43;  // in the workbook's character units
        Kind kind = Kind::Text;
    };

    static constexpr int TitleRow = 0;
    static constexpr int CaptionRow = 1;
    static constexpr int FirstDataRow = 2;
    static constexpr int DataRowsPerSheet = 65534;
    // The most characters a cell holds.
    static constexpr int CellTextLimit = 32767;

    // titleColumns: how many columns the title is merged over (at least one).
    ReportWorkbook(const QString &title, const QList<Column> &columns, int titleColumns);
    ~ReportWorkbook();
    ReportWorkbook(const ReportWorkbook &) = delete;
    ReportWorkbook &operator=(const ReportWorkbook &) = delete;

    bool open(const QString &fileName);
    // One data row, a value per column (missing values are blank cells).
    bool appendRow(const QVariantList &values);
    // Writes the workbook; without any row it holds one sheet of title and captions.
    bool commit();
    QString errorString() const { return m_error; }

    qint64 rowCount() const { return m_rows; }
    int sheetCount() const { return m_sheets; }

    // A grid column's width in pixels as a workbook width: width x 1.3 / the font's pixel height,
    // rounded to the nearest whole number.
    static double workbookWidth(int gridWidth, int fontPixelHeight);
    // The text cut to the cell limit without splitting a character.
    static QString cellText(const QString &text);

    // A new file name for an export titled so, in the user's own folder under the system's
    // temporary folder (<temp>/brisvane-exports-<uid>, mode 0700; when that name is taken by a
    // folder that is not private to the user, a fresh folder of a unique name beside it); empty
    // with the reason when no folder can be made.
    static QString newExportFile(const QString &title, QString *error);
    // Removes exports older than a week from the user's export folders (run at start-up).
    static void removeOldExports();
    // The suffix of the workbooks, to ask whether the desktop has a program for them.
    static constexpr char16_t FileSuffix[] = u"xlsx";
    // Opens a written workbook in the desktop's program for it; false with a text naming the file.
    static bool openForUser(const QString &fileName, QString *error);

private:
    bool startSheet();
    bool writeCell(int row, int column, const QVariant &value);
    bool fail(const QString &text);

    QString m_title;
    QString m_fileName;
    QList<Column> m_columns;
    int m_titleColumns;
    std::unique_ptr<ExcelWriter> m_writer;
    QString m_error;
    qint64 m_rows = 0;
    int m_sheets = 0;
    int m_sheetRow = 0;  // the next sheet row to write
    int m_titleStyle = -1;
    int m_captionStyle = -1;
    int m_textStyle = -1;
    int m_cellStyle = -1;
    int m_dateTimeStyle = -1;
    int m_dateStyle = -1;
    int m_textColumnStyle = -1;
};
