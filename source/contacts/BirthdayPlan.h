#pragma once
// The birthday greetings apart from their window: which months and days can be chosen, which
// members the chosen range selects, and when each greeting is to go out. Everything that
// depends on the day takes it as an argument, so tests can run on any date.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariantMap>

namespace BirthdayPlan {

// The range a showing offers: from tomorrow to 31 days from today. Days of a month are counted
// in today's year.
struct Range
{
    QDate today;
    QDate tomorrow() const { return today.addDays(1); }
    QDate end() const { return today.addDays(31); }

    // The months that can be picked from startMonth on (wrapping past December when the range
    // passes the new year).
    QList<int> monthsFrom(int startMonth) const;
    // The first month list of a showing: from tomorrow's month.
    QList<int> months() const { return monthsFrom(tomorrow().month()); }
    // The days that month offers.
    QList<int> days(int month) const;
};

// The year in which a greeting for a birthday in this month goes out: this year, or next year
// when the month lies before today's month.
int greetingYear(int month, const QDate &today);

// The members whose birthday (month and day) lies in the range, optionally of one group only
// (its own members, not its sub-groups; -1 = the whole book), in Id order. A range whose end
// lies before its start passes the new year. Members without a birthday never match. A member
// born on 29 February belongs to 28 February when the range's February (greetingYear) has no
// 29th, as the greeting then goes out on the 28th.
struct Query
{
    QString sql;
    QVariantMap params;
};
Query memberQuery(int startMonth, int startDay, int endMonth, int endDay, int groupId, const QDate &today);

// When the greeting for birthday goes out: in greetingYear, at the given time of day. 29
// February in a year without it goes out on 28 February.
QDateTime sendTime(const QDate &birthday, const QDate &today, const QTime &time);
// The text the service takes, whatever the desktop locale: "yyyy-MM-dd HH:mm:ss".
QString sendTimeText(const QDateTime &when);

// The greeting text: every "[name]" (case-sensitive) replaced by the member's name.
QString personalise(const QString &text, const QString &name);
inline constexpr char16_t NameMarker[] = u"[name]";

}
