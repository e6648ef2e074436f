#pragma once
// Writes Excel 97-2003 workbooks (.xls): a compound file whose "Workbook" stream holds the
// workbook's records (BIFF8). Texts go through the shared-string table, so a text repeated in
// many cells is stored once; numbers are stored as numbers. Nothing reaches the target until
// commit(): the file is written under a temporary name and put in place whole, so a failure at
// any step leaves an existing file as it was.
//
// Rows and columns are 0-based. Text cells carry the text number format ("@"), so a digit string
// such as "075512345678" stays text, also when someone edits the cell later. An empty text makes
// no cell. Cells are kept in memory until commit().

#include <QString>

#include <memory>

class XlsWriter
{
public:
    // The format's own bounds: row and column numbers are 16-bit and 8-bit in its records, a
    // cell keeps at most 32767 characters, a sheet name 31.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767;
    static constexpr int MaxSheetNameLength = 31;

    XlsWriter();
    ~XlsWriter();
    XlsWriter(const XlsWriter &) = delete;
    XlsWriter &operator=(const XlsWriter &) = delete;

    // Starts a workbook for fileName; an earlier unfinished one is dropped.
    bool open(const QString &fileName);
    // Adds a worksheet and makes it the one written to; an empty name takes "Sheet<n>".
    bool addSheet(const QString &name = QString());
    // The sheet the workbook opens at (the first unless said otherwise).
    bool setActiveSheet(int index);

    // Width in characters of the default font.
    bool setColumnWidth(int column, double width);
    bool writeText(int row, int column, const QString &text);
    bool writeNumber(int row, int column, double value);

    // Writes the workbook and puts it in place of the target. False (with errorString()) when
    // any earlier call failed: a workbook with a lost cell is not written.
    bool commit();
    // Drops the workbook; the target is not touched.
    void discard();

    QString errorString() const;

private:
    struct Sheet;
    struct Workbook;
    bool fail(const QString &text);
    bool cellReady(int row, int column);

    std::unique_ptr<Workbook> m_book;
    QString m_error;
};
