#pragma once
// How a program a test started ended: by itself, with the exit code the test expects. A crash, a
// kill or a sanitizer report at exit fails the check, however the program behaved before it. Under
// ctest a sanitizer report ends a program with SanitizerExitCode (set in the tests' environment),
// which no program of ours ends with, so a report never passes for an expected failure.

#include <QProcess>
#include <QString>

namespace ProgramEnd {

inline constexpr int SanitizerExitCode = BRISVANE_SANITIZER_EXIT_CODE;

// Waits up to `msecs` for the process to end (one still running then is killed). Empty when it
// ended by itself with `expected`; else what happened instead, with what it wrote.
inline QString unexpected(QProcess &process, int expected = 0, int msecs = 30000)
{
    QString how;
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(msecs)) {
        process.kill();
        process.waitForFinished(5000);
        how = QStringLiteral("still running after %1 ms").arg(msecs);
    } else if (process.exitStatus() != QProcess::NormalExit) {
        how = QStringLiteral("crashed");
    } else if (process.exitCode() == expected) {
        return QString();
    } else if (process.exitCode() == SanitizerExitCode) {
        how = QStringLiteral("a sanitizer report (exit code %1)").arg(SanitizerExitCode);
    } else {
        how = QStringLiteral("exit code %1, not %2").arg(process.exitCode()).arg(expected);
    }
    return QStringLiteral("%1 ended with %2: %3")
        .arg(process.program(), how,
             QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError()));
}

} // namespace ProgramEnd

// Fails the test unless the check (ProgramEnd::unexpected, ProgramRunner::unexpectedEnd) came out empty.
#define VERIFY_PROGRAM_END(check)                                                                            \
    do {                                                                                                     \
        const QString unexpectedEnd_ = (check);                                                              \
        QVERIFY2(unexpectedEnd_.isEmpty(), qPrintable(unexpectedEnd_));                                      \
    } while (false)
