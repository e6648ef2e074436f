/*
 * Formats dates as yyyy-MM-dd and parses that form back. The parse accepts three dash-separated
 * digit groups: a year of up to four digits and a month and day of up to two each.
 */
#include "ShortDate.h"

#include "Clock.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace ShortDate {

QString text(const QDate &date)
{
    return date.isValid() ? date.toString(u"yyyy-MM-dd"_s) : QString();
}

static bool allDigits(const QString &part, int maxDigits)
{
    if (part.isEmpty() || part.size() > maxDigits)
        return false;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<QDate> parse(const QString &input, QString *error)
{
    const QString trimmed = input.trimmed();
    const QStringList parts = trimmed.split(u'-');
    if (parts.size() == 3 && allDigits(parts.at(0), 4) && allDigits(parts.at(1), 2) && allDigits(parts.at(2), 2)) {
        int year = parts.at(0).toInt();
        // A year of one or two digits is moved into the current century, then shifted by a century
        // to fall within 50 years of this year. For example, with this year at 80 within its
        // century, "05" is more than 50 years back, so it lands in the next century.
        if (parts.at(0).size() <= 2) {
            const int thisYear = Clock::today().year();
            year += thisYear / 100 * 100;
            if (year < thisYear - 50)
                year += 100;
            else if (year > thisYear + 50)
                year -= 100;
        }
        const QDate date(year, parts.at(1).toInt(), parts.at(2).toInt());
        // year > 0 rejects "0000", which QDate would otherwise take as valid.
        if (date.isValid() && year > 0)
            return date;
    }
    // The message quotes the input as given, before trimming.
    if (error)
        *error = u"'%1' is not a valid date"_s.arg(input);
    return std::nullopt;
}

}
