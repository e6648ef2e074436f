#include "ReportFilter.h"

#include "DbDates.h"

#include <climits>

using namespace Qt::StringLiterals;

const QString ReportFilter::AnyText = u"全部"_s;
const QString ReportFilter::AnyCancelledText = u"全部取消"_s;

QStringList ReportFilter::stateTexts()
{
    return {u"提交"_s, u"待审核"_s, u"待发送"_s, u"已驳回"_s, u"已发送"_s,
            u"已完成"_s, AnyCancelledText, u"二次审核"_s};
}

QString ReportFilter::productIdOfEntry(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    return colon < 0 ? QString() : trimmed.left(colon).trimmed();
}

// The date bounds are whole date-time texts: a bare date sorts before the midnight that starts
// its day, so it would lose the rows recorded at exactly that midnight. Written from the date
// itself: where the clocks jump at midnight that day has no local midnight, and a bound built
// through one would come out empty and match nothing.
static QString midnightText(const QDate &day)
{
    return DbDates::dateTimeText(day, QTime(0, 0));
}

QString ReportFilter::whereClause() const
{
    QString where = u"WHERE UD = :user AND MsgState <> '删除' AND BgnDate >= :firstDay AND BgnDate <= :endOfLastDay"_s;
    if (!packageId.isEmpty())
        where += u" AND ID = :packageId"_s;
    if (!productId.isEmpty() && productId != AnyText)
        where += u" AND PrdID = :productId"_s;
    if (state == AnyCancelledText && !cancelledExactly)
        where += u" AND MsgState LIKE '%取消%'"_s;
    else if (!state.isEmpty() && state != AnyText)
        where += u" AND MsgState = :state"_s;
    if (!bodyText.isEmpty())
        where += u" AND MsgBody LIKE '%' || :bodyText || '%' ESCAPE '\\'"_s;
    return where;
}

SqlParams ReportFilter::params() const
{
    SqlParams values{{u":user"_s, user},
                     {u":firstDay"_s, midnightText(firstDay)},
                     {u":endOfLastDay"_s, midnightText(lastDay.addDays(1))}};
    if (!packageId.isEmpty())
        values.append({u":packageId"_s, packageId});
    if (!productId.isEmpty() && productId != AnyText) {
        // The column holds numbers; an id that is no number matches nothing.
        bool numeric = false;
        const qlonglong number = productId.toLongLong(&numeric);
        values.append({u":productId"_s, numeric ? QVariant(number) : QVariant(productId)});
    }
    if ((state != AnyCancelledText || cancelledExactly) && !state.isEmpty() && state != AnyText)
        values.append({u":state"_s, state});
    if (!bodyText.isEmpty()) {
        // The text is matched as typed: its own "%" and "_" are no wildcards.
        QString escaped = bodyText;
        escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
        values.append({u":bodyText"_s, escaped});
    }
    return values;
}

QString ReportFilter::countSql() const
{
    return u"SELECT COUNT(*) AS TCOUNT FROM Message "_s + whereClause();
}

QString ReportFilter::pageSql() const
{
    return u"SELECT * FROM Message "_s + whereClause()
           + u" ORDER BY LastQuery DESC, AutoId DESC LIMIT :pageSize OFFSET :pageStart"_s;
}

QString ReportFilter::exportSql() const
{
    return u"SELECT * FROM Message "_s + whereClause() + u" ORDER BY LastQuery DESC, AutoId DESC"_s;
}

SqlParams ReportFilter::pageParams(int page, int pageSize)
{
    return {{u":pageSize"_s, pageSize}, {u":pageStart"_s, qint64(qMax(page, 1) - 1) * pageSize}};
}

// ---------------------------------------------------------------------------------------------

ReportPager::ReportPager(int pageSize)
    : m_pageSize(qMax(pageSize, 1))
{
}

void ReportPager::setTotal(qint64 total)
{
    m_total = qMax<qint64>(total, 0);
    m_page = 1;
}

int ReportPager::pageCount() const
{
    const qint64 pages = (m_total + m_pageSize - 1) / m_pageSize;
    return pages < 1 ? 1 : int(qMin<qint64>(pages, INT_MAX));
}

bool ReportPager::setPage(int page)
{
    if (page < 1 || page > pageCount())
        return false;
    m_page = page;
    return true;
}

QString ReportPager::countText() const
{
    return u"共 %1 条发送记录"_s.arg(m_total);
}

QString ReportPager::pageTitle() const
{
    return u"第%1页 共%2页"_s.arg(m_page).arg(pageCount());
}

QStringList ReportPager::pageEntries() const
{
    QStringList entries;
    const int count = pageCount();
    entries.reserve(count);
    for (int k = 1; k <= count; ++k)
        entries.append(u"第%1页"_s.arg(k));
    return entries;
}
