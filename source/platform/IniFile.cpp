#include "IniFile.h"

#include "Ansi.h"
#include "SaveFile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

IniFile::IniFile(const QString &path, WriteMode mode)
    : m_path(path)
    , m_mode(mode)
{
}

bool IniFile::fileExists() const
{
    return QFileInfo(m_path).isFile();
}

void IniFile::load() const
{
    // In immediate mode the file is read every time: another window, or another program, may
    // have written it since. Deferred writers keep their own pending view.
    if (m_mode == Deferred && m_loaded)
        return;
    m_loaded = true;
    m_lines.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    m_lines = bytes.split('\n');
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
}

bool IniFile::save()
{
    QByteArray out;
    for (const QByteArray &line : std::as_const(m_lines)) {
        out += line;
        out += "\r\n";
    }
    if (!saveFileWhole(m_path, out, &m_error))
        return false;
    m_error.clear();
    m_dirty = false;
    return true;
}

bool IniFile::commitChange()
{
    if (m_mode == Deferred) {
        m_dirty = true;
        return true;
    }
    return save();
}

bool IniFile::flush()
{
    return m_dirty ? save() : true;
}

bool IniFile::parseSection(const QByteArray &line, QString *name)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return false;
    // The closing bracket is looked for in the decoded text: the second byte of a GBK character
    // may be 0x5D, the byte of "]".
    const QString text = Ansi::fromAnsi(t);
    const qsizetype close = text.indexOf(u']');
    if (close < 0)
        return false;
    *name = text.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::parseKey(const QByteArray &line, QString *key, QByteArray *value)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    const QByteArray k = line.left(eq).trimmed();
    if (k.isEmpty() || k.startsWith(';') || k.startsWith('['))
        return false;
    *key = Ansi::fromAnsi(k);
    *value = line.mid(eq + 1).trimmed();
    return true;
}

QByteArray IniFile::unquoteBytes(const QByteArray &value)
{
    if (value.size() >= 2) {
        const char first = value.front();
        if ((first == '"' || first == '\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString IniFile::unquote(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

int IniFile::findSection(const QString &section) const
{
    const QString wanted = section.trimmed();
    QString name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (parseSection(m_lines.at(i), &name) && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerIndex) const
{
    QString name;
    for (int i = headerIndex + 1; i < m_lines.size(); ++i) {
        if (parseSection(m_lines.at(i), &name))
            return i;
    }
    return int(m_lines.size());
}

int IniFile::findKey(int headerIndex, const QString &key) const
{
    const QString wanted = key.trimmed();
    const int end = sectionEnd(headerIndex);
    QString k;
    QByteArray v;
    for (int i = headerIndex + 1; i < end; ++i) {
        if (parseKey(m_lines.at(i), &k, &v) && k.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QByteArray IniFile::readBytes(const QString &section, const QString &key, const QByteArray &defaultValue) const
{
    load();
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const int k = findKey(s, key);
    if (k < 0)
        return defaultValue;
    QString name;
    QByteArray value;
    parseKey(m_lines.at(k), &name, &value);
    return unquoteBytes(value);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    load();
    const int s = findSection(section);
    if (s < 0 || findKey(s, key) < 0)
        return defaultValue;
    return Ansi::fromAnsi(readBytes(section, key));
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = readString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    int v = 0;
    if (text.startsWith(u"0x"_s, Qt::CaseInsensitive))
        v = text.mid(2).toInt(&ok, 16);
    else
        v = text.toInt(&ok, 10);
    return ok ? v : defaultValue;
}

bool IniFile::writeBytes(const QString &section, const QString &key, const QByteArray &value)
{
    load();
    const QByteArray line = Ansi::toAnsi(key.trimmed()) + '=' + value;
    int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + Ansi::toAnsi(section.trimmed()) + ']');
        m_lines.append(line);
        return commitChange();
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = line;
        return commitChange();
    }
    // New keys go after the section's last non-blank line, so a blank separator stays in place.
    int insertAt = sectionEnd(s);
    while (insertAt > s + 1 && m_lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
    return commitChange();
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return writeBytes(section, key, Ansi::toAnsi(value));
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::sectionExists(const QString &section) const
{
    load();
    return findSection(section) >= 0;
}

QStringList IniFile::sections() const
{
    load();
    QStringList out;
    QString name;
    for (const QByteArray &line : std::as_const(m_lines)) {
        if (parseSection(line, &name))
            out.append(name);
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    load();
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    const int end = sectionEnd(s);
    QString k;
    QByteArray v;
    for (int i = s + 1; i < end; ++i) {
        if (parseKey(m_lines.at(i), &k, &v))
            out.append(k);
    }
    return out;
}

bool IniFile::eraseSection(const QString &section)
{
    load();
    const int s = findSection(section);
    if (s < 0)
        return true;
    const int end = sectionEnd(s);
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + end);
    return commitChange();
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    load();
    const int s = findSection(section);
    if (s < 0)
        return true;
    const int k = findKey(s, key);
    if (k < 0)
        return true;
    m_lines.removeAt(k);
    return commitChange();
}
