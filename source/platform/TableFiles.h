#pragma once
// How the import and sending windows open their files: the sheet list of a workbook, a sheet or
// a text file opened as a table in a TableSource the caller owns, and the Excel version. Each
// call logs its own failure ("Code:NNNNN,执行[...]时发生错误," and the reason) and answers false
// (or 0); the caller decides what to tell the user. A name that fails the call's name test
// answers false without a log line.

#include <QString>
#include <QStringList>

class TableSource;

class TableFiles
{
public:
    // The worksheets of an .xls or .xlsx file in workbook order. Any other extension answers
    // false at once. On success *sheets is replaced; on failure it is left as it was.
    static bool listSheets(const QString &fileName, QStringList *sheets);

    // Opens a sheet of a workbook with its first row as the headings. The name must hold ".XLS"
    // somewhere (in any case); the content then decides the reader, so "x.xls.bak" is read as a
    // workbook if it is one. An empty (or blank) sheet name opens the first worksheet.
    static bool openSheet(const QString &fileName, const QString &sheetName, TableSource &table);

    // The same for the member import wizard, which has listed the workbook's sheets itself; it
    // logs under its own code.
    static bool openSheetOfListedWorkbook(const QString &fileName, const QString &sheetName, TableSource &table);

    // Opens any file as a text table with its first line as the headings.
    static bool openTextWithHeadings(const QString &fileName, TableSource &table);

    // Opens any file as a text table whose every line is data, in columns "F1", "F2", ...
    static bool openText(const QString &fileName, TableSource &table);

    // ExcelVersion::current(); when that is 0, logs and sets *errorText to what the user is told,
    // "请确认是否已安装Excel程序！".
    static int excelVersion(QString *errorText = nullptr);
};
