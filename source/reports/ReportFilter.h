#pragma once
// The conditions of the delivery-report list, shared by the count, the pages and the export:
// the user's packages that are not deleted, started within a range of days, and optionally one
// package id, one product, one state and a piece of the message text. Every value is bound.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

using SqlParams = QList<std::pair<QString, QVariant>>;

class ReportFilter
{
public:
    // The entry of the state and product lists that filters nothing.
    static const QString AnyText;          // "全部"
    // The state entry that takes every state containing "取消".
    static const QString AnyCancelledText;  // "全部取消"
    // The state texts offered, in order, after "全部".
    static QStringList stateTexts();

    QString user;
    QDate firstDay;       // from the midnight that starts it
    QDate lastDay;        // up to and including the midnight that ends it
    QString packageId;    // empty: any package
    QString productId;    // empty or "全部": any product
    QString state;        // empty or "全部": any state
    QString bodyText;     // empty: any text; % and _ stay wildcards
    // The earlier release compares "全部取消" like any other state text.
    bool cancelledExactly = false;

    // The id of a product entry "id: name": the trimmed text before the first ':' of the
    // trimmed entry, empty when it has none (as "全部").
    static QString productIdOfEntry(const QString &entry);

    // "WHERE ..." with named placeholders, and the values that go with it.
    QString whereClause() const;
    SqlParams params() const;

    // The count, one column TCOUNT.
    QString countSql() const;
    // One page of whole rows, newest first; rows recorded in the same second keep a fixed
    // order, so that each row is on exactly one page. Bound with params() and pageParams().
    QString pageSql() const;
    static SqlParams pageParams(int page, int pageSize);
    // Every row at once, in the order of the pages. Bound with params().
    QString exportSql() const;
};

// Pages of a count: at least one, the page shown from 1, and the texts that show them.
class ReportPager
{
public:
    explicit ReportPager(int pageSize);

    int pageSize() const { return m_pageSize; }
    // A new total starts over on page 1.
    void setTotal(qint64 total);
    qint64 total() const { return m_total; }
    int pageCount() const;
    int page() const { return m_page; }
    // Pages outside 1..pageCount are refused.
    bool setPage(int page);

    QString countText() const;         // "共 N 条发送记录"
    QString pageTitle() const;         // "第k页 共n页"
    QStringList pageEntries() const;   // "第1页" ... "第n页"

private:
    int m_pageSize;
    qint64 m_total = 0;
    int m_page = 1;
};
