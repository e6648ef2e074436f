#pragma once
// Writes the members of a query (every page of the member manager's list) to a new file:
// .xlsx through ExcelWriter (sheet "sheet1"), .xls through XlsWriter (sheet "sheet"), any other
// name as text: a heading row, every field in double quotes, commas, CRLF, GB18030. Birthdays as
// "yyyy-MM-dd", empty for none; members in id order. The file is written under a temporary name
// and put in place when complete; an existing file is never replaced.

#include "MemberImport.h"
#include "MemberQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

class SqlRows;

namespace MemberExport {

// The save dialog's filter for an Excel version: text and CSV, plus .xls (11), or .xls and
// .xlsx (12 and 14).
QString fileFilter(int excelVersion);
// The chosen name with the extension of the chosen filter (1-based) added when the name does
// not hold it anywhere (case-sensitive, as the system's dialog did).
QString completedName(const QString &fileName, int filterIndex, int excelVersion);

// True for a name written as an Excel 97-2003 workbook: one ending in ".xls" (any case).
bool isOldWorkbookName(const QString &fileName);
// True for a name written as an .xlsx workbook.
bool isWorkbookName(const QString &fileName);

// A CSV field: in double quotes, inner quotes doubled.
QString quoted(const QString &value);

// How a selection goes to its file.
struct Layout
{
    QString sheetName = QStringLiteral("sheet1");  // the .xlsx workbook's sheet; an .xls's is "sheet"
    // The birthday column as the member list shows it ("yyyy-MM-dd"), or the stored text
    // unchanged; empty for none either way.
    bool birthdayAsStored = false;
};

// Writes the rows of an executed selection whose columns are, in order, those of
// the captions; birthdayColumn (-1 for none) is the birthday. *rows takes the number written.
// False with *error on failure, the target then untouched.
bool writeSelection(SqlRows &select, const QStringList &captions, int birthdayColumn, const Layout &layout,
                    const QString &fileName, qint64 *rows, QString *error);

// Writes the fields' columns of the query's members; *rows takes the number written. False with
// *error on failure, the target then untouched.
bool write(const QString &connectionName, const MemberQuery &query, const QList<MemberField> &fields,
           const QString &fileName, qint64 *rows, QString *error);

}
