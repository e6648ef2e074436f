// The background update downloading 20 files of 5 MB (100 MB in all) from the local operator
// service into an empty update folder, against curl fetching the same URLs (the list and the 20
// files) from the same server in one process. Rounds interleaved; prints min, median and max
// of both sides and of their ratio. The aim is to stay within 1.2 times curl.

#include "BenchUpdateServer.h"
#include "BenchPair.h"
#include "OperatorSim.h"
#include "TestFolder.h"
#include "UpdateList.h"
#include "UpdateThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int FileCount = 20;
constexpr qint64 FileSize = qint64(5) << 20;
constexpr int Rounds = 7;

// The list must name the program itself, or the run takes it for an error page.
QString fileName(int i)
{
    return i == 0 ? QString::fromUtf16(UpdateList::ProgramSection) : u"part%1.dat"_s.arg(i + 1, 2, 10, QChar(u'0'));
}

QString writeFixture(const QString &folder)
{
    return OperatorSim::fixtureVariant(folder, [](QJsonObject &root) {
        QJsonArray files;
        for (int i = 0; i < FileCount; ++i)
            files.append(QJsonObject{{u"name"_s, fileName(i)}, {u"version"_s, u"3.0.3.0"_s}, {u"size"_s, FileSize}});
        root.insert(u"update"_s, QJsonObject{{u"path"_s, u"/update/"_s}, {u"subSys"_s, u"Tallowmere"_s},
                                             {u"version"_s, u"3.0.3.0"_s}, {u"files"_s, files}});
    });
}

bool allDownloaded(const QString &folder)
{
    for (int i = 0; i < FileCount; ++i) {
        if (QFileInfo(folder + u'/' + fileName(i)).size() != FileSize)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir fixtures;
    OperatorSim sim;
    TestFolder folder(false);
    QString curl;
    if (!startUpdateServer(sim, writeFixture(fixtures.path()), folder, &curl))
        return 1;
    const QString updateFolder = folder.filePath(u"update"_s);
    const QString curlFolder = folder.filePath(u"curl"_s);

    // curl's run: the list, then every file, one connection, each body into its own file.
    QStringList curlArgs{curl, u"-s"_s, u"-f"_s};
    curlArgs << u"-o"_s << curlFolder + u"/Tallowmere.html"_s << sim.updateBaseUrl() + u"Tallowmere.html"_s;
    for (int i = 0; i < FileCount; ++i)
        curlArgs << u"-o"_s << curlFolder + u'/' + fileName(i) << sim.updateBaseUrl() + fileName(i);

    bool failed = false;
    const BenchPair::Pair pair = BenchPair::interleave(
        Rounds,
        [&] {
            // A run that finds no stored list downloads every file.
            QDir(updateFolder).removeRecursively();
            QDir(folder.filePath(u"temp"_s)).removeRecursively();
            const double start = BenchPair::nowMs();
            {
                UpdateThread thread(folder.path(), u"3.0.2.9"_s);
                thread.start();
                thread.wait();
            }
            const double ms = BenchPair::nowMs() - start;
            if (!allDownloaded(updateFolder)) {
                std::fprintf(stderr, "the update run did not download every file\n");
                failed = true;
            }
            return ms;
        },
        [&] {
            QDir(curlFolder).removeRecursively();
            QDir().mkpath(curlFolder);
            const BenchPair::ProcessRun run = BenchPair::runProcess(curlArgs);
            if (run.exitCode != 0 || !allDownloaded(curlFolder)) {
                std::fprintf(stderr, "curl failed (exit %d)\n", run.exitCode);
                failed = true;
            }
            return run.ms;
        });
    if (failed)
        return 1;
    std::printf("bench_update: the update list and %d files of %lld MB (%lld MB in all)\n", FileCount,
                FileSize >> 20, (FileSize * FileCount) >> 20);
    BenchPair::printPair(u"background update into an empty update folder"_s, u"update thread"_s,
                         u"curl, same URLs, one process"_s, pair);
    BenchPair::summary(u"update download 20 files, 100 MB"_s, pair, u"curl"_s, u"ms"_s, u"<= 1.2"_s);
    return 0;
}
