#pragma once
#include <QString>

// Start with the desktop session: an XDG autostart entry here, where Windows has its Run key.
namespace AutoStart {
// Writes (on) or removes (off) the entry named `name` that starts `program` (a full path).
bool set(const QString &name, const QString &program, bool on);
bool isSet(const QString &name);
// XDG_CONFIG_HOME/autostart, or ~/.config/autostart
QString entryPath(const QString &name);
}
