#pragma once
// What every benchmark shares: the program's side and its reference run interleaved for several
// rounds, each timed the same way; the figures are printed as min / median / max of each side and
// of their ratio; a whole process is timed from its start to its exit together with its peak
// memory; and every goal ends in one summary line that scripts/bench.sh gathers into its closing
// table. Benchmarks print figures and never fail on time.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace BenchPair {

struct Figures
{
    QList<double> values;

    double at(double q) const
    {
        if (values.isEmpty())
            return 0;
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        return v.at(qsizetype(q * double(v.size() - 1) + 0.5));
    }
    double min() const { return at(0); }
    double median() const { return at(0.5); }
    double max() const { return at(1); }
};

struct Pair
{
    Figures program;
    Figures reference;
    Figures ratio;  // program / reference, round by round

    void add(double programValue, double referenceValue)
    {
        program.values.append(programValue);
        reference.values.append(referenceValue);
        ratio.values.append(referenceValue > 0 ? programValue / referenceValue : 0);
    }
};

inline double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs both sides once per round, the program first in even rounds and the reference first in odd
// ones, so that a drift of the machine falls on both alike. Each function returns its own figure
// (a time, or anything else measured the same way on both sides).
inline Pair interleave(int rounds, const std::function<double()> &program, const std::function<double()> &reference)
{
    Pair pair;
    for (int round = 0; round < rounds; ++round) {
        double p = 0;
        double r = 0;
        if (round % 2 == 0) {
            p = program();
            r = reference();
        } else {
            r = reference();
            p = program();
        }
        pair.add(p, r);
    }
    return pair;
}

inline void printFigures(const char *name, const Figures &f, const char *unit)
{
    std::printf("    %-34s min %9.2f  median %9.2f  max %9.2f %s\n", name, f.min(), f.median(), f.max(), unit);
}

inline void printPair(const QString &title, const QString &programName, const QString &referenceName,
                      const Pair &pair, const char *unit = "ms")
{
    std::printf("  %s (%lld rounds, interleaved)\n", qPrintable(title), qlonglong(pair.program.values.size()));
    printFigures(qPrintable(programName), pair.program, unit);
    printFigures(qPrintable(referenceName), pair.reference, unit);
    printFigures("ratio", pair.ratio, "");
    std::fflush(stdout);
}

// One row of the closing table. Fields are separated by tabs; scripts/bench.sh picks up every
// line that starts with "SUMMARY".
inline void summary(const QString &goal, const QString &program, const QString &reference, const QString &ratio,
                    const QString &target)
{
    std::printf("SUMMARY\t%s\t%s\t%s\t%s\t%s\n", qPrintable(goal), qPrintable(program), qPrintable(reference),
                qPrintable(ratio), qPrintable(target));
    std::fflush(stdout);
}

inline QString number(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

// The summary row of a pair: medians of both sides and of the ratio.
inline void summary(const QString &goal, const Pair &pair, const QString &referenceName, const QString &unit,
                    const QString &target, int decimals = 1)
{
    summary(goal, number(pair.program.median(), decimals) + u' ' + unit,
            referenceName + u' ' + number(pair.reference.median(), decimals) + u' ' + unit,
            number(pair.ratio.median(), 2) + u" (" + number(pair.ratio.min(), 2) + u'-' + number(pair.ratio.max(), 2)
                + u')',
            target);
}

struct ProcessRun
{
    double ms = -1;
    double peakMb = -1;  // -1 when not measured
    int exitCode = -1;
};

// Starts a program, waits for it and returns its wall time from start to exit. stdoutPath, when
// given, receives its standard output; extraEnv entries ("NAME=value") are added to the
// environment. With measurePeak the program runs under /usr/bin/time, which reports its peak
// resident memory (the rusage of a child started straight from this large process would count
// this process's memory too); its wall time then includes that of time, so time pairs are taken
// without it.
inline ProcessRun runProcess(QStringList args, const QString &stdoutPath = QString(),
                             const QStringList &extraEnv = QStringList(), bool measurePeak = false)
{
    ProcessRun run;
    const QString peakFile = QStringLiteral("/tmp/bench-peak-%1.txt").arg(getpid());
    if (measurePeak) {
        if (!QFile::exists(QStringLiteral("/usr/bin/time")))
            measurePeak = false;
        else
            args = QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("%M"),
                               QStringLiteral("-o"), peakFile} + args;
    }
    std::vector<QByteArray> argBytes;
    for (const QString &a : std::as_const(args))
        argBytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envBytes;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = false;
        for (const QString &x : extraEnv)
            replaced = replaced || entry.startsWith(QByteArray(x.section(u'=', 0, 0).toLocal8Bit() + '='));
        if (!replaced)
            envBytes.push_back(entry);
    }
    for (const QString &x : extraEnv)
        envBytes.push_back(x.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = stdoutPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(stdoutPath);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const double start = nowMs();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv.front(), std::strerror(rc));
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.ms = nowMs() - start;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (measurePeak) {
        QFile f(peakFile);
        if (f.open(QIODevice::ReadOnly)) {
            // The last line holds the figure; a line before it may say how the program ended.
            const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
            run.peakMb = lines.last().trimmed().toDouble() / 1024.0;
        }
        f.remove();
    }
    return run;
}

// This process's resident memory and its peak since the last resetPeak(), in MB.
inline double statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
inline double residentMb() { return statusMb("VmRSS:"); }
inline double peakMb() { return statusMb("VmHWM:"); }
// Gives freed memory back first, so that the peak that follows counts what is allocated after.
inline void resetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace BenchPair
