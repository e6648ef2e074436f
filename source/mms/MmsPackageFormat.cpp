/*
 * Holds the shared pieces of the .ems package format: Base64 encoding and strict decoding, package
 * names taken from the clock, part tags, checks on part extensions, file names and durations, and
 * XML guards that refuse a doctype. It also manages the program's temp and work folders and writes
 * package text into them. UnpackedFiles keeps a process-wide, mutex-guarded reference count per
 * file path and deletes a file when its last holder goes. The error texts are functions, so
 * callers and checks compare against the same strings.
 */
#include "MmsPackageFormat.h"

#include "Clock.h"
#include "SaveFile.h"
#include "XmlLimits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QXmlStreamReader>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace MmsPackageFormat {

QString unevenBase64Text() { return u"Uneven size in DecodeToStream."_s; }
QString invalidBase64Text() { return u"Invalid character in Base64 text."_s; }
QString unsafePartNameText() { return u"Unsafe part name in package."_s; }
QString invalidDurationText() { return u"Invalid slide duration."_s; }
QString packageTooLargeText() { return u"Package too large."_s; }
QString doctypeText() { return u"Document type declaration in package."_s; }
QString tooManySlidesText() { return u"最大不能超过%1帧!"_s.arg(MaxSlides); }
QString tooManyPartsText() { return u"Too many parts in one slide."_s; }
QString nestedTooDeepText() { return u"Package nested too deeply."_s; }

QByteArray encodeBase64(QByteArrayView bytes)
{
    QByteArray out;
    appendBase64(bytes, &out);
    return out;
}

void appendBase64(QByteArrayView bytes, QByteArray *out)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype n = bytes.size();
    const qsizetype start = out->size();
    // The output is sized once for all groups, including padding, then filled through a raw
    // pointer.
    out->resize(start + (n + 2) / 3 * 4);
    char *dst = out->data() + start;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = unsigned(src[i]) << 16 | unsigned(src[i + 1]) << 8 | src[i + 2];
        *dst++ = Alphabet[v >> 18];
        *dst++ = Alphabet[(v >> 12) & 63];
        *dst++ = Alphabet[(v >> 6) & 63];
        *dst++ = Alphabet[v & 63];
    }
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=".
    if (i < n) {
        const bool two = i + 1 < n;
        const unsigned v = unsigned(src[i]) << 16 | (two ? unsigned(src[i + 1]) << 8 : 0u);
        *dst++ = Alphabet[v >> 18];
        *dst++ = Alphabet[(v >> 12) & 63];
        *dst++ = two ? Alphabet[(v >> 6) & 63] : '=';
        *dst++ = '=';
    }
}

namespace {

// Values that cannot be indexes: Fill marks "=", Bad any byte outside the alphabet.
constexpr signed char Fill = -2;
constexpr signed char Bad = -1;

constexpr std::array<signed char, 256> makeDecodeTable()
{
    std::array<signed char, 256> t{};
    for (auto &v : t)
        v = Bad;
    for (int i = 0; i < 26; ++i) {
        t[size_t('A' + i)] = static_cast<signed char>(i);
        t[size_t('a' + i)] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t[size_t('0' + i)] = static_cast<signed char>(52 + i);
    t[size_t('+')] = 62;
    t[size_t('/')] = 63;
    t[size_t('=')] = Fill;
    return t;
}

// Built at compile time; it maps each possible byte to its 6-bit value, Fill or Bad.
constexpr std::array<signed char, 256> DecodeTable = makeDecodeTable();

} // namespace

bool decodeBase64(QByteArrayView text, QByteArray *bytes, QString *error)
{
    const qsizetype n = text.size();
    // Checked before any decoding, so text of the wrong length is refused whole.
    if (n % 4 != 0) {
        if (error)
            *error = unevenBase64Text();
        return false;
    }
    QByteArray out;
    out.resize(n / 4 * 3);
    char *dst = out.data();
    const auto *src = reinterpret_cast<const unsigned char *>(text.data());
    for (qsizetype i = 0; i < n; i += 4) {
        const int a = DecodeTable[src[i]];
        const int b = DecodeTable[src[i + 1]];
        const int c = DecodeTable[src[i + 2]];
        const int d = DecodeTable[src[i + 3]];
        // Any negative entry sets the sign bit of the OR, so only four alphabet characters take
        // this path.
        if ((a | b | c | d) >= 0) {
            const unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
            *dst++ = char(v >> 16);
            *dst++ = char(v >> 8);
            *dst++ = char(v);
            continue;
        }
        // Fill may stand only in the last two places of the last group, and a filled third
        // place needs a filled fourth.
        const bool last = i + 4 == n;
        // Accepts only "xx==" (one byte) and "xxx=" (two bytes) in the final group; "x=x=" or
        // padding in an earlier group is refused.
        const bool ok = a >= 0 && b >= 0 && last
                        && ((c == Fill && d == Fill) || (c >= 0 && d == Fill));
        if (!ok) {
            if (error)
                *error = invalidBase64Text();
            return false;
        }
        const unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | (c >= 0 ? unsigned(c) << 6 : 0u);
        *dst++ = char(v >> 16);
        if (c >= 0)
            *dst++ = char(v >> 8);
    }
    // Drops the slots the padding did not fill. Empty input decodes to empty bytes and returns
    // true.
    out.truncate(dst - out.constData());
    // On failure *bytes is left as it was.
    if (bytes)
        *bytes = std::move(out);
    return true;
}

QString newPackageName()
{
    // The clock reading as shown on the desktop, counted as if it were UTC, rounded to the
    // nearest second with halves to even.
    const QDateTime local = Clock::now().toLocalTime();
    // Milliseconds since 1970 taken from the local date and time, with no offset applied.
    const qint64 ms = qint64(QDate(1970, 1, 1).daysTo(local.date())) * 86400000
                      + local.time().msecsSinceStartOfDay();
    // Floor division, so a negative ms still rounds toward the earlier second.
    qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const qint64 rest = ms - seconds * 1000;
    // For example, 1500 ms gives 1 second with 500 left over; 1 is odd, so the result is 2. 2500
    // ms also gives 2.
    if (rest > 500 || (rest == 500 && (seconds & 1)))
        ++seconds;
    // The result is written in lower-case hex, padded to at least two digits after the 28800 is
    // subtracted.
    return QString::number(seconds - 28800, 16).rightJustified(2, u'0');
}

QByteArray partTag(MmsPartKind kind)
{
    switch (kind) {
    case MmsPartKind::Picture: return QByteArrayLiteral("img");
    case MmsPartKind::Text: return QByteArrayLiteral("text");
    case MmsPartKind::Sound: return QByteArrayLiteral("audio");
    case MmsPartKind::Video: return QByteArrayLiteral("video");
    }
    // An enum value not listed above gets an empty tag.
    return QByteArray();
}

bool isSafePartExtension(QStringView src)
{
    // Allows a dot followed by one to eight ASCII letters or digits: ".jpg" passes, while "." and
    // ".j_g" fail.
    if (src.size() < 2 || src.size() > 9 || src.front() != u'.')
        return false;
    for (QChar c : src.mid(1)) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

bool isPlainFileName(QStringView name)
{
    // Refuses names that could point elsewhere: empty names, "." and "..", any separator, and an
    // embedded NUL.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(0));
}

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every code unit up to 0x20 counts as blank, so control characters are trimmed along with
    // spaces.
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    // The original string is returned when nothing was trimmed.
    return (first == 0 && last == text.size()) ? text : text.mid(first, last - first);
}

// Uses the same test as trimBlanks, and an empty view counts as blank.
bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

bool parseSlideDuration(QStringView dur, int *seconds)
{
    if (!dur.endsWith(u"ms"))
        return false;
    // Only bare digits before "ms" are accepted, with no sign or spaces: "5000ms" gives 5.
    const QStringView digits = dur.chopped(2);
    // Eighteen digits still fit 64 bits; the seconds are checked against an int below.
    if (digits.isEmpty() || digits.size() > 18)
        return false;
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value / 1000 > std::numeric_limits<int>::max())
        return false;
    if (seconds)
        *seconds = int(value / 1000);
    return true;
}

bool checkMarkup(QByteArrayView document, QString *error)
{
    // The document is fed whole and then followed by an empty feed before the problem is read.
    XmlLimits::MarkupCheck check;
    check.feed(document);
    check.feed(QByteArrayView());
    switch (check.problem()) {
    case XmlLimits::MarkupCheck::Problem::None:
        return true;
    // On failure *error is written without a null check, so callers must pass one.
    case XmlLimits::MarkupCheck::Problem::Doctype:
        *error = doctypeText();
        return false;
    default:
        *error = check.problemText();
        return false;
    }
}

// Stops at the root's start tag, leaving the reader positioned there. A doctype anywhere before it
// fails, while a document with no root returns true.
bool readToRoot(QXmlStreamReader &xml, QString *error)
{
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            *error = doctypeText();
            return false;
        }
        if (xml.isStartElement())
            break;
    }
    return true;
}

// Reads every remaining token so that errors after the caller's last read are still reported.
bool finishDocument(QXmlStreamReader &xml, QString *error)
{
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError()) {
        *error = xml.errorString();
        return false;
    }
    return true;
}

QString escapeAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        // Tab, newline and carriage return become character references, because XML attribute
        // normalisation would turn the literal characters into spaces.
        case u'\t': out += u"&#9;"; break;
        case u'\n': out += u"&#10;"; break;
        case u'\r': out += u"&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

static QString subFolder(const QString &programFolder, QStringView name)
{
    QString folder = programFolder;
    // An empty program folder gives a relative "temp/" or "work/". The result always ends with
    // "/", which writeLinesInto relies on when it appends the name.
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder + name + u'/';
}

QString tempFolder(const QString &programFolder) { return subFolder(programFolder, u"temp"); }
QString workFolder(const QString &programFolder) { return subFolder(programFolder, u"work"); }

bool ensureFolder(const QString &folder, QString *error)
{
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(folder))
        return true;
    if (error)
        *error = u"Cannot create the folder %1."_s.arg(QDir::toNativeSeparators(folder));
    return false;
}

bool writeThrowAwayFile(const QString &path, QByteArrayView bytes, QString *error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes.data(), bytes.size()) == bytes.size()
        && file.flush()) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    // Qt says "Unknown error" of a write that stopped part way; the system says why.
    if (error)
        *error = writeFailureReason(file);
    // Any failure leaves no partial file behind.
    file.close();
    QFile::remove(path);
    return false;
}

void removeTempFiles(const QString &programFolder)
{
    // Not recursive: only files directly in the temp folder, hidden and system ones included.
    // Failed removals are ignored.
    QDirIterator it(tempFolder(programFolder), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext())
        QFile::remove(it.next());
}

namespace {

// One process-wide table, which every UnpackedFiles instance shares; the mutex guards the counts.
struct Holders
{
    QMutex mutex;
    QHash<QString, int> count;
};

Holders &holderTable()
{
    static Holders h;
    return h;
}

} // namespace

UnpackedFiles::UnpackedFiles(const QStringList &paths)
    : m_paths(paths)
{
    Holders &h = holderTable();
    const QMutexLocker lock(&h.mutex);
    // A path listed twice is counted twice, and the destructor releases it twice in the same way.
    for (const QString &path : m_paths)
        ++h.count[path];
}

UnpackedFiles::~UnpackedFiles()
{
    Holders &h = holderTable();
    const QMutexLocker lock(&h.mutex);
    for (const QString &path : std::as_const(m_paths)) {
        const auto it = h.count.find(path);
        // A path the table no longer has is skipped.
        if (it == h.count.end())
            continue;
        // Only the last holder deletes the file, and its entry leaves the table.
        if (--it.value() == 0) {
            h.count.erase(it);
            QFile::remove(path);
        }
    }
}

int UnpackedFiles::holders(const QString &path)
{
    Holders &h = holderTable();
    const QMutexLocker lock(&h.mutex);
    // Returns 0 for a path no one holds.
    return h.count.value(path);
}

QString writeWorkCopy(const QString &programFolder, const QString &fileName, QByteArrayView text,
                      QString *error)
{
    const QString folder = workFolder(programFolder);
    if (!ensureFolder(folder, error))
        return QString();
    return writeLinesInto(folder, fileName, text, error);
}

QString writeLinesInto(const QString &folder, const QString &fileName, QByteArrayView text, QString *error)
{
    // Only the file part of the name counts, whichever separator it was written with.
    QString name = fileName;
    // Backslashes become "/", so "a\\b/c.ems" reduces to "c.ems".
    name.replace(u'\\', u'/');
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (!isPlainFileName(name)) {
        if (error)
            *error = unsafePartNameText();
        return QString();
    }
    QByteArray lines;
    lines.reserve(text.size() + 2);
    // Each line that forEachLine hands over is written followed by CRLF.
    forEachLine(text, [&lines](QByteArrayView line) { lines.append(line).append("\r\n"); });
    // The folder is expected to end with a separator, as tempFolder and workFolder do.
    const QString path = folder + name;
    if (!saveFileWhole(path, lines, error))
        return QString();
    return path;
}

} // namespace MmsPackageFormat
