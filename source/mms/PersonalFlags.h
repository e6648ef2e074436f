#pragma once
// The flags of a personalised MMS: "{" + column + "}" for every column of the source sheet but
// the mobile one, the value of a flag in one row of the sheet, and the slide text with its flags
// replaced by the values of one row.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SheetTableModel;

namespace PersonalFlags {

// "{" + column + "}".
QString flagOf(const QString &column);

// One flag per column other than the mobile column (by position; -1: none is left out), in
// column order.
QStringList flagsFor(const QStringList &columns, int mobileColumn);

// The value of a flag in the 1-based row `record` of the source: the text of the column the flag
// names (the flag without its first and last character; the first column of that name). A cell
// without a value gives empty text. No value at all (nullopt) without a source, for a row the
// source does not have, or for a flag naming no column.
std::optional<QString> flagValue(const SheetTableModel *source, int record, const QString &flag);

// The text with every flag replaced by its value in row `record`, in one pass from left to right:
// a value is never searched for flags again, so a value holding "{金额}" stays as it is. Where two
// flags start at the same place the earlier of the list wins. A flag without a value (record 0,
// the export, among them) is left as written.
QString substitute(const QString &text, const QStringList &flags, const SheetTableModel *source, int record);

} // namespace PersonalFlags
