#include "DbDates.h"

using namespace Qt::StringLiterals;

namespace DbDates {

QDate zeroDate()
{
    return QDate(1899, 12, 30);
}

QVariant toDb(const QDateTime &value)
{
    // A local date-time built on a day whose midnight the zone skips (a daylight-saving gap)
    // is not valid, yet it still holds the date and time it was given: those are written.
    if (!value.date().isValid() || !value.time().isValid() || value.date() == zeroDate())
        return QVariant(QMetaType::fromType<QString>());
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    const QDate date = local.date();
    // The start of such a day stands for its midnight, as it was read.
    if (local.time() != QTime(0, 0) && local.isValid() && local == date.startOfDay()
        && !QDateTime(date, QTime(0, 0)).isValid()) {
        return dateTimeText(date, QTime(0, 0));
    }
    return dateTimeText(date, local.time());
}

QVariant toDb(const QDate &value)
{
    if (!value.isValid() || value == zeroDate())
        return QVariant(QMetaType::fromType<QString>());
    return dateText(value);
}

QString dateText(const QDate &date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1 || year > 9999)
        return date.toString(QStringView(DateFormat));
    // Written digit by digit: an export of many members writes as many dates.
    const char16_t text[10] = {char16_t(u'0' + year / 1000),     char16_t(u'0' + year / 100 % 10),
                               char16_t(u'0' + year / 10 % 10),  char16_t(u'0' + year % 10),
                               u'-',                             char16_t(u'0' + month / 10),
                               char16_t(u'0' + month % 10),      u'-',
                               char16_t(u'0' + day / 10),        char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QString dateTimeText(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QString();
    return dateText(date) + u' ' + time.toString(u"HH:mm:ss"_s);
}

namespace {

// A stored text as the date and time it names, without asking the zone whether that local time
// exists: "no date" when unreadable.
struct Stored
{
    QDate date;
    QTime time;
    bool valid() const { return date.isValid() && time.isValid(); }
};

// The stored forms themselves ("yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd"), read digit by digit:
// the format parser took most of the time of listing a few thousand rows. False when the text
// is of another shape; the general reading below takes it then, with the same result.
bool parseStoredForm(QStringView text, Stored *out)
{
    if (text.size() != 19 && text.size() != 10)
        return false;
    static constexpr char Shape[] = "dddd-dd-dd dd:dd:dd";
    int fields[6] = {0, 0, 0, 0, 0, 0};
    int field = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (Shape[i] == 'd') {
            if (c < u'0' || c > u'9')
                return false;
            fields[field] = fields[field] * 10 + (c - u'0');
        } else if (c != char16_t(Shape[i])) {
            return false;
        } else {
            ++field;
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time = text.size() == 10 ? QTime(0, 0) : QTime(fields[3], fields[4], fields[5]);
    *out = date.isValid() && time.isValid() ? Stored{date, time} : Stored{};
    return true;
}

Stored parseText(QString text)
{
    if (Stored s; parseStoredForm(text, &s))
        return s;
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    text.replace(u'T', u' ');
    // Fractions of a second and a zone suffix are not part of the stored form; drop them.
    const qsizetype dot = text.indexOf(u'.', 10);
    if (dot > 0)
        text.truncate(dot);
    if (text.endsWith(u'Z'))
        text.chop(1);
    const QDate date = QDate::fromString(text.left(10), QStringView(DateFormat));
    if (!date.isValid())
        return {};
    if (text.size() == 10)
        return {date, QTime(0, 0)};
    if (text.at(10) != u' ')
        return {};
    const QString clock = text.mid(11);
    QTime time = QTime::fromString(clock, u"HH:mm:ss"_s);
    if (!time.isValid())
        time = QTime::fromString(clock, u"HH:mm"_s);
    if (!time.isValid())
        return {};
    return {date, time};
}

Stored storedOf(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.date().isValid())
            return {};
        const QDateTime local = dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
        return {local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second())};
    }
    case QMetaType::QDate:
        return {value.toDate(), QTime(0, 0)};
    default:
        return parseText(value.toString());
    }
}

// The local date-time of a stored date and time. A time the zone skips (a daylight-saving gap,
// as at midnight of 1948-05-01 in Shanghai or 2018-11-04 in Sao Paulo) becomes the first moment
// after the gap on the same day: the date is never lost.
QDateTime localDateTime(const Stored &s)
{
    QDateTime dt(s.date, s.time);
    if (dt.isValid())
        return dt;
    if (s.time == QTime(0, 0))
        return s.date.startOfDay();
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QTime later = s.time.addSecs(minutes * 60);
        if (later < s.time)
            break;
        dt = QDateTime(s.date, later);
        if (dt.isValid())
            return dt;
    }
    return s.date.startOfDay();
}

} // namespace

QDateTime fromDb(const QVariant &value)
{
    const Stored s = storedOf(value);
    if (!s.valid() || s.date == zeroDate())
        return {};
    return localDateTime(s);
}

QDate dateFromDb(const QVariant &value)
{
    // Taken from the stored text itself: a date is a date in every zone.
    const Stored s = storedOf(value);
    if (!s.valid() || s.date == zeroDate())
        return {};
    return s.date;
}

bool storedDateTime(const QVariant &value, QDate *day, QTime *time)
{
    const Stored s = storedOf(value);
    if (!s.valid() || s.date == zeroDate())
        return false;
    *day = s.date;
    *time = s.time;
    return true;
}

QString displayText(const QVariant &value)
{
    const Stored s = storedOf(value);
    if (!s.valid() || s.date == zeroDate())
        return {};
    if (s.time == QTime(0, 0))
        return s.date.toString(QStringView(DateFormat));
    return s.date.toString(QStringView(DateFormat)) + u' ' + s.time.toString(u"HH:mm:ss"_s);
}

}
