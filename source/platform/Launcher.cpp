#include "Launcher.h"

#include <QDesktopServices>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {
std::function<bool(const QString &, const QString &, const QStringList &)> &recorder()
{
    static std::function<bool(const QString &, const QString &, const QStringList &)> r;
    return r;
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

void setRecorder(std::function<bool(const QString &, const QString &, const QStringList &)> r)
{
    recorder() = std::move(r);
}

} // namespace Launcher
