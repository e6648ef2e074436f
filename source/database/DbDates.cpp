#include "DbDates.h"

using namespace Qt::StringLiterals;

namespace DbDates {

QDate zeroDate()
{
    return QDate(1899, 12, 30);
}

QVariant toDb(const QDateTime &value)
{
    if (!value.isValid() || value.date() == zeroDate())
        return QVariant(QMetaType::fromType<QString>());
    return value.toLocalTime().toString(QStringView(DateTimeFormat));
}

QVariant toDb(const QDate &value)
{
    if (!value.isValid() || value == zeroDate())
        return QVariant(QMetaType::fromType<QString>());
    return value.toString(QStringView(DateFormat));
}

static QDateTime parseText(QString text)
{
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
    if (text.size() == 10) {
        const QDate d = QDate::fromString(text, QStringView(DateFormat));
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    QDateTime dt = QDateTime::fromString(text, QStringView(DateTimeFormat));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm"_s);
    return dt;
}

QDateTime fromDb(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    QDateTime dt;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        dt = value.toDateTime().toLocalTime();
        break;
    case QMetaType::QDate:
        dt = QDateTime(value.toDate(), QTime(0, 0));
        break;
    default:
        dt = parseText(value.toString());
        break;
    }
    if (!dt.isValid() || dt.date() == zeroDate())
        return {};
    return dt;
}

QDate dateFromDb(const QVariant &value)
{
    // The stored text starts with the date: read its digits directly. That is many times faster
    // than a date-time parse over long lists, and no time zone can turn a date into none.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        const auto digit = [&text](qsizetype i) { return text.at(i).unicode() - u'0'; };
        const auto isDigit = [&text](qsizetype i) { return text.at(i) >= u'0' && text.at(i) <= u'9'; };
        if (text.size() >= 10 && text.at(4) == u'-' && text.at(7) == u'-'
            && (text.size() == 10 || text.at(10) == u' ' || text.at(10) == u'T') && isDigit(0) && isDigit(1)
            && isDigit(2) && isDigit(3) && isDigit(5) && isDigit(6) && isDigit(8) && isDigit(9)) {
            const QDate d(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3), digit(5) * 10 + digit(6),
                          digit(8) * 10 + digit(9));
            return d == zeroDate() ? QDate() : d;
        }
    }
    return fromDb(value).date();
}

QString displayText(const QVariant &value)
{
    const QDateTime dt = fromDb(value);
    if (!dt.isValid())
        return {};
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringView(DateFormat));
    return dt.toString(QStringView(DateTimeFormat));
}

}
