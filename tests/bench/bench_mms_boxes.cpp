// The MMS draft box opened over 2,000 drafts of 50 KB each, with the counts of the three boxes
// that the compose window shows, against the sqlite3 tool running the same queries on the same
// file and printing their rows. Rounds interleaved; min/median/max of both and of the ratio, and
// the peak memory of each side.

#include "BenchPair.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "MmsBoxModel.h"
#include "MmsBoxesWindow.h"
#include "MmsFileStore.h"
#include "ProgramDatabase.h"
#include "TestFolder.h"

#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTableView>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Drafts = 2000;
constexpr int PackageBytes = 50 * 1024;
constexpr int Rounds = 7;

// Drafts of a package text of 50 KB each (base64 lines of random bytes, as a package holds its
// parts), one every 37 minutes, in one transaction.
bool insertDrafts()
{
    SqlTransaction tx(ADOConnection1());
    MmsFileStore store;
    QRandomGenerator random(11);
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < Drafts; ++i) {
        QByteArray raw(PackageBytes * 3 / 4, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
        MmsFileContent content;
        content.fileName = u"%1.ems"_s.arg(i, 8, 16, QChar(u'0')).toUpper();
        content.title = u"彩信草稿第%1号"_s.arg(i);
        content.from = u"0101"_s;
        content.mmsFile = raw.toBase64().left(PackageBytes);
        content.size = content.mmsFile.size();
        content.frameNum = 1 + i % 5;
        content.sizeShow = content.size + 1024;
        QString error;
        if (store.insertDraft(content, base.addSecs(qint64(i) * 37 * 60), &error) < 0) {
            std::fprintf(stderr, "insert: %s\n", qPrintable(error));
            return false;
        }
    }
    return tx.commit();
}

// What the user waits for: the counts of the three boxes, then the draft box window with its rows.
int openDraftBox(qint64 counts[3])
{
    const QString boxes[3] = {MmsFileStore::draftBox(), MmsFileStore::sentBox(), MmsFileStore::trashBox()};
    for (int i = 0; i < 3; ++i)
        counts[i] = MmsFileStore().countBox(boxes[i]);
    MmsBoxesWindow window(nullptr, MmsFileStore::draftBox());
    window.show();
    QCoreApplication::processEvents();
    const auto *table = window.findChild<QTableView *>(u"boxTable"_s);
    return table ? table->model()->rowCount() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Dialogs::setTestMode(true);
    const QString tool = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (tool.isEmpty()) {
        std::fprintf(stderr, "sqlite3 tool not found\n");
        return 1;
    }
    TestFolder folder;
    ProgramDatabase database;
    if (const QString error = database.open(folder, ProgramDatabase::LoginOnly); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!insertDrafts())
        return 1;
    SqlCommand(QString::fromUtf16(LoginConnectionName)).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);

    // The same statements the store runs, with the box names written in.
    const QString script = folder.filePath(u"queries.sql"_s);
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(u"SELECT count(*) AS Total FROM MmsFiles WHERE StateType = '草稿箱';\n"
                 "SELECT count(*) AS Total FROM MmsFiles WHERE StateType = '已发送';\n"
                 "SELECT count(*) AS Total FROM MmsFiles WHERE StateType = '垃圾箱';\n"
                 "SELECT AutoID, StateType, State, FileName, Title, \"from\", Size, FrameNum, SizeShow, "
                 "NULL AS MmsFile, TimeCreate, TimeSend, TimeDelete FROM MmsFiles WHERE StateType = '草稿箱' "
                 "ORDER BY TimeCreate, AutoID;\n"_s.toUtf8());
    }
    const QString out = folder.filePath(u"rows.txt"_s);
    const QStringList reference{tool, u"-cmd"_s, u".read "_s + script, LocalDatabaseFile(), u".quit"_s};

    qint64 counts[3] = {0, 0, 0};
    int listed = 0;
    bool failed = false;
    const BenchPair::Pair pair = BenchPair::interleave(
        Rounds,
        [&] {
            const double start = BenchPair::nowMs();
            listed = openDraftBox(counts);
            return BenchPair::nowMs() - start;
        },
        [&] {
            const BenchPair::ProcessRun run = BenchPair::runProcess(reference, out);
            QFile f(out);
            const qsizetype lines = f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : -1;
            failed = failed || run.exitCode != 0 || lines != Drafts + 3;
            return run.ms;
        });
    if (failed || listed != Drafts || counts[0] != Drafts || counts[1] != 0 || counts[2] != 0) {
        std::fprintf(stderr, "rows or counts differ: listed %d, counts %lld %lld %lld\n", listed, counts[0],
                     counts[1], counts[2]);
        return 1;
    }

    // Peak memory: what opening the box adds to this process, and the tool's whole peak.
    BenchPair::resetPeak();
    const double before = BenchPair::residentMb();
    openDraftBox(counts);
    const double programPeak = BenchPair::peakMb() - before;
    const BenchPair::ProcessRun peakRun = BenchPair::runProcess(reference, out, {}, true);

    std::printf("bench_mms_boxes: draft box of %d drafts of %d bytes, and the counts of the three boxes\n", Drafts,
                PackageBytes);
    BenchPair::printPair(u"counts and box listed"_s, u"program (counts + box window)"_s,
                         u"sqlite3 (same queries)"_s, pair);
    std::printf("  peak memory: program adds %.1f MB while opening the box; sqlite3 peak %.1f MB\n", programPeak,
                peakRun.peakMb);
    BenchPair::summary(u"draft box of 2000 x 50 KB with counts"_s, pair, u"sqlite3"_s, u"ms"_s,
                       u"ratio <= 2"_s);
    BenchPair::summary(u"draft box peak memory"_s, BenchPair::number(programPeak) + u" MB added"_s,
                       u"sqlite3 "_s + BenchPair::number(peakRun.peakMb) + u" MB"_s, QString(), u"printed"_s);
    closeConnection(QString::fromUtf16(LoginConnectionName));
    return 0;
}
