/*
 * Reads a date range from two texts and turns it into the query over a user's non-deleted
 * packages. readRange tests the trimmed texts in order: both empty, one missing, start unreadable,
 * end unreadable, start after end; the first case that holds is returned. open binds the range as
 * start and day-after-end, so the end day counts whole.
 */
#include "SentContentSearch.h"

#include "Dataset.h"
#include "DbDates.h"

using namespace Qt::StringLiterals;

namespace SentContentSearch {

Range readRange(const QString &startText, const QString &endText, const QString &format, QDate *start, QDate *end)
{
    const QString from = startText.trimmed();
    const QString to = endText.trimmed();
    if (from.isEmpty() && to.isEmpty())
        return Range::None;
    if (from.isEmpty())
        return Range::StartMissing;
    if (to.isEmpty())
        return Range::EndMissing;
    *start = QDate::fromString(from, format);
    if (!start->isValid())
        return Range::StartUnreadable;
    *end = QDate::fromString(to, format);
    if (!end->isValid())
        return Range::EndUnreadable;
    if (*start > *end)
        return Range::Inverted;
    return Range::Limited;
}

bool open(Dataset *dataset, const QString &user, const QDate &start, const QDate &end)
{
    const bool limited = start.isValid() && end.isValid();
    QString sql = u"select ID, BgnDate, MsgBody from message where UD = :user and MsgState <> :deleted "_s;
    if (limited)
        sql += u"and BgnDate >= :start and BgnDate < :after "_s;
    sql += u"order by BgnDate desc"_s;
    dataset->setSql(sql);
    dataset->setParam(u"user"_s, user);
    dataset->setParam(u"deleted"_s, u"删除"_s);
    if (limited) {
        dataset->setParam(u"start"_s, DbDates::toDb(start));
        // The upper bound is exclusive and one day past the end, so packages sent at any time of
        // the end day still match.
        dataset->setParam(u"after"_s, DbDates::toDb(end.addDays(1)));
    }
    return dataset->open();
}

}
