// The delivery-report list over 1,000,000 packages of one user in a year: the count with page 1,
// then the last page, through the list's own statements, against the sqlite3 tool running the
// very same statements (same text, same bound values) on the same file. Rounds interleave the
// two; prints min, median and max of each and the ratio of the medians. The aim is to stay
// within 1.5 times the tool.

#include "BenchPair.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "DeliveryReportList.h"
#include "ProgramState.h"
#include "ReportFilter.h"
#include "TestFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A million rows 31 seconds apart span 999,999 × 31 = 30,999,969 s, about 359 days from
// 2011-03-16, so the last row falls before the filter's last day, 2012-03-15.
constexpr int RowCount = 1000000;
constexpr int Rounds = 5;
// A connection of its own, which the end of main closes and removes by name.
const QString Connection = u"bench-reports"_s;

// Opens the file under Connection and upgrades it. It then inserts all rows in one transaction and
// prints the error and returns false on a failed insert or commit.
bool fillDatabase(const QString &file)
{
    QString error;
    if (!OpenLocalDatabase(Connection, file, &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(file), qPrintable(error));
        return false;
    }
    UpgradeLocalDatabase(QSqlDatabase::database(Connection));
    SqlTransaction transaction(QSqlDatabase::database(Connection));
    SqlCommand insert(Connection);
    // Only ID, MsgBody, MsgState and the three dates change from row to row; the counts are fixed.
    insert.prepare(u"INSERT INTO Message (ID, UD, PrdID, MsgBody, TelNum, SndNum, SndErr, SndCov, MsgState, BgnDate, "
                   "EndDate, LastQuery, OutFailedNum, SendSucc) VALUES (?, 'u1', 1001, ?, 100, 100, 0, 0, ?, ?, ?, ?, "
                   "'0', '100')"_s);
    // A year of packages, about one every 31 seconds; now and then two in the same second.
    const QDateTime first(QDate(2011, 3, 16), QTime(0, 0));
    // i % 4 cycles the states, so each one covers a quarter of the rows.
    const QStringList states{u"提交"_s, u"已发送"_s, u"已完成"_s, u"部分取消"_s};
    for (int i = 0; i < RowCount; ++i) {
        // Every 97th row moves back 31 s onto the previous row's second: i = 97 gets 96 × 31 s,
        // the same as i = 96. Row 0 lands at 2011-03-15 23:59:29.
        const QString when = first.addSecs(qint64(i) * 31 - (i % 97 == 0 ? 31 : 0)).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        insert.bind(0, u"1103%1"_s.arg(i, 8, 10, QChar(u'0')));
        insert.bind(1, u"尊敬的客户，您的第%1号订单已发货。"_s.arg(i));
        insert.bind(2, states.at(i % states.size()));
        insert.bind(3, when);
        insert.bind(4, when);
        insert.bind(5, when);
        if (!insert.exec()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(insert.lastError()));
            return false;
        }
    }
    if (!transaction.commit()) {
        std::fprintf(stderr, "commit failed: %s\n", qPrintable(transaction.lastError()));
        return false;
    }
    return true;
}

// A bound value as the tool's ".parameter set" takes it.
QString toolLiteral(const QVariant &value)
{
    // Strings become "'text'": the double quotes keep the value as one argument and the single
    // quotes make the tool bind it as text. Other types are passed as their toString.
    if (value.typeId() == QMetaType::QString)
        return u"\"'"_s + value.toString() + u"'\""_s;
    return value.toString();
}

// Runs the statements in one tool process and answers the time the tool measured for each.
QList<double> runWithTool(const QString &tool, const QString &file, const QList<std::pair<QString, SqlParams>> &statements)
{
    // With the timer on, the tool prints a "Run Time: real" line after each statement. The regex
    // below collects those seconds and converts them to milliseconds.
    QStringList script{u".timer on"_s};
    for (const auto &s : statements) {
        // Clearing before each statement keeps the previous statement's values from carrying over.
        script << u".parameter clear"_s;
        for (const auto &p : s.second)
            script << u".parameter set %1 %2"_s.arg(p.first, toolLiteral(p.second));
        script << s.first + u';';
    }
    QProcess p;
    p.start(tool, {file});
    p.write((script.join(u'\n') + u'\n').toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    QList<double> times;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression runTime(u"Run Time: real ([0-9.]+)"_s);
    for (auto it = runTime.globalMatch(out); it.hasNext();)
        times << it.next().captured(1).toDouble() * 1000.0;
    // An empty list means failure, either a nonzero exit or a timing count that differs from the
    // statement count. Callers check for it.
    if (p.exitCode() != 0 || times.size() != statements.size()) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return {};
    }
    return times;
}

// min and max need a non-empty list. The median takes the sorted element at index size/2; for
// Rounds = 5 that is index 2.
struct Figures
{
    QList<double> values;
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const
    {
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    }
};

void print(const char *what, const Figures &ours, const Figures &tool)
{
    std::printf("%s\n", what);
    std::printf("  program: min %8.1f  median %8.1f  max %8.1f ms\n", ours.min(), ours.median(), ours.max());
    std::printf("  sqlite3: min %8.1f  median %8.1f  max %8.1f ms\n", tool.min(), tool.median(), tool.max());
    std::printf("  ratio of medians: %.2f (target <= 1.50)\n", ours.median() / tool.median());
    // The rounds interleave the two, so each ratio pairs one round's runs.
    BenchPair::Pair pair;
    // Each ratio pairs the two runs of one round.
    for (qsizetype i = 0; i < std::min(ours.values.size(), tool.values.size()); ++i)
        pair.add(ours.values.at(i), tool.values.at(i));
    QString goal = QString::fromUtf8(what);
    // Drops a trailing colon, so "last page:" becomes "last page".
    goal.chop(goal.endsWith(u':') ? 1 : 0);
    BenchPair::summary(u"delivery reports of 1,000,000 packages: "_s + goal, pair, u"sqlite3"_s, u"ms"_s,
                       u"ratio <= 1.5"_s);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString tool = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (tool.isEmpty()) {
        std::fprintf(stderr, "sqlite3 tool not found\n");
        return 1;
    }
    TestFolder folder;
    const QString file = folder.filePath(u"reports.mdb"_s);
    if (!QFile::copy(folder.filePath(u"data.~db"_s), file))
        return 1;
    // Owner read and write permissions are set before fillDatabase writes into the copy.
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QElapsedTimer fillTime;
    fillTime.start();
    if (!fillDatabase(file))
        return 1;
    std::printf("bench_reportpages: %d packages of one user over a year, written in %.1f s\n", RowCount,
                fillTime.elapsed() / 1000.0);

    ReportFilter filter;
    filter.user = u"u1"_s;
    filter.firstDay = QDate(2011, 3, 16);
    filter.lastDay = QDate(2012, 3, 15);
    Dataset rows(Connection);
    DeliveryReportList list(&rows);
    // The total comes from the list's own count, so the checks use what the filter matches rather
    // than RowCount.
    const qint64 total = list.count(filter);
    ReportPager pager(ReportPageSize);
    pager.setTotal(total);
    const int lastPage = pager.pageCount();
    std::printf("  %lld rows match, %d pages of %d\n", total, lastPage, ReportPageSize);

    // The tool's time for the first step is the sum of the count and page-1 timings, which mirrors
    // what the program's timer covers.
    const QList<std::pair<QString, SqlParams>> firstStatements{
        {filter.countSql(), filter.params()},
        {filter.pageSql(), filter.params() + ReportFilter::pageParams(1, ReportPageSize)}};
    const QList<std::pair<QString, SqlParams>> lastStatements{
        {filter.pageSql(), filter.params() + ReportFilter::pageParams(lastPage, ReportPageSize)}};

    Figures oursFirst, toolFirst, oursLast, toolLast;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The expected row counts assume 20 rows per page. For the last page, a total of 999,999
        // gives 50,000 pages and 999,999 − 49,999 × 20 = 19 rows.
        if (list.count(filter) != total || !list.loadPage(filter, 1, ReportPageSize) || rows.recordCount() != 20)
            return 1;
        oursFirst.values << timer.nsecsElapsed() / 1e6;
        // The tool's figure is its own Run Time, which excludes starting the process; the
        // program's figure is wall time in this process.
        const QList<double> first = runWithTool(tool, file, firstStatements);
        if (first.isEmpty())
            return 1;
        toolFirst.values << first.at(0) + first.at(1);

        timer.restart();
        if (!list.loadPage(filter, lastPage, ReportPageSize) || rows.recordCount() != int(total - (lastPage - 1) * 20))
            return 1;
        oursLast.values << timer.nsecsElapsed() / 1e6;
        const QList<double> last = runWithTool(tool, file, lastStatements);
        if (last.isEmpty())
            return 1;
        toolLast.values << last.at(0);
        std::printf("round %d: count and page 1 %.1f / %.1f ms, last page %.1f / %.1f ms (program / sqlite3)\n",
                    round + 1, oursFirst.values.last(), toolFirst.values.last(), oursLast.values.last(),
                    toolLast.values.last());
    }
    print("count and page 1:", oursFirst, toolFirst);
    print("last page:", oursLast, toolLast);
    // The dataset is closed before its connection is closed and removed.
    rows.close();
    closeConnection(Connection);
    QSqlDatabase::removeDatabase(Connection);
    return 0;
}
