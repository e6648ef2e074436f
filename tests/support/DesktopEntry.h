#pragma once
// Reads a desktop entry as a session's launcher does, written from the format's rules and not
// from the program's writer: the Exec line back into the program and its arguments.

#include <QString>
#include <QStringList>

namespace DesktopEntry {
// The value of key in the [Desktop Entry] group, string escapes undone.
QString value(const QByteArray &entry, const QString &key);
// An Exec value split into the program and its arguments; empty when it breaks the rules
// (an unclosed quote, an escape the quoting does not allow, a lone percent sign).
QStringList execArguments(const QString &exec);
}
