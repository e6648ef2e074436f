/*
 * Lists a user's report packages without pages through one shared helper. openRows closes the
 * dataset, sets the statement, binds each named value, opens it and moves to the first row when
 * there is one. Each listing only builds its statement on NotDeleted or on a filter's clause.
 */
#include "UnpagedReportListing.h"

#include "Dataset.h"

using namespace Qt::StringLiterals;

namespace {

bool openRows(Dataset *rows, const QString &sql, const SqlParams &params, QString *error)
{
    rows->close();
    rows->setSql(sql);
    for (const auto &p : params)
        rows->setParam(p.first, p.second);
    // error is written without a check, so callers must pass one.
    if (!rows->open()) {
        *error = rows->lastError();
        return false;
    }
    if (!rows->isEmpty())
        rows->first();
    return true;
}

// ID is a text column compared without case: the order is that of the texts.
const QString NotDeleted = u"SELECT * FROM Message WHERE UD = :user AND MsgState <> '删除'"_s;

} // namespace

bool UnpagedReportListing::loadLatest(Dataset *rows, const QString &user, QString *error)
{
    // LatestCount is put into the text as "LIMIT 20"; only the user is bound.
    return openRows(rows, NotDeleted + u" ORDER BY ID DESC LIMIT %1"_s.arg(LatestCount), {{u":user"_s, user}},
                    error);
}

bool UnpagedReportListing::loadMatches(Dataset *rows, const ReportFilter &filter, QString *error)
{
    // A copy, so the caller's filter keeps its own setting.
    ReportFilter exact = filter;
    // "全部取消" is a state text like any other here.
    exact.cancelledExactly = true;
    return openRows(rows, u"SELECT * FROM Message "_s + exact.whereClause() + u" ORDER BY ID DESC"_s, exact.params(),
                    error);
}

bool UnpagedReportListing::loadAll(Dataset *rows, const QString &user, QString *error)
{
    return openRows(rows, NotDeleted + u" ORDER BY ID DESC"_s, {{u":user"_s, user}}, error);
}
