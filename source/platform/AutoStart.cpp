#include "AutoStart.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace AutoStart {

namespace {

// A quoted argument of an Exec command: inside the quotes, the double quote, the backtick,
// the dollar sign and the backslash are preceded by a backslash; a percent sign is doubled, as
// it would otherwise open a field code.
QString quotedArgument(const QString &argument)
{
    QString out = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
        if (c == u'%')
            out += u'%';
    }
    out += u'"';
    return out;
}

// The escapes of a string value in a desktop entry, applied on top of the command's own.
QString stringValue(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += u"\\\\"_s; break;
        case u'\n': out += u"\\n"_s; break;
        case u'\r': out += u"\\r"_s; break;
        case u'\t': out += u"\\t"_s; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

QString entryPath(const QString &name)
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.config"_s;
    return base + u"/autostart/"_s + name + u".desktop"_s;
}

QString execValue(const QStringList &command)
{
    QStringList quoted;
    for (const QString &argument : command)
        quoted.append(quotedArgument(argument));
    return stringValue(quoted.join(u' '));
}

bool set(const QString &name, const QStringList &command, bool on)
{
    const QString path = entryPath(name);
    if (!on) {
        if (!QFile::exists(path))
            return true;
        return QFile::remove(path);
    }
    if (command.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString entry = u"[Desktop Entry]\nType=Application\nName="_s + stringValue(name) + u"\nExec="_s
                          + execValue(command) + u"\nX-GNOME-Autostart-enabled=true\n"_s;
    return saveFileWhole(path, entry.toUtf8());
}

bool isSet(const QString &name)
{
    return QFile::exists(entryPath(name));
}

} // namespace AutoStart
