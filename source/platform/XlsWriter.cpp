#include "XlsWriter.h"

#include "CompoundFile.h"
#include "LittleEndian.h"
#include "SaveFile.h"

#include <QHash>
#include <QSaveFile>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Record numbers of the workbook stream.
enum Record : quint16 {
    EofRecord = 0x000A,
    ContinueRecord = 0x003C,
    Window1Record = 0x003D,
    CodePageRecord = 0x0042,
    ColInfoRecord = 0x007D,
    BoundSheetRecord = 0x0085,
    FontRecord = 0x0031,
    SstRecord = 0x00FC,
    LabelSstRecord = 0x00FD,
    ExtSstRecord = 0x00FF,
    XfRecord = 0x00E0,
    DimensionsRecord = 0x0200,
    NumberRecord = 0x0203,
    Window2Record = 0x023E,
    StyleRecord = 0x0293,
    BofRecord = 0x0809,
};

// The most data one record carries; longer data goes on in CONTINUE records.
constexpr int MaxRecordData = 8224;
// Offsets in the stream (sheet positions, the string index) are 32-bit; the whole stream is
// held in memory until it is written, so it stays well below that.
constexpr qint64 MaxStreamBytes = qint64(1) << 31;
// Sheet tab numbers are 16-bit.
constexpr int MaxSheets = 0x7FFF;

// The extended formats every reader expects: 15 style formats, then the cells' own.
constexpr int StyleXfCount = 15;
constexpr quint16 GeneralXf = 15;
constexpr quint16 TextXf = 16;
constexpr quint16 TextFormat = 49;  // the built-in "@"

using LittleEndian::append16;
using LittleEndian::append32;
using LittleEndian::set16;
using LittleEndian::set32;

void record(QByteArray &to, quint16 type, const QByteArray &data)
{
    append16(to, type);
    append16(to, quint16(data.size()));
    to += data;
}

bool fitsOneByte(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// Characters of a text: one byte each when every one fits (the compressed form), else UTF-16LE.
void putChars(QByteArray &to, QStringView text, bool compressed)
{
    if (compressed) {
        const qsizetype at = to.size();
        to.resize(at + text.size());
        char *p = to.data() + at;
        for (const QChar c : text)
            *p++ = char(c.unicode());
        return;
    }
    const qsizetype at = to.size();
    to.resize(at + 2 * text.size());
    char *p = to.data() + at;
    for (const QChar c : text) {
        *p++ = char(c.unicode() & 0xFF);
        *p++ = char(c.unicode() >> 8);
    }
}

// A short text with its length in one byte (sheet and font names).
QByteArray shortText(const QString &text)
{
    QByteArray data;
    const bool compressed = fitsOneByte(text);
    data.append(char(text.size()));
    data.append(char(compressed ? 0 : 1));
    putChars(data, text, compressed);
    return data;
}

QByteArray bof(quint16 kind)
{
    QByteArray data;
    append16(data, 0x0600);  // BIFF8
    append16(data, kind);
    append16(data, 0x0DBB);  // build
    append16(data, 0x07CC);  // year
    append32(data, 0);       // file history
    append32(data, 0x0006);  // lowest version that reads it
    return data;
}

QByteArray font()
{
    QByteArray data;
    append16(data, 200);     // 10 points, in twips
    append16(data, 0);
    append16(data, 0x7FFF);  // the window text colour
    append16(data, 400);     // normal weight
    append16(data, 0);
    data.append(4, '\0'); // underline, family, character set, reserved
    return data + shortText(u"Arial"_s);
}

QByteArray xf(bool style, quint16 format, quint8 usedAttributes)
{
    QByteArray data;
    append16(data, 0);  // font
    append16(data, format);
    append16(data, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent
    data.append(char(0x20));               // bottom aligned
    data.append(char(0));
    data.append(char(0));
    data.append(char(usedAttributes));
    append32(data, 0);  // no borders
    append32(data, 0);
    append16(data, 0x20C0);  // automatic pattern colours
    return data;
}

// How many records a string of length characters of unit bytes touches when its header starts
// where room bytes are left in the current record.
int recordsSpanned(qsizetype room, qsizetype length, int unit)
{
    qsizetype left = length - (room - 3) / unit;
    int records = 1;
    while (left > 0) {
        left -= (MaxRecordData - 1) / unit;
        ++records;
    }
    return records;
}

// A record that goes on in CONTINUE records once it is full (the shared-string table).
class ContinuedRecord
{
public:
    ContinuedRecord(QByteArray &out, quint16 type) : m_out(out) { begin(type); }
    qsizetype room() const { return MaxRecordData - (m_out.size() - m_start - 4); }
    qsizetype recordStart() const { return m_start; }
    void next()
    {
        finish();
        begin(ContinueRecord);
    }
    void finish() { set16(m_out, m_start + 2, quint16(m_out.size() - m_start - 4)); }

private:
    void begin(quint16 type)
    {
        m_start = m_out.size();
        append16(m_out, type);
        append16(m_out, 0);
    }
    QByteArray &m_out;
    qsizetype m_start = 0;
};

} // namespace

struct XlsWriter::Sheet
{
    QString name;
    QByteArray cells;        // the cell records, in the order written
    QByteArray columns;      // COLINFO records
    int firstRow = -1, lastRow = -1, firstColumn = -1, lastColumn = -1;
};

struct XlsWriter::Workbook
{
    QString target;
    std::vector<Sheet> sheets;
    int activeSheet = 0;
    QHash<QString, quint32> stringIndex;
    std::vector<QString> strings;
    quint32 stringUses = 0;
    qint64 cellBytes = 0;
    bool damaged = false;  // a call failed: the workbook is incomplete
};

XlsWriter::XlsWriter() = default;

XlsWriter::~XlsWriter() = default;

bool XlsWriter::fail(const QString &text)
{
    m_error = text;
    if (m_book)
        m_book->damaged = true;
    return false;
}

QString XlsWriter::errorString() const
{
    return m_error;
}

bool XlsWriter::open(const QString &fileName)
{
    m_book.reset();
    m_error.clear();
    if (fileName.trimmed().isEmpty())
        return fail(u"未指定文件。"_s);
    m_book = std::make_unique<Workbook>();
    m_book->target = fileName;
    return true;
}

bool XlsWriter::addSheet(const QString &name)
{
    if (!m_book)
        return fail(u"未创建工作簿。"_s);
    if (int(m_book->sheets.size()) >= MaxSheets)
        return fail(u"工作表过多。"_s);
    const QString sheetName = name.isEmpty() ? u"Sheet%1"_s.arg(m_book->sheets.size() + 1) : name;
    static const QString forbidden = u"[]:*?/\\"_s;
    bool valid = sheetName.size() <= MaxSheetNameLength && !sheetName.startsWith(u'\'')
                 && !sheetName.endsWith(u'\'');
    for (const QChar c : sheetName)
        valid = valid && !forbidden.contains(c);
    for (const Sheet &sheet : m_book->sheets)
        valid = valid && sheet.name.compare(sheetName, Qt::CaseInsensitive) != 0;
    if (!valid)
        return fail(u"工作表名称无效：%1"_s.arg(sheetName));
    m_book->sheets.push_back(Sheet{sheetName, {}, {}});
    return true;
}

bool XlsWriter::setActiveSheet(int index)
{
    if (!m_book)
        return fail(u"未创建工作簿。"_s);
    if (index < 0 || index >= int(m_book->sheets.size()))
        return fail(u"没有第 %1 个工作表。"_s.arg(index + 1));
    m_book->activeSheet = index;
    return true;
}

// Cells go to the last sheet added; a workbook written to before any sheet gets one.
bool XlsWriter::cellReady(int row, int column)
{
    if (!m_book)
        return fail(u"未创建工作簿。"_s);
    if (m_book->sheets.empty() && !addSheet())
        return false;
    if (row < 0 || row >= MaxRows)
        return fail(u"xls工作表最多只能保存%1行，请选择xlsx文件！"_s.arg(MaxRows));
    if (column < 0 || column >= MaxColumns)
        return fail(u"xls工作表最多只能保存%1列，请选择xlsx文件！"_s.arg(MaxColumns));
    if (m_book->cellBytes > MaxStreamBytes / 2)
        return fail(u"工作簿过大，无法保存为xls文件。"_s);
    Sheet &sheet = m_book->sheets.back();
    if (sheet.firstRow < 0 || row < sheet.firstRow)
        sheet.firstRow = row;
    sheet.lastRow = std::max(sheet.lastRow, row);
    if (sheet.firstColumn < 0 || column < sheet.firstColumn)
        sheet.firstColumn = column;
    sheet.lastColumn = std::max(sheet.lastColumn, column);
    return true;
}

bool XlsWriter::setColumnWidth(int column, double width)
{
    if (!m_book)
        return fail(u"未创建工作簿。"_s);
    if (m_book->sheets.empty() && !addSheet())
        return false;
    if (column < 0 || column >= MaxColumns || !std::isfinite(width) || width < 0 || width > 255)
        return fail(u"列宽设置无效：第 %1 列，宽度 %2"_s.arg(column + 1).arg(width));
    QByteArray data;
    append16(data, quint16(column));
    append16(data, quint16(column));
    append16(data, quint16(std::lround(width * 256)));
    append16(data, GeneralXf);
    append16(data, 0);
    append16(data, 0);
    record(m_book->sheets.back().columns, ColInfoRecord, data);
    return true;
}

bool XlsWriter::writeText(int row, int column, const QString &text)
{
    if (text.isEmpty())
        return m_book ? true : fail(u"未创建工作簿。"_s);
    if (text.size() > MaxTextLength)
        return fail(u"第 %1 行第 %2 列的文字超过%3个字符，无法写入xls文件。"_s.arg(row + 1).arg(column + 1).arg(MaxTextLength));
    if (!cellReady(row, column))
        return false;
    Workbook &book = *m_book;
    auto found = book.stringIndex.constFind(text);
    quint32 index = 0;
    if (found == book.stringIndex.constEnd()) {
        index = quint32(book.strings.size());
        book.stringIndex.insert(text, index);
        book.strings.push_back(text);
        book.cellBytes += 3 + 2 * text.size();
    } else {
        index = found.value();
    }
    ++book.stringUses;
    QByteArray &cells = book.sheets.back().cells;
    const qsizetype at = cells.size();
    cells.resize(at + 14);
    char *p = cells.data() + at;
    const quint16 header[] = {LabelSstRecord, 10, quint16(row), quint16(column), TextXf};
    for (const quint16 v : header) {
        *p++ = char(v & 0xFF);
        *p++ = char(v >> 8);
    }
    for (int i = 0; i < 4; ++i)
        *p++ = char((index >> (8 * i)) & 0xFF);
    book.cellBytes += 14;
    return true;
}

bool XlsWriter::writeNumber(int row, int column, double value)
{
    if (!std::isfinite(value))
        return fail(u"第 %1 行第 %2 列的数值无效。"_s.arg(row + 1).arg(column + 1));
    if (!cellReady(row, column))
        return false;
    QByteArray data;
    append16(data, quint16(row));
    append16(data, quint16(column));
    append16(data, GeneralXf);
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    append32(data, quint32(bits));
    append32(data, quint32(bits >> 32));
    record(m_book->sheets.back().cells, NumberRecord, data);
    m_book->cellBytes += 18;
    return true;
}

void XlsWriter::discard()
{
    m_book.reset();
}

bool XlsWriter::commit()
{
    if (!m_book)
        return fail(m_error.isEmpty() ? u"未创建工作簿。"_s : m_error);
    if (m_book->damaged)
        return false;
    Workbook &book = *m_book;
    if (book.sheets.empty() && !addSheet())
        return false;

    // The shared strings, with a bucket of the index every dsst strings.
    QByteArray sst;
    struct Bucket
    {
        qint64 position;   // of the string in the SST bytes
        quint16 inRecord;  // of the string from its record's start
    };
    std::vector<Bucket> buckets;
    const quint32 unique = quint32(book.strings.size());
    const quint32 perBucket = std::max<quint32>(8, (unique + 127) / 128);
    {
        sst.reserve(book.cellBytes - 14 * qint64(book.stringUses) + 16);
        ContinuedRecord rec(sst, SstRecord);
        append32(sst, book.stringUses);
        append32(sst, unique);
        for (quint32 i = 0; i < unique; ++i) {
            const QString &text = book.strings[i];
            const bool compressed = fitsOneByte(text);
            const int unit = compressed ? 1 : 2;
            // A string's header and its first character stay in one record. A string that would
            // run over more than two records but fits in two starts a record of its own: freexl
            // (the program's own .xls reader) reads a string on into one record only.
            if (rec.room() < 3 + unit
                || (recordsSpanned(rec.room(), text.size(), unit) > 2
                    && recordsSpanned(MaxRecordData, text.size(), unit) <= 2))
                rec.next();
            if (i % perBucket == 0)
                buckets.push_back({sst.size(), quint16(sst.size() - rec.recordStart())});
            append16(sst, quint16(text.size()));
            sst.append(char(compressed ? 0 : 1));
            QStringView rest(text);
            for (;;) {
                const qsizetype fits = std::min<qsizetype>(rest.size(), rec.room() / unit);
                putChars(sst, rest.first(fits), compressed);
                rest = rest.sliced(fits);
                if (rest.isEmpty())
                    break;
                // The characters go on in the next record, behind their own form flag.
                rec.next();
                sst.append(char(compressed ? 0 : 1));
            }
        }
        rec.finish();
    }

    // The workbook globals; sheet positions and the string index are filled in below.
    QByteArray globals;
    record(globals, BofRecord, bof(0x0005));
    {
        QByteArray data;
        append16(data, 1200);  // texts are UTF-16
        record(globals, CodePageRecord, data);
    }
    {
        QByteArray data;
        append16(data, 0);
        append16(data, 0);
        append16(data, 0x3A5C);  // window size in twips
        append16(data, 0x23BE);
        append16(data, 0x0038);  // scroll bars and sheet tabs shown
        append16(data, quint16(book.activeSheet));
        append16(data, 0);       // first tab shown
        append16(data, 1);       // tabs selected
        append16(data, 600);     // tab bar width ratio
        record(globals, Window1Record, data);
    }
    for (int i = 0; i < 5; ++i)
        record(globals, FontRecord, font());
    for (int i = 0; i < StyleXfCount; ++i)
        record(globals, XfRecord, xf(true, 0, i == 0 ? 0x00 : 0xF4));
    record(globals, XfRecord, xf(false, 0, 0x00));
    record(globals, XfRecord, xf(false, TextFormat, 0x04));
    {
        QByteArray data;
        append16(data, 0x8000);  // the built-in Normal style on the first format
        data.append(char(0));
        data.append(char(0xFF));
        record(globals, StyleRecord, data);
    }
    std::vector<qsizetype> sheetPositionAt;
    for (const Sheet &sheet : book.sheets) {
        QByteArray data;
        append32(data, 0);
        data.append(char(0));  // visible
        data.append(char(0));  // worksheet
        data += shortText(sheet.name);
        sheetPositionAt.push_back(globals.size() + 4);
        record(globals, BoundSheetRecord, data);
    }
    const qint64 sstStart = globals.size();
    globals += sst;
    sst = QByteArray();
    {
        QByteArray data;
        append16(data, quint16(perBucket));
        for (const Bucket &b : buckets) {
            append32(data, quint32(sstStart + b.position));
            append16(data, b.inRecord);
            append16(data, 0);
        }
        record(globals, ExtSstRecord, data);
    }
    record(globals, EofRecord, {});

    // Each sheet: its header records, the cells, its window and its end.
    struct SheetFrame
    {
        QByteArray head;
        QByteArray tail;
    };
    std::vector<SheetFrame> frames;
    qint64 total = globals.size();
    for (int s = 0; s < int(book.sheets.size()); ++s) {
        const Sheet &sheet = book.sheets[s];
        SheetFrame frame;
        record(frame.head, BofRecord, bof(0x0010));
        frame.head += sheet.columns;
        QByteArray dimensions;
        const bool empty = sheet.firstRow < 0;
        append32(dimensions, empty ? 0 : quint32(sheet.firstRow));
        append32(dimensions, empty ? 0 : quint32(sheet.lastRow + 1));
        append16(dimensions, empty ? 0 : quint16(sheet.firstColumn));
        append16(dimensions, empty ? 0 : quint16(sheet.lastColumn + 1));
        append16(dimensions, 0);
        record(frame.head, DimensionsRecord, dimensions);
        QByteArray window;
        // Grid, headings, zeros and outline symbols shown; the active sheet selected and shown.
        append16(window, s == book.activeSheet ? 0x06B6 : 0x00B6);
        append16(window, 0);
        append16(window, 0);
        append16(window, 0x40);
        window.append(10, '\0');
        record(frame.tail, Window2Record, window);
        record(frame.tail, EofRecord, {});
        set32(globals, sheetPositionAt[s], quint32(total));
        total += frame.head.size() + sheet.cells.size() + frame.tail.size();
        frames.push_back(std::move(frame));
    }
    if (total > MaxStreamBytes)
        return fail(u"工作簿过大，无法保存为xls文件。"_s);

    CompoundFile::Layout layout;
    std::string reason;
    if (!layout.plan(u"Workbook", quint64(total), &reason))
        return fail(u"无法保存xls文件：%1"_s.arg(QString::fromStdString(reason)));

    QSaveFile file(book.target);
    QString error;
    bool ok = openSaveFile(file);
    if (!ok)
        error = file.errorString();
    const auto put = [&](const char *data, qint64 size) {
        if (ok && file.write(data, size) != size) {
            error = writeFailureReason(file);
            ok = false;
        }
    };
    put(layout.head().data(), qint64(layout.head().size()));
    put(globals.constData(), globals.size());
    for (int s = 0; s < int(book.sheets.size()); ++s) {
        put(frames[s].head.constData(), frames[s].head.size());
        put(book.sheets[s].cells.constData(), book.sheets[s].cells.size());
        put(frames[s].tail.constData(), frames[s].tail.size());
    }
    put(layout.tail().data(), qint64(layout.tail().size()));
    if (ok)
        ok = commitSaveFile(file, &error);
    if (!ok) {
        file.cancelWriting();
        return fail(u"无法写入文件 %1：%2"_s.arg(book.target, error));
    }
    m_book.reset();
    return true;
}
