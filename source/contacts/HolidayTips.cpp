/*
 * Works out what the daily tips show: the holiday lines from the two lists, the birthday count
 * from the linkman table, and where the tip window sits. holidayLines runs addLines once for each
 * list into one HolidayLines, so the provided lunar matches come before the user's solar ones.
 */
#include "HolidayTips.h"

#include "CalendarText.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace HolidayTips {

namespace {

void addLines(const QList<Holiday> &list, const QString &type, const QDate &today, HolidayLines *out)
{
    for (const Holiday &h : list) {
        if (h.type != type)
            continue;
        // An entry whose month and day give no valid date in today's year, such as day 31 with
        // month 4, goes to problems rather than lines.
        const QDate date(today.year(), CalendarText::leadingNumber(h.month), CalendarText::leadingNumber(h.day));
        if (!date.isValid()) {
            out->problems.append(h.name + u": "_s + h.month + u' ' + h.day);
            continue;
        }
        if (date == today)
            out->lines.append(u"今天是"_s + h.name);
    }
}

} // namespace

HolidayLines holidayLines(const QList<Holiday> &provided, const QList<Holiday> &user, const QDate &today)
{
    HolidayLines out;
    addLines(provided, u"阴历"_s, today, &out);
    addLines(user, u"阳历"_s, today, &out);
    return out;
}

BirthdayCount birthdayCount(const QSqlDatabase &db, const QDate &today)
{
    BirthdayCount result;
    // On 28 February of a year without a 29th, those born on the 29th have their birthday too.
    const bool leapDayFolds = today.month() == 2 && today.day() == 28 && !QDate::isLeapYear(today.year());
    // With the fold, a stored 29 February reads as 0228, so it matches the bound 0228.
    const QString key = leapDayFolds ? u"replace(strftime('%m%d', Birthday), '0229', '0228')"_s
                                     : u"strftime('%m%d', Birthday)"_s;
    result.sql = u"select count(*) from linkman where "_s + key + u" = :monthDay"
                 u" and date(Birthday) <> '1899-12-30'"_s;
    QSqlQuery query(db);
    if (!query.prepare(result.sql)) {
        result.error = query.lastError().text();
        return result;
    }
    // Month and day are zero-padded to match strftime('%m%d'), so 5 March binds "0305".
    query.bindValue(u":monthDay"_s, u"%1%2"_s.arg(today.month(), 2, 10, QLatin1Char('0'))
                                        .arg(today.day(), 2, 10, QLatin1Char('0')));
    if (!query.exec() || !query.next()) {
        result.error = query.lastError().text();
        if (result.error.trimmed().isEmpty())
            result.error = u"no result"_s;
        return result;
    }
    result.count = query.value(0).toInt();
    return result;
}

QPoint tipPosition(const QRect &available, const QSize &size)
{
    // right() and bottom() are the last pixel, so +1 gives the edge: an area 0..1919 wide and a
    // tip 300 wide give x = 1920 - 300 - 2 = 1618.
    return {available.right() + 1 - size.width() - 2, available.bottom() + 1 - size.height() - 2};
}

}
