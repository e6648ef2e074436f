/*
 * Makes brace-wrapped flag names from a sheet's columns and fills them with the values of one
 * 1-based sheet row. substitute scans the text once, trying every flag at every position. It asks
 * flagValue, which finds the column by the flag's inner name.
 */
#include "PersonalFlags.h"

#include "SheetTableModel.h"

using namespace Qt::StringLiterals;

namespace PersonalFlags {

QString flagOf(const QString &column)
{
    return u"{"_s + column + u"}"_s;
}

QStringList flagsFor(const QStringList &columns, int mobileColumn)
{
    QStringList flags;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i != mobileColumn)
            flags.append(flagOf(columns.at(i)));
    }
    return flags;
}

std::optional<QString> flagValue(const SheetTableModel *source, int record, const QString &flag)
{
    // Rows are 1-based here and become the model's 0-based row below, so record 1 reads cell row
    // 0. A flag shorter than two characters cannot hold both braces.
    if (!source || record < 1 || record > source->rowCount() || flag.size() < 2)
        return std::nullopt;
    const QString field = flag.mid(1, flag.size() - 2);
    const qsizetype column = source->columnNames().indexOf(field);
    if (column < 0)
        return std::nullopt;
    const QString value = source->cell(record - 1, int(column));
    // A null cell becomes an empty, non-null string. The caller can then tell an empty value apart
    // from nullopt, which leaves the flag as written.
    return value.isNull() ? QString(u""_s) : value;
}

QString substitute(const QString &text, const QStringList &flags, const SheetTableModel *source, int record)
{
    if (flags.isEmpty() || !source || record < 1 || record > source->rowCount())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        bool replaced = false;
        for (const QString &flag : flags) {
            if (flag.isEmpty() || QStringView(text).mid(at, flag.size()) != flag)
                continue;
            const std::optional<QString> value = flagValue(source, record, flag);
            if (!value)
                continue;
            result += *value;
            at += flag.size();
            replaced = true;
            break;
        }
        if (!replaced)
            result += text.at(at++);
    }
    return result;
}

} // namespace PersonalFlags
