#include "BirthdayPlan.h"

#include "DbDates.h"

using namespace Qt::StringLiterals;

namespace BirthdayPlan {

QList<int> Range::monthsFrom(int startMonth) const
{
    const int endMonth = end().month();
    QList<int> months;
    if (endMonth < startMonth) {
        for (int m = startMonth; m <= 12; ++m)
            months.append(m);
        for (int m = 1; m <= endMonth; ++m)
            months.append(m);
    } else {
        for (int m = startMonth; m <= endMonth; ++m)
            months.append(m);
    }
    return months;
}

QList<int> Range::days(int month) const
{
    const int firstMonth = tomorrow().month();
    const int endMonth = end().month();
    int from = 1;
    int to = QDate(today.year(), month, 1).daysInMonth();
    if (month == firstMonth)
        from = tomorrow().day();
    else if (month > firstMonth && month < endMonth)
        ;
    else if (month >= endMonth)
        to = end().day();
    QList<int> days;
    for (int d = from; d <= to; ++d)
        days.append(d);
    return days;
}

int greetingYear(int month, const QDate &today)
{
    return today.year() + (month < today.month() ? 1 : 0);
}

Query memberQuery(int startMonth, int startDay, int endMonth, int endDay, int groupId, const QDate &today)
{
    const auto mmdd = [](int m, int d) {
        return u"%1%2"_s.arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
    };
    const QString fromDay = mmdd(startMonth, startDay);
    const QString toDay = mmdd(endMonth, endDay);
    const bool passesNewYear = endMonth < startMonth;
    const auto inRange = [&](const QString &day) {
        return passesNewYear ? (day >= fromDay || day <= toDay) : (day >= fromDay && day <= toDay);
    };
    // Month and day compared as "MMDD" texts, so that the range can pass the new year. In a
    // February without a 29th, those born on the 29th count as born on the 28th; the key is
    // only changed when the range holds either day, so other ranges keep the plain key.
    QString key = u"strftime('%m%d', Birthday)"_s;
    const QString leapDay = mmdd(2, 29);
    const QString lastDay = mmdd(2, 28);
    if (!QDate::isLeapYear(greetingYear(2, today)) && inRange(leapDay) != inRange(lastDay))
        key = u"replace("_s + key + u", '"_s + leapDay + u"', '"_s + lastDay + u"')"_s;
    const QString joiner = passesNewYear ? u" or "_s : u" and "_s;
    Query q;
    // A stored 1899-12-30 is the old engine's "no date" and never greets anybody.
    q.sql = u"select Id, Mobile, Lname, Birthday from linkman where (" + key + u" >= :fromDay" + joiner + key + u" <= :toDay)"
            + u" and date(Birthday) <> '1899-12-30'";
    q.params.insert(u":fromDay"_s, fromDay);
    q.params.insert(u":toDay"_s, toDay);
    if (groupId != -1) {
        q.sql += u" and groupid = :groupId"_s;
        q.params.insert(u":groupId"_s, groupId);
    }
    q.sql += u" order by Id"_s;
    return q;
}

QDateTime sendTime(const QDate &birthday, const QDate &today, const QTime &time)
{
    if (!birthday.isValid() || !today.isValid())
        return {};
    const int year = greetingYear(birthday.month(), today);
    int day = birthday.day();
    const int last = QDate(year, birthday.month(), 1).daysInMonth();
    if (day > last)
        day = last;
    // A wall-clock time for the service: kept without a zone, so no daylight-saving gap of
    // the desktop shifts it.
    return QDateTime(QDate(year, birthday.month(), day), time, Qt::UTC);
}

QString sendTimeText(const QDateTime &when)
{
    return DbDates::dateTimeText(when.date(), when.time());
}

QString personalise(const QString &text, const QString &name)
{
    QString out = text;
    out.replace(QString::fromUtf16(NameMarker), name, Qt::CaseSensitive);
    return out;
}

}
