/*
 * Opens workbooks and text files into a TableSource the caller owns, logging each failure under a
 * fixed code and routine name. The two helpers hold the shared steps: test the name, close the
 * table, open it with the chosen reader, then select the sheet with a heading rule. On a failed
 * open or select they log the table's error text and close the table again, so a failure never
 * leaves it half open. The public methods only choose the code, the routine name and the heading
 * rule.
 */
#include "TableFiles.h"

#include "ExcelVersion.h"
#include "Log.h"
#include "TableSource.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

void logFailure(const QString &code, const QString &routine, const QString &reason)
{
    LogError(u"Code:%1,执行[%2]时发生错误,"_s.arg(code, routine) + reason);
}

// Both sheet-opening calls: the ".XLS" name test, then the file read as a workbook.
bool openWorkbookSheet(const QString &fileName, const QString &sheetName, TableSource &table,
                       const QString &code, const QString &routine)
{
    const QString name = fileName.trimmed();
    // A substring test on the trimmed, upper-cased name: "a.xlsx" and "x.xls.bak" both pass,
    // unlike the suffix test in listSheets.
    if (name.isEmpty() || !name.toUpper().contains(u".XLS"))
        return false;
    table.close();
    // A blank sheet name is passed as an empty one, which selectSheet takes as the first
    // worksheet.
    const QString sheet = sheetName.trimmed().isEmpty() ? QString() : sheetName;
    if (!table.open(name, TableSource::ReadAs::Workbook)
        || !table.selectSheet(sheet, TableSource::Header::FirstRowNames)) {
        logFailure(code, routine, table.errorString());
        table.close();
        return false;
    }
    return true;
}

bool openTextTable(const QString &fileName, TableSource &table, TableSource::Header header,
                   const QString &code, const QString &routine)
{
    if (fileName.trimmed().isEmpty())
        return false;
    table.close();
    // Only the emptiness test trims; the name is opened exactly as given.
    if (!table.open(fileName, TableSource::ReadAs::Text) || !table.selectSheet(QString(), header)) {
        logFailure(code, routine, table.errorString());
        table.close();
        return false;
    }
    return true;
}

} // namespace

bool TableFiles::listSheets(const QString &fileName, QStringList *sheets)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return false;
    // The suffix itself must be xls or xlsx, in any case; any other answers false without a log
    // line.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix != u"xls" && suffix != u"xlsx")
        return false;
    TableSource table;
    if (!table.open(name, TableSource::ReadAs::Workbook)) {
        logFailure(u"31701"_s, u"GetExcelSheet"_s, table.errorString());
        return false;
    }
    // With a null sheets pointer the call only checks that the file opens as a workbook.
    if (sheets)
        *sheets = table.sheetNames();
    return true;
}

bool TableFiles::openSheet(const QString &fileName, const QString &sheetName, TableSource &table)
{
    return openWorkbookSheet(fileName, sheetName, table, u"45701"_s, u"OpenExcelFile"_s);
}

bool TableFiles::openSheetOfListedWorkbook(const QString &fileName, const QString &sheetName, TableSource &table)
{
    return openWorkbookSheet(fileName, sheetName, table, u"40901"_s, u"OpenNewExcelFile"_s);
}

bool TableFiles::openTextWithHeadings(const QString &fileName, TableSource &table)
{
    return openTextTable(fileName, table, TableSource::Header::FirstRowNames, u"53701"_s, u"OpenNewTextFile"_s);
}

bool TableFiles::openText(const QString &fileName, TableSource &table)
{
    return openTextTable(fileName, table, TableSource::Header::GenericNames, u"56901"_s, u"OpenTextFile"_s);
}

int TableFiles::excelVersion(QString *errorText)
{
    const int version = ExcelVersion::current();
    if (version == 0) {
        logFailure(u"58501"_s, u"ExcelVersion"_s, ExcelVersion::missingText());
        if (errorText)
            *errorText = u"请确认是否已安装Excel程序！"_s;
    }
    return version;
}
