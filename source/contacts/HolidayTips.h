#pragma once
// What the birthday and holiday tips say, apart from their windows: which holidays fall on a
// day, how many members have their birthday on it, and when the tips are due again.

#include "HolidayFile.h"

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSqlDatabase>
#include <QStringList>

namespace HolidayTips {

struct HolidayLines
{
    QStringList lines;     // "今天是" + name, provided lunar entries first, then the user's solar ones
    QStringList problems;  // rows skipped because their month or day does not read
};

// Provided entries of type "阴历" and user entries of type "阳历" are dated in today's year by
// the digits of their month and day; the others are never tipped.
HolidayLines holidayLines(const QList<Holiday> &provided, const QList<Holiday> &user, const QDate &today);

struct BirthdayCount
{
    int count = 0;
    QString error;  // the database's text when the query failed
    QString sql;    // the statement, for the log
    bool ok() const { return error.isEmpty(); }
};
// Members whose birthday falls on today's month and day; no stored date, and the old engine's
// 1899-12-30, count as no birthday. On 28 February of a common year those born on 29 February
// count too (their greeting goes out that day).
BirthdayCount birthdayCount(const QSqlDatabase &db, const QDate &today);

// Due once after the login and again whenever the date has moved on since the last run, so a
// second of midnight missed by a busy window does not skip a day.
class Schedule
{
public:
    void setPending() { m_pending = true; }
    bool due(const QDate &today) const { return m_pending || (m_lastRun.isValid() && today != m_lastRun); }
    void ran(const QDate &today)
    {
        m_pending = false;
        m_lastRun = today;
    }

private:
    bool m_pending = false;
    QDate m_lastRun;
};

// Where a tip of the given size sits: the bottom right corner of the available area, 2 pixels in.
QPoint tipPosition(const QRect &available, const QSize &size);

}
