#pragma once
// Number lists read from and written to files by the number filter. Workbooks (.xls, .xlsx)
// give the first column of their active sheet and CSV files their first column; every other
// file gives its lines. Writing puts one number per line in a text or CSV file, or one number
// per row as a text cell (a leading 0 kept) in column A of a workbook for .xls and .xlsx names
// (an Excel 97-2003 workbook for .xls, which holds at most 65536 numbers).
// The target is replaced only when the whole list is written.

#include <QString>
#include <QStringList>

namespace NumberListFile {

enum class Kind { Workbook, Csv, Text };
Kind kindOf(const QString &fileName);

// False with a reason that can be shown; *lines is then left as it was.
bool read(const QString &fileName, QStringList *lines, QString *error);
bool write(const QString &fileName, const QStringList &numbers, QString *error);

} // namespace NumberListFile
