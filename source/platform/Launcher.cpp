#include "Launcher.h"

#include <QDesktopServices>
#include <QProcess>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
std::function<bool(const QString &, const QString &, const QStringList &)> &recorder()
{
    static std::function<bool(const QString &, const QString &, const QStringList &)> r;
    return r;
}

struct PendingStart
{
    QString program;
    QStringList arguments;
};

std::optional<PendingStart> &pendingStart()
{
    static std::optional<PendingStart> p;
    return p;
}
}

namespace Launcher {

bool startProgram(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    if (recorder())
        return recorder()(u"program"_s, program, arguments);
    return QProcess::startDetached(program, arguments, workingDir);
}

bool openUrl(const QUrl &url)
{
    if (recorder())
        return recorder()(u"url"_s, url.toString(), {});
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString &path)
{
    if (recorder())
        return recorder()(u"file"_s, path, {});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void startAtExit(const QString &program, const QStringList &arguments)
{
    pendingStart() = PendingStart{program, arguments};
}

bool hasStartAtExit()
{
    return pendingStart().has_value();
}

bool runStartAtExit()
{
    const std::optional<PendingStart> start = std::exchange(pendingStart(), std::nullopt);
    return start && startProgram(start->program, start->arguments);
}

void setRecorder(std::function<bool(const QString &, const QString &, const QStringList &)> r)
{
    recorder() = std::move(r);
}

} // namespace Launcher
