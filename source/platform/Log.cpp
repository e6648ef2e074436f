#include "Log.h"

#include <QFileInfo>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <mutex>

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
    std::function<void(Log::Level, const QString &)> sink;
    {
        std::lock_guard lock(s.mutex);
        if (!s.enabled)
            return;
        sink = s.sink;
    }
    if (sink)
        sink(level, text);
    if (!s.configured)
        return;
    // log4cplus is built with narrow strings here; the properties file decides the file's encoding,
    // and UTF-8 keeps the Chinese texts readable on this platform.
    const std::string line = text.toStdString();
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    if (level == Log::Error)
        LOG4CPLUS_ERROR(root, line);
    else
        LOG4CPLUS_INFO(root, line);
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
    if (!s.initializer)
        s.initializer = std::make_unique<log4cplus::Initializer>();
    try {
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
