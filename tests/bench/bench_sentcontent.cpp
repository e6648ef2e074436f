// The sent-content dialog filled from 100,000 packages of the user, against the sqlite3 tool
// running the same query and printing its rows, taken in turn.

#include "BenchFigures.h"
#include "BenchPackages.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "Dialogs.h"
#include "ProgramState.h"
#include "SentContentDialog.h"
#include "TestFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>

#include "ui_SentContentDialog.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Rows inserted for the user, and the count the dialog's list and the sqlite3 output are both
// checked against in each round.
constexpr int Packages = 100000;
constexpr int Rounds = 5;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Dialogs::setTestMode(true);
    const QString tool = referenceTool();
    TestFolder folder;
    // Needs a reference tool and a copy of the template database into data.mdb before the data
    // module connects; either missing ends the run with 1.
    if (tool.isEmpty() || !QFile::copy(folder.filePath(u"data.~db"_s), folder.filePath(u"data.mdb"_s)))
        return 1;
    g_dataModule = new DataModule;
    if (!g_dataModule->isConnected()) {
        std::fprintf(stderr, "%s\n", qPrintable(g_dataModule->connectError()));
        return 1;
    }
    const QString conn = QString::fromUtf16(ConnConnectionName);
    // The schema is brought up to date before the rows go in.
    UpgradeLocalDatabase(g_dataModule->Conn());
    if (!insertPackages(conn, Packages))
        return 1;
    // Folds the inserts' write-ahead log into the database file, so the sqlite3 child reads every
    // row from that file.
    SqlCommand(conn).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    CurrentUserName = u"u1"_s;

    SentContentDialog dialog;
    dialog.show();
    // Lets the shown dialog finish its pending work, so none of it falls into the first timed
    // round.
    QCoreApplication::processEvents();
    const QString query = u"select ID, BgnDate, MsgBody from message where UD = 'u1' and MsgState <> '删除' "
                          "order by BgnDate desc;"_s;
    BenchFigures figures;
    qint64 listed = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Timed together with the events it posts, so a round covers the list being filled, not
        // just the query.
        dialog.search();
        QCoreApplication::processEvents();
        // Nanoseconds to milliseconds: 12,345,678 ns gives 12.3 ms.
        figures.ours.append(timer.nsecsElapsed() / 1e6);
        listed = dialog.m_ui->recordList->model()->rowCount();

        QProcess p;
        timer.start();
        p.start(tool, {LocalDatabaseFile(), query});
        p.waitForFinished(-1);
        const QByteArray out = p.readAllStandardOutput();
        figures.reference.append(timer.nsecsElapsed() / 1e6);
        // One output line per row is expected, so a message body holding a newline would make the
        // counts differ.
        if (p.exitCode() != 0 || out.count('\n') != listed) {
            std::fprintf(stderr, "sqlite3: exit %d, %lld lines for %lld rows: %s\n", p.exitCode(),
                         qint64(out.count('\n')), listed, p.readAllStandardError().constData());
            return 1;
        }
        std::printf("round %d: dialog %.1f ms, sqlite3 %.1f ms\n", round + 1, figures.ours.last(),
                    figures.reference.last());
    }
    std::printf("bench_sentcontent: %lld of %d packages listed, %d rounds in turn\n", listed, Packages, Rounds);
    figures.print("dialog filled:", "sqlite3 query:", 3.0);
    figures.summary(u"sent contents of %1 packages listed"_s.arg(Packages), u"sqlite3"_s, u"ratio <= 3"_s);
    delete g_dataModule;
    return 0;
}
