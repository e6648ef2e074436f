/*
 * Sends the program's log lines to an optional sink and, once configure has succeeded, to
 * log4cplus's root logger. One LogState, made on first use, holds the on/off switch, the sink,
 * whether configuration succeeded and the log4cplus initializer; its mutex guards the switch and
 * the sink. Before log4cplus opens its files, configure tidies the file of every daily rolling
 * appender in the properties file: an earlier day's file is moved aside and days older than
 * DaysKept are deleted.
 */
#include "Log.h"

#include "PickedFile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <log4cplus/configurator.h>
#include <log4cplus/helpers/property.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

struct LogState
{
    bool enabled = true;
    bool configured = false;
    std::function<void(Log::Level, const QString &)> sink;
    std::unique_ptr<log4cplus::Initializer> initializer;
    std::mutex mutex;
};

LogState &state()
{
    static LogState s;
    return s;
}

void write(Log::Level level, const QString &text)
{
    LogState &s = state();
    // The sink is copied under the lock and called after the lock is released, so a sink that
    // itself logs or calls setSink does not block on the mutex.
    std::function<void(Log::Level, const QString &)> sink;
    {
        std::lock_guard lock(s.mutex);
        if (!s.enabled)
            return;
        sink = s.sink;
    }
    if (sink)
        sink(level, text);
    // Without a successful configure, the sink is the only receiver.
    if (!s.configured)
        return;
    // log4cplus is built with narrow strings here; the properties file decides the file's encoding,
    // and UTF-8 keeps the Chinese texts readable on this platform.
    const std::string line = text.toStdString();
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Only Error goes to the error level; every other level is written as info.
    if (level == Log::Error)
        LOG4CPLUS_ERROR(root, line);
    else
        LOG4CPLUS_INFO(root, line);
}

// The name the appender gives a day's file when it rolls it over at midnight.
QString dayFileName(const QString &file, const QDate &day)
{
    return file + u'.' + day.toString(u"yyyy-MM-dd"_s);
}

// A daily file last written on an earlier day is put aside under that day's name (added to
// what that name holds already), so that today's starts begin a file of their own.
void putAsideEarlierDay(const QString &file)
{
    const QFileInfo fi(file);
    if (!fi.isFile())
        return;
    const QDate written = fi.lastModified().date();
    if (!written.isValid() || written >= QDate::currentDate())
        return;
    // A free day name just receives the file by rename; otherwise the file's contents are appended
    // to what that name holds.
    const QString aside = dayFileName(file, written);
    if (!QFileInfo::exists(aside)) {
        QFile::rename(file, aside);
        return;
    }
    QFile from;
    QFile to(aside);
    QString error;
    // The original is removed only after the whole content was appended and flushed; if any step
    // fails it stays, and today's lines follow the earlier day's.
    if (PickedFile::openRegular(file, &from, &error) == PickedFile::Opened::Open &&
        to.open(QIODevice::WriteOnly | QIODevice::Append) && to.write(from.readAll()) >= 0 && to.flush()) {
        from.close();
        QFile::remove(file);
    }
}

// Day files older than the days kept go, with the numbered extra files of their day.
void removeOldDays(const QString &file)
{
    const QFileInfo fi(file);
    // For app.log this matches app.log.yyyy-MM-dd with an optional .N; only digits are checked, so
    // a month of 13 matches but fails isValid below and is kept.
    const QRegularExpression dayFile(u"^"_s + QRegularExpression::escape(fi.fileName())
                                     + u"\\.(\\d{4}-\\d{2}-\\d{2})(\\.\\d+)?$"_s);
    // With DaysKept 30, a day exactly 30 days back equals oldestKept and is kept; 31 days back is
    // removed.
    const QDate oldestKept = QDate::currentDate().addDays(-Log::DaysKept);
    const QDir dir = fi.absoluteDir();
    for (const QString &name : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = dayFile.match(name);
        if (!m.hasMatch())
            continue;
        const QDate day = QDate::fromString(m.captured(1), u"yyyy-MM-dd"_s);
        if (day.isValid() && day < oldestKept)
            QFile::remove(dir.filePath(name));
    }
}

void keepOneFilePerDay(const QString &propertiesFile)
{
    const log4cplus::helpers::Properties properties(propertiesFile.toStdString());
    const std::string prefix = "log4cplus.appender.";
    for (const std::string &key : properties.propertyNames()) {
        // Only keys of the form log4cplus.appender.NAME, with no further dot, name an appender's
        // class; options such as NAME.File are skipped here.
        if (key.rfind(prefix, 0) != 0 || key.find('.', prefix.size()) != std::string::npos)
            continue;
        if (QString::fromStdString(properties.getProperty(key)).trimmed() != u"log4cplus::DailyRollingFileAppender"_s)
            continue;
        const QString file = QString::fromStdString(properties.getProperty(key + ".File")).trimmed();
        if (file.isEmpty())
            continue;
        putAsideEarlierDay(file);
        removeOldDays(file);
    }
}

} // namespace

namespace Log {

bool configure(const QString &propertiesFile)
{
    LogState &s = state();
    if (!s.enabled)
        return false;
    const QFileInfo fi(propertiesFile);
    if (!fi.isFile() || !fi.isReadable())
        return false;
    // Made once and kept through later calls until shutdown.
    if (!s.initializer)
        s.initializer = std::make_unique<log4cplus::Initializer>();
    try {
        // The files are tidied before log4cplus opens them; a throw from either step returns false
        // and leaves configured as it was.
        keepOneFilePerDay(fi.absoluteFilePath());
        log4cplus::PropertyConfigurator::doConfigure(fi.absoluteFilePath().toStdString());
    } catch (...) {
        return false;
    }
    s.configured = true;
    return true;
}

void setEnabled(bool on)
{
    std::lock_guard lock(state().mutex);
    state().enabled = on;
}

bool isEnabled()
{
    return state().enabled;
}

void setSink(std::function<void(Level, const QString &)> sink)
{
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void shutdown()
{
    LogState &s = state();
    // After shutdown, write reaches only the sink, and configure may build a new initializer.
    if (s.configured)
        log4cplus::Logger::shutdown();
    s.configured = false;
    s.initializer.reset();
}

} // namespace Log

log4cplus::Logger GetRootLogger()
{
    return log4cplus::Logger::getRoot();
}

void LogError(const QString &text)
{
    write(Log::Error, text);
}

void LogInfo(const QString &text)
{
    write(Log::Info, text);
}
