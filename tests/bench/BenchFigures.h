#pragma once
// Figures of a benchmark that runs the program's way and a reference way in turn: the
// minimum, median and maximum of each and the ratio of the medians, and the goal's row of
// scripts/bench.sh's closing table.

#include "BenchPair.h"

#include <QList>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstdio>

struct BenchFigures
{
    QList<double> ours;
    QList<double> reference;

    static void line(const char *label, QList<double> v)
    {
        std::sort(v.begin(), v.end());
        std::printf("  %-22s min %9.1f ms  median %9.1f ms  max %9.1f ms\n", label, v.first(), v.at(v.size() / 2),
                    v.last());
    }

    static double median(QList<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    }

    void print(const char *oursLabel, const char *referenceLabel, double target) const
    {
        line(oursLabel, ours);
        line(referenceLabel, reference);
        std::printf("  ratio of medians: %.2f (target <= %.2f)\n", median(ours) / median(reference), target);
    }

    // The goal's summary row: the medians of both sides and of the ratio round by round (the
    // rounds ran in turn, so each ratio pairs two neighbouring runs). Without reference figures
    // (its tool is not installed) the row says so and has no ratio.
    void summary(const QString &goal, const QString &referenceName, const QString &target) const
    {
        if (reference.isEmpty() || ours.isEmpty()) {
            BenchPair::summary(goal, ours.isEmpty() ? QString() : BenchPair::number(median(ours)) + QStringLiteral(" ms"),
                               referenceName + QStringLiteral(" (not installed)"), QString(), target);
            return;
        }
        BenchPair::Pair pair;
        for (qsizetype i = 0; i < std::min(ours.size(), reference.size()); ++i)
            pair.add(ours.at(i), reference.at(i));
        BenchPair::summary(goal, pair, referenceName, QStringLiteral("ms"), target);
    }
};

// The sqlite3 tool the reference runs; empty (and said on stderr) when it is not installed.
inline QString referenceTool()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        std::fprintf(stderr, "sqlite3 tool not found\n");
    return tool;
}
