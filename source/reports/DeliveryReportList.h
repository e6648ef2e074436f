#pragma once
// The delivery-report list over the local table Message: the count and the pages under a
// filter, and the two writes to the current package, the service's counters and the deleted
// mark. The rows are those of the shared list dataset (see SendReportQuery.h), so that a
// package the compose window records shows at once on the open page.

#include "ReportFilter.h"

#include "Dataset.h"

#include <QDateTime>
#include <QString>

struct PackageStatusBody;

class DeliveryReportList
{
public:
    // The state text that marks a package deleted; no query of the list shows such a row.
    static const QString DeletedState;

    explicit DeliveryReportList(Dataset *list);

    Dataset *dataset() const { return m_list; }
    QString lastError() const { return m_error; }

    // Rows matching the filter; -1 on failure.
    qint64 count(const ReportFilter &filter);
    // Opens the dataset on page k of the filter; the first row becomes current.
    bool loadPage(const ReportFilter &filter, int page, int pageSize);

    // The column values a package status writes into its row.
    // Without the failed quantity, SndCov keeps what it held.
    static FieldValues statusValues(const PackageStatusBody &status, bool withFailedQuantity = true);
    // The start time as the row keeps it: "yyyy-MM-dd", then a blank and "HH:mm:ss" unless
    // the time is midnight; empty when the service sent none.
    static QString startTimeText(const QDateTime &value);

    // The key of the current row (AutoId: a package id can be recorded twice); invalid without one.
    QVariant currentKey() const;
    // Writes to the row of that key, whatever row is current by then, in one transaction, unless
    // the package was marked deleted meanwhile. The list is read again and the row current
    // before stays current while it is listed.
    bool writeStatus(const QVariant &key, const PackageStatusBody &status, bool withFailedQuantity = true);
    // Marks the current row.
    bool markDeleted();

private:
    bool updateRow(const QVariant &key, const FieldValues &values);

    Dataset *m_list;
    QString m_error;
};
