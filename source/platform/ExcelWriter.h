#pragma once
// Writes .xlsx workbooks through libxlsxwriter. Nothing reaches the target until commit(): the
// workbook is assembled in a temporary folder and then put in place whole (SaveFile rules), so a
// failure at any step leaves an existing file as it was.
//
// Rows and columns are 0-based. Text cells carry the text number format ("@"), so a digit string
// such as "075512345678" stays text, also when someone edits the cell later.

#include <QString>

#include <memory>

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

    // Writes the workbook and puts it in place of the target. False (with errorString()) when
    // any earlier call failed: a workbook with a lost cell is not written.
    bool commit();
    // Drops the workbook; the target is not touched.
    void discard();

    QString errorString() const;

private:
    struct Workbook;
    bool fail(const QString &text);
    bool sheetReady();
    bool writeTextAs(int row, int column, const QString &text, bool red);

    std::unique_ptr<Workbook> m_book;
    QString m_error;
};
