// The delivery-report list without its window: the filter's conditions, the count and the pages
// over a real database of the shipped schema, the texts of the pages, and the two writes to
// the current package.

#include "AccountService.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "DeliveryReportList.h"
#include "LocaleRuns.h"
#include "ReportFilter.h"
#include "TestFolder.h"
#include "TimeZoneScope.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Tests the delivery-report list against a copy of the shipped database, opened once for the whole
// run and emptied before each test. Each test writes Message rows through insertRow, builds a
// ReportFilter (usually from march), and compares what DeliveryReportList counts and pages with
// the IDs it expects, read back page by page with listedIds. Other tests check the pager's texts,
// the product-id parsing, the column values made from a status answer, and that writeStatus and
// markDeleted touch only the intended row. storedRow reads a row straight from the table, so each
// write is checked apart from the list's own dataset.
const QString Connection = u"reports-unit"_s;

// One Message row to insert. The defaults (user u1, product 1001, state 提交, 2012-03-10 08:00:00)
// fall inside the range built by march, so a default row is listed unless a test changes a field.
struct Row
{
    Row(const QString &id = QString(), const QString &user = u"u1"_s, const QVariant &productId = 1001,
        const QString &state = u"提交"_s, const QString &body = QString(),
        const QString &bgnDate = u"2012-03-10 08:00:00"_s)
        : id(id), user(user), productId(productId), state(state), body(body), bgnDate(bgnDate)
    {
    }

    QString id;
    QString user;
    QVariant productId;
    QString state;
    QString body;
    QString bgnDate;
    // The recorded time, kept apart from bgnDate so the paging tests can order and tie rows by it
    // alone.
    QString lastQuery = u"2012-03-10 08:00:00"_s;
    // Left invalid, it is stored as a NULL string in FinishPer.
    QVariant finishPer;
};

// Both BgnDate and EndDate get bgnDate, and TelNum is always 5. Returns false if the insert fails,
// so callers wrap it in QVERIFY.
bool insertRow(const Row &r)
{
    SqlCommand insert(Connection);
    return insert.exec(u"INSERT INTO Message (ID, UD, PrdID, MsgState, MsgBody, BgnDate, EndDate, LastQuery, TelNum, "
                       "FinishPer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 5, ?)"_s,
                       {r.id, r.user, r.productId, r.state, r.body, r.bgnDate, r.bgnDate, r.lastQuery,
                        r.finishPer.isValid() ? r.finishPer : QVariant(QMetaType::fromType<QString>())});
}

// Empties the table so each test starts from no rows.
bool clearRows()
{
    SqlCommand command(Connection);
    return command.exec(u"DELETE FROM Message"_s);
}

// A filter for user u1 over 2012-03-01 to 2012-03-15, with every other condition left empty.
ReportFilter march()
{
    ReportFilter filter;
    filter.user = u"u1"_s;
    filter.firstDay = QDate(2012, 3, 1);
    filter.lastDay = QDate(2012, 3, 15);
    return filter;
}

// Every ID the filter lists, page by page, in order.
QStringList listedIds(DeliveryReportList &list, const ReportFilter &filter, int pageSize, QList<int> *pageSizes = nullptr)
{
    // The pager is given the list's own count, so a count that disagrees with the pages shows up
    // as missing or extra IDs. With a total of 0 the pager still has one page, and loadPage yields
    // an empty page, which is why the "none" paging case expects page sizes {0}.
    QStringList ids;
    const qint64 total = list.count(filter);
    ReportPager pager(pageSize);
    pager.setTotal(total);
    for (int page = 1; page <= pager.pageCount(); ++page) {
        if (!list.loadPage(filter, page, pageSize))
            return {u"error: "_s + list.lastError()};
        Dataset *rows = list.dataset();
        if (pageSizes)
            pageSizes->append(rows->recordCount());
        for (int r = 0; r < rows->recordCount(); ++r)
            ids.append(rows->valueAt(r, rows->fieldIndex(u"ID"_s)).toString());
    }
    return ids;
}

// Reads every column of the row with this AutoId into a map keyed by column name. The map is empty
// when no such row exists.
QVariantMap storedRow(qint64 autoId)
{
    QSqlQuery query(QSqlDatabase::database(Connection));
    query.prepare(u"SELECT * FROM Message WHERE AutoId = ?"_s);
    query.addBindValue(autoId);
    QVariantMap row;
    if (query.exec() && query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            row.insert(query.record().fieldName(i), query.value(i));
    }
    return row;
}

} // namespace

// The tests run in one process on one connection, and the table is emptied before each test
// function and each data row.
class TestReportList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void filterCases_data();
    void filterCases();
    void rangeOnDaysTheClocksJump_data();
    void rangeOnDaysTheClocksJump();
    void pagesListEveryRowOnce_data();
    void pagesListEveryRowOnce();
    void pagesUseTheShippedIndex();
    void pagerTexts_data();
    void pagerTexts();
    void productIdOfEntry_data();
    void productIdOfEntry();

    void statusValues_data();
    void statusValues();
    void statusValuesUnderOtherLocales_data();
    void statusValuesUnderOtherLocales();
    void writeStatusGoesToTheRowAskedAbout_data();
    void writeStatusGoesToTheRowAskedAbout();
    void failedWriteChangesNothing();
    void deletedRowLeavesTheList();

private:
    // The folder holding the copied database file, kept for the whole run.
    std::unique_ptr<TestFolder> m_folder;
    // One dataset shared by every DeliveryReportList the tests build. It is reset before the
    // connection is closed.
    std::unique_ptr<Dataset> m_dataset;
};

void TestReportList::initTestCase()
{
    m_folder = std::make_unique<TestFolder>(true);
    QVERIFY(m_folder->isValid());
    const QString file = m_folder->filePath(u"reports.mdb"_s);
    // The shipped schema file is copied so the tests write to a copy.
    QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), file));
    // Makes the copy writable by its owner, in case the file it was copied from is read-only.
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    QVERIFY2(OpenLocalDatabase(Connection, file, &error), qPrintable(error));
    // Brings the copy up to the current schema, including the index that pagesUseTheShippedIndex
    // looks for.
    UpgradeLocalDatabase(QSqlDatabase::database(Connection));
    m_dataset = std::make_unique<Dataset>(Connection);
}

void TestReportList::init()
{
    // Closed first, so no rows from an earlier test stay open in the dataset while the table is
    // emptied.
    m_dataset->close();
    QVERIFY(clearRows());
}

void TestReportList::cleanupTestCase()
{
    // The dataset uses the connection, so it goes before the connection is closed and removed.
    m_dataset.reset();
    closeConnection(Connection);
    QSqlDatabase::removeDatabase(Connection);
}

void TestReportList::filterCases_data()
{
    QTest::addColumn<QString>("packageId");
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("bodyText");
    QTest::addColumn<QStringList>("listed");

    // Every row in the range for u1 that is not marked 删除, with any extra condition left empty.
    const QStringList everyone{u"cancelAll"_s,  u"cancelPart"_s, u"sent"_s,       u"quote"_s,   u"prd12"_s,
                               u"prd120"_s,     u"firstDay"_s,   u"lastSecond"_s, u"midnight"_s, u"abc"_s,
                               u"percent"_s,    u"backslash"_s};
    // The range ends with the midnight after the last day. The row at 2012-03-16 00:00:00 is
    // listed and the one at 00:00:01 is not.
    QTest::newRow("range: the last day whole and the midnight after it")
        << QString() << QString() << QString() << QString() << everyone;
    // 全部 as product or state adds no condition.
    QTest::newRow("全部 filters nothing") << QString() << u"全部"_s << u"全部"_s << QString() << everyone;
    // 全部取消 selects every state containing 取消, so both 全部取消 and 部分取消 match.
    QTest::newRow("全部取消: every state holding 取消")
        << QString() << QString() << u"全部取消"_s << QString() << QStringList{u"cancelAll"_s, u"cancelPart"_s};
    QTest::newRow("one state exactly") << QString() << QString() << u"已发送"_s << QString()
                                       << QStringList{u"sent"_s};
    // The product is compared as a number. 12 matches product 12 but not 120 or 1001.
    QTest::newRow("product 12 only") << QString() << u"12"_s << QString() << QString() << QStringList{u"prd12"_s};
    // A product that is not a number matches nothing, and the list gives no error.
    QTest::newRow("product that is no number") << QString() << u"x1"_s << QString() << QString() << QStringList();
    // The package id is matched against ID as a whole, so prd12 does not match prd120.
    QTest::newRow("package id exactly") << u"prd12"_s << QString() << QString() << QString()
                                        << QStringList{u"prd12"_s};
    QTest::newRow("a quote is searched literally")
        << QString() << QString() << QString() << u"O'Brien"_s << QStringList{u"quote"_s};
    // No body contains this text, so nothing is listed even though it holds a quote and a comment
    // marker.
    QTest::newRow("quote and a comment marker") << QString() << QString() << QString() << u"'; --"_s
                                                << QStringList();
    // The text is matched as typed: "%", "_" and the escape character are no wildcards.
    QTest::newRow("% alone") << QString() << QString() << QString() << u"%"_s << QStringList{u"percent"_s};
    // Only the literal "50%" matches. If % were a wildcard, "500ff" in the backslash row would
    // match too.
    QTest::newRow("50% is not 500ff") << QString() << QString() << QString() << u"50%"_s
                                      << QStringList{u"percent"_s};
    // If _ matched any character, "xabcx" and "abc" in other rows would match as well.
    QTest::newRow("_ is not any character") << QString() << QString() << QString() << u"a_c"_s
                                            << QStringList{u"percent"_s};
    QTest::newRow("a backslash") << QString() << QString() << QString() << u"\\x"_s
                                 << QStringList{u"backslash"_s};
    // No body holds a backslash followed by %, so a search that treated this as an escaped % would
    // wrongly list the percent row.
    QTest::newRow("escaped-looking text") << QString() << QString() << QString() << u"\\%"_s << QStringList();
}

void TestReportList::filterCases()
{
    QFETCH(QString, packageId);
    QFETCH(QString, productId);
    QFETCH(QString, state);
    QFETCH(QString, bodyText);
    QFETCH(QStringList, listed);

    // id, user, product, state, body, start (also the time recorded)
    const QList<Row> rows{
        {u"cancelAll"_s, u"u1"_s, 1001, u"全部取消"_s, QString(), u"2012-03-05 10:00:00"_s},
        {u"cancelPart"_s, u"u1"_s, 1001, u"部分取消"_s, QString(), u"2012-03-05 11:00:00"_s},
        {u"sent"_s, u"u1"_s, 1001, u"已发送"_s, QString(), u"2012-03-05 12:00:00"_s},
        {u"quote"_s, u"u1"_s, 1001, u"提交"_s, u"Dear O'Brien, 您好"_s, u"2012-03-06 12:00:00"_s},
        {u"prd12"_s, u"u1"_s, 12, u"提交"_s, QString(), u"2012-03-07 12:00:00"_s},
        {u"prd120"_s, u"u1"_s, 120, u"提交"_s, u"O Brien"_s, u"2012-03-07 13:00:00"_s},
        {u"firstDay"_s, u"u1"_s, 1001, u"提交"_s, QString(), u"2012-03-01 00:00:00"_s},
        {u"lastSecond"_s, u"u1"_s, 1001, u"提交"_s, QString(), u"2012-03-15 23:59:59"_s},
        {u"midnight"_s, u"u1"_s, 1001, u"提交"_s, QString(), u"2012-03-16 00:00:00"_s},
        {u"abc"_s, u"u1"_s, 1001, u"提交"_s, u"xabcx"_s, u"2012-03-08 09:00:00"_s},
        {u"percent"_s, u"u1"_s, 1001, u"提交"_s, u"50% off, a_c"_s, u"2012-03-09 09:00:00"_s},
        {u"backslash"_s, u"u1"_s, 1001, u"提交"_s, u"500ff abc \\x"_s, u"2012-03-09 10:00:00"_s},
        // Outside the range, another user's, and deleted: never listed.
        {u"late"_s, u"u1"_s, 1001, u"提交"_s, QString(), u"2012-03-16 00:00:01"_s},
        {u"early"_s, u"u1"_s, 1001, u"提交"_s, QString(), u"2012-02-29 23:59:59"_s},
        {u"foreign"_s, u"u2"_s, 1001, u"提交"_s, QString(), u"2012-03-05 09:00:00"_s},
        {u"deleted"_s, u"u1"_s, 1001, u"删除"_s, QString(), u"2012-03-05 09:00:00"_s},
    };
    // Each row is taken by value so its recorded time can be set equal to its start without
    // changing the list.
    for (Row each : rows) {
        each.lastQuery = each.bgnDate;
        QVERIFY(insertRow(each));
    }

    ReportFilter filter = march();
    filter.packageId = packageId;
    filter.productId = productId;
    filter.state = state;
    filter.bodyText = bodyText;
    DeliveryReportList list(m_dataset.get());
    // The count is checked on its own before the pages, since the two come from separate queries.
    QCOMPARE(list.count(filter), qint64(listed.size()));
    // Twenty per page is more than the twelve rows that match, so this reads a single page. Both
    // lists are sorted because only the set of rows matters here.
    QStringList ids = listedIds(list, filter, 20);
    ids.sort();
    listed.sort();
    QCOMPARE(ids, listed);
}

// Where daylight saving starts at midnight, the day it starts has no local midnight. The range's
// limits are texts of the days themselves, so a range that starts on such a day or ends the day
// before one still lists its rows, in the count and on the pages alike.
void TestReportList::rangeOnDaysTheClocksJump_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");  // the clocks go forward on it
    QTest::newRow("Havana, at midnight") << QByteArray("America/Havana") << QDate(2024, 3, 10);
    QTest::newRow("Beirut, at midnight") << QByteArray("Asia/Beirut") << QDate(2024, 3, 31);
    QTest::newRow("Santiago, at midnight") << QByteArray("America/Santiago") << QDate(2024, 9, 8);
    QTest::newRow("Cairo, at midnight") << QByteArray("Africa/Cairo") << QDate(2024, 4, 26);
    QTest::newRow("New York, at two") << QByteArray("America/New_York") << QDate(2024, 3, 10);
    QTest::newRow("Berlin, at two") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31);
}

void TestReportList::rangeOnDaysTheClocksJump()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    // Sets the process time zone for this test and restores it when the scope ends.
    const TimeZoneScope inZone(zone);
    const auto at = [](const QDate &date, const char *time) -> QString {
        return date.toString(u"yyyy-MM-dd "_s) + QLatin1StringView(time);
    };
    // id, user, product, state, body, start (also the time recorded)
    const QList<Row> rows{
        {u"twoDaysBefore"_s, u"u1"_s, 1001, u"提交"_s, QString(), at(day.addDays(-2), "23:59:59")},
        {u"dayBefore"_s, u"u1"_s, 1001, u"提交"_s, QString(), at(day.addDays(-1), "00:00:00")},
        {u"lastSecondBefore"_s, u"u1"_s, 1001, u"提交"_s, QString(), at(day.addDays(-1), "23:59:59")},
        {u"startOfDay"_s, u"u1"_s, 1001, u"提交"_s, QString(), at(day, "00:00:00")},
        {u"skippedHour"_s, u"u1"_s, 1001, u"提交"_s, QString(), at(day, "02:30:00")},
        {u"lastSecond"_s, u"u1"_s, 1001, u"提交"_s, QString(), at(day, "23:59:59")},
        {u"dayAfter"_s, u"u1"_s, 1001, u"提交"_s, QString(), at(day.addDays(1), "00:00:01")},
    };
    for (Row each : rows) {
        each.lastQuery = each.bgnDate;
        QVERIFY(insertRow(each));
    }
    // Pages of two force several pages for three or four rows. If the count and the pages
    // disagree, a "count N" entry is added so the comparison shows both.
    const auto listed = [&](const QDate &first, const QDate &last) {
        ReportFilter filter;
        filter.user = u"u1"_s;
        filter.firstDay = first;
        filter.lastDay = last;
        DeliveryReportList list(m_dataset.get());
        QStringList ids = listedIds(list, filter, 2);
        if (list.count(filter) != ids.size())
            ids.prepend(u"count %1"_s.arg(list.count(filter)));
        ids.sort();
        return ids;
    };
    // One day: from its own 00:00:00 to the next midnight. dayAfter, at 00:00:01, is left out.
    QCOMPARE(listed(day, day), (QStringList{u"lastSecond"_s, u"skippedHour"_s, u"startOfDay"_s}));
    // Up to and including the midnight the day after starts with, which the zone skips.
    QCOMPARE(listed(day.addDays(-1), day.addDays(-1)),
             (QStringList{u"dayBefore"_s, u"lastSecondBefore"_s, u"startOfDay"_s}));
    // Two days end at the midnight after the second day, so dayAfter at 00:00:01 is past the
    // range. The day before is not included.
    QCOMPARE(listed(day, day.addDays(1)),
             (QStringList{u"dayAfter"_s, u"lastSecond"_s, u"skippedHour"_s, u"startOfDay"_s}));

    // A reversed range, one day before the start. Its upper limit, the midnight after lastDay, is
    // the start of firstDay, so both bound limits equal that one text.
    ReportFilter filter;
    filter.firstDay = day;
    filter.lastDay = day.addDays(-1);
    const SqlParams params = filter.params();
    // The second and third bound values are the limits, written from the dates themselves and not
    // from local midnights, which the zone may not have.
    QCOMPARE(params.at(1).second.toString(), at(day, "00:00:00"));
    QCOMPARE(params.at(2).second.toString(), at(day, "00:00:00"));
}

void TestReportList::pagesListEveryRowOnce_data()
{
    QTest::addColumn<int>("rowCount");
    // Rows are given LastQuery seconds in groups of this size. For example, 45 rows in groups of 7
    // give seconds 0 to 6, and the rows on either side of positions 20 and 40 share a second.
    QTest::addColumn<int>("tiedGroup");  // rows that share one LastQuery, in a row
    QTest::addColumn<QList<int>>("pageSizes");
    QTest::newRow("41 rows, all apart") << 41 << 1 << QList<int>{20, 20, 1};
    QTest::newRow("25 rows in one second") << 25 << 25 << QList<int>{20, 5};
    QTest::newRow("45 rows, ties across every page boundary") << 45 << 7 << QList<int>{20, 20, 5};
    QTest::newRow("exactly one page") << 20 << 3 << QList<int>{20};
    QTest::newRow("none") << 0 << 1 << QList<int>{0};
}

void TestReportList::pagesListEveryRowOnce()
{
    QFETCH(int, rowCount);
    QFETCH(int, tiedGroup);
    QFETCH(QList<int>, pageSizes);
    const QDateTime base(QDate(2012, 3, 10), QTime(8, 0));
    QStringList expected;
    for (int i = 0; i < rowCount; ++i) {
        Row r;
        r.id = u"P%1"_s.arg(i, 3, 10, QChar(u'0'));
        // Row i gets second i / tiedGroup, so with a group of 25 all 25 rows share 08:00:00.
        r.lastQuery = base.addSecs(i / tiedGroup).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        QVERIFY(insertRow(r));
        // The list is newest first, and ties go to the later inserted row, so each new ID goes to
        // the front.
        expected.prepend(r.id);  // newest first; within a second the later row first
    }
    // This row has the same time for user u2. It must appear on no page and in no count.
    Row foreign;
    foreign.id = u"foreign"_s;
    foreign.user = u"u2"_s;
    QVERIFY(insertRow(foreign));

    DeliveryReportList list(m_dataset.get());
    QList<int> sizes;
    const QStringList ids = listedIds(list, march(), 20, &sizes);
    QCOMPARE(sizes, pageSizes);
    QCOMPARE(ids, expected);
    // No ID may appear twice, which shows ties across a page boundary are neither repeated nor
    // skipped.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}

void TestReportList::pagesUseTheShippedIndex()
{
    // Without the index a page would sort the user's whole history each time.
    QSqlQuery plan(QSqlDatabase::database(Connection));
    // Asks SQLite how it would run page 3 with the real filter values bound.
    QVERIFY(plan.prepare(u"EXPLAIN QUERY PLAN "_s + march().pageSql()));
    for (const auto &p : march().params() + ReportFilter::pageParams(3, 20))
        plan.bindValue(p.first, p.second);
    QVERIFY2(plan.exec(), qPrintable(plan.lastError().text()));
    QStringList steps;
    while (plan.next())
        steps << plan.value(3).toString();
    QVERIFY2(steps.join(u'\n').contains(u"message_UD_LastQuery"_s), qPrintable(steps.join(u'\n')));
    // A TEMP B-TREE step would mean SQLite sorts the rows itself instead of reading them in index
    // order.
    QVERIFY2(!steps.join(u'\n').contains(u"TEMP B-TREE"_s), qPrintable(steps.join(u'\n')));
}

void TestReportList::pagerTexts_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    // With no rows there is still one page, page 1.
    QTest::newRow("empty") << qint64(0) << 1 << u"共 0 条发送记录"_s << u"第1页 共1页"_s << QStringList{u"第1页"_s};
    QTest::newRow("41 rows, page 3") << qint64(41) << 3 << u"共 41 条发送记录"_s << u"第3页 共3页"_s
                                     << QStringList{u"第1页"_s, u"第2页"_s, u"第3页"_s};
    // Page 3 of 40 rows at 20 per page does not exist, so the pager stays on page 1 of 2.
    QTest::newRow("40 rows, no page 3") << qint64(40) << 3 << u"共 40 条发送记录"_s << u"第1页 共2页"_s
                                        << QStringList{u"第1页"_s, u"第2页"_s};
}

void TestReportList::pagerTexts()
{
    QFETCH(qint64, total);
    QFETCH(int, page);
    QFETCH(QString, count);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    ReportPager pager(20);
    pager.setTotal(total);
    pager.setPage(page);
    QCOMPARE(pager.countText(), count);
    QCOMPARE(pager.pageTitle(), title);
    QCOMPARE(pager.pageEntries(), entries);
    // A new count starts over on page 1.
    pager.setTotal(total);
    QCOMPARE(pager.page(), 1);
}

void TestReportList::productIdOfEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("id");
    // The id is the text before the first colon, trimmed of blanks. 全部 gives an empty id, which
    // means no product condition.
    QTest::newRow("id and name") << u"12: 产品十二"_s << u"12"_s;
    QTest::newRow("blanks around") << u"  1001 : 行业短信 "_s << u"1001"_s;
    QTest::newRow("全部") << u"全部"_s << QString();
    QTest::newRow("colon in the name") << u"7: a:b"_s << u"7"_s;
}

void TestReportList::productIdOfEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, id);
    QCOMPARE(ReportFilter::productIdOfEntry(entry), id);
}

void TestReportList::statusValues_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("startText");
    // Expected start text: date and time, or the date alone at exactly midnight, or empty when the
    // start is invalid.
    QTest::newRow("time of day") << QDateTime(QDate(2012, 3, 10), QTime(21, 30, 5)) << u"2012-03-10 21:30:05"_s;
    QTest::newRow("midnight: the date alone") << QDateTime(QDate(2012, 3, 11), QTime(0, 0)) << u"2012-03-11"_s;
    QTest::newRow("a second after midnight") << QDateTime(QDate(2012, 3, 11), QTime(0, 0, 1))
                                             << u"2012-03-11 00:00:01"_s;
    QTest::newRow("none sent") << QDateTime() << QString();
}

void TestReportList::statusValues()
{
    QFETCH(QDateTime, start);
    QFETCH(QString, startText);
    PackageStatusBody status;
    status.State = u"已完成"_s;
    status.CommitQuantity = 120;
    status.ChargeQuantity = 118;
    status.CancelQuantity = 2;
    status.SendQuantity = 116;
    status.ForbiddenQuantity = 3;
    status.FailedQuantity = 4;
    // Seven digits, so a locale that groups thousands would change the expected text "1111111".
    status.SuccessQuantity = 1111111;
    status.SuccessReportQuantity = 100;
    status.FailedReportQuantity = 6;
    status.NotbackReportQuantity = 5;
    status.StartSendDateTime = start;
    QVariantMap values;
    for (const auto &v : DeliveryReportList::statusValues(status))
        values.insert(v.first, v.second);
    // Some columns get numbers and others get texts. QCOMPARE of whole maps also proves that no
    // other column is written, so the SendQuantity of 116 yields no value here.
    const QVariantMap expected{
        {u"MsgState"_s, u"已完成"_s},  {u"TelNum"_s, 120},          {u"SndNum"_s, 118},
        {u"OutFailedNum"_s, u"3"_s},   {u"SndCov"_s, 4},             {u"SndErr"_s, 2},
        {u"SendSucc"_s, u"1111111"_s}, {u"RepSucc"_s, u"100"_s},     {u"RepFail"_s, u"6"_s},
        {u"RepNoAnswer"_s, u"5"_s},    {u"StartTime"_s, startText},
    };
    QCOMPARE(values, expected);
}

void TestReportList::statusValuesUnderOtherLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("timeZone");
    QTest::newRow("en_US") << u"en_US.UTF-8"_s << u"America/New_York"_s;
    QTest::newRow("zh_CN") << u"zh_CN.UTF-8"_s << u"Asia/Shanghai"_s;
    QTest::newRow("C, Shanghai") << u"C.UTF-8"_s << u"Asia/Shanghai"_s;
}

void TestReportList::statusValuesUnderOtherLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, timeZone);
    // Runs statusValues and filterCases again under this locale and time zone. The output is shown
    // only when the run fails.
    const LocaleRun run = runUnderLocale(locale, timeZone, {u"statusValues"_s, u"filterCases"_s});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

// The package is recorded twice; the older record is asked about. Before its answer comes, the
// list may have moved to the other record, or the asked one may have been marked deleted.
void TestReportList::writeStatusGoesToTheRowAskedAbout_data()
{
    // Index into the list, where 0 is the newer record.
    QTest::addColumn<int>("currentWhenAnswered"); // row of the list, newest first
    QTest::addColumn<bool>("deletedMeanwhile");
    QTest::newRow("still current") << 1 << false;
    QTest::newRow("another row current") << 0 << false;
    QTest::newRow("marked deleted meanwhile") << 0 << true;
}

void TestReportList::writeStatusGoesToTheRowAskedAbout()
{
    QFETCH(int, currentWhenAnswered);
    QFETCH(bool, deletedMeanwhile);
    Row first;
    first.id = u"TWICE"_s;
    first.lastQuery = u"2012-03-10 08:00:00"_s;
    Row second = first;
    second.lastQuery = u"2012-03-10 09:00:00"_s;
    QVERIFY(insertRow(first));
    QVERIFY(insertRow(second));
    DeliveryReportList list(m_dataset.get());
    QVERIFY(list.loadPage(march(), 1, 20));
    Dataset *rows = m_dataset.get();
    // Row 1 of the newest-first list is the older record, and its key is the AutoId asked about.
    QVERIFY(rows->moveTo(1));  // the older of the two
    const QVariant asked = list.currentKey();
    const qint64 olderId = asked.toLongLong();
    const qint64 newerId = rows->valueAt(0, rows->fieldIndex(u"AutoId"_s)).toLongLong();
    if (deletedMeanwhile)
        QVERIFY(list.markDeleted());
    QVERIFY(rows->moveTo(currentWhenAnswered));
    const qint64 currentId = rows->asInteger(u"AutoId"_s);
    const QVariantMap newerBefore = storedRow(newerId);

    PackageStatusBody status;
    status.State = u"已发送"_s;
    status.CommitQuantity = 9;
    status.StartSendDateTime = QDateTime(QDate(2012, 3, 10), QTime(9, 5));
    // The answer is written by key, not to the current row. It returns false, and writes nothing,
    // when that row is already marked deleted.
    QCOMPARE(list.writeStatus(asked, status), !deletedMeanwhile);
    QCOMPARE(storedRow(olderId).value(u"MsgState"_s).toString(), deletedMeanwhile ? u"删除"_s : u"已发送"_s);
    QCOMPARE(storedRow(olderId).value(u"StartTime"_s).isNull(), deletedMeanwhile);
    QCOMPARE(storedRow(newerId).value(u"MsgState"_s).toString(), u"提交"_s);
    // The newer record's whole row, not just its state, must be left as it was.
    QCOMPARE(storedRow(newerId), newerBefore);
    if (!deletedMeanwhile)
        QCOMPARE(storedRow(olderId).value(u"TelNum"_s).toInt(), 9);
    // The list was read again and the row current when the answer came is still current.
    QCOMPARE(rows->asInteger(u"AutoId"_s), currentId);
}

void TestReportList::failedWriteChangesNothing()
{
    Row r;
    r.id = u"GUARDED"_s;
    QVERIFY(insertRow(r));
    QSqlQuery trigger(QSqlDatabase::database(Connection));
    // A temporary trigger on this connection only, making any update of MsgState to 删除 fail with a
    // known message.
    QVERIFY(trigger.exec(u"CREATE TEMP TRIGGER refuse_delete BEFORE UPDATE OF MsgState ON message "
                         "WHEN NEW.MsgState = '删除' BEGIN SELECT RAISE(ABORT, 'refused by test'); END"_s));
    DeliveryReportList list(m_dataset.get());
    QVERIFY(list.loadPage(march(), 1, 20));
    const qint64 autoId = m_dataset->asInteger(u"AutoId"_s);
    QVERIFY(!list.markDeleted());
    QVERIFY2(list.lastError().contains(u"refused by test"_s), qPrintable(list.lastError()));
    QVERIFY(trigger.exec(u"DROP TRIGGER temp.refuse_delete"_s));
    // After the failure both the table and the dataset's loaded row still hold 提交.
    QCOMPARE(storedRow(autoId).value(u"MsgState"_s).toString(), u"提交"_s);
    QCOMPARE(m_dataset->asString(u"MsgState"_s), u"提交"_s);
    // No transaction is left open behind the failure.
    QVERIFY(list.markDeleted());
    QCOMPARE(storedRow(autoId).value(u"MsgState"_s).toString(), u"删除"_s);
}

void TestReportList::deletedRowLeavesTheList()
{
    for (int i = 0; i < 3; ++i) {
        Row r;
        r.id = u"D%1"_s.arg(i);
        // Times 08:00:00 to 08:00:02, so the newest-first list is D2, D1, D0 and row 1 is D1.
        r.lastQuery = u"2012-03-10 08:00:0%1"_s.arg(i);
        QVERIFY(insertRow(r));
    }
    DeliveryReportList list(m_dataset.get());
    QVERIFY(list.loadPage(march(), 1, 20));
    QVERIFY(m_dataset->moveTo(1));
    const qint64 autoId = m_dataset->asInteger(u"AutoId"_s);
    QVERIFY(list.markDeleted());
    // The row stays in the table, marked; the list no longer shows it.
    QCOMPARE(storedRow(autoId).value(u"ID"_s).toString(), u"D1"_s);
    // The row is still in the table with state 删除, but the filter leaves out deleted rows, so the
    // count drops to 2 and the pages skip D1.
    QCOMPARE(list.count(march()), qint64(2));
    QCOMPARE(listedIds(list, march(), 20), (QStringList{u"D2"_s, u"D0"_s}));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestReportList)
#include "tst_reportlist.moc"
