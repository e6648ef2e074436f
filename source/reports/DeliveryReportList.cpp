/*
 * Works on the shared list Dataset. count() and loadPage() run the filter's SQL. writeStatus() and
 * markDeleted() both go through updateRow(), which updates one Message row by AutoId inside a
 * transaction, then refreshes the list and keeps the current row current. m_error holds the text
 * of the last failure.
 */
#include "DeliveryReportList.h"

#include "AccountService.h"
#include "DbDates.h"

using namespace Qt::StringLiterals;

const QString DeliveryReportList::DeletedState = u"删除"_s;

DeliveryReportList::DeliveryReportList(Dataset *list)
    : m_list(list)
{
}

static void bindAll(Dataset *dataset, const SqlParams &params)
{
    for (const auto &p : params)
        dataset->setParam(p.first, p.second);
}

qint64 DeliveryReportList::count(const ReportFilter &filter)
{
    // The count runs on its own dataset over the same connection, so the list's open rows and
    // position are left as they are.
    Dataset counter(m_list->connectionName());
    counter.setSql(filter.countSql());
    bindAll(&counter, filter.params());
    if (!counter.open()) {
        m_error = counter.lastError();
        return -1;
    }
    // The count is the first column of the first row.
    return counter.value(0).toLongLong();
}

bool DeliveryReportList::loadPage(const ReportFilter &filter, int page, int pageSize)
{
    m_list->setSql(filter.pageSql());
    bindAll(m_list, filter.params());
    // The filter's parameters are bound before the page's.
    bindAll(m_list, ReportFilter::pageParams(page, pageSize));
    if (!m_list->open()) {
        m_error = m_list->lastError();
        return false;
    }
    if (!m_list->isEmpty())
        m_list->first();
    return true;
}

QString DeliveryReportList::startTimeText(const QDateTime &value)
{
    return DbDates::displayText(value);
}

FieldValues DeliveryReportList::statusValues(const PackageStatusBody &status, bool withFailedQuantity)
{
    FieldValues values{
        {u"MsgState"_s, status.State},
        {u"TelNum"_s, status.CommitQuantity},
        {u"SndNum"_s, status.ChargeQuantity},
        {u"OutFailedNum"_s, QString::number(status.ForbiddenQuantity)},
        {u"SndCov"_s, status.FailedQuantity},
        {u"SndErr"_s, status.CancelQuantity},
        {u"SendSucc"_s, QString::number(status.SuccessQuantity)},
        {u"RepSucc"_s, QString::number(status.SuccessReportQuantity)},
        {u"RepFail"_s, QString::number(status.FailedReportQuantity)},
        {u"RepNoAnswer"_s, QString::number(status.NotbackReportQuantity)},
        {u"StartTime"_s, startTimeText(status.StartSendDateTime)},
    };
    // Without the failed quantity, SndCov is dropped from the values, so the update leaves that
    // column as it is stored.
    if (!withFailedQuantity)
        values.removeIf([](const auto &v) { return v.first == u"SndCov"_s; });
    return values;
}

QVariant DeliveryReportList::currentKey() const
{
    // With no open list or no current record (recNo below 0) the key is invalid, and updateRow()
    // rejects it.
    return m_list->isOpen() && m_list->recNo() >= 0 ? m_list->value(u"AutoId"_s) : QVariant();
}

bool DeliveryReportList::writeStatus(const QVariant &key, const PackageStatusBody &status, bool withFailedQuantity)
{
    return updateRow(key, statusValues(status, withFailedQuantity));
}

bool DeliveryReportList::markDeleted()
{
    return updateRow(currentKey(), {{u"MsgState"_s, DeletedState}});
}

bool DeliveryReportList::updateRow(const QVariant &key, const FieldValues &values)
{
    m_error.clear();
    if (!key.isValid() || key.isNull()) {
        m_error = u"no current row"_s;
        return false;
    }
    // The current key is taken before the write, so the refresh can return to that row even when
    // another row was written.
    const QVariant current = currentKey();
    QStringList sets;
    QVariantList params;
    for (const auto &v : values) {
        sets.append(quoteIdentifier(v.first) + u" = ?"_s);
        params.append(v.second);
    }
    // The values fill the SET placeholders in order, then the key and DeletedState fill the WHERE.
    // For markDeleted() the parameters are DeletedState, the key and DeletedState, so a row
    // already deleted matches nothing.
    params << key << DeletedState;
    bool written = false;
    {
        SqlTransaction transaction(m_list->database());
        SqlCommand update(m_list->connectionName());
        // Each step runs only if the one before it succeeded. An update that matches no row, such
        // as a deleted package, is an error and is never committed.
        if (!transaction.isActive())
            m_error = transaction.lastError();
        else if (!update.exec(u"UPDATE Message SET %1 WHERE AutoId = ? AND MsgState <> ?"_s.arg(sets.join(u", "_s)),
                              params))
            m_error = update.lastError();
        else if (update.rowsAffected() == 0)
            m_error = u"the package is no longer listed"_s;
        else if (!transaction.commit())
            m_error = transaction.lastError();
        else
            written = true;
    }
    // Read again in any case: after a rollback the rows show what the file holds. What was
    // committed stays written even if this reading fails.
    if (!m_list->isOpen())
        return written;
    if (m_list->refresh()) {
        if (current.isValid())
            m_list->locate(u"AutoId"_s, current);
    } else if (m_error.isEmpty()) {
        // The refresh error is kept only when the write had none, so the first failure is the one
        // reported.
        m_error = m_list->lastError();
    }
    return written;
}
