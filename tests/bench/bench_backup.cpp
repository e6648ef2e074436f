// Backup of a 60 MB database (200,000 members, 100,000 packages) through the program's backup
// routine, against the sqlite3 tool's ".backup" of the same file, taken in turn.

#include "BenchFigures.h"
#include "BenchPackages.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "TestFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Members and Packages set the size of the database. Rounds is the number of timed pairs, so each
// median is the third of five sorted figures.
constexpr int Members = 200000;
constexpr int Packages = 100000;
constexpr int Rounds = 5;

// Writes Members rows into LinkMan in one transaction, then the package rows through
// insertPackages in a second one, and returns false on the first failed insert or commit. Values
// vary with i: for i = 5 the mobile is "13800000005", the birthday "1965-06-06 00:00:00" and
// GroupId 6.
bool fill(const QString &conn)
{
    SqlTransaction tx(QSqlDatabase::database(conn));
    SqlCommand members(conn);
    members.prepare(u"insert into LinkMan (Mobile, Lname, Email, Homeaddr, Birthday, Coname, Coaddr, Remark, GroupId) "
                    "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (int i = 0; i < Members; ++i) {
        members.bind(0, u"138%1"_s.arg(i, 8, 10, QChar(u'0')));
        members.bind(1, u"会员%1"_s.arg(i));
        members.bind(2, u"member%1@example.com"_s.arg(i));
        members.bind(3, u"北京市海淀区%1号院%2号楼"_s.arg(i % 500).arg(i % 37));
        members.bind(4, u"19%1-%2-%3 00:00:00"_s.arg(60 + i % 40).arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0')));
        members.bind(5, u"某某公司%1"_s.arg(i % 1000));
        members.bind(6, u"上海市浦东新区某某路%1号"_s.arg(i % 700));
        members.bind(7, u"备注%1"_s.arg(i));
        members.bind(8, 1 + i % 30);
        if (!members.exec()) {
            std::fprintf(stderr, "member insert failed: %s\n", qPrintable(members.lastError()));
            return false;
        }
    }
    // The packages are written only once the member transaction has committed.
    return tx.commit() && insertPackages(conn, Packages);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString tool = referenceTool();
    TestFolder folder;
    // The working database starts as a copy of the shipped data.~db. Without the sqlite3 tool or
    // that copy, the benchmark exits with 1 before any figure is taken.
    if (tool.isEmpty() || !QFile::copy(folder.filePath(u"data.~db"_s), folder.filePath(u"data.mdb"_s)))
        return 1;
    const QString conn = QString::fromUtf16(ConnConnectionName);
    QString error;
    if (!OpenLocalDatabase(conn, LocalDatabaseFile(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The schema is upgraded before the fill, so the rows go into the tables as the program has
    // them.
    UpgradeLocalDatabase(QSqlDatabase::database(conn));
    if (!fill(conn))
        return 1;
    // The reference copies the file as it stands on disk.
    SqlCommand(conn).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    // Measured after the checkpoint, so it is the size of the file the tool reads. It is only used
    // as a label and is rounded in the summary, so 59.6 MB shows as 60.
    const double sizeMb = QFileInfo(LocalDatabaseFile()).size() / 1048576.0;

    BenchFigures figures;
    for (int round = 0; round < Rounds; ++round) {
        const QString ours = folder.filePath(u"ours_bak.mdb"_s);
        const QString theirs = folder.filePath(u"tool_bak.mdb"_s);
        // Only the tool's target is removed each round. The program's target stays, so whatever
        // its backup does with an existing file falls within its timed span.
        QFile::remove(theirs);
        QElapsedTimer timer;
        timer.start();
        // The program always runs first in a round, unlike BenchPair::interleave, which alternates
        // the order.
        if (!BackupLocalDatabase(ours, &error)) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(error));
            return 1;
        }
        figures.ours.append(timer.nsecsElapsed() / 1e6);

        QProcess p;
        timer.start();
        // The tool gets the database path and one dot-command. The target sits inside single
        // quotes, so the folder path must contain none.
        p.start(tool, {LocalDatabaseFile(), u".backup '%1'"_s.arg(theirs)});
        p.waitForFinished(-1);
        // The reference time includes starting the sqlite3 process. It is recorded before the exit
        // code is checked.
        figures.reference.append(timer.nsecsElapsed() / 1e6);
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        std::printf("round %d: program %.1f ms (%.1f MB), sqlite3 .backup %.1f ms (%.1f MB)\n", round + 1,
                    figures.ours.last(), QFileInfo(ours).size() / 1048576.0, figures.reference.last(),
                    QFileInfo(theirs).size() / 1048576.0);
    }
    std::printf("bench_backup: database of %.1f MB, %d members, %d packages, %d rounds in turn\n", sizeMb, Members,
                Packages, Rounds);
    // The 1.5 is only printed as the target. Nothing fails on it.
    figures.print("program backup:", "sqlite3 .backup:", 1.5);
    // Pairs ours[i] with reference[i], and both lists hold Rounds entries, so each ratio compares
    // figures from the same round.
    figures.summary(u"backup of a %1 MB database"_s.arg(qRound(sizeMb)), u"sqlite3 .backup"_s, u"ratio <= 1.5"_s);
    closeConnection(conn);
    return 0;
}
