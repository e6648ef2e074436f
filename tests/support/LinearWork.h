#pragma once
// Work counted as the instructions a piece of code executes under callgrind: the same count on
// every run and every machine, whatever its speed, so a test can say that doubling one token of
// an input doubles the work rather than quadruples it, without timing anything.
//
// A test program measures its own code by starting itself again under callgrind with arguments
// of its choosing (measure()). In that run, the code between start() and each dump() is counted;
// every dump gives one figure, in order. Outside callgrind the calls do nothing.

#include <QList>
#include <QString>
#include <QStringList>

namespace LinearWork {

// Whether instructions can be counted here: valgrind is at hand and the build has no address
// sanitizer (whose shadow memory valgrind cannot run). Otherwise *why says what is missing.
bool available(QString *why);

// Runs `program arguments` under callgrind, counting nothing until the program calls start().
// The figures of its dumps in order; empty on a failure, with *error (its output included).
QList<qint64> measure(const QString &program, const QStringList &arguments, QString *error);

// In the measured run: counting starts here.
void start();
// The count since start() or the last dump() becomes the next figure; counting starts again at zero.
void dump();
// What was counted since start() or the last dump() is dropped (set-up that is no part of a figure).
void drop();

// The work of the larger of two sizes against the smaller: near 2 when the work grows with the
// size, near 4 when it grows with its square.
inline double ratio(qint64 small, qint64 large)
{
    return small > 0 ? double(large) / double(small) : 0;
}

} // namespace LinearWork
