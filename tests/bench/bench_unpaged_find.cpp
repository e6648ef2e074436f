// The earlier release's search over 100,000 packages of one user: every match at once into the
// report grid's dataset and model, against the sqlite3 tool running the same query (the same
// text with the same values written in) on the same file, taken in turn. The aim is to stay
// within 3 times the tool.

#include "BenchFigures.h"
#include "BenchPackages.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "ReportFilter.h"
#include "TestFolder.h"
#include "UnpagedReportListing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Packages = 100000;
constexpr int Rounds = 5;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString tool = referenceTool();
    TestFolder folder;
    // Returns 1 if no sqlite3 tool is found or the copy fails; QFile::copy also fails when
    // data.mdb already exists.
    if (tool.isEmpty() || !QFile::copy(folder.filePath(u"data.~db"_s), folder.filePath(u"data.mdb"_s)))
        return 1;
    const QString conn = QString::fromUtf16(ConnConnectionName);
    QString error;
    if (!OpenLocalDatabase(conn, LocalDatabaseFile(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The schema is upgraded before the packages are inserted, so the rows go into the current
    // tables.
    UpgradeLocalDatabase(QSqlDatabase::database(conn));
    if (!insertPackages(conn, Packages))
        return 1;
    // TRUNCATE writes the write-ahead log into the database file and empties it, so the separate
    // sqlite3 process reads the same data from the file.
    SqlCommand(conn).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);

    ReportFilter filter;
    filter.user = u"u1"_s;
    filter.firstDay = QDate(2009, 1, 1);
    filter.lastDay = QDate(2030, 12, 31);
    // The query carries the filter's values as text: the last day, 2030-12-31, becomes BgnDate <=
    // '2031-01-01 00:00:00'.
    const QString toolSql = u"SELECT * FROM Message WHERE UD = 'u1' AND MsgState <> '删除' AND BgnDate >= "
                            "'2009-01-01 00:00:00' AND BgnDate <= '2031-01-01 00:00:00' ORDER BY ID DESC;"_s;

    UnpagedReportListing listing;
    Dataset rows(conn);
    DatasetModel model(&rows);
    QTableView grid;
    grid.setModel(&model);
    BenchFigures figures;
    int listed = 0;
    // Each round times the program and then the tool, so both sides see a similar cache state.
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!listing.loadMatches(&rows, filter, &error)) {
            std::fprintf(stderr, "find failed: %s\n", qPrintable(error));
            return 1;
        }
        // listed keeps the last round's row count, which the summary line prints.
        listed = model.rowCount();
        figures.ours.append(timer.nsecsElapsed() / 1e6);

        QProcess p;
        // The tool's output is thrown away, so its time is the query plus process start-up,
        // without writing a file.
        p.setStandardOutputFile(QProcess::nullDevice());
        timer.start();
        p.start(tool, {LocalDatabaseFile(), toolSql});
        p.waitForFinished(-1);
        figures.reference.append(timer.nsecsElapsed() / 1e6);
        // The exit code is checked only after the time is taken, so the check is not counted.
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        std::printf("round %d: program %.1f ms (%d rows), sqlite3 %.1f ms\n", round + 1, figures.ours.last(), listed,
                    figures.reference.last());
    }
    std::printf("bench_unpaged_find: %d packages, %d listed, %d rounds in turn\n", Packages, listed, Rounds);
    // 3.0 is the target ratio passed to the printout.
    figures.print("program find into the grid:", "sqlite3 same query:", 3.0);
    figures.summary(u"unpaged find over %1 packages into the grid"_s.arg(Packages), u"sqlite3"_s, u"ratio <= 3"_s);
    closeConnection(conn);
    return 0;
}
