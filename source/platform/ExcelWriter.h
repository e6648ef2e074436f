#pragma once
// Writes .xlsx workbooks through libxlsxwriter. Nothing reaches the target until commit(): the
// workbook is assembled in a temporary folder and then put in place whole (SaveFile rules), so a
// failure at any step leaves an existing file as it was.
//
// Rows and columns are 0-based. Text cells carry the text number format ("@"), so a digit string
// such as "075512345678" stays text, also when someone edits the cell later. Every unit of a text
// is kept: one that XML cannot hold is written "_xHHHH_" as spreadsheet programs write it, and a
// text that itself looks like that has its underscore escaped ("_x005F_").
//
// The workbook is assembled in a private scratch folder (brisvane-xlsx-* in the temp folder,
// mode 0700), removed when the writer is done whatever the outcome; removeLeftoverScratch()
// clears those of runs that were killed.

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

struct lxw_format;

class ExcelWriter
{
public:
    // ConstantMemory keeps one row in memory, for big sheets: rows must then be written in
    // order, and a cell for a row already passed fails.
    enum class Memory { Normal, ConstantMemory };

    ExcelWriter();
    ~ExcelWriter();
    ExcelWriter(const ExcelWriter &) = delete;
    ExcelWriter &operator=(const ExcelWriter &) = delete;

    // Starts a workbook for fileName; an earlier unfinished one is dropped.
    bool open(const QString &fileName, Memory memory = Memory::Normal);
    // Adds a worksheet and makes it the one written to; an empty name takes "Sheet<n>".
    bool addSheet(const QString &name = QString());

    bool setColumnWidth(int column, double width);
    bool writeText(int row, int column, const QString &text);
    // A text cell in a red font (marks the cell that made a row wrong).
    bool writeRedText(int row, int column, const QString &text);
    bool writeNumber(int row, int column, double value);

    // A look for cells, made once per workbook: font size (0 keeps the default), bold, centred
    // both ways, number format (empty: general). addStyle gives a handle for the calls below,
    // -1 on failure.
    struct Style
    {
        double fontSize = 0;
        bool bold = false;
        bool centred = false;
        QString numberFormat;
    };
    int addStyle(const Style &style);
    // The same cells in a style of addStyle (-1: the default look, for texts the text format).
    bool writeText(int row, int column, const QString &text, int style);
    bool writeNumber(int row, int column, double value, int style);
    // A date-time cell: the serial number of the date and time as written, no zone applied.
    bool writeDateTime(int row, int column, const QDateTime &value, int style);
    // One text over a merged range (inclusive), in a style of addStyle.
    bool mergeText(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString &text, int style);
    // Width and the look of a column's cells that hold no value of their own.
    bool setColumn(int column, double width, int style);

    // Writes the workbook and puts it in place of the target. False (with errorString()) when
    // any earlier call failed: a workbook with a lost cell is not written.
    bool commit();
    // Drops the workbook; the target is not touched.
    void discard();

    QString errorString() const;

    // Removes the scratch folders left by exports that were killed (their lock's process has
    // ended); a folder of an export still running, here or in another process, stays. Called
    // once at start-up. Answers how many were removed.
    static int removeLeftoverScratch();

private:
    struct Workbook;
    bool fail(const QString &text);
    bool sheetReady();
    bool writeTextAs(int row, int column, const QString &text, lxw_format *format);
    bool cellReady(int row, int column);
    bool styleKnown(int style);

    std::unique_ptr<Workbook> m_book;
    QString m_error;
};
