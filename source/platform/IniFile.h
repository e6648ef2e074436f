#pragma once
// The Windows profile-file rules over GBK bytes: sections and keys compared without case,
// names and values trimmed, one pair of surrounding quotes taken off a value, and every line
// that is not a key of interest kept as it was when the file is written back.
// QSettings does not fit: it escapes, reorders and re-encodes what it writes.
//
// A file that starts with a UTF-16 byte order mark (an editor's "Unicode" save) is read as
// UTF-16, as the profile functions read it, and written back in UTF-16 with the same mark.
// The file is read once, whole, at the first call, and every read of the object is answered from
// that: a file opened again per key could fail at one key and give its default while the others
// come from the file. A file that exists but cannot be read is not taken for an empty one:
// readable() says so, the reads give their defaults and every write is refused with the reason,
// the file left as it was.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <unordered_map>

class IniFile
{
public:
    // The settings and lists the program keeps in this form hold a few hundred lines; the limit
    // lies far above that (an OEM file's overlong texts are cut after the read, not refused) and
    // only keeps a damaged file from taking the memory: past it the file is refused unread.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    // Immediate: each write reaches the disk at once (the profile API's way). Deferred: writes
    // collect in memory until flush(), so a file of many keys is replaced once, whole.
    enum WriteMode { Immediate, Deferred };
    explicit IniFile(const QString &path, WriteMode mode = Immediate);
    // The file as the caller has already read it (whole, with readFileWhole), in Deferred mode.
    IniFile(const QString &path, const QByteArray &contents);

    QString fileName() const { return m_path; }
    bool fileExists() const;
    // False (with errorString()) when the file exists but could not be read; a missing file is
    // readable and empty.
    bool readable() const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // As the profile API: a value that does not start with a number gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;

    // Each write reaches the disk at once, through a temporary file renamed into place. In
    // Immediate mode the file is read again first, so that what another writer stored since is
    // kept; a write that cannot read it is refused.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool flush();

    // Stored bytes of a value, for values that are not text in the code page (scrambled ones):
    // trimmed and unquoted as a text value is, but never decoded.
    QByteArray readBytes(const QString &section, const QString &key, const QByteArray &defaultValue = {}) const;
    bool writeBytes(const QString &section, const QString &key, const QByteArray &value);

    bool sectionExists(const QString &section) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;
    bool eraseSection(const QString &section);
    bool deleteKey(const QString &section, const QString &key);

    QString errorString() const { return m_error; }

    static QString unquote(const QString &value);

private:
    enum class Encoding { Ansi, Utf16LittleEndian, Utf16BigEndian };
    bool load() const;
    bool reload() const;
    void parse(QByteArray bytes) const;
    // Before a change: the file as it is now (Immediate) or as this object holds it (Deferred).
    bool loadForChange();
    // A key's stored value as the file holds it (the code page's bytes, or UTF-8 for a UTF-16
    // file), trimmed and unquoted; false when the key is absent.
    bool storedValue(const QString &section, const QString &key, QByteArray *value) const;
    bool writeStored(const QString &section, const QString &key, const QByteArray &value);
    QString textOf(const QByteArray &stored) const;
    QByteArray storedOf(const QString &text) const;
    bool save();
    bool commitChange();
    // index of the section header line, -1 when absent
    int findSection(const QString &section) const;
    // end of a section: the index of the next header, or the line count
    int sectionEnd(int headerIndex) const;
    int findKey(int headerIndex, const QString &key) const;
    bool parseKey(const QByteArray &line, QString *key, QByteArray *value) const;
    bool parseSection(const QByteArray &line, QString *name) const;
    static QByteArray unquoteBytes(const QByteArray &value);
    // Sections and keys as the case-insensitive lookup compares them.
    static QString folded(QStringView name);
    // Where each section is, built in one pass with the read and again after a change; the keys of
    // a section at its first lookup. A file of a million lines is not searched from its top for
    // every key read.
    void buildIndex() const;
    struct SectionIndex;
    void indexKeys(SectionIndex &section) const;
    void linesChanged() const { m_indexed = false; }

    QString m_path;
    WriteMode m_mode;
    // Lines are kept as bytes: a scrambled value need not be valid text in any code page. Those
    // of a UTF-16 file are kept in UTF-8, so that no character is lost on the way back.
    mutable QList<QByteArray> m_lines;
    mutable Encoding m_encoding = Encoding::Ansi;
    // The first header line of each section and the line after its last; the first line of each
    // key within it (a later section of the same name is not read, as the profile functions do
    // not read it).
    struct SectionIndex
    {
        int header = -1;
        int end = -1;
        bool keysIndexed = false;
        QHash<QString, int> keys;
    };
    // Node-based: the pass that builds it holds on to the section it is in.
    mutable std::unordered_map<QString, SectionIndex> m_index;
    mutable bool m_indexed = false;
    mutable bool m_loaded = false;
    // Why the file could not be read; empty when it was read or does not exist.
    mutable QString m_readError;
    bool m_dirty = false;
    // The last failure: of the read, or of a write.
    mutable QString m_error;
};
