// The de-duplication's computation as a whole process against `LC_ALL=C sort -u`, both timed the
// same way: each reads the same file of numbers, writes its distinct lines to a file and ends.
// The program's side is this benchmark run again as a child with --dedup, doing what the
// de-duplicate button does with the list's text (RecipientList::deduplicate). From 250,000 to
// 4,000,000 lines, every size in every round, each pair interleaved; prints times, peak memory
// above each program's run on no input, and how the time grows against n log n, round by round.
// Fails on nothing.

#include "BenchPair.h"
#include "RecipientList.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The child: the distinct lines of a file on standard output.
int dedupFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    QString text = QString::fromUtf8(in.readAll());
    in.close();
    const RecipientList::DedupResult result = RecipientList::deduplicate(std::move(text));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 2;
    if (result.numbers.count > 0) {
        out.write(result.numbers.text.toUtf8());
        out.write("\n");
    }
    return 0;
}

// Eleven-digit numbers, about one line in ten repeating an earlier one.
bool writeNumbers(const QString &path, int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    std::vector<qint64> numbers;
    numbers.reserve(size_t(count));
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 12);
    for (int i = 0; i < count; ++i) {
        qint64 n = 0;
        if (i > 0 && rng.bounded(10) == 0)
            n = numbers[size_t(rng.bounded(i))];
        else
            n = 13000000000LL + qint64(rng.bounded(6999999999.0));
        numbers.push_back(n);
        bytes += QByteArray::number(n);
        bytes += '\n';
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--dedup") == 0)
        return dedupFile(QString::fromLocal8Bit(argv[2]));

    QList<int> sizes{250000, 500000, 1000000, 2000000, 4000000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.append(QByteArray(argv[i]).toInt());
    }
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;
    const QString empty = dir.filePath(u"empty.txt"_s);
    QFile(empty).open(QIODevice::WriteOnly);
    const double ownBase = BenchPair::runProcess({self, u"--dedup"_s, empty}, QString(), {}, true).peakMb;
    const double sortBase = BenchPair::runProcess({u"sort"_s, u"-u"_s, empty}, QString(), {u"LC_ALL=C"_s}, true).peakMb;

    std::printf("bench_sortlarge: the de-duplication as a whole process against LC_ALL=C sort -u, file in, file out\n");
    std::printf("  on no input: de-duplication %.1f MB, sort -u %.1f MB peak resident\n", ownBase, sortBase);
    // Every size in every round, so the growth from one size to the next is taken from runs made
    // side by side, whatever else the machine does over the whole benchmark.
    struct Size
    {
        int count = 0;
        QString input;
        BenchPair::Pair time;
        bool failed = false;
    };
    std::vector<Size> runs;
    for (const int count : std::as_const(sizes)) {
        const QString input = dir.filePath(u"numbers-%1.txt"_s.arg(count));
        if (!writeNumbers(input, count, 20240501))
            return 1;
        runs.push_back(Size{count, input, {}, false});
    }
    const QString ours = dir.filePath(u"ours.txt"_s);
    const QString theirs = dir.filePath(u"theirs.txt"_s);
    constexpr int Rounds = 5;
    for (int round = 0; round < Rounds; ++round) {
        for (Size &size : runs) {
            const BenchPair::Pair once = BenchPair::interleave(
                1,
                [&] {
                    const BenchPair::ProcessRun run = BenchPair::runProcess({self, u"--dedup"_s, size.input}, ours);
                    size.failed = size.failed || run.exitCode != 0;
                    return run.ms;
                },
                [&] {
                    const BenchPair::ProcessRun run =
                        BenchPair::runProcess({u"sort"_s, u"-u"_s, size.input}, theirs, {u"LC_ALL=C"_s});
                    size.failed = size.failed || run.exitCode != 0;
                    return run.ms;
                });
            size.time.add(once.program.values.first(), once.reference.values.first());
            if (round == 0)
                size.failed = size.failed || fileBytes(ours) != fileBytes(theirs);
        }
    }

    for (const Size &size : runs) {
        const BenchPair::Pair memory = BenchPair::interleave(
            1,
            [&] {
                return BenchPair::runProcess({self, u"--dedup"_s, size.input}, QString(), {}, true).peakMb - ownBase;
            },
            [&] {
                return BenchPair::runProcess({u"sort"_s, u"-u"_s, size.input}, QString(), {u"LC_ALL=C"_s}, true).peakMb
                       - sortBase;
            });
        const QString name = QString::number(size.count) + u" lines"_s;
        std::printf(" %s (same output as sort -u: %s)\n", qPrintable(name), size.failed ? "NO" : "yes");
        BenchPair::printPair(u"whole process, file in and file out"_s, u"de-duplication"_s, u"LC_ALL=C sort -u"_s,
                             size.time);
        BenchPair::printPair(u"peak memory above the run on no input"_s, u"de-duplication"_s, u"LC_ALL=C sort -u"_s,
                             memory, "MB");
        if (size.count == 1000000 || size.count == 4000000) {
            BenchPair::summary(u"de-dup "_s + name + u" as a whole process"_s, size.time, u"sort -u"_s, u"ms"_s,
                               u"ratio <= 0.5"_s);
            BenchPair::summary(u"de-dup "_s + name + u" as a whole process: peak memory"_s, memory, u"sort -u"_s,
                               u"MB"_s, u"ratio <= 1.0"_s);
        }
    }

    // Growth: each size's time against the smallest size's in the same round, beside n log n.
    const auto nlogn = [](double n) { return n * std::log2(n); };
    auto growth = [&](const Size &from, const Size &to) {
        BenchPair::Pair g;
        for (int round = 0; round < Rounds; ++round)
            g.add(to.time.program.values.at(round) / from.time.program.values.at(round),
                  to.time.reference.values.at(round) / from.time.reference.values.at(round));
        return g;
    };
    if (runs.size() > 1) {
        std::printf("  growth against %d lines, medians of the rounds (n log n beside)\n", runs.front().count);
        for (const Size &size : runs) {
            const BenchPair::Pair g = growth(runs.front(), size);
            std::printf("    %8d lines: de-duplication x%5.2f, sort -u x%5.2f, n log n x%5.2f\n", size.count,
                        g.program.median(), g.reference.median(), nlogn(size.count) / nlogn(runs.front().count));
        }
    }
    const auto million = std::find_if(runs.begin(), runs.end(), [](const Size &s) { return s.count == 1000000; });
    const auto four = std::find_if(runs.begin(), runs.end(), [](const Size &s) { return s.count == 4000000; });
    if (million != runs.end() && four != runs.end()) {
        const BenchPair::Pair g = growth(*million, *four);
        const double bound = nlogn(4000000) / nlogn(1000000);
        BenchPair::summary(u"de-dup growth 1000000 -> 4000000 lines"_s,
                           u"time x"_s + BenchPair::number(g.program.median(), 2),
                           u"sort -u x"_s + BenchPair::number(g.reference.median(), 2),
                           BenchPair::number(g.program.median() / bound, 2) + u" of n log n ("_s
                               + BenchPair::number(g.program.min() / bound, 2) + u'-'
                               + BenchPair::number(g.program.max() / bound, 2) + u')',
                           u"<= n log n (x"_s + BenchPair::number(bound, 2) + u')');
    }
    return 0;
}
