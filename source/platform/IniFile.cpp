#include "IniFile.h"

#include "Ansi.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

IniFile::IniFile(const QString &path)
    : m_path(path)
{
}

bool IniFile::fileExists() const
{
    return QFileInfo(m_path).isFile();
}

void IniFile::load() const
{
    // Read every time: another window, or another program, may have written the file since.
    m_lines.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    QString text = Ansi::fromAnsi(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    m_lines = text.split(u'\n');
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
}

bool IniFile::save()
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = f.errorString();
        return false;
    }
    QByteArray out;
    for (const QString &line : std::as_const(m_lines)) {
        out += Ansi::toAnsi(line);
        out += "\r\n";
    }
    if (f.write(out) != out.size() || !f.commit()) {
        m_error = f.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

bool IniFile::parseSection(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::parseKey(const QString &line, QString *key, QString *value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    const QString k = line.left(eq).trimmed();
    if (k.isEmpty() || k.startsWith(u';') || k.startsWith(u'['))
        return false;
    *key = k;
    *value = line.mid(eq + 1).trimmed();
    return true;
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
    QString k, v;
    for (int i = headerIndex + 1; i < end; ++i) {
        if (parseKey(m_lines.at(i), &k, &v) && k.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    load();
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const int k = findKey(s, key);
    if (k < 0)
        return defaultValue;
    QString name, value;
    parseKey(m_lines.at(k), &name, &value);
    return unquote(value);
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

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    load();
    const QString line = key.trimmed() + u'=' + value;
    int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section.trimmed() + u']');
        m_lines.append(line);
        return save();
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = line;
        return save();
    }
    // New keys go after the section's last non-blank line, so a blank separator stays in place.
    int insertAt = sectionEnd(s);
    while (insertAt > s + 1 && m_lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
    return save();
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
    for (const QString &line : std::as_const(m_lines)) {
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
    QString k, v;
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
    return save();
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
    return save();
}
