#include "AutoStart.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace AutoStart {

QString entryPath(const QString &name)
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/autostart/"_s + name + u".desktop"_s;
}

bool set(const QString &name, const QString &program, bool on)
{
    const QString path = entryPath(name);
    if (!on) {
        if (!QFile::exists(path))
            return true;
        return QFile::remove(path);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The program path is quoted, as the Run value quotes it, so blanks in the folder survive.
    const QString entry = u"[Desktop Entry]\nType=Application\nName="_s + name + u"\nExec=\""_s + program
        + u"\"\nX-GNOME-Autostart-enabled=true\n"_s;
    return saveFileWhole(path, entry.toUtf8());
}

bool isSet(const QString &name)
{
    return QFile::exists(entryPath(name));
}

} // namespace AutoStart
