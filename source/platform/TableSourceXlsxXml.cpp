#include "TableSourceXlsxXml.h"

#include "XmlChar.h"
#include "XmlLimits.h"

#include <zip.h>

#include <QSet>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

namespace TableSourceDetail {

namespace {

constexpr qint64 BlockSize = 1 << 16;
// Collected text is cut at this many bytes, which always hold MaxCellText characters or more.
constexpr qsizetype MaxCellBytes = 4 * MaxCellText;

enum : quint8 {
    NameStart = 1,
    NameChar = 2,
    Space = 4,
    TextStop = 8,
    CdataStop = 16,
    TagStop = 32,     // what ends the scan of a start tag: its end, a quote, or a '<' (an error)
    ValueStop = 64,   // what an attribute value cannot take as it stands: a reference or white space to turn into spaces
    PlainNameChar = 128,  // a name character in ASCII other than the colon
};

constexpr std::array<quint8, 256> makeClasses()
{
    std::array<quint8, 256> table{};
    for (int c = 0; c < 256; ++c) {
        quint8 bits = 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c >= 0x80)
            bits |= NameStart | NameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':')
            bits |= NameChar;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            bits |= Space;
        if (c == '<' || c == '&' || c == '\r' || c == ']')
            bits |= TextStop;
        if (c == '\r' || c == ']')
            bits |= CdataStop;
        if (c == '>' || c == '<' || c == '"' || c == '\'')
            bits |= TagStop;
        if (c == '&' || c == '\t' || c == '\n' || c == '\r')
            bits |= ValueStop;
        if (c < 0x80 && c != ':' && (bits & NameChar))
            bits |= PlainNameChar;
        table[size_t(c)] = bits;
    }
    return table;
}

constexpr std::array<quint8, 256> Classes = makeClasses();

inline bool is(char c, quint8 bits)
{
    return Classes[uchar(c)] & bits;
}

// Checks UTF-8 and the characters XML allows. Returns how many bytes hold whole characters (an
// incomplete character at the end waits for the next block); *bad is set on anything invalid.
qsizetype validateUtf8(const uchar *p, qsizetype n, bool *bad)
{
    constexpr quint64 high = 0x8080808080808080ULL;
    constexpr quint64 twenties = 0x2020202020202020ULL;
    qsizetype i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            // No byte with the high bit, and none below 0x20.
            if ((w & high) || ((w - twenties) & ~w & high))
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const uchar c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                *bad = true;
                return i;
            }
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            *bad = true;
            return i;
        }
        if (i + length > n)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                *bad = true;
                return i;
            }
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || !isXmlChar(code)) {
            *bad = true;
            return i;
        }
        i += length;
    }
    return n;
}

bool isNameStartCode(char32_t c)
{
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
           || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
           || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
           || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCode(char32_t c)
{
    return isNameStartCode(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The letters beyond ASCII of a name (already valid UTF-8) must be name characters too.
bool nonAsciiNameOk(QByteArrayView name)
{
    const QList<uint> codes = QString::fromUtf8(name).toUcs4();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t c = codes.at(i);
        if (c >= 0x80 && !(i == 0 || codes.at(i - 1) == ':' ? isNameStartCode(c) : isNameCode(c)))
            return false;
    }
    return true;
}

// A qualified name at s[i]; returns where it ends, or -1 when it is not one. *colon is the
// position of the prefix's colon or -1.
qsizetype scanQName(const char *s, qsizetype i, qsizetype end, qsizetype *colon)
{
    const qsizetype start = i;
    *colon = -1;
    if (i >= end || !is(s[i], NameStart))
        return -1;
    // Most names are ASCII letters and digits without a prefix: they end at the first byte
    // that is neither; a colon or a byte beyond ASCII takes the full scan from the start.
    qsizetype k = i + 1;
    while (k < end && is(s[k], PlainNameChar))
        ++k;
    if (uchar(s[i]) < 0x80 && (k == end || (s[k] != ':' && uchar(s[k]) < 0x80)))
        return k;
    bool ascii = true;
    for (; i < end && is(s[i], NameChar); ++i) {
        if (uchar(s[i]) >= 0x80)
            ascii = false;
        if (s[i] == ':') {
            if (*colon >= 0 || i + 1 >= end || !is(s[i + 1], NameStart))
                return -1;
            *colon = i;
        }
    }
    if (!ascii && !nonAsciiNameOk(QByteArrayView(s + start, i - start)))
        return -1;
    return i;
}

void appendUtf8(QByteArray &to, char32_t c)
{
    char bytes[4];
    int n = 0;
    if (c < 0x80) {
        bytes[n++] = char(c);
    } else if (c < 0x800) {
        bytes[n++] = char(0xC0 | (c >> 6));
        bytes[n++] = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[n++] = char(0xE0 | (c >> 12));
        bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (c & 0x3F));
    } else {
        bytes[n++] = char(0xF0 | (c >> 18));
        bytes[n++] = char(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = char(0x80 | (c & 0x3F));
    }
    to.append(bytes, n);
}

constexpr qsizetype ReferenceCut = -2;
// "&#x10FFFF;" is ten bytes. XML allows leading zeros, but no writer pads a reference with
// dozens of them, and a reference cut by a block end is read again from its '&' once the next
// block is in: a longer one is refused instead of read again for every block of the part.
constexpr qsizetype MaxReferenceBytes = 32;

// The entity or character reference at s[i] ('&'): appends what it stands for and returns the
// position after its ';'; -1 when it is malformed or names no predefined entity, ReferenceCut
// when the data ends before its ';'.
qsizetype decodeReference(const char *s, qsizetype i, qsizetype end, QByteArray &to)
{
    qsizetype k = i + 1;
    const bool bounded = end - i > MaxReferenceBytes;
    if (bounded)
        end = i + MaxReferenceBytes;
    if (k < end && s[k] == '#') {
        ++k;
        const bool hex = k < end && s[k] == 'x';
        if (hex)
            ++k;
        const qsizetype digitsStart = k;
        char32_t value = 0;
        bool tooBig = false;
        for (; k < end && s[k] != ';'; ++k) {
            const char c = s[k];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return -1;
            value = value * (hex ? 16 : 10) + char32_t(digit);
            if (value > 0x10FFFF) {
                tooBig = true;
                value = 0x110000;
            }
        }
        if (k >= end)
            return bounded ? -1 : ReferenceCut;
        if (k == digitsStart || tooBig || !isXmlChar(value))
            return -1;
        appendUtf8(to, value);
        return k + 1;
    }
    // Only the five predefined entities exist without a DTD; none is longer than four letters.
    for (; k < end && s[k] != ';'; ++k) {
        if (k - i > 4 || !is(s[k], NameChar))
            return -1;
    }
    if (k >= end)
        return bounded ? -1 : ReferenceCut;
    const QByteArrayView name(s + i + 1, k - i - 1);
    char c = 0;
    if (name == "lt")
        c = '<';
    else if (name == "gt")
        c = '>';
    else if (name == "amp")
        c = '&';
    else if (name == "quot")
        c = '"';
    else if (name == "apos")
        c = '\'';
    else
        return -1;
    to.append(c);
    return k + 1;
}

// Names are short: a plain loop beats a general search.
QByteArrayView localPart(QByteArrayView qualifiedName)
{
    for (qsizetype i = 0; i < qualifiedName.size(); ++i) {
        if (qualifiedName[i] == ':')
            return qualifiedName.sliced(i + 1);
    }
    return qualifiedName;
}

const QByteArray XmlNamespace = QByteArrayLiteral("http://www.w3.org/XML/1998/namespace");

} // namespace

// ---- ZipPart ---------------------------------------------------------------------------------

namespace {
std::atomic<qint64> bytesHandedOut{0};
}

qint64 partBytesRead()
{
    return bytesHandedOut.load(std::memory_order_relaxed);
}

// Blocks inflated ahead of the reader, handed over under a lock.
struct ZipPart::Ahead
{
    static constexpr qsizetype Block = 1 << 18;
    static constexpr size_t MaxBlocks = 4;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> blocks;  // filled by the thread
    bool ended = false;             // the thread has nothing more to add
    bool failed = false;            // ... because a read failed
    bool stop = false;              // the part is going away
    QByteArray current;             // the block read() is handing out
    qsizetype used = 0;

    void run(zip_file *file)
    {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return stop || blocks.size() < MaxBlocks; });
                if (stop)
                    return;
            }
            QByteArray block(Block, Qt::Uninitialized);
            const zip_int64_t n = zip_fread(file, block.data(), zip_uint64_t(Block));
            std::lock_guard lock(mutex);
            if (n <= 0) {
                failed = n < 0;
                ended = true;
            } else {
                block.truncate(qsizetype(n));
                blocks.push_back(std::move(block));
            }
            changed.notify_all();
            if (ended)
                return;
        }
    }
};

ZipPart::ZipPart() = default;

ZipPart::~ZipPart()
{
    if (m_ahead) {
        {
            std::lock_guard lock(m_ahead->mutex);
            m_ahead->stop = true;
        }
        m_ahead->changed.notify_all();
        m_ahead->thread.join();
    }
    if (m_file)
        zip_fclose(m_file);
}

void ZipPart::readAhead()
{
    if (!m_file || m_ahead)
        return;
    m_ahead = std::make_unique<Ahead>();
    m_ahead->thread = std::thread(&Ahead::run, m_ahead.get(), m_file);
}

ZipPart::OpenResult ZipPart::open(zip *archive, const QString &entry, qint64 maxBytes)
{
    const QByteArray name = entry.toUtf8();
    const zip_int64_t index = zip_name_locate(archive, name.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return OpenResult::Missing;
    m_maxBytes = maxBytes;
    m_readBytes = 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    m_statedBytes = -1;
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        if (stat.size > zip_uint64_t(maxBytes))
            return OpenResult::Failed;
        m_statedBytes = qint64(stat.size);
        m_maxBytes = m_statedBytes;
    }
    m_file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!m_file) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        m_encrypted = code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP;
        return OpenResult::Failed;
    }
    return OpenResult::Ok;
}

qint64 ZipPart::read(char *data, qint64 size)
{
    if (!m_file)
        return -1;
    if (!m_ahead) {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(size));
        return n < 0 ? -1 : counted(qint64(n));
    }
    Ahead &ahead = *m_ahead;
    if (ahead.used == ahead.current.size()) {
        std::unique_lock lock(ahead.mutex);
        ahead.changed.wait(lock, [&ahead] { return !ahead.blocks.empty() || ahead.ended; });
        if (ahead.blocks.empty())
            return ahead.failed ? -1 : counted(0);
        ahead.current = std::move(ahead.blocks.front());
        ahead.blocks.pop_front();
        ahead.used = 0;
        ahead.changed.notify_all();
    }
    const qint64 n = std::min<qint64>(size, ahead.current.size() - ahead.used);
    std::memcpy(data, ahead.current.constData() + ahead.used, size_t(n));
    ahead.used += n;
    return counted(n);
}

// n more bytes handed out: -1 once past the limit, or at the end short of the stated size.
qint64 ZipPart::counted(qint64 n)
{
    m_readBytes += n;
    bytesHandedOut.fetch_add(n, std::memory_order_relaxed);
    if (m_readBytes > m_maxBytes)
        return -1;
    if (n == 0 && m_statedBytes >= 0 && m_readBytes != m_statedBytes)
        return -1;
    return n;
}

// ---- ZipXml ----------------------------------------------------------------------------------

// The part as the stream reader reads it: each block checked before it is handed out; a block
// that fails the check, or fails to inflate, ends the part early, which the reader takes for a
// premature end.
class ZipXml::Device : public QIODevice
{
public:
    Device(ZipPart &part, XmlLimits::MarkupCheck &check)
        : m_part(part),
          m_check(check)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    // A block failed to inflate or the check refused it: the reader did not get it.
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_failed || m_ended)
            return 0;
        const qint64 n = m_part.read(data, std::min(maxSize, BlockSize));
        if (n == 0)
            m_ended = true;
        else if (n < 0 || m_check.feed(QByteArrayView(data, qsizetype(n))) != XmlLimits::MarkupCheck::Problem::None)
            m_failed = true;
        return m_failed ? 0 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    ZipPart &m_part;
    XmlLimits::MarkupCheck &m_check;
    bool m_ended = false;
    bool m_failed = false;
};

ZipXml::ZipXml() = default;
ZipXml::~ZipXml() = default;

ZipPart::OpenResult ZipXml::open(zip *archive, const QString &entry, qint64 maxBytes)
{
    const ZipPart::OpenResult result = m_part.open(archive, entry, maxBytes);
    if (result == ZipPart::OpenResult::Ok) {
        m_device = std::make_unique<Device>(m_part, m_check);
        m_xml.setDevice(m_device.get());
    }
    return result;
}

QXmlStreamReader::TokenType ZipXml::next()
{
    if (m_done)
        return m_failed ? QXmlStreamReader::Invalid : QXmlStreamReader::EndDocument;
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    if (token == QXmlStreamReader::EndDocument) {
        m_done = true;
        m_failed = m_device->failed();
        return m_failed ? QXmlStreamReader::Invalid : token;
    }
    if (token == QXmlStreamReader::Invalid) {
        m_failed = true;
        m_done = true;
    }
    return token;
}

// ---- FastXml ---------------------------------------------------------------------------------

// The scanner proper. It fails "unsupported" for anything wrong or unusual before the root
// element has started, so that the stream reader can take the part over from its beginning.
class FastXml
{
public:
    using Token = XlsxPartReader::Token;

    explicit FastXml(XlsxPartReader &out) : m_out(out) {}

    ZipPart &part() { return m_part; }
    bool unsupported() const { return m_unsupported; }
    Token next();
    bool plainElementText(QByteArray &to);

private:
    bool more();
    bool ensure(qsizetype count) { return m_valid - m_pos >= count || ensureMore(count); }
    bool ensureMore(qsizetype count);
    bool stopped() const { return m_eof || m_error; }
    Token fail();
    Token atEnd();
    Token closeElement();
    std::optional<Token> characters(bool cdata);
    std::optional<Token> markup();
    std::optional<Token> startTag();
    std::optional<Token> endTag();
    bool skipUntil(const char *terminator, qsizetype length);
    bool skipProcessingInstruction();
    bool skipComment();
    bool declaration();
    bool bindNamespaces(qsizetype depth);
    std::optional<QByteArrayView> namespaceOf(QByteArrayView prefix) const;
    bool attributesDistinct(bool prefixed) const;
    bool tagTooLong(qsizetype length) const;

    XlsxPartReader &m_out;
    ZipPart m_part;
    std::vector<char> m_buffer;
    qsizetype m_pos = 0;    // next byte to scan
    qsizetype m_valid = 0;  // end of the checked bytes, which are the ones scanned
    qsizetype m_read = 0;   // end of the bytes read
    bool m_eof = false;
    bool m_error = false;
    bool m_started = false;
    bool m_rootStarted = false;
    bool m_rootEnded = false;
    bool m_inCdata = false;
    bool m_pendingEnd = false;
    bool m_failed = false;
    bool m_unsupported = false;
    QByteArray m_textBuffer;
    QByteArray m_values;               // attribute values that needed decoding
    std::vector<char> m_openNames;     // qualified names of the open elements, one after the other
    std::vector<qsizetype> m_openStarts;
    XmlLimits::NamespaceScope<char> m_namespaces;
};

bool FastXml::more()
{
    if (stopped())
        return false;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, size_t(m_read - m_pos));
        m_read -= m_pos;
        m_valid -= m_pos;
        m_pos = 0;
    }
    if (qsizetype(m_buffer.size()) - m_read < BlockSize)
        m_buffer.resize(std::max<size_t>(m_buffer.size() * 2, size_t(m_read + BlockSize)));
    const qint64 n = m_part.read(m_buffer.data() + m_read, BlockSize);
    if (n < 0) {
        m_error = true;
        return false;
    }
    if (n == 0)
        m_eof = true;
    m_read += n;
    bool bad = false;
    m_valid += validateUtf8(reinterpret_cast<const uchar *>(m_buffer.data() + m_valid), m_read - m_valid, &bad);
    if (bad || (m_eof && m_valid < m_read)) {
        m_error = true;
        return false;
    }
    return n > 0;
}

bool FastXml::ensureMore(qsizetype count)
{
    while (m_valid - m_pos < count) {
        if (!more())
            return false;
    }
    return true;
}

FastXml::Token FastXml::fail()
{
    m_failed = true;
    if (!m_rootStarted)
        m_unsupported = true;
    return Token::Invalid;
}

FastXml::Token FastXml::atEnd()
{
    if (m_error || !m_rootEnded)
        return fail();
    return Token::EndDocument;
}

FastXml::Token FastXml::next()
{
    if (m_failed)
        return Token::Invalid;
    if (!m_started) {
        m_started = true;
        ensure(6);
        if (m_valid - m_pos >= 3 && std::memcmp(m_buffer.data() + m_pos, "\xEF\xBB\xBF", 3) == 0)
            m_pos += 3;
        if (ensure(6) && std::memcmp(m_buffer.data() + m_pos, "<?xml", 5) == 0 && is(m_buffer[size_t(m_pos + 5)], Space)
            && !declaration())
            return fail();
    }
    if (m_pendingEnd) {
        m_pendingEnd = false;
        return closeElement();
    }
    for (;;) {
        if (m_error)
            return fail();
        if (m_inCdata) {
            if (const std::optional<Token> token = characters(true))
                return *token;
            continue;
        }
        if (m_pos >= m_valid) {
            if (more())
                continue;
            return atEnd();
        }
        const char c = m_buffer[size_t(m_pos)];
        if (c == '<') {
            if (const std::optional<Token> token = markup())
                return *token;
            continue;
        }
        if (m_openStarts.empty()) {
            // Outside the root element only white space may stand.
            if (!is(c, Space))
                return fail();
            ++m_pos;
            continue;
        }
        if (const std::optional<Token> token = characters(false))
            return *token;
    }
}

// A piece of text (or of a CDATA section) up to the next markup, line ends made '\n' and
// references resolved. Nothing when there was nothing to hand out yet.
std::optional<FastXml::Token> FastXml::characters(bool cdata)
{
    const quint8 stops = cdata ? CdataStop : TextStop;
    for (;;) {
        const char *s = m_buffer.data();
        const qsizetype start = m_pos;
        qsizetype i = m_pos;
        qsizetype copiedTo = m_pos;  // bytes before this are in m_textBuffer
        bool copying = false;
        bool ended = false;
        m_textBuffer.truncate(0);
        const auto copyUpTo = [&](qsizetype end) {
            m_textBuffer.append(s + copiedTo, end - copiedTo);
            copying = true;
        };
        while (i < m_valid) {
            const char c = s[i];
            if (!is(c, stops)) {
                ++i;
                continue;
            }
            if (c == '<') {
                ended = true;
                break;
            }
            if (c == ']') {
                if (i + 2 >= m_valid && !stopped())
                    break;
                if (i + 2 < m_valid && s[i + 1] == ']' && s[i + 2] == '>') {
                    if (!cdata)
                        return fail();
                    ended = true;
                    break;
                }
                ++i;
                continue;
            }
            if (c == '\r') {
                if (i + 1 >= m_valid && !stopped())
                    break;
                copyUpTo(i);
                m_textBuffer.append('\n');
                i += i + 1 < m_valid && s[i + 1] == '\n' ? 2 : 1;
                copiedTo = i;
                continue;
            }
            // '&'
            copyUpTo(i);
            copiedTo = i;
            const qsizetype after = decodeReference(s, i, m_valid, m_textBuffer);
            if (after == ReferenceCut && !stopped()) {
                // Hand out what came before; the reference is read whole with the next block.
                break;
            }
            if (after < 0)
                return fail();
            i = after;
            copiedTo = i;
        }
        if (i > start || ended) {
            if (copying)
                m_textBuffer.append(s + copiedTo, i - copiedTo);
            m_out.m_text = copying ? QByteArrayView(m_textBuffer) : QByteArrayView(s + start, i - start);
            m_pos = i;
            if (cdata && ended) {
                m_pos += 3;
                m_inCdata = false;
            }
            if (!m_out.m_text.isEmpty())
                return Token::Characters;
            return std::nullopt;
        }
        if (!more()) {
            if (m_error || cdata)
                return fail();
            return std::nullopt;  // the end of the data inside the root element: next() fails
        }
    }
}

std::optional<FastXml::Token> FastXml::markup()
{
    if (!ensure(2))
        return fail();
    const char second = m_buffer[size_t(m_pos + 1)];
    if (second == '/')
        return endTag();
    if (second == '?') {
        if (!skipProcessingInstruction())
            return fail();
        return std::nullopt;
    }
    if (second != '!')
        return startTag();
    if (!ensure(4))
        return fail();
    if (std::memcmp(m_buffer.data() + m_pos, "<!--", 4) == 0) {
        if (!skipComment())
            return fail();
        return std::nullopt;
    }
    // A CDATA section is text and belongs inside the root element. A DTD is left to the stream
    // reader (it may declare entities); one after the root has started is not taken.
    if (!m_openStarts.empty() && ensure(9) && std::memcmp(m_buffer.data() + m_pos, "<![CDATA[", 9) == 0) {
        m_pos += 9;
        m_inCdata = true;
        return std::nullopt;
    }
    return fail();
}

// Skips to the end of a terminator that may lie in a later block.
bool FastXml::skipUntil(const char *terminator, qsizetype length)
{
    for (;;) {
        const char *s = m_buffer.data();
        const QByteArrayView rest(s + m_pos, m_valid - m_pos);
        const qsizetype found = rest.indexOf(QByteArrayView(terminator, length));
        if (found >= 0) {
            m_pos += found + length;
            return true;
        }
        m_pos = std::max(m_pos, m_valid - (length - 1));
        if (!more())
            return false;
    }
}

bool FastXml::skipProcessingInstruction()
{
    // The target: a name, and not "xml" in any case (a declaration belongs at the very start).
    qsizetype targetEnd = 2;
    for (;;) {
        while (m_pos + targetEnd < m_valid && is(m_buffer[size_t(m_pos + targetEnd)], NameChar))
            ++targetEnd;
        if (m_pos + targetEnd + 1 < m_valid)
            break;
        if (targetEnd > 3 * XmlLimits::MaxNameLength || !more())
            return false;
    }
    const char *s = m_buffer.data() + m_pos;
    qsizetype colon = -1;
    if (scanQName(s, 2, targetEnd, &colon) != targetEnd
        || XmlLimits::longerThan(QByteArrayView(s + 2, targetEnd - 2), XmlLimits::MaxNameLength)
        || QByteArrayView(s + 2, targetEnd - 2).compare("xml", Qt::CaseInsensitive) == 0)
        return false;
    if (!(s[targetEnd] == '?' && s[targetEnd + 1] == '>') && !is(s[targetEnd], Space))
        return false;
    m_pos += targetEnd;
    return skipUntil("?>", 2);
}

bool FastXml::skipComment()
{
    m_pos += 4;
    for (;;) {
        const char *s = m_buffer.data();
        const qsizetype found = QByteArrayView(s + m_pos, m_valid - m_pos).indexOf("--");
        if (found >= 0 && m_pos + found + 2 < m_valid) {
            // "--" may only close a comment.
            if (s[m_pos + found + 2] != '>')
                return false;
            m_pos += found + 3;
            return true;
        }
        if (found >= 0)
            m_pos += found;
        else
            m_pos = std::max(m_pos, m_valid - 1);
        if (!more())
            return false;
    }
}

// The XML declaration at the start: version 1.0, UTF-8 if an encoding is named.
bool FastXml::declaration()
{
    // The search goes on where the last block ended (one byte back: "?>" may be split); a
    // declaration longer than any a writer makes is not searched to its end at all.
    qsizetype searched = 5;
    qsizetype end = -1;
    for (;;) {
        const qsizetype found = QByteArrayView(m_buffer.data() + m_pos + searched, m_valid - m_pos - searched)
                                    .indexOf("?>");
        if (found >= 0) {
            end = searched + found;
            break;
        }
        searched = std::max(searched, m_valid - m_pos - 1);
        if (searched > XmlLimits::MaxDeclarationBytes || !more())
            return false;
    }
    if (end + 2 > XmlLimits::MaxDeclarationBytes)
        return false;
    QByteArrayView rest(m_buffer.data() + m_pos + 5, end - 5);
    m_pos += end + 2;
    const auto pseudoAttribute = [&rest](QByteArrayView name, QByteArrayView *value) {
        const QByteArrayView trimmed = rest.trimmed();
        if (trimmed.size() == rest.size() || !trimmed.startsWith(name))
            return false;
        QByteArrayView after = trimmed.sliced(name.size()).trimmed();
        if (!after.startsWith('='))
            return false;
        after = after.sliced(1).trimmed();
        if (after.isEmpty() || (after.front() != '"' && after.front() != '\''))
            return false;
        const qsizetype close = after.indexOf(after.front(), 1);
        if (close < 0)
            return false;
        *value = after.sliced(1, close - 1);
        rest = after.sliced(close + 1);
        return true;
    };
    QByteArrayView value;
    if (!pseudoAttribute("version", &value) || value != "1.0")
        return false;
    if (pseudoAttribute("encoding", &value) && value.compare("UTF-8", Qt::CaseInsensitive) != 0
        && value.compare("UTF8", Qt::CaseInsensitive) != 0)
        return false;
    if (pseudoAttribute("standalone", &value) && value != "yes" && value != "no")
        return false;
    return rest.trimmed().isEmpty();
}

std::optional<FastXml::Token> FastXml::startTag()
{
    if (m_rootEnded)
        return fail();
    // The whole tag into the buffer: up to the '>' outside quotes.
    qsizetype off = 1;
    char quote = 0;
    // Values are counted as the tag is read, so that a tag of a million attributes is refused
    // within a block of passing the bound, before it is held whole.
    int values = 0;
    for (;;) {
        const char *s = m_buffer.data();
        qsizetype i = m_pos + off;
        while (i < m_valid && !is(s[i], TagStop))
            ++i;
        off = i - m_pos;
        if (i >= m_valid) {
            // Refused as soon as it is too long, before more of it is held.
            if (values > XmlLimits::MaxAttributesPerElement || tagTooLong(off) || !more())
                return fail();
            continue;
        }
        const char c = s[i];
        if (c == '<')
            return fail();
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            ++values;
            quote = c;
        } else if (c == '>') {
            break;
        }
        ++off;
    }
    if (tagTooLong(off + 1))
        return fail();
    // In a tag no longer than the bound of a name (nearly every tag) no name or value can be
    // past its bound: the checks below are left out.
    const bool checkLengths = off >= XmlLimits::MaxNameLength;
    const char *s = m_buffer.data();
    const qsizetype gt = m_pos + off;
    qsizetype colon = -1;
    const qsizetype nameEnd = scanQName(s, m_pos + 1, gt, &colon);
    if (nameEnd < 0)
        return fail();
    const QByteArrayView qualifiedName(s + m_pos + 1, nameEnd - m_pos - 1);
    if (checkLengths && XmlLimits::longerThan(qualifiedName, XmlLimits::MaxNameLength))
        return fail();
    std::vector<XlsxPartReader::Attribute> &attributes = m_out.m_attributes;
    attributes.clear();
    bool valuesReset = false;
    bool selfClosing = false;
    bool prefixed = false;
    bool declaresDefault = false;
    qsizetype i = nameEnd;
    for (;;) {
        bool space = false;
        while (i < gt && is(s[i], Space)) {
            ++i;
            space = true;
        }
        if (i == gt)
            break;
        if (s[i] == '/') {
            if (i + 1 != gt)
                return fail();
            selfClosing = true;
            break;
        }
        if (!space)
            return fail();
        qsizetype attributeColon = -1;
        const qsizetype attributeEnd = scanQName(s, i, gt, &attributeColon);
        if (attributeEnd < 0)
            return fail();
        const QByteArrayView attributeName(s + i, attributeEnd - i);
        if (checkLengths && XmlLimits::longerThan(attributeName, XmlLimits::MaxNameLength))
            return fail();
        prefixed = prefixed || attributeColon >= 0;
        declaresDefault = declaresDefault || (attributeName.size() == 5 && sameBytes(attributeName, "xmlns"));
        i = attributeEnd;
        while (i < gt && is(s[i], Space))
            ++i;
        if (i == gt || s[i] != '=')
            return fail();
        ++i;
        while (i < gt && is(s[i], Space))
            ++i;
        if (i == gt || (s[i] != '"' && s[i] != '\''))
            return fail();
        const char q = s[i++];
        const qsizetype valueStart = i;
        bool plain = true;
        for (; s[i] != q; ++i) {
            if (is(s[i], ValueStop))
                plain = false;
        }
        const qsizetype valueEnd = i++;
        if (checkLengths
            && XmlLimits::longerThan(QByteArrayView(s + valueStart, valueEnd - valueStart),
                                     XmlLimits::MaxAttributeValueLength))
            return fail();
        if (plain) {
            attributes.push_back({attributeName, QByteArrayView(s + valueStart, valueEnd - valueStart)});
            continue;
        }
        // White space in a value reads as spaces (a line end as one), references as what they name.
        if (!valuesReset) {
            m_values.truncate(0);
            // Decoded values are never longer than the tag, so the buffer does not move under the views.
            m_values.reserve(off);
            valuesReset = true;
        }
        const qsizetype decodedStart = m_values.size();
        for (qsizetype k = valueStart; k < valueEnd;) {
            const char c = s[k];
            if (c == '&') {
                k = decodeReference(s, k, valueEnd, m_values);
                if (k < 0)
                    return fail();
            } else if (c == '\r' || c == '\n' || c == '\t') {
                m_values.append(' ');
                k += c == '\r' && k + 1 < valueEnd && s[k + 1] == '\n' ? 2 : 1;
            } else {
                m_values.append(c);
                ++k;
            }
        }
        attributes.push_back({attributeName, QByteArrayView(m_values).sliced(decodedStart)});
    }
    if (values > XmlLimits::MaxAttributesPerElement)
        return fail();
    const qsizetype depth = qsizetype(m_openStarts.size());
    if ((prefixed || declaresDefault) && !bindNamespaces(depth))
        return fail();
    if (colon >= 0 && !namespaceOf(QByteArrayView(s + m_pos + 1, colon - m_pos - 1)))
        return fail();
    if (attributes.size() > 1 && !attributesDistinct(prefixed))
        return fail();
    m_openStarts.push_back(qsizetype(m_openNames.size()));
    m_openNames.insert(m_openNames.end(), qualifiedName.begin(), qualifiedName.end());
    m_rootStarted = true;
    m_out.m_name = localPart(qualifiedName);
    m_pos = gt + 1;
    m_pendingEnd = selfClosing;
    return Token::StartElement;
}

// Namespace declarations among the attributes just read; each prefix of an attribute must be
// declared, here or by an enclosing element.
bool FastXml::bindNamespaces(qsizetype depth)
{
    for (const XlsxPartReader::Attribute &a : m_out.m_attributes) {
        // A default declaration binds no prefix but counts toward those in scope.
        const bool isDefault = a.name == "xmlns";
        if (!isDefault && !a.name.startsWith("xmlns:"))
            continue;
        const QByteArrayView prefix = isDefault ? QByteArrayView() : a.name.sliced(6);
        if (!isDefault && (a.value.isEmpty() || prefix == "xml" || prefix == "xmlns"))
            return false;
        if (!m_namespaces.declare(std::string_view(prefix.data(), size_t(prefix.size())),
                                  std::string_view(a.value.data(), size_t(a.value.size())), depth))
            return false;
    }
    for (const XlsxPartReader::Attribute &a : m_out.m_attributes) {
        const qsizetype colon = a.name.indexOf(':');
        if (colon >= 0 && a.name.first(colon) != "xmlns" && !namespaceOf(a.name.first(colon)))
            return false;
    }
    return true;
}

std::optional<QByteArrayView> FastXml::namespaceOf(QByteArrayView prefix) const
{
    if (prefix == "xml")
        return QByteArrayView(XmlNamespace);
    if (const std::string *uri = m_namespaces.find(std::string_view(prefix.data(), size_t(prefix.size()))))
        return QByteArrayView(uri->data(), qsizetype(uri->size()));
    return std::nullopt;
}

// A start or end tag of `length` bytes from m_pos is longer than any a reader holds.
bool FastXml::tagTooLong(qsizetype length) const
{
    return XmlLimits::longerThan(QByteArrayView(m_buffer.data() + m_pos, length), XmlLimits::MaxTagLength);
}

// No attribute twice, by qualified name or by namespace and local name.
bool FastXml::attributesDistinct(bool prefixed) const
{
    const std::vector<XlsxPartReader::Attribute> &attributes = m_out.m_attributes;
    if (!prefixed && attributes.size() <= 16) {
        // Without prefixes only the names themselves can repeat; a default namespace
        // declaration is not compared, as below.
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (sameBytes(attributes[i].name, "xmlns"))
                continue;
            for (size_t j = i + 1; j < attributes.size(); ++j) {
                if (sameBytes(attributes[i].name, attributes[j].name))
                    return false;
            }
        }
        return true;
    }
    const auto expandedName = [this](QByteArrayView name) -> QByteArray {
        const qsizetype colon = name.indexOf(':');
        if (colon < 0 || name.first(colon) == "xmlns")
            return QByteArray();
        return namespaceOf(name.first(colon))->toByteArray() + '\0' + name.sliced(colon + 1).toByteArray();
    };
    const auto isDeclaration = [](QByteArrayView name) { return name == "xmlns" || name.startsWith("xmlns:"); };
    if (attributes.size() > 16) {
        QSet<QByteArray> seen;
        for (const XlsxPartReader::Attribute &a : attributes) {
            if (isDeclaration(a.name))
                continue;
            const QByteArray expanded = expandedName(a.name);
            const QByteArray key = expanded.isEmpty() ? a.name.toByteArray() : expanded;
            if (seen.contains(key))
                return false;
            seen.insert(key);
        }
        return true;
    }
    for (size_t i = 0; i < attributes.size(); ++i) {
        if (isDeclaration(attributes[i].name))
            continue;
        for (size_t j = i + 1; j < attributes.size(); ++j) {
            if (isDeclaration(attributes[j].name))
                continue;
            if (sameBytes(attributes[i].name, attributes[j].name))
                return false;
            if (attributes[i].name.contains(':') && attributes[j].name.contains(':')
                && expandedName(attributes[i].name) == expandedName(attributes[j].name))
                return false;
        }
    }
    return true;
}

std::optional<FastXml::Token> FastXml::endTag()
{
    if (m_openStarts.empty())
        return fail();
    // Most end tags are the open element's name and '>', nothing else: what the checks below
    // would accept.
    const qsizetype top = m_openStarts.back();
    const qsizetype nameLength = qsizetype(m_openNames.size()) - top;
    if (m_pos + 3 + nameLength <= m_valid && m_buffer[size_t(m_pos + 2 + nameLength)] == '>'
        && std::memcmp(m_buffer.data() + m_pos + 2, m_openNames.data() + top, size_t(nameLength)) == 0) {
        m_pos += 3 + nameLength;
        return closeElement();
    }
    qsizetype off = 2;
    for (;;) {
        const char *s = m_buffer.data();
        qsizetype i = m_pos + off;
        while (i < m_valid && s[i] != '>' && s[i] != '<')
            ++i;
        off = i - m_pos;
        if (i >= m_valid) {
            if (tagTooLong(off) || !more())
                return fail();
            continue;
        }
        if (s[i] == '<')
            return fail();
        break;
    }
    const char *s = m_buffer.data();
    const qsizetype gt = m_pos + off;
    qsizetype colon = -1;
    qsizetype i = scanQName(s, m_pos + 2, gt, &colon);
    if (i < 0)
        return fail();
    const QByteArrayView name(s + m_pos + 2, i - m_pos - 2);
    while (i < gt && is(s[i], Space))
        ++i;
    if (i != gt || !sameBytes(name, QByteArrayView(m_openNames.data() + top, nameLength)))
        return fail();
    m_pos = gt + 1;
    return closeElement();
}

// The text of the element just started, when it is plain text (no reference, CDATA, comment,
// line end to normalise or element in it) followed by its own end tag written plainly: appended
// to `to` and the element closed, as the token loop would do. Nothing is consumed when it
// answers false, and the token loop takes over. Cells are read this way.
bool FastXml::plainElementText(QByteArray &to)
{
    // A long text goes the long way, which hands it out in pieces instead of holding it whole.
    constexpr qsizetype MaxPlainText = 1 << 16;
    if (m_failed || m_pendingEnd || m_inCdata || m_openStarts.empty())
        return false;
    const qsizetype top = m_openStarts.back();
    const qsizetype nameLength = qsizetype(m_openNames.size()) - top;
    qsizetype scanned = 0;  // bytes from m_pos known to be plain text
    for (;;) {
        const char *s = m_buffer.data();
        qsizetype i = m_pos + scanned;
        while (i < m_valid && !is(s[i], TextStop))
            ++i;
        if (i < m_valid && s[i] != '<')
            return false;
        if (i - m_pos > MaxPlainText)
            return false;
        if (i + 3 + nameLength > m_valid) {
            scanned = i - m_pos;
            if (stopped() || !more())
                return false;
            continue;
        }
        if (s[i + 1] != '/' || s[i + 2 + nameLength] != '>'
            || std::memcmp(s + i + 2, m_openNames.data() + top, size_t(nameLength)) != 0)
            return false;
        const qsizetype length = std::min(i - m_pos, std::max<qsizetype>(0, MaxCellBytes - to.size()));
        if (length > 0) {
            const qsizetype at = to.size();
            to.resize(at + length);
            std::memcpy(to.data() + at, s + m_pos, size_t(length));
        }
        m_pos = i + 3 + nameLength;
        closeElement();
        return true;
    }
}

// Ends the innermost element. Its name stays readable until the next call: popping the name
// storage leaves the bytes in place.
FastXml::Token FastXml::closeElement()
{
    const qsizetype top = m_openStarts.back();
    m_out.m_name = localPart(QByteArrayView(m_openNames.data() + top, qsizetype(m_openNames.size()) - top));
    m_openNames.resize(size_t(top));
    m_openStarts.pop_back();
    m_namespaces.close(qsizetype(m_openStarts.size()));
    if (m_openStarts.empty())
        m_rootEnded = true;
    return Token::EndElement;
}

// ---- XlsxPartReader --------------------------------------------------------------------------

XlsxPartReader::XlsxPartReader() = default;
XlsxPartReader::~XlsxPartReader() = default;

ZipPart::OpenResult XlsxPartReader::open(zip *archive, const QString &entry, qint64 maxBytes)
{
    m_archive = archive;
    m_entry = entry;
    m_maxBytes = maxBytes;
    m_fast = std::make_unique<FastXml>(*this);
    const ZipPart::OpenResult result = m_fast->part().open(archive, entry, maxBytes);
    if (result == ZipPart::OpenResult::Ok)
        m_fast->part().readAhead();
    return result;
}

bool XlsxPartReader::encrypted() const
{
    return m_fast && m_fast->part().encrypted();
}

QByteArrayView XlsxPartReader::attribute(QByteArrayView qualifiedName) const
{
    for (const Attribute &a : m_attributes) {
        if (sameBytes(a.name, qualifiedName))
            return a.value;
    }
    return {};
}

XlsxPartReader::Token XlsxPartReader::next()
{
    if (m_done)
        return m_failed ? Token::Invalid : Token::EndDocument;
    if (m_fallback)
        return fallbackNext();
    const Token token = m_fast->next();
    if (token == Token::Invalid && m_fast->unsupported()) {
        // Nothing has been handed out yet: the stream reader reads the part from its start.
        m_fast.reset();
        m_fallback = std::make_unique<ZipXml>();
        if (m_fallback->open(m_archive, m_entry, m_maxBytes) != ZipPart::OpenResult::Ok) {
            m_failed = m_done = true;
            return Token::Invalid;
        }
        return fallbackNext();
    }
    if (token == Token::Invalid)
        m_failed = m_done = true;
    else if (token == Token::EndDocument)
        m_done = true;
    return token;
}

XlsxPartReader::Token XlsxPartReader::fallbackNext()
{
    QXmlStreamReader &xml = m_fallback->xml();
    for (;;) {
        switch (m_fallback->next()) {
        case QXmlStreamReader::StartElement: {
            m_fallbackName = xml.name().toUtf8();
            m_name = m_fallbackName;
            const QXmlStreamAttributes attributes = xml.attributes();
            m_fallbackAttributes.clear();
            for (const QXmlStreamAttribute &a : attributes) {
                m_fallbackAttributes.push_back(a.qualifiedName().toUtf8());
                m_fallbackAttributes.push_back(a.value().toUtf8());
            }
            m_attributes.clear();
            for (size_t i = 0; i + 1 < m_fallbackAttributes.size(); i += 2)
                m_attributes.push_back({m_fallbackAttributes[i], m_fallbackAttributes[i + 1]});
            return Token::StartElement;
        }
        case QXmlStreamReader::EndElement:
            m_fallbackName = xml.name().toUtf8();
            m_name = m_fallbackName;
            return Token::EndElement;
        case QXmlStreamReader::Characters:
            m_fallbackText = xml.text().toUtf8();
            m_text = m_fallbackText;
            return Token::Characters;
        case QXmlStreamReader::EndDocument:
            m_done = true;
            return Token::EndDocument;
        case QXmlStreamReader::Invalid:
            m_failed = m_done = true;
            return Token::Invalid;
        default:
            break;
        }
    }
}

void XlsxPartReader::appendCapped(QByteArray &to, QByteArrayView piece)
{
    if (to.size() < MaxCellBytes)
        to.append(piece.first(std::min(piece.size(), MaxCellBytes - to.size())));
}

namespace {

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Spreadsheet programs write a UTF-16 unit that XML cannot hold as "_xHHHH_", and the underscore
// of a text that looks like one as "_x005F_"; the cell means the units these stand for.
void decodeEscapedUnits(QString &text)
{
    qsizetype i = text.indexOf(u"_x");
    if (i < 0)
        return;
    QString decoded;
    decoded.reserve(text.size());
    qsizetype copied = 0;
    for (; i >= 0 && i + 7 <= text.size(); i = text.indexOf(u"_x", i)) {
        int unit = 0;
        bool hex = text.at(i + 6) == u'_';
        for (qsizetype k = i + 2; hex && k < i + 6; ++k) {
            const int digit = hexDigit(text.at(k).unicode());
            hex = digit >= 0;
            unit = unit * 16 + digit;
        }
        if (!hex) {
            ++i;
            continue;
        }
        decoded += QStringView(text).sliced(copied, i - copied);
        decoded += QChar(char16_t(unit));
        i += 7;
        copied = i;
    }
    if (copied == 0)
        return;
    decoded += QStringView(text).sliced(copied);
    text = std::move(decoded);
}

} // namespace

QString XlsxPartReader::cellText(QByteArrayView utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (text.size() > MaxCellText)
        text.truncate(MaxCellText);
    decodeEscapedUnits(text);
    return text;
}

void XlsxPartReader::elementText(QByteArray &to)
{
    if (!m_done && m_fast && m_fast->plainElementText(to))
        return;
    int depth = 0;
    for (;;) {
        switch (next()) {
        case Token::Characters:
            appendCapped(to, m_text);
            break;
        case Token::StartElement:
            ++depth;
            break;
        case Token::EndElement:
            if (depth-- == 0)
                return;
            break;
        case Token::Invalid:
        case Token::EndDocument:
            return;
        }
    }
}

void XlsxPartReader::richText(QByteArray &to)
{
    int depth = 0;
    int phoneticDepth = -1;
    for (;;) {
        switch (next()) {
        case Token::StartElement:
            ++depth;
            if (phoneticDepth < 0 && sameBytes(m_name, "rPh")) {
                phoneticDepth = depth;
            } else if (phoneticDepth < 0 && sameBytes(m_name, "t")) {
                elementText(to);
                --depth;
            }
            break;
        case Token::EndElement:
            if (depth == 0)
                return;
            if (depth == phoneticDepth)
                phoneticDepth = -1;
            --depth;
            break;
        case Token::Invalid:
        case Token::EndDocument:
            return;
        case Token::Characters:
            break;
        }
    }
}

void XlsxPartReader::skipElement()
{
    int depth = 0;
    for (;;) {
        switch (next()) {
        case Token::StartElement:
            ++depth;
            break;
        case Token::EndElement:
            if (depth-- == 0)
                return;
            break;
        case Token::Invalid:
        case Token::EndDocument:
            return;
        case Token::Characters:
            break;
        }
    }
}

} // namespace TableSourceDetail
