#pragma once
// Number lists read from and written to files by the number filter. Workbooks (.xls, .xlsx)
// give the first column of their active sheet and CSV files their first column; every other
// file gives its lines. Writing puts one number per line in a text or CSV file, or one number
// per row as a text cell (a leading 0 kept) in column A of a workbook for .xls and .xlsx names
// (an Excel 97-2003 workbook for .xls, which holds at most 65536 numbers).
// The target is replaced only when the whole list is written.

#include "RecipientList.h"

#include <QString>
#include <QStringList>

namespace NumberListFile {

enum class Kind { Workbook, Csv, Text };
Kind kindOf(const QString &fileName);
// The largest such file read: a text or CSV list the most numbers take
// (RecipientList::MaxNumberFileBytes), a workbook what the table reader takes.
qint64 maxBytes(const QString &fileName);

// What a number file gives the list: the lines or cells that are numbers, in the form the list
// keeps (RecipientList::acceptedNumber), in order, duplicates kept. Reading stops at the first
// number past maxNumbers, so a list file of any size costs at most that many numbers; complete
// then tells that the file was not read to its end.
using Numbers = RecipientList::NumberLines;
// False with a reason that can be shown; *found is then left as it was.
bool readNumbers(const QString &fileName, qsizetype maxNumbers, Numbers *found, QString *error);
bool write(const QString &fileName, const QStringList &numbers, QString *error);

} // namespace NumberListFile
