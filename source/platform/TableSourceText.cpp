// Text tables: comma-separated fields with double quotes as the text driver reads them, from a
// file in UTF-8 (with or without BOM), UTF-16 with BOM, or else the legacy code page.

#include "PickedFile.h"
#include "TableSource.h"
#include "TableSourceBackend.h"

#include "Ansi.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace TableSourceDetail;

namespace {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gbk };

// Excel's grid is this wide; a line of more fields is no row of a sheet, and refusing it keeps a
// row's work and memory bounded (a heading of half a million commas would otherwise make every
// row of the file that wide).
constexpr qsizetype MaxTextColumns = 16384;

// Where the next line end (CR or LF) of an 8-bit text is at or after from; size when there is
// none. Two memchr passes beat one loop over the bytes. *lfAt keeps the next LF found (size:
// none; anything before from: not looked for yet), so that a run of lone CRs does not search
// the rest for an LF on every line.
qsizetype nextLineEnd(const char *data, qsizetype from, qsizetype size, qsizetype *lfAt)
{
    if (*lfAt < from) {
        const void *lf = std::memchr(data + from, '\n', size_t(size - from));
        *lfAt = lf ? static_cast<const char *>(lf) - data : size;
    }
    const void *cr = std::memchr(data + from, '\r', size_t(*lfAt - from));
    return cr ? static_cast<const char *>(cr) - data : *lfAt;
}

// What the one pass over a file checks besides the line lengths.
enum class TextLayout {
    Lines,   // a plain list: every line end ends a line
    Table,   // comma-separated fields: quotes must close, and a row has at most MaxTextColumns fields
};

// Follows the quoting of a comma-separated file unit by unit, exactly as TextBackend::nextRow
// parses it: a quote opens a quoted part only at the start of a field, a doubled quote inside
// it is a quote, and a line end inside it belongs to the field.
struct CsvScan
{
    enum class State : quint8 { FieldStart, Plain, Quoted, QuoteInQuoted };
    State state = State::FieldStart;
    bool pendingCr = false;     // the unit before was a CR: an LF now is part of that line end
    qint64 line = 1;            // physical line of the unit being read
    qint64 quoteLine = 0;       // where the open quoted part began
    qint64 recordLine = 1;
    qsizetype fields = 1;       // fields of the current row so far
    qint64 recordBytes = 0;     // bytes of the current row, its quoted line ends included

    enum class Result { Ok, TooWide, TooLong };

    // Feeds one unit of `bytes` bytes; Ok while the file still reads as a table.
    Result feed(char16_t c, int bytes)
    {
        const bool lineEnd = c == u'\n' || c == u'\r';
        if (c == u'\n' && pendingCr) {
            pendingCr = false;   // the LF of a CR LF: the line already ended
            return Result::Ok;
        }
        pendingCr = c == u'\r';
        if (lineEnd)
            ++line;
        switch (state) {
        case State::Quoted:
            if (c == u'"')
                state = State::QuoteInQuoted;
            break;
        case State::QuoteInQuoted:
            if (c == u'"') {
                state = State::Quoted;
                break;
            }
            state = State::Plain;
            return plain(c, lineEnd, bytes);
        case State::FieldStart:
            if (c == u'"') {
                state = State::Quoted;
                quoteLine = lineEnd ? line - 1 : line;
                break;
            }
            return plain(c, lineEnd, bytes);
        case State::Plain:
            return plain(c, lineEnd, bytes);
        }
        recordBytes += bytes;
        return recordBytes > TableSource::MaxTextLineBytes ? Result::TooLong : Result::Ok;
    }

    Result plain(char16_t c, bool lineEnd, int bytes)
    {
        if (lineEnd) {
            state = State::FieldStart;
            fields = 1;
            recordBytes = 0;
            recordLine = line;
            return Result::Ok;
        }
        recordBytes += bytes;
        if (c == u',') {
            state = State::FieldStart;
            if (++fields > MaxTextColumns)
                return Result::TooWide;
        } else {
            state = State::Plain;
        }
        return recordBytes > TableSource::MaxTextLineBytes ? Result::TooLong : Result::Ok;
    }

    // Feeds a block of an 8-bit file (UTF-8 or GBK: the bytes that matter are ASCII, and no GBK
    // trail byte is one of them). The block must hold no NUL and end in one, as a QByteArray of a
    // file without NUL characters does: runs of other bytes inside a field are then passed over
    // by strcspn, so the check costs little more than reading the file.
    Result feedBytes(const char *data, qsizetype size)
    {
        if ((state == State::FieldStart || state == State::Plain) && !std::memchr(data, '"', size_t(size)))
            return feedUnquotedBytes(data, size);
        for (qsizetype i = 0; i < size;) {
            if (state == State::Plain || state == State::Quoted) {
                const qsizetype start = i;
                i += qsizetype(std::strcspn(data + i, state == State::Plain ? ",\"\r\n" : "\"\r\n"));
                if (i > start) {
                    pendingCr = false;
                    recordBytes += i - start;
                    if (recordBytes > TableSource::MaxTextLineBytes)
                        return Result::TooLong;
                }
                if (i == size)
                    break;
            }
            // The common cases inline: a comma between plain fields, and the first byte of a
            // plain field (left to the skip above); line ends and quotes take the full way.
            const char c = data[i];
            if (state == State::Plain || state == State::FieldStart) {
                if (c == ',') {
                    pendingCr = false;
                    ++recordBytes;
                    if (++fields > MaxTextColumns)
                        return Result::TooWide;
                    state = State::FieldStart;
                    ++i;
                    continue;
                }
                if (state == State::FieldStart && c != '"' && c != '\r' && c != '\n') {
                    state = State::Plain;
                    continue;
                }
            }
            const Result result = feed(char16_t(uchar(data[i++])), 1);
            if (result != Result::Ok)
                return result;
        }
        return Result::Ok;
    }

    // A block without a quote, entered outside a quoted part (most files): only line ends and
    // commas matter, and both are found a line at a time.
    Result feedUnquotedBytes(const char *data, qsizetype size)
    {
        qsizetype lfAt = -1;
        for (qsizetype i = 0; i < size;) {
            if (pendingCr && data[i] == '\n') {
                pendingCr = false;
                ++i;
                continue;
            }
            pendingCr = false;
            const qsizetype end = nextLineEnd(data, i, size, &lfAt);
            // A row shorter than MaxTextColumns bytes cannot hold more fields, so its commas are
            // counted only when it is that long, or when it runs on into the next block.
            if (recordBytes + (end - i) >= MaxTextColumns || end == size || (i == 0 && recordBytes > 0)) {
                fields += std::count(data + i, data + end, ',');
                if (fields > MaxTextColumns)
                    return Result::TooWide;
            }
            recordBytes += end - i;
            if (recordBytes > TableSource::MaxTextLineBytes)
                return Result::TooLong;
            if (end == size) {
                if (end > i)
                    state = data[end - 1] == ',' ? State::FieldStart : State::Plain;
                return Result::Ok;
            }
            pendingCr = data[end] == '\r';
            ++line;
            state = State::FieldStart;
            fields = 1;
            recordBytes = 0;
            recordLine = line;
            i = end + 1;
        }
        return Result::Ok;
    }

    // A quoted part still open at the end of the file swallowed every row after it.
    bool unclosedAtEnd() const { return state == State::Quoted; }
};


// Whether bytes fed block by block are UTF-8 as Qt's decoder takes it: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut off by the end. Plain ASCII is passed over
// eight bytes at a time; nothing is decoded.
class Utf8Check
{
public:
    void feed(QByteArrayView block)
    {
        if (!m_valid || block.isEmpty())
            return;
        if (!m_carry.isEmpty()) {
            // A sequence begun at the end of the last block, checked whole with its rest.
            const uchar lead = uchar(m_carry.front());
            const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            const qsizetype need = length - m_carry.size();
            if (block.size() < need) {
                m_carry += block;
                m_valid = check(m_carry) == m_carry.size();
                return;
            }
            m_carry += block.first(need);
            m_valid = check(m_carry) == 0;
            m_carry.clear();
            if (!m_valid)
                return;
            block = block.sliced(need);
        }
        const qsizetype open = check(block);
        if (open < 0)
            m_valid = false;
        else if (open > 0)
            m_carry = block.last(open).toByteArray();
    }
    bool finish() const { return m_valid && m_carry.isEmpty(); }

private:
    // The number of bytes at the end that begin a sequence the bytes do not complete, or -1
    // when they are no UTF-8.
    static qsizetype check(QByteArrayView bytes)
    {
        const auto *p = reinterpret_cast<const uchar *>(bytes.data());
        const qsizetype n = bytes.size();
        qsizetype i = 0;
        while (i < n) {
            quint64 word = 0;
            while (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ULL) == 0))
                i += 8;
            if (i >= n)
                break;
            const uchar c = p[i];
            if (c < 0x80) {
                ++i;
                continue;
            }
            int length = 0;
            uchar low = 0x80;
            uchar high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                length = 2;
            } else if (c >= 0xE0 && c <= 0xEF) {
                length = 3;
                low = c == 0xE0 ? 0xA0 : 0x80;
                high = c == 0xED ? 0x9F : 0xBF;
            } else if (c >= 0xF0 && c <= 0xF4) {
                length = 4;
                low = c == 0xF0 ? 0x90 : 0x80;
                high = c == 0xF4 ? 0x8F : 0xBF;
            } else {
                return -1;
            }
            for (int k = 1; k < length; ++k) {
                if (i + k >= n)
                    return n - i;
                const uchar b = p[i + k];
                if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
                    return -1;
            }
            i += length;
        }
        return 0;
    }

    QByteArray m_carry;
    bool m_valid = true;
};

// Reads a text file one line at a time, never holding more than a block of it. A line ends at
// CR LF, LF or a lone CR (spreadsheet programs on some desktops save text with CR alone).
class TextLineReader
{
public:
    explicit TextLineReader(TextLayout layout) : m_layout(layout) {}

    // A file longer than this is refused before any of it is read, and no pass reads past it.
    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }

    bool open(const QString &fileName, QString *error)
    {
        m_name = fileName;
        if (PickedFile::openRegular(fileName, &m_file, error) != PickedFile::Opened::Open)
            return false;
        if (m_maxBytes >= 0 && m_file.size() > m_maxBytes) {
            *error = tooLargeText(fileName);
            return false;
        }
        const QByteArray head = m_file.peek(3);
        qint64 skip = 0;
        TextEncoding encoding = TextEncoding::Utf8;
        if (head.startsWith("\xEF\xBB\xBF")) {
            skip = 3;
        } else if (head.startsWith("\xFF\xFE")) {
            encoding = TextEncoding::Utf16LE;
            skip = 2;
        } else if (head.startsWith("\xFE\xFF")) {
            encoding = TextEncoding::Utf16BE;
            skip = 2;
        }
        if (!m_file.seek(skip)) {
            *error = unreadableText(fileName, m_file.errorString());
            return false;
        }
        if (m_scannedFile != fileName) {
            // Reading the sheet again needs no second scan of the whole file.
            if (!scan(encoding, skip == 0, error))
                return false;
            m_scannedFile = fileName;
            if (!m_file.seek(skip)) {
                *error = unreadableText(fileName, m_file.errorString());
                return false;
            }
        }
        m_buffer.clear();
        m_pos = 0;
        m_lfAt = -1;
        m_eof = false;
        m_filled = skip;
        return true;
    }

    // False at the end of the file; a read failure sets *error.
    bool readLine(QString &line, QString *error)
    {
        const bool wide = m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
        for (;;) {
            const qsizetype unit = wide ? 2 : 1;
            const qsizetype end = findLineEnd(wide);
            // A CR at the end of what is read so far may be the first half of a CR LF.
            if (end >= 0 && (end + unit < m_buffer.size() || m_eof || !isCr(end, wide))) {
                line = decode(QByteArrayView(m_buffer).sliced(m_pos, end - m_pos));
                m_pos = end + unit;
                if (isCr(end, wide) && m_pos < m_buffer.size() && isLf(m_pos, wide))
                    m_pos += unit;
                return true;
            }
            if (m_eof) {
                if (m_pos >= m_buffer.size())
                    return false;
                line = decode(QByteArrayView(m_buffer).sliced(m_pos));
                m_pos = m_buffer.size();
                return true;
            }
            if (m_buffer.size() - m_pos > TableSource::MaxTextLineBytes) {
                *error = longLineText(m_name);
                return false;
            }
            if (!fill(error))
                return false;
        }
    }

    TextEncoding encoding() const { return m_encoding; }

private:
    QString tooLargeText(const QString &fileName) const
    {
        return u"文件超过 %1 MB，不是可以读取的号码文件：%2"_s.arg(m_maxBytes >> 20).arg(fileName);
    }

    static QString longLineText(const QString &fileName)
    {
        return u"文件中有一行过长（超过 %1 字节），不是文本表格：%2"_s.arg(TableSource::MaxTextLineBytes).arg(fileName);
    }

    static QString wideLineText(const QString &fileName, qint64 line)
    {
        return u"文件第 %1 行超过 %2 列，不是可以读取的表格：%3"_s.arg(line).arg(MaxTextColumns).arg(fileName);
    }

    static QString unclosedQuoteText(const QString &fileName, qint64 line)
    {
        return u"文件已损坏：第 %1 行的引号直到文件末尾都没有结束：%2"_s.arg(line).arg(fileName);
    }

    bool scanFailed(CsvScan::Result result, const CsvScan &csv, QString *error) const
    {
        *error = result == CsvScan::Result::TooWide ? wideLineText(m_name, csv.recordLine) : longLineText(m_name);
        return false;
    }

    // One pass over the file: a NUL character or an over-long line refuses it (a binary file is
    // no table, and a line of megabytes would only freeze the window showing it); without a BOM,
    // whether it is UTF-8 (a sequence cut off by the end of the file is not) or else GBK. A table
    // is refused too for a row wider than a sheet or a quote left open at the end: found here,
    // before any row is handed out, so that nothing is imported from a damaged file.
    bool scan(TextEncoding encoding, bool guessEncoding, QString *error)
    {
        CsvScan csv;
        const bool table = m_layout == TextLayout::Table;
        const bool wide = encoding != TextEncoding::Utf8;
        const bool little = encoding == TextEncoding::Utf16LE;
        Utf8Check utf8;
        qint64 lineBytes = 0;
        qint64 offset = 0;
        m_lastByte = 0;
        qint64 scanned = 0;
        while (!m_file.atEnd()) {
            const QByteArray block = m_file.read(1 << 20);
            PickedFile::countBytesRead(block.size());
            // A file that grew after it was opened is read no further than its bound either.
            if (m_maxBytes >= 0 && (scanned += block.size()) > m_maxBytes) {
                *error = tooLargeText(m_name);
                return false;
            }
            if (block.isEmpty()) {
                if (m_file.error() != QFileDevice::NoError) {
                    *error = unreadableText(m_name, m_file.errorString());
                    return false;
                }
                break;
            }
            if (guessEncoding)
                utf8.feed(block);
            const char *data = block.constData();
            const qsizetype size = block.size();
            if (!wide) {
                if (std::memchr(data, 0, size_t(size))) {
                    *error = nulText(m_name);
                    return false;
                }
                if (table) {
                    const CsvScan::Result result = csv.feedBytes(data, size);
                    if (result != CsvScan::Result::Ok)
                        return scanFailed(result, csv, error);
                } else {
                    qsizetype lfAt = -1;
                    for (qsizetype i = 0; i < size;) {
                        const qsizetype end = nextLineEnd(data, i, size, &lfAt);
                        lineBytes += end - i;
                        if (lineBytes > TableSource::MaxTextLineBytes) {
                            *error = longLineText(m_name);
                            return false;
                        }
                        if (end < size)
                            lineBytes = 0;
                        i = end + 1;
                    }
                }
            } else {
                // Units are read at their place in the file, so a block may end inside one.
                for (qsizetype i = 0; i < size; ++i) {
                    if (((offset + i) & 1) == 0)
                        continue;
                    const uchar first = uchar(i > 0 ? data[i - 1] : m_lastByte);
                    const uchar second = uchar(data[i]);
                    const char16_t unit = little ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
                    if (unit == 0) {
                        *error = nulText(m_name);
                        return false;
                    }
                    if (table) {
                        const CsvScan::Result result = csv.feed(unit, 2);
                        if (result != CsvScan::Result::Ok)
                            return scanFailed(result, csv, error);
                        continue;
                    }
                    lineBytes = unit == u'\n' || unit == u'\r' ? 0 : lineBytes + 2;
                    if (lineBytes > TableSource::MaxTextLineBytes) {
                        *error = longLineText(m_name);
                        return false;
                    }
                }
                m_lastByte = block.back();
            }
            offset += size;
        }
        if (table && csv.unclosedAtEnd()) {
            *error = unclosedQuoteText(m_name, csv.quoteLine);
            return false;
        }
        m_encoding = guessEncoding ? (utf8.finish() ? TextEncoding::Utf8 : TextEncoding::Gbk) : encoding;
        return true;
    }

    static QString nulText(const QString &fileName)
    {
        return u"文件中有空字符（NUL），不是文本文件：%1"_s.arg(fileName);
    }

    char16_t unitAt(qsizetype i, bool wide) const
    {
        if (!wide)
            return char16_t(uchar(m_buffer.at(i)));
        const uchar a = uchar(m_buffer.at(i));
        const uchar b = uchar(m_buffer.at(i + 1));
        return m_encoding == TextEncoding::Utf16LE ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
    }
    bool isCr(qsizetype i, bool wide) const { return unitAt(i, wide) == u'\r'; }
    bool isLf(qsizetype i, bool wide) const
    {
        return i + (wide ? 1 : 0) < m_buffer.size() && unitAt(i, wide) == u'\n';
    }

    // Where the next line end (CR or LF) starts; -1 when the buffer holds none.
    qsizetype findLineEnd(bool wide)
    {
        if (!wide) {
            const qsizetype end = nextLineEnd(m_buffer.constData(), m_pos, m_buffer.size(), &m_lfAt);
            return end < m_buffer.size() ? end : -1;
        }
        for (qsizetype i = m_pos; i + 1 < m_buffer.size(); i += 2) {
            const char16_t unit = unitAt(i, true);
            if (unit == u'\n' || unit == u'\r')
                return i;
        }
        return -1;
    }

    bool fill(QString *error)
    {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        m_lfAt = -1;
        const QByteArray block = m_file.read(1 << 16);
        PickedFile::countBytesRead(block.size());
        if (m_maxBytes >= 0 && (m_filled += block.size()) > m_maxBytes) {
            *error = tooLargeText(m_name);
            return false;
        }
        if (block.isEmpty()) {
            if (m_file.error() != QFileDevice::NoError) {
                *error = unreadableText(m_name, m_file.errorString());
                return false;
            }
            m_eof = true;
            return true;
        }
        m_buffer.append(block);
        return true;
    }

    QString decode(QByteArrayView bytes) const
    {
        QString text;
        switch (m_encoding) {
        case TextEncoding::Utf8:
            text = QString::fromUtf8(bytes);
            break;
        case TextEncoding::Gbk:
            text = Ansi::fromAnsi(bytes);
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            QStringDecoder decoder(m_encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                                       : QStringConverter::Utf16BE);
            text = decoder.decode(bytes);
            break;
        }
        }
        return text;
    }

    TextLayout m_layout;
    qint64 m_maxBytes = -1;
    qint64 m_filled = 0; // bytes read for lines since the file was opened
    QFile m_file;
    QString m_name; // the file's name as opened: a file opened on its descriptor keeps none
    QString m_scannedFile;
    TextEncoding m_encoding = TextEncoding::Utf8;
    char m_lastByte = 0;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_lfAt = -1;   // the next LF at or after m_pos (the buffer's size: none), -1: not looked for
    bool m_eof = false;
};

class TextBackend : public TableSourceBackend
{
public:
    explicit TextBackend(qint64 maxBytes) { m_reader.setMaxBytes(maxBytes); }

    bool open(const QString &fileName, QString *error) override
    {
        m_fileName = fileName;
        // Opened once here so that an unreadable file is refused at once.
        return m_reader.open(fileName, error);
    }

    QStringList sheetNames() const override { return {QFileInfo(m_fileName).fileName()}; }

    bool startSheet(int index, QString *error) override
    {
        if (index != 0) {
            *error = u"工作表不存在：%1"_s.arg(index + 1);
            return false;
        }
        m_rowNumber = 0;
        return m_reader.open(m_fileName, error);
    }

    bool nextRow(TableRawRow &row, int wantedColumn, QString *error) override
    {
        Q_UNUSED(wantedColumn);
        QString line;
        if (!m_reader.readLine(line, error))
            return false;
        row.cells.clear();
        // The row before says how many cells to expect: a list grown cell by cell is copied
        // several times over on every row.
        row.cells.reserve(m_lastCellCount);
        QString field;
        bool quoted = false;     // inside a quoted part of the field
        bool fieldHasValue = false;
        qsizetype i = 0;
        for (;;) {
            if (i >= line.size()) {
                if (quoted) {
                    // A quoted field goes on over the line end (the pass at opening has made
                    // sure that it closes, and that the row stays within the line limit).
                    QString more;
                    if (m_reader.readLine(more, error)) {
                        field += u'\n';
                        line = std::move(more);
                        i = 0;
                        continue;
                    }
                    if (!error->isEmpty())
                        return false;
                }
                break;
            }
            // Runs of plain characters are taken whole, not one character at a time.
            if (quoted) {
                const qsizetype quote = line.indexOf(u'"', i);
                const qsizetype end = quote < 0 ? line.size() : quote;
                field += QStringView(line).sliced(i, end - i);
                i = end;
                if (quote < 0)
                    continue;
                ++i;
                if (i < line.size() && line.at(i) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            const QChar c = line.at(i);
            if (c == u',') {
                ++i;
                row.cells.append(fieldHasValue || !field.isEmpty() ? field : QString());
                field.clear();
                fieldHasValue = false;
            } else if (c == u'"' && field.isEmpty() && !fieldHasValue) {
                ++i;
                quoted = true;
                fieldHasValue = true;
            } else {
                // Up to the next comma every character, a quote too, is part of the field.
                const qsizetype comma = line.indexOf(u',', i);
                const qsizetype end = comma < 0 ? line.size() : comma;
                if (field.isEmpty() && !fieldHasValue && i == 0 && end == line.size())
                    field = line;
                else if (field.isEmpty() && !fieldHasValue)
                    field = QStringView(line).sliced(i, end - i).toString();  // no room to grow: most fields end here
                else
                    field += QStringView(line).sliced(i, end - i);
                i = end;
            }
        }
        row.cells.append(field);
        for (QString &cell : row.cells) {
            if (cell.isEmpty())
                cell = QString();
        }
        m_lastCellCount = row.cells.size();
        trimTrailingNulls(row.cells);
        row.blank = row.cells.isEmpty();
        row.number = ++m_rowNumber;
        return true;
    }

private:
    QString m_fileName;
    TextLineReader m_reader{TextLayout::Table};
    qint64 m_rowNumber = 0;
    qsizetype m_lastCellCount = 0;
};

} // namespace

std::unique_ptr<TableSourceBackend> TableSourceDetail::makeTextBackend(qint64 maxBytes)
{
    return std::make_unique<TextBackend>(maxBytes);
}

bool TableSource::readLines(const QString &fileName, QStringList *lines, QString *error)
{
    QStringList result;
    const bool ok = readLines(
        fileName,
        [&result](const QString &line) {
            result.append(line);
            return true;
        },
        error);
    if (lines)
        *lines = ok ? result : QStringList();
    return ok;
}

bool TableSource::readLines(const QString &fileName, const std::function<bool(const QString &)> &take, QString *error,
                            qint64 maxBytes)
{
    QString failure;
    TextLineReader reader(TextLayout::Lines);
    reader.setMaxBytes(maxBytes);
    const QString name = fileName.trimmed();
    failure = PickedFile::refusal(name, TableSource::MaxFileBytes);
    if (failure.isEmpty() && reader.open(name, &failure)) {
        QString line;
        while (reader.readLine(line, &failure)) {
            if (!take(line))
                break;
        }
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}
