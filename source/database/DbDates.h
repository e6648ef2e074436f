#pragma once
// Dates in the local database are text, so that they sort and compare as text: date-times as
// "yyyy-MM-dd HH:mm:ss", date-only values as "yyyy-MM-dd". No date is NULL. The old engine kept
// "no date" as day 0, 1899-12-30, and some writers still store it; it reads back as no date.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace DbDates {

inline constexpr char16_t DateTimeFormat[] = u"yyyy-MM-dd HH:mm:ss";
inline constexpr char16_t DateFormat[] = u"yyyy-MM-dd";

// The day the old engine used for "no date".
QDate zeroDate();

// Values to bind: text in local time (whole seconds), or NULL for an invalid value and for
// the zero date.
QVariant toDb(const QDateTime &value);
QVariant toDb(const QDate &value);

// Reads a stored value (text in either format, with 'T' or fractions of a second also
// accepted, or a date/time the driver handed over). NULL, empty or unreadable text and the
// zero date give an invalid result.
QDateTime fromDb(const QVariant &value);
QDate dateFromDb(const QVariant &value);

// The date and time a stored value names, as written: no zone is asked, so a time a
// daylight-saving gap skips stays as it is. False where fromDb gives no date.
bool storedDateTime(const QVariant &value, QDate *day, QTime *time);
// A date as "yyyy-MM-dd" (as QDate::toString with DateFormat writes it); empty when invalid.
QString dateText(const QDate &date);
// A date and a time of day as "yyyy-MM-dd HH:mm:ss" (whole seconds), built from the two as
// written: no zone is asked, so a time a daylight-saving gap skips (a midnight some zones skip
// too) stays what it is. Empty when either is invalid.
QString dateTimeText(const QDate &date, const QTime &time);

// The stored text of a value as the grids show it: the date alone when the time is midnight.
QString displayText(const QVariant &value);

}
