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
