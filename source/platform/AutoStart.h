#pragma once
#include <QString>
#include <QStringList>

// Start with the desktop session: an XDG autostart entry here, where Windows has its Run key.
namespace AutoStart {
// Writes (on) or removes (off) the entry named `name` that runs `command`: the program's full
// path followed by its arguments, as its own shortcut starts it.
bool set(const QString &name, const QStringList &command, bool on);
bool isSet(const QString &name);
// XDG_CONFIG_HOME/autostart, or ~/.config/autostart
QString entryPath(const QString &name);
// The Exec value of a desktop entry that runs command: each argument quoted, with the
// characters the format reserves escaped.
QString execValue(const QStringList &command);
}
