// SortLargeStringList on a million random 11-digit numbers (with duplicates) against
// `LC_ALL=C sort -u` on the same lines. Prints both times and their ratio.

#include "ProgramState.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;

    // About one line in ten repeats an earlier number.
    QRandomGenerator rng(20240501);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rng.bounded(10) == 0)
            lines.append(lines.at(rng.bounded(i)));
        else
            lines.append(QString::number(13000000000LL + qint64(rng.bounded(9000000000.0))));
    }

    QTemporaryDir dir;
    const QString input = dir.filePath(u"numbers.txt"_s);
    const QString output = dir.filePath(u"sorted.txt"_s);
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(lines.join(u'\n').toLatin1());
        f.write("\n");
    }

    QElapsedTimer timer;
    timer.start();
    SortLargeStringList(lines);
    const double ours = timer.nsecsElapsed() / 1e6;

    QProcess sort;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s);
    sort.setProcessEnvironment(env);
    sort.setStandardOutputFile(output);
    timer.restart();
    sort.start(u"sort"_s, {u"-u"_s, input});
    sort.waitForFinished(-1);
    const double theirs = timer.nsecsElapsed() / 1e6;

    QFile sorted(output);
    qsizetype sortLines = -1;
    bool same = false;
    if (sorted.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> expected = sorted.readAll().trimmed().split('\n');
        sortLines = expected.size();
        same = sortLines == lines.size();
        for (qsizetype i = 0; same && i < lines.size(); ++i)
            same = lines.at(i).toLatin1() == expected.at(i);
    }

    std::printf("lines:                %d\n", count);
    std::printf("distinct:             %lld (sort -u: %lld, same order: %s)\n", (long long)lines.size(),
                (long long)sortLines, same ? "yes" : "NO");
    std::printf("SortLargeStringList:  %.1f ms\n", ours);
    std::printf("LC_ALL=C sort -u:     %.1f ms\n", theirs);
    std::printf("ratio (ours / sort):  %.2f\n", theirs > 0 ? ours / theirs : 0.0);
    return same ? 0 : 1;
}
