/*
 * Reads a desktop entry the way a session's launcher does. value() scans the text line by line,
 * tracks whether the current group is [Desktop Entry], and undoes the string escapes of the first
 * matching key. execArguments() walks an Exec value character by character, building one argument
 * at a time, and gives up with an empty list at the first breach of the quoting rules.
 * value(entry, "Exec") yields the text that execArguments() takes.
 */
#include "DesktopEntry.h"

using namespace Qt::StringLiterals;

namespace DesktopEntry {

QString value(const QByteArray &entry, const QString &key)
{
    const QStringList lines = QString::fromUtf8(entry).split(u'\n');
    bool inGroup = false;
    for (const QString &line : lines) {
        if (line.startsWith(u'[')) {
            // Every group header resets the state, and only an exact "[Desktop Entry]" turns it
            // on, so keys under a later group such as "[Desktop Action new]" are skipped.
            inGroup = line.trimmed() == u"[Desktop Entry]"_s;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The key is the trimmed text before the first '=', so "Exec = x" matches "Exec", but a
        // localized key such as "Name[de]" never matches "Name".
        if (!inGroup || eq < 0 || line.left(eq).trimmed() != key)
            continue;
        const QString raw = line.mid(eq + 1).trimmed();
        QString out;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // A backslash that ends the value has nothing to pair with, so it is kept as it
            // stands.
            if (raw.at(i) != u'\\' || i + 1 == raw.size()) {
                out += raw.at(i);
                continue;
            }
            const QChar next = raw.at(++i);
            switch (next.unicode()) {
            case u's': out += u' '; break;
            case u'n': out += u'\n'; break;
            case u't': out += u'\t'; break;
            case u'r': out += u'\r'; break;
            case u'\\': out += u'\\'; break;
            // An unknown escape keeps both characters: "\q" stays "\q".
            default: out += u'\\'; out += next; break;
            }
        }
        // The first match wins, and later duplicates of the key are ignored.
        return out;
    }
    // A missing key gives the same empty string as an empty value.
    return QString();
}

QStringList execArguments(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    // Only non-space characters set inArgument, so a run of spaces ends one argument and never
    // adds an empty one.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u' ') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'%') {
            // Only "%%" is a literal percent sign here; field codes have no place in this entry.
            if (i + 1 >= exec.size() || exec.at(i + 1) != u'%')
                return {};
            current += u'%';
            ++i;
            continue;
        }
        if (c != u'"') {
            // Reserved characters must be quoted.
            if (QStringView(u"\"'\\><~|&;$*?#()`\t\n").contains(c))
                return {};
            current += c;
            continue;
        }
        // A quoted part joins the argument being built, so a"b c"d becomes the single argument "ab
        // cd".
        bool closed = false;
        for (++i; i < exec.size(); ++i) {
            const QChar q = exec.at(i);
            if (q == u'"') {
                closed = true;
                break;
            }
            if (q == u'\\') {
                if (i + 1 >= exec.size())
                    return {};
                const QChar escaped = exec.at(++i);
                if (!QStringView(u"\"`$\\").contains(escaped))
                    return {};
                current += escaped;
                continue;
            }
            if (q == u'%') {
                if (i + 1 >= exec.size() || exec.at(i + 1) != u'%')
                    return {};
                // For "%%" the first percent sign is skipped, and the second falls through and is
                // appended as one percent sign.
                ++i;
            }
            // A quoted backtick or dollar sign must be escaped.
            if (q == u'`' || q == u'$')
                return {};
            current += q;
        }
        // If the text ends before the closing quote, the whole value is rejected.
        if (!closed)
            return {};
    }
    if (inArgument)
        arguments.append(current);
    // An empty or all-space Exec also yields an empty list, the same as a rejected one.
    return arguments;
}

} // namespace DesktopEntry
