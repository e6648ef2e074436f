/*
 * Runs the given test functions of this test program again in a child process with LC_ALL, LANG
 * and TZ replaced, and returns the child's merged output and its exit code.
 */
#include "LocaleRuns.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

LocaleRun runUnderLocale(const QString &locale, const QString &timeZone, const QStringList &testFunctions)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, locale);
    env.insert(u"LANG"_s, locale);
    env.insert(u"TZ"_s, timeZone);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), testFunctions);
    LocaleRun run;
    // The ceiling is four minutes. A child still running then is killed and reaped, and the run
    // keeps exitCode -1.
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        run.output = u"the child run did not end: "_s + child.errorString();
        return run;
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    // A crash also reads as -1.
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return run;
}
