/*
 * Reads a profile file once, whole, into byte lines, decoding a UTF-16 file into UTF-8 so that
 * every later step works on bytes. Reads and writes go through an index of section headers built
 * from those lines, and through a per-section key index built at a section's first lookup. Any
 * call that moves lines calls linesChanged(), so the next lookup rebuilds the index. A write edits
 * m_lines in place, then commitChange() either saves the whole file (Immediate) or marks it dirty
 * until flush() (Deferred). A read error is kept so that reads give defaults and writes are
 * refused.
 */
#include "IniFile.h"

#include "Ansi.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

using namespace Qt::StringLiterals;

IniFile::IniFile(const QString &path, WriteMode mode)
    : m_path(path)
    , m_mode(mode)
{
}

// Marked loaded, so load() never reads the disk, and Deferred, so loadForChange() keeps these
// contents instead of reading the file again.
IniFile::IniFile(const QString &path, const QByteArray &contents)
    : m_path(path),
      m_mode(Deferred)
{
    m_loaded = true;
    parse(contents);
}

bool IniFile::fileExists() const
{
    return QFileInfo(m_path).isFile();
}

bool IniFile::readable() const
{
    return load();
}

bool IniFile::load() const
{
    // Once loaded, the first result stands, a failed read included; only reload() reads again.
    if (m_loaded)
        return m_readError.isEmpty();
    return reload();
}

bool IniFile::reload() const
{
    // Set before the read, so a failed read is remembered rather than retried at every load().
    m_loaded = true;
    m_lines.clear();
    linesChanged();
    m_readError.clear();
    // A missing file leaves the encoding as Ansi, so a first write creates the file in the code
    // page.
    m_encoding = Encoding::Ansi;
    QByteArray bytes;
    QString error;
    switch (readFileWhole(m_path, MaxFileBytes, &bytes, &error)) {
    case FileRead::Missing:
        return true;
    case FileRead::Failed:
        // Taken for empty, the next write would replace every key the file holds with one.
        m_readError = error;
        m_error = error;
        return false;
    case FileRead::Read:
        break;
    }
    parse(std::move(bytes));
    return true;
}

void IniFile::parse(QByteArray bytes) const
{
    // The text after the two-byte mark is decoded and turned into UTF-8, so the lines stay bytes
    // like those of a code-page file.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        m_encoding = bytes.startsWith("\xFF\xFE") ? Encoding::Utf16LittleEndian : Encoding::Utf16BigEndian;
        QStringDecoder decode(m_encoding == Encoding::Utf16LittleEndian ? QStringConverter::Utf16LE
                                                                          : QStringConverter::Utf16BE);
        const QString text = decode(QByteArrayView(bytes).sliced(2));
        bytes = text.toUtf8();
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        // The UTF-8 mark is dropped and never written back; the rest is read with the code page
        // like any other file.
        bytes.remove(0, 3);
    }
    // CRLF must go first: replacing lone CR first would turn each CRLF into two breaks and add an
    // empty line.
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    m_lines = bytes.split('\n');
    // save() ends every line with CRLF, so "a\r\n" gives ["a"] and saves as "a\r\n"; the trailing
    // empty element would add a blank line on each round trip.
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
    linesChanged();
    // Part of the one read: every lookup after it costs the same whatever the file's size.
    buildIndex();
}

bool IniFile::loadForChange()
{
    // Another window, or another program, may have written the file since it was read.
    const bool read = m_mode == Immediate ? reload() : load();
    // Copied so errorString() gives the reason the change is refused.
    if (!read)
        m_error = m_readError;
    return read;
}

QString IniFile::textOf(const QByteArray &stored) const
{
    return m_encoding == Encoding::Ansi ? Ansi::fromAnsi(stored) : QString::fromUtf8(stored);
}

QByteArray IniFile::storedOf(const QString &text) const
{
    return m_encoding == Encoding::Ansi ? Ansi::toAnsi(text) : text.toUtf8();
}

bool IniFile::save()
{
    QByteArray out;
    for (const QByteArray &line : std::as_const(m_lines)) {
        out += line;
        out += "\r\n";
    }
    // The UTF-8 lines are encoded back into the same UTF-16 byte order, behind the same mark that
    // was read.
    if (m_encoding != Encoding::Ansi) {
        const bool little = m_encoding == Encoding::Utf16LittleEndian;
        QStringEncoder encode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        out = QByteArray(little ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encode(QString::fromUtf8(out)));
    }
    QString reason;
    // On failure m_dirty stays as it was, so a later flush() tries the whole save again.
    if (!saveFileWhole(m_path, out, &reason)) {
        m_error = u"无法写入 %1：%2"_s.arg(QDir::toNativeSeparators(m_path), reason);
        return false;
    }
    m_error.clear();
    m_dirty = false;
    return true;
}

bool IniFile::commitChange()
{
    // Only the memory changes; the disk is written by flush().
    if (m_mode == Deferred) {
        m_dirty = true;
        return true;
    }
    return save();
}

bool IniFile::flush()
{
    // A write refused earlier is not forgotten: the file does not hold what was asked of it.
    if (m_mode == Deferred && m_loaded && !m_readError.isEmpty()) {
        m_error = m_readError;
        return false;
    }
    // Nothing changed: the file is not touched at all.
    return m_dirty ? save() : true;
}

bool IniFile::parseSection(const QByteArray &line, QString *name) const
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return false;
    // The closing bracket is looked for in the decoded text: the second byte of a GBK character
    // may be 0x5D, the byte of "]".
    const QString text = textOf(t);
    const qsizetype close = text.indexOf(u']');
    if (close < 0)
        return false;
    *name = text.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::parseKey(const QByteArray &line, QString *key, QByteArray *value) const
{
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    const QByteArray k = line.left(eq).trimmed();
    // A line starting with ";" or "[" is never a key, even when it holds "=".
    if (k.isEmpty() || k.startsWith(';') || k.startsWith('['))
        return false;
    *key = textOf(k);
    *value = line.mid(eq + 1).trimmed();
    return true;
}

QByteArray IniFile::unquoteBytes(const QByteArray &value)
{
    // Only one pair of the same quote comes off: "\"\"a\"\"" gives "\"a\"", and "'x\"" stays as it
    // is.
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

QString IniFile::folded(QStringView name)
{
    // Code point by code point, as QString::compare folds without case.
    QString out;
    out.reserve(name.size());
    // Whole code points, so a surrogate pair folds as one character; a folded result outside the
    // BMP is written back as a pair.
    for (const char32_t c : name.toUcs4()) {
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            out.append(QChar(QChar::highSurrogate(f)));
            out.append(QChar(QChar::lowSurrogate(f)));
        } else {
            out.append(QChar(char16_t(f)));
        }
    }
    return out;
}

namespace {

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// An ASCII name as folded() folds it, without decoding: nearly every name is one.
QString asciiFolded(QByteArrayView bytes)
{
    // Only A to Z are lowered, which is all case folding changes in ASCII: "Key_1" gives "key_1",
    // as folded() would.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (const char c : bytes)
        *to++ = QChar(char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    return out;
}

} // namespace

void IniFile::buildIndex() const
{
    if (m_indexed)
        return;
    m_index.clear();
    SectionIndex *open = nullptr; // the section whose lines are being passed, if it is indexed
    QString name;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QByteArrayView trimmed = QByteArrayView(m_lines.at(i)).trimmed();
        if (!trimmed.startsWith('['))
            continue;
        // As parseSection() reads it; an ASCII line has no GBK byte that looks like "]".
        QString key;
        if (isAscii(trimmed)) {
            const qsizetype close = trimmed.indexOf(']');
            if (close < 0)
                continue; // no section
            // The inner trimmed() matches the trimmed name parseSection() takes, so both paths
            // give the same key.
            key = asciiFolded(trimmed.sliced(1, close - 1).trimmed());
        } else if (parseSection(m_lines.at(i), &name)) {
            key = folded(name);
        } else {
            continue;
        }
        // The previous indexed section ends at any later header, a repeated one included, so a
        // repeat's lines never count as the first section's.
        if (open)
            open->end = i;
        const auto [it, added] = m_index.try_emplace(key);
        open = added ? &it->second : nullptr; // a repeated section is never read
        if (open) {
            open->header = i;
            // Until the next header is found, the section runs to the end of the file.
            open->end = int(m_lines.size());
        }
    }
    m_indexed = true;
}

void IniFile::indexKeys(SectionIndex &section) const
{
    // The key table lives in the SectionIndex, so it goes when buildIndex() clears m_index after a
    // change.
    if (section.keysIndexed)
        return;
    for (int i = section.header + 1; i < section.end; ++i) {
        // As parseKey() reads it.
        const QByteArray &line = m_lines.at(i);
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArrayView stored = QByteArrayView(line).first(eq).trimmed();
        if (stored.isEmpty() || stored.startsWith(';') || stored.startsWith('['))
            continue;
        const QString key = isAscii(stored) ? asciiFolded(stored) : folded(textOf(stored.toByteArray()));
        if (!section.keys.contains(key)) // the first of a repeated key stands
            section.keys.insert(key, i);
    }
    section.keysIndexed = true;
}

int IniFile::findSection(const QString &section) const
{
    buildIndex();
    // The name is trimmed and folded as the index keys are: "  MAIN " finds "[main]".
    const auto it = m_index.find(folded(section.trimmed()));
    return it == m_index.end() ? -1 : it->second.header;
}

int IniFile::sectionEnd(int headerIndex) const
{
    QString name;
    // Stops at any header, so the end is the same as buildIndex() records for an indexed section.
    for (int i = headerIndex + 1; i < m_lines.size(); ++i) {
        if (parseSection(m_lines.at(i), &name))
            return i;
    }
    return int(m_lines.size());
}

int IniFile::findKey(int headerIndex, const QString &key) const
{
    buildIndex();
    QString name;
    // A repeated section's header maps to the earlier one's entry, whose header differs, so its
    // keys are never found.
    if (!parseSection(m_lines.at(headerIndex), &name))
        return -1;
    const auto section = m_index.find(folded(name));
    if (section == m_index.end() || section->second.header != headerIndex)
        return -1;
    indexKeys(section->second);
    return section->second.keys.value(folded(key.trimmed()), -1);
}

bool IniFile::storedValue(const QString &section, const QString &key, QByteArray *value) const
{
    // A failed read leaves no lines, so every lookup misses and the caller gets its default.
    load();
    const int s = findSection(section);
    const int k = s < 0 ? -1 : findKey(s, key);
    if (k < 0)
        return false;
    QString name;
    // The line is split again only to take its value; the key name is not needed.
    parseKey(m_lines.at(k), &name, value);
    *value = unquoteBytes(*value);
    return true;
}

QByteArray IniFile::readBytes(const QString &section, const QString &key, const QByteArray &defaultValue) const
{
    QByteArray value;
    if (!storedValue(section, key, &value))
        return defaultValue;
    // The code page's bytes, as the profile functions hand a UTF-16 file's value to a caller of
    // their code-page form.
    return m_encoding == Encoding::Ansi ? value : Ansi::toAnsi(QString::fromUtf8(value));
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QByteArray value;
    if (!storedValue(section, key, &value))
        return defaultValue;
    return textOf(value);
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    // An absent or blank value gives the default.
    const QString text = readString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    int v = 0;
    // Hex needs the 0x prefix, otherwise decimal; the whole trimmed text must parse: "0x1F" gives
    // 31, "-5" gives -5, "12abc" gives the default.
    if (text.startsWith(u"0x"_s, Qt::CaseInsensitive))
        v = text.mid(2).toInt(&ok, 16);
    else
        v = text.toInt(&ok, 10);
    return ok ? v : defaultValue;
}

bool IniFile::writeStored(const QString &section, const QString &key, const QByteArray &value)
{
    // The value goes in as given, with no quotes added and nothing around "=".
    const QByteArray line = storedOf(key.trimmed()) + '=' + value;
    int s = findSection(section);
    if (s < 0) {
        // A blank line separates the new section, unless the file is empty or already ends with a
        // blank line.
        if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + storedOf(section.trimmed()) + ']');
        m_lines.append(line);
        linesChanged();
        return commitChange();
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = line; // the same key on the same line: the index stands
        return commitChange();
    }
    // New keys go after the section's last non-blank line, so a blank separator stays in place.
    int insertAt = sectionEnd(s);
    while (insertAt > s + 1 && m_lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
    linesChanged();
    return commitChange();
}

bool IniFile::writeBytes(const QString &section, const QString &key, const QByteArray &value)
{
    if (!loadForChange())
        return false;
    // The bytes are taken as code-page text; a UTF-16 file gets them as UTF-8 so that they survive
    // its encoding back.
    return writeStored(section, key, m_encoding == Encoding::Ansi ? value : Ansi::fromAnsi(value).toUtf8());
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (!loadForChange())
        return false;
    return writeStored(section, key, storedOf(value));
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
        // Every header in file order, repeats included, with names as written rather than folded.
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
    if (!loadForChange())
        return false;
    const int s = findSection(section);
    // No such section: nothing to remove, and no write.
    if (s < 0)
        return true;
    const int end = sectionEnd(s);
    // Everything from the header up to the next header goes, trailing blank lines included; a
    // later section of the same name stays and becomes the one found.
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + end);
    linesChanged();
    return commitChange();
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    if (!loadForChange())
        return false;
    const int s = findSection(section);
    if (s < 0)
        return true;
    const int k = findKey(s, key);
    if (k < 0)
        return true;
    // Only the first of a repeated key goes; after the index is rebuilt, the next one becomes the
    // one read.
    m_lines.removeAt(k);
    linesChanged();
    return commitChange();
}
