#pragma once
// Runs test functions of the running test program once more, in a child process under another
// locale and time zone, so that what formats or parses dates and numbers is checked under more
// than the locale the suite runs in.

#include <QString>
#include <QStringList>

struct LocaleRun
{
    int exitCode = -1;
    QString output;  // the child's standard output and error, for the failure message
};

LocaleRun runUnderLocale(const QString &locale, const QString &timeZone, const QStringList &testFunctions);
