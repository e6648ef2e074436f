#pragma once
// The program's log: a root logger configured from a properties file at start. Callers keep
// the program's "Code:NNNN," texts; release 3.0.1.8 writes nothing at all.

#include <QString>
#include <functional>

namespace log4cplus { class Logger; }

namespace Log {
enum Level { Info, Error };

// Configures the root logger from a log4cplus properties file. A missing or unreadable file
// leaves logging unconfigured, and the program goes on.
// A daily file (a DailyRollingFileAppender's File) holds one day: every start of that day appends
// to it. A file an earlier day left is first put aside under that day's name, as the appender
// does itself at midnight, and days older than DaysKept are removed.
bool configure(const QString &propertiesFile);
inline constexpr int DaysKept = 30;
void setEnabled(bool on);
bool isEnabled();
// Test seam: receives every line that is logged (also when no file is configured).
void setSink(std::function<void(Level, const QString &)> sink);
void shutdown();
}

log4cplus::Logger GetRootLogger();
void LogError(const QString &text);
void LogInfo(const QString &text);
