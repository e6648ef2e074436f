// The de-duplication's computation as a whole process against `LC_ALL=C sort -u`, both timed the
// same way: each reads the same file of numbers, writes its distinct lines to a file and ends.
// The program's side is this benchmark run again as a child with --dedup, doing what the
// de-duplicate button does with the list's text (RecipientList::deduplicate). From 250,000 to
// 4,000,000 lines, interleaved rounds; prints times, peak memory above each program's run on no
// input, and how the time grows against n log n. Fails on nothing.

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
    QMap<int, double> ownMedian;
    QMap<int, double> sortMedian;
    for (const int count : std::as_const(sizes)) {
        const QString input = dir.filePath(u"numbers.txt"_s);
        const QString ours = dir.filePath(u"ours.txt"_s);
        const QString theirs = dir.filePath(u"theirs.txt"_s);
        if (!writeNumbers(input, count, 20240501))
            return 1;
        bool failed = false;
        const int rounds = count >= 2000000 ? 3 : 5;
        const BenchPair::Pair time = BenchPair::interleave(
            rounds,
            [&] {
                const BenchPair::ProcessRun run = BenchPair::runProcess({self, u"--dedup"_s, input}, ours);
                failed = failed || run.exitCode != 0;
                return run.ms;
            },
            [&] {
                const BenchPair::ProcessRun run =
                    BenchPair::runProcess({u"sort"_s, u"-u"_s, input}, theirs, {u"LC_ALL=C"_s});
                failed = failed || run.exitCode != 0;
                return run.ms;
            });
        const bool same = !failed && fileBytes(ours) == fileBytes(theirs);
        const BenchPair::Pair memory = BenchPair::interleave(
            1,
            [&] {
                return BenchPair::runProcess({self, u"--dedup"_s, input}, QString(), {}, true).peakMb - ownBase;
            },
            [&] {
                return BenchPair::runProcess({u"sort"_s, u"-u"_s, input}, QString(), {u"LC_ALL=C"_s}, true).peakMb
                       - sortBase;
            });
        ownMedian.insert(count, time.program.median());
        sortMedian.insert(count, time.reference.median());

        const QString size = QString::number(count) + u" lines"_s;
        std::printf(" %s (same output as sort -u: %s)\n", qPrintable(size), same ? "yes" : "NO");
        BenchPair::printPair(u"whole process, file in and file out"_s, u"de-duplication"_s,
                             u"LC_ALL=C sort -u"_s, time);
        BenchPair::printPair(u"peak memory above the run on no input"_s, u"de-duplication"_s,
                             u"LC_ALL=C sort -u"_s, memory, "MB");
        if (count == 1000000 || count == 4000000) {
            BenchPair::summary(u"de-dup "_s + size + u" as a whole process"_s, time, u"sort -u"_s, u"ms"_s,
                               u"ratio <= 0.5"_s);
            BenchPair::summary(u"de-dup "_s + size + u" as a whole process: peak memory"_s, memory, u"sort -u"_s,
                               u"MB"_s, u"ratio <= 1.0"_s);
        }
    }

    // Growth: each size's median time against the smallest size's, beside n log n.
    if (ownMedian.size() > 1) {
        const int first = ownMedian.firstKey();
        const auto nlogn = [](double n) { return n * std::log2(n); };
        std::printf("  growth against %d lines (time ratio; n log n ratio)\n", first);
        for (auto it = ownMedian.cbegin(); it != ownMedian.cend(); ++it) {
            std::printf("    %8d lines: de-duplication %5.2f, sort -u %5.2f, n log n %5.2f\n", it.key(),
                        it.value() / ownMedian.value(first), sortMedian.value(it.key()) / sortMedian.value(first),
                        nlogn(it.key()) / nlogn(first));
        }
        if (ownMedian.contains(1000000) && ownMedian.contains(4000000)) {
            const double ours = ownMedian.value(4000000) / ownMedian.value(1000000);
            const double sorts = sortMedian.value(4000000) / sortMedian.value(1000000);
            const double bound = nlogn(4000000) / nlogn(1000000);
            BenchPair::summary(u"de-dup growth 1000000 -> 4000000 lines"_s,
                               u"time x"_s + BenchPair::number(ours, 2),
                               u"sort -u x"_s + BenchPair::number(sorts, 2),
                               BenchPair::number(ours / bound, 2) + u" of n log n"_s,
                               u"<= n log n (x"_s + BenchPair::number(bound, 2) + u')');
        }
    }
    return 0;
}
