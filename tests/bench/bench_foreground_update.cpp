// The earlier release's update run downloading one 50 MB file from the local operator service,
// against curl fetching the same file from the same server into a file, taken in turn. The aim
// is to stay within 1.2 times curl.

#include "BenchUpdateServer.h"
#include "BenchFigures.h"
#include "ForegroundUpdateThread.h"
#include "OperatorSim.h"
#include "TestFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// 50 << 20 is 52,428,800 bytes. The printed size shifts back by 20 and shows 50.
constexpr qint64 FileSize = qint64(50) << 20;
constexpr int Rounds = 5;

QString writeFixture(const QString &folder)
{
    QFile in(OperatorSim::defaultFixture());
    in.open(QIODevice::ReadOnly);
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    root.insert(u"update"_s, QJsonObject{
        {u"path"_s, u"/update/"_s}, {u"subSys"_s, u"Tallowmere"_s},
        {u"files"_s, QJsonArray{QJsonObject{{u"name"_s, u"big.dat"_s}, {u"version"_s, u"3.0.2.0"_s},
                                            {u"size"_s, FileSize}}}}});
    const QString path = folder + u"/bench_update_fixture.json"_s;
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(root).toJson());
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir fixtures;
    OperatorSim sim;
    TestFolder folder(false);
    QString curl;
    // On success, startUpdateServer also fills curl with the path of the curl executable used
    // below.
    if (!startUpdateServer(sim, writeFixture(fixtures.path()), folder, &curl))
        return 1;
    const QString downloaded = folder.filePath(u"update/big.dat"_s);
    const QString reference = folder.filePath(u"curl.dat"_s);

    BenchFigures figures;
    for (int round = 0; round < Rounds; ++round) {
        QFile::remove(downloaded);
        // Each round downloads afresh: the last round's hand-over never reached an updater.
        QFile::remove(folder.filePath(u"update/handover.ini"_s));
        QElapsedTimer timer;
        timer.start();
        {
            ForegroundUpdateThread thread(folder.path(), u"3.0.1.8"_s);
            thread.start();
            thread.wait();
        }
        figures.ours.append(timer.nsecsElapsed() / 1e6);
        if (QFileInfo(downloaded).size() != FileSize) {
            std::fprintf(stderr, "the run did not download the file\n");
            return 1;
        }

        // Removed first so a file left by the previous round cannot pass the size check.
        QFile::remove(reference);
        QProcess p;
        timer.start();
        // -f makes curl exit non-zero on an HTTP error, and waitForFinished(-1) waits with no time
        // limit.
        p.start(curl, {u"-s"_s, u"-f"_s, u"-o"_s, reference, sim.updateBaseUrl() + u"big.dat"_s});
        p.waitForFinished(-1);
        figures.reference.append(timer.nsecsElapsed() / 1e6);
        if (p.exitCode() != 0 || QFileInfo(reference).size() != FileSize) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        std::printf("round %d: program %.1f ms, curl %.1f ms\n", round + 1, figures.ours.last(),
                    figures.reference.last());
    }
    std::printf("bench_foreground_update: one file of %lld MB (the program also fetches the list), %d rounds in "
                "turn\n",
                FileSize >> 20, Rounds);
    figures.print("program update run:", "curl same file:", 1.2);
    figures.summary(u"earlier release update run, one %1 MB file"_s.arg(FileSize >> 20), u"curl"_s,
                    u"ratio <= 1.2"_s);
    return 0;
}
