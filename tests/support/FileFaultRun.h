#pragma once
// Runs a program with the file-fault library (tests/faults) loaded first, set to fail call n of
// the program's own folder, and reads back which call it failed.

#include <QProcessEnvironment>
#include <QString>

namespace FileFaultRun {

// What LD_PRELOAD must hold for a program of this build: the fault library, after the address
// sanitizer's runtime where this test runs under it (the runtime insists on being loaded first,
// and its own versions of the file calls then pass them on to the fault library).
QString preload();

// The variables that fail call n (from 1) of calls on files under folder, the failed call going
// to report; calls as the library's BRISVANE_FAULT_CALLS (empty: all), skip its file-name
// patterns left out.
void setUp(QProcessEnvironment &environment, const QString &folder, long n, const QString &report,
           const QString &calls = QString(), const QString &skip = QString());
// Which call the run failed ("<call> <errno> <path>"); empty when it made fewer than n calls.
QString failedCall(const QString &report);
// How many calls a run that failed none made; -1 when it failed one or did not end normally.
long passedCalls(const QString &report);

} // namespace FileFaultRun
