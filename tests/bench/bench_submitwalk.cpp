// The submission walk over a full recipient list of 100000 lines: sorting the lines into
// valid, invalid and blank ones and joining the numbers, with and without the progress
// callback the window uses. Prints times; fails on nothing.

#include "SubmitWalk.h"
#include "ProgramState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const SubmitWalkResult plain = SubmitWalk::walk(lines);
        const double plainMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        int steps = 0;
        const SubmitWalkResult withProgress = SubmitWalk::walk(lines, [&](qsizetype) {
            ++steps;
            QCoreApplication::processEvents();
        });
        const double progressMs = timer.nsecsElapsed() / 1e6;
        std::printf("walk over %d lines: %.1f ms; with progress (%d steps): %.1f ms; valid %d, invalid %lld, "
                    "blank %d, %lld characters to send\n",
                    count, plainMs, steps, progressMs, withProgress.validCount, qlonglong(plain.invalid.size()),
                    plain.blankCount, qlonglong(plain.numbers.size()));
    }
    return 0;
}
