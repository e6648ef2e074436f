// The updater's journaled install of a release of 3,000 files of 1 KB and 20 of 1 MB over an
// installed one, against cp copying the same files over the same targets followed by sync of
// the file system. Rounds interleaved, each on a freshly prepared folder (not timed); prints
// min, median and max of both sides and of their ratio.

#include "BenchPair.h"
#include "UpdateInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int SmallFiles = 3000;
constexpr int LargeFiles = 20;
constexpr int Rounds = 5;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// An installed release in folder, and the next one under from (update/ for the updater).
void prepare(const QString &folder, const QString &from, bool handOver)
{
    QByteArray list;
    for (int i = 0; i < SmallFiles + LargeFiles; ++i) {
        const bool large = i >= SmallFiles;
        const QString name = (large ? u"lib/big%1.dat"_s : u"data/f%1.dat"_s).arg(i, 4, 10, QChar(u'0'));
        const qsizetype size = large ? 1024 * 1024 : 1024;
        writeFile(folder + name, QByteArray(size, 'o'));
        writeFile(from + name, QByteArray(size, 'n'));
        list += "[" + name.toUtf8() + "]\r\nx=1\r\n";
    }
    if (handOver)
        writeFile(folder + u"update/handover.ini"_s, list);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("bench_update_install: %d files of 1 KB and %d of 1 MB replaced\n", SmallFiles, LargeFiles);
    const BenchPair::Pair pair = BenchPair::interleave(
        Rounds,
        [] {
            QTemporaryDir dir;
            const QString folder = dir.path() + u'/';
            prepare(folder, folder + u"update/"_s, true);
            const double start = BenchPair::nowMs();
            const UpdateInstall::Result result = UpdateInstall::install(folder);
            const double elapsed = BenchPair::nowMs() - start;
            if (result.outcome != UpdateInstall::Outcome::Installed) {
                std::fprintf(stderr, "install refused: %s\n", qPrintable(result.error));
                std::exit(1);
            }
            return elapsed;
        },
        [] {
            QTemporaryDir dir;
            const QString folder = dir.path() + u"/installed/"_s;
            const QString from = dir.path() + u"/next/"_s;
            prepare(folder, from, false);
            const double start = BenchPair::nowMs();
            BenchPair::runProcess({u"cp"_s, u"-r"_s, from + u'.', folder});
            BenchPair::runProcess({u"sync"_s, u"-f"_s, folder});
            return BenchPair::nowMs() - start;
        });
    BenchPair::printPair(u"install over an installed release"_s, u"journaled install"_s, u"cp -r, then sync -f"_s,
                         pair);
    BenchPair::summary(u"update install, 3,020 files"_s, pair, u"cp+sync"_s, u"ms"_s, u"report"_s);
    return 0;
}
