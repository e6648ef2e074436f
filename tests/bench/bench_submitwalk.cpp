// The submission walk over a full recipient list of 100000 lines: sorting the lines into
// valid, invalid and blank ones and joining the numbers, with and without the progress
// callback the window uses, interleaved round by round. There is no outside program doing the
// same; the walk with progress is set against the plain walk. Prints times; fails on nothing.

#include "BenchPair.h"
#include "SubmitWalk.h"
#include "ProgramState.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^\\d{12}$"_s);

    QRandomGenerator rng(42);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int kind = int(rng.bounded(100));
        if (kind == 0)
            lines.append(u"  "_s);
        else if (kind < 3)
            lines.append(u"1380013800x"_s);
        else if (kind < 10)
            lines.append(QString::number(10000000000LL + qint64(rng.bounded(89999999999.0))).rightJustified(12, u'0'));
        else
            lines.append(QString::number(13000000000LL + qint64(rng.bounded(6999999999.0))));
    }

    int steps = 0;
    SubmitWalkResult plain;
    SubmitWalkResult withProgress;
    const BenchPair::Pair pair = BenchPair::interleave(
        5,
        [&] {
            steps = 0;
            const double start = BenchPair::nowMs();
            withProgress = SubmitWalk::walk(lines, [&](qsizetype) {
                ++steps;
                QCoreApplication::processEvents();
            });
            return BenchPair::nowMs() - start;
        },
        [&] {
            const double start = BenchPair::nowMs();
            plain = SubmitWalk::walk(lines);
            return BenchPair::nowMs() - start;
        });
    std::printf("bench_submitwalk: walk over %d lines: valid %d, invalid %lld, blank %d, %lld characters to send\n",
                count, withProgress.validCount, qlonglong(plain.invalid.size()), plain.blankCount,
                qlonglong(plain.numbers.size()));
    BenchPair::printPair(u"submission walk"_s, u"with progress (%1 steps)"_s.arg(steps), u"without progress"_s, pair);
    BenchPair::summary(u"submission walk over 100000 lines"_s, pair, u"walk without progress"_s, u"ms"_s,
                       u"(no outside reference)"_s);

    // A rule that runs away on every line: each check gives up at the bound, so the walk stays
    // bounded however the rule was written.
    MobileRegExpr.setExpression(u"^((\\d+)+)+$"_s);
    const QStringList runaway(count, u"1380013800x"_s);
    const double start = BenchPair::nowMs();
    const SubmitWalkResult bounded = SubmitWalk::walk(runaway);
    std::printf("  runaway rule ^((\\d+)+)+$ on %d lines that make it run away: %.1f ms (%.1f us a line), "
                "%lld invalid\n",
                count, BenchPair::nowMs() - start, (BenchPair::nowMs() - start) * 1000.0 / count,
                qlonglong(bounded.invalid.size()));
    return 0;
}
