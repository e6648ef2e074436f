/*
 * Counts executed instructions with callgrind. measure() reruns a program under valgrind with
 * instrumentation off at start, then reads one figure from each numbered dump file the run wrote.
 * start(), dump() and drop() are the requests the measured program makes on itself. available()
 * says beforehand whether a measurement can run at all here.
 */
#include "LinearWork.h"

#include "Sanitizer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <valgrind/callgrind.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace LinearWork {

bool available(QString *why)
{
    // The sanitizer build is checked first, because no valgrind installation can run it.
    if (Sanitizer::Address) {
        *why = u"the address sanitizer's shadow memory cannot run under valgrind"_s;
        return false;
    }
    if (QStandardPaths::findExecutable(u"valgrind"_s).isEmpty()) {
        *why = u"valgrind is not installed (scripts/install-deps.sh installs it)"_s;
        return false;
    }
    return true;
}

QList<qint64> measure(const QString &program, const QStringList &arguments, QString *error)
{
    // The dump files go into a fresh temporary folder that is removed when dir goes.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = u"no temporary folder"_s;
        return {};
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // With --instr-atstart=no, nothing is counted until the program calls start().
    run.start(u"valgrind"_s,
              QStringList{u"--tool=callgrind"_s, u"--instr-atstart=no"_s,
                          u"--callgrind-out-file="_s + dir.filePath(u"work"_s), program} +
                  arguments);
    // Under valgrind a program runs tens of times slower; the runs measured here take seconds.
    if (!run.waitForFinished(240000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        // A run that hung past 240 seconds or failed is killed, and its merged output goes into
        // *error.
        run.kill();
        run.waitForFinished();
        *error = u"the measured run failed: "_s + QString::fromLocal8Bit(run.readAll());
        return {};
    }
    // Every dump is a file of its own, "work.1", "work.2", …; the one at the exit is "work".
    QList<std::pair<int, QString>> dumps;
    // The exit dump "work" does not match "work.*", so only the program's own dumps become
    // figures. "work.12" gives mid(5) = "12".
    for (const QString &name : QDir(dir.path()).entryList({u"work.*"_s}, QDir::Files)) {
        bool ok = false;
        const int number = name.mid(5).toInt(&ok);
        if (ok)
            dumps.append({number, dir.filePath(name)});
    }
    // Sorting by number puts "work.10" after "work.2", where name order would not.
    std::sort(dumps.begin(), dumps.end());
    QList<qint64> figures;
    for (const auto &dump : std::as_const(dumps)) {
        QFile file(dump.second);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = u"cannot read "_s + dump.second;
            return {};
        }
        qint64 figure = -1;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The last "totals:" or "summary:" line wins, and its first number is the figure:
            // "totals: 123456" gives 123456.
            if (line.startsWith("totals:") || line.startsWith("summary:"))
                figure = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        }
        // A dump with no such line fails the whole measurement rather than leaving a gap in the
        // figures.
        if (figure < 0) {
            *error = u"no count in "_s + dump.second;
            return {};
        }
        figures.append(figure);
    }
    return figures;
}

void start()
{
    CALLGRIND_START_INSTRUMENTATION;
}

void dump()
{
    CALLGRIND_DUMP_STATS;
}

void drop()
{
    CALLGRIND_ZERO_STATS;
}

} // namespace LinearWork
