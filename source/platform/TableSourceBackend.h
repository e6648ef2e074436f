#pragma once
// One reader per file kind behind TableSource. A backend hands out physical rows; the rules
// for headings, blank rows and widths live in TableSource so that every kind follows them.

#include <QString>
#include <QStringList>

#include <memory>

struct TableRawRow
{
    qint64 number = 0;   // 1-based row of the sheet; may jump over rows that are not stored
    QStringList cells;   // by column, up to the last cell with a value; empty cells are null
    bool blank = true;   // no cell of the row has a value (also those not materialised)
};

class TableSourceBackend
{
public:
    virtual ~TableSourceBackend() = default;
    virtual bool open(const QString &fileName, QString *error) = 0;
    virtual QStringList sheetNames() const = 0;
    // Index into sheetNames() of the sheet the file opens at: the one the workbook was saved
    // showing (an .xlsx's active tab, an .xls's selected tab), else the first.
    virtual int activeSheet() const { return 0; }
    virtual bool startSheet(int index, QString *error) = 0;
    // The next stored row after the previous one. wantedColumn >= 0 asks only for that cell's
    // text (the others stay null, but still count for blank). False at the end of the sheet or
    // on a failure, which sets *error.
    virtual bool nextRow(TableRawRow &row, int wantedColumn, QString *error) = 0;
};

namespace TableSourceDetail {
std::unique_ptr<TableSourceBackend> makeXlsxBackend();
std::unique_ptr<TableSourceBackend> makeXlsBackend();
// maxBytes: see TableSource::setMaxTextBytes.
std::unique_ptr<TableSourceBackend> makeTextBackend(qint64 maxBytes = -1);

// Every sheet of a workbook is an entry of the sheet box. Real workbooks hold a few dozen, a few
// hundred at the most; a file that lists more is refused rather than filling the box with a
// million entries.
constexpr int MaxSheets = 4096;

// Error texts shared by the backends.
QString tooManySheetsText(const QString &fileName);
QString damagedWorkbookText(const QString &fileName);
QString encryptedText(const QString &fileName);
QString notWorkbookText(const QString &fileName);
QString unreadableText(const QString &fileName, const QString &reason);
QString readFailureText(const QString &fileName);

// A workbook's day count as the date text of a cell; empty when the count is outside the
// calendar. The 1900 system counts as spreadsheet programs do, as if 1900 had a 29 February:
// 1 is 1900-01-01, 59 is 1900-02-28, 61 is 1900-03-01 and on from there; 0 is 1899-12-30, the
// day that stands for no date. The 1904 system counts from 1904-01-01.
QString serialDateText(double serial, bool date1904, bool timeOnly);
// Day 60 of the 1900 system, the 29 February 1900 that never was, reads as 1900-02-28: the cell
// keeps a value (it never turns blank, nor into a text no date reader takes), and the day is the
// one the writer meant to within a day, as other readers of these files take it.
inline constexpr char16_t PhantomLeapDay[] = u"1900-02-29";
inline constexpr char16_t PhantomLeapDayReadAs[] = u"1900-02-28";
// Drops trailing null cells so that a row is as wide as its last value.
void trimTrailingNulls(QStringList &cells);

// What the first bytes of a file say it is.
enum class Signature { Zip, Ole, Other };
Signature signatureOf(const QString &fileName);
// A workbook with an opening password is an OLE file whose only content is the stream
// "EncryptedPackage"; its directory names the stream in UTF-16.
bool holdsEncryptedPackage(const QString &fileName);
}
