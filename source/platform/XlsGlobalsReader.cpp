#include "XlsGlobalsReader.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace XlsGlobals {

namespace {

constexpr std::uint16_t BofRecord = 0x0809;
constexpr std::uint16_t EofRecord = 0x000A;
constexpr std::uint16_t Window1Record = 0x003D;
constexpr std::uint16_t BoundSheetRecord = 0x0085;
constexpr std::uint16_t SstRecord = 0x00FC;
constexpr std::uint16_t ContinueRecord = 0x003C;
constexpr std::uint16_t ExtSstRecord = 0x00FF;
constexpr std::uint8_t WorksheetKind = 0x00;
// The most data one record carries.
constexpr std::size_t MaxRecordData = 8224;
// A repair holds the workbook stream, its strings and its copy in memory at once; past this
// the file is left to freexl as it is (an .xls file tops out far below it in practice).
constexpr std::uint64_t MaxRepairedStreamBytes = std::uint64_t(256) << 20;
// The globals of a workbook name at most this many sheet tabs (tab numbers are 16-bit); past it
// the list is not a workbook's.
constexpr std::size_t MaxSheetTabs = 0xFFFF;

using LittleEndian::append16;
using LittleEndian::append32;
using LittleEndian::get16;
using LittleEndian::get32;
using LittleEndian::set16;
using LittleEndian::set32;

} // namespace

bool read(CompoundFile::Reader &file, Sheets *sheets, std::string *error)
{
    *sheets = Sheets();
    if (!file.openStream({u"Workbook", u"Book"}, error))
        return false;
    // Each record: type, length, data. Records are walked one by one up to the globals' end;
    // the walk ends with the stream at the latest, so it is bounded by the file.
    unsigned char data[0xFFFF];
    bool first = true;
    for (;;) {
        unsigned char header[4];
        if (!file.read(reinterpret_cast<char *>(header), sizeof header, error))
            return !first;  // globals cut short: what was read stands
        const std::uint16_t type = get16(header);
        const std::uint16_t length = get16(header + 2);
        if (!file.read(reinterpret_cast<char *>(data), length, error))
            return !first;
        if (first) {
            // The globals start with their BOF record, of kind "workbook globals".
            if (type != BofRecord || length < 4 || get16(data + 2) != 0x0005) {
                *error = "the workbook stream does not start with its globals";
                return false;
            }
            first = false;
            continue;
        }
        if (type == EofRecord)
            return true;
        if (type == Window1Record && length >= 12 && sheets->selectedTab < 0)
            sheets->selectedTab = get16(data + 10);
        if (type == BoundSheetRecord && length >= 6) {
            if (sheets->worksheet.size() >= MaxSheetTabs) {
                *error = "too many sheets";
                return false;
            }
            sheets->worksheet.push_back(data[5] == WorksheetKind);
        }
    }
}

int openingSheet(const Sheets &sheets, std::size_t listedCount)
{
    const int tab = sheets.selectedTab;
    if (tab < 0 || std::size_t(tab) >= sheets.worksheet.size() || !sheets.worksheet[std::size_t(tab)])
        return -1;
    if (listedCount == sheets.worksheet.size())
        return tab;
    // A list of the worksheets alone: the selected one's place among them.
    std::size_t worksheetsBefore = 0;
    for (int i = 0; i < tab; ++i)
        worksheetsBefore += sheets.worksheet[std::size_t(i)] ? 1 : 0;
    std::size_t worksheets = worksheetsBefore;
    for (std::size_t i = std::size_t(tab); i < sheets.worksheet.size(); ++i)
        worksheets += sheets.worksheet[i] ? 1 : 0;
    return listedCount == worksheets ? int(worksheetsBefore) : -1;
}

} // namespace XlsGlobals

namespace XlsGlobals {

namespace {

struct Record
{
    std::uint16_t type = 0;
    std::size_t at = 0;       // of the record's header in the stream
    std::uint16_t length = 0;
};

void appendUtf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8Of(const std::u16string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // half of a pair
        }
        appendUtf8(out, c);
    }
    return out;
}

// The shared-string table's data, spread over the SST record and its CONTINUE records.
class SstData
{
public:
    SstData(const std::string &stream, const std::vector<Record> &records) : m_stream(stream), m_records(records)
    {
        m_pos = records.front().at + 4;
    }

    // Plain bytes carry on into the next record as they are.
    bool bytes(std::size_t count, unsigned char *to)
    {
        while (count > 0) {
            if (!room() && !nextRecord())
                return false;
            const std::size_t piece = std::min(count, room());
            if (to) {
                std::memcpy(to, m_stream.data() + m_pos, piece);
                to += piece;
            }
            m_pos += piece;
            count -= piece;
        }
        return true;
    }

    // Characters carry on behind a byte of their own that tells their form anew.
    bool chars(std::size_t count, bool twoBytes, std::u16string &out, int *records)
    {
        *records = 1;
        while (count > 0) {
            if (!room()) {
                unsigned char flags = 0;
                if (!nextRecord() || !bytes(1, &flags))
                    return false;
                twoBytes = flags & 1;
                ++*records;
            }
            const std::size_t unit = twoBytes ? 2 : 1;
            const std::size_t piece = std::min(count, room() / unit);
            if (piece == 0)
                return false;
            const unsigned char *p = reinterpret_cast<const unsigned char *>(m_stream.data() + m_pos);
            for (std::size_t i = 0; i < piece; ++i)
                out.push_back(twoBytes ? char16_t(get16(p + 2 * i)) : char16_t(p[i]));
            m_pos += piece * unit;
            count -= piece;
        }
        return true;
    }

    bool atEnd() const { return !room() && m_record + 1 >= m_records.size(); }

private:
    std::size_t room() const
    {
        const Record &r = m_records[m_record];
        return r.at + 4 + r.length - m_pos;
    }
    bool nextRecord()
    {
        if (m_record + 1 >= m_records.size())
            return false;
        ++m_record;
        m_pos = m_records[m_record].at + 4;
        return true;
    }

    const std::string &m_stream;
    const std::vector<Record> &m_records;
    std::size_t m_record = 0;
    std::size_t m_pos = 0;
};

} // namespace

bool repairSharedStrings(CompoundFile::Reader &file, std::string *copy, std::vector<std::string> *strings,
                         std::string *error)
{
    copy->clear();
    strings->clear();
    if (!file.openStream({u"Workbook"}, error))
        return false;
    // The stream is never larger than the file (the reader checked its chain against the file).
    if (file.streamSize() > MaxRepairedStreamBytes) {
        *error = "workbook stream too large to repair";
        return false;
    }
    // The globals' records, up to their end. Every .xls file opened comes this way, and most need
    // no repair: the sheets after the globals are read only to make the copy.
    const std::size_t streamSize = std::size_t(file.streamSize());
    std::string stream;
    std::vector<Record> globals;
    for (;;) {
        const std::size_t pos = stream.size();
        if (pos + 4 > streamSize) {
            *error = "the workbook globals have no end";
            return false;
        }
        stream.resize(pos + 4);
        if (!file.read(stream.data() + pos, 4, error))
            return false;
        const Record r{get16(stream.data() + pos), pos, get16(stream.data() + pos + 2)};
        if (pos + 4 + r.length > streamSize) {
            *error = "the workbook globals are cut short";
            return false;
        }
        stream.resize(pos + 4 + r.length);
        if (!file.read(stream.data() + pos + 4, r.length, error))
            return false;
        globals.push_back(r);
        if (r.type == EofRecord)
            break;
    }
    const std::size_t globalsEnd = stream.size();
    std::size_t first = 0;
    while (first < globals.size() && globals[first].type != SstRecord)
        ++first;
    if (first == globals.size() || globals[first].length < 8)
        return false;  // no shared strings: nothing to repair
    std::size_t last = first + 1;
    while (last < globals.size() && globals[last].type == ContinueRecord)
        ++last;
    const std::vector<Record> sst(globals.begin() + std::ptrdiff_t(first), globals.begin() + std::ptrdiff_t(last));

    SstData data(stream, sst);
    unsigned char counts[8];
    data.bytes(8, counts);
    const std::uint32_t total = get32(counts);
    const std::uint32_t unique = get32(counts + 4);
    // Kept apart until the copy is made: the reader takes a non-empty *strings as a copy to read.
    std::vector<std::string> texts;
    bool needed = false;
    std::u16string text;
    for (std::uint32_t i = 0; i < unique && !data.atEnd(); ++i) {
        unsigned char head[3];
        if (!data.bytes(3, head)) {
            *error = "a shared string is cut short";
            return false;
        }
        const std::size_t length = get16(head);
        const unsigned char flags = head[2];
        unsigned char extra[4] = {};
        std::size_t runs = 0;
        std::size_t extension = 0;
        if ((flags & 0x08) && data.bytes(2, extra))
            runs = get16(extra);
        if ((flags & 0x04) && data.bytes(4, extra))
            extension = get32(extra);
        text.clear();
        int records = 0;
        if (!data.chars(length, flags & 0x01, text, &records) || !data.bytes(4 * runs, nullptr)
            || !data.bytes(extension, nullptr)) {
            *error = "a shared string is cut short";
            return false;
        }
        needed = needed || records > 2;
        texts.push_back(utf8Of(text));
    }
    if (!needed)
        return false;
    stream.resize(streamSize);
    if (!file.read(stream.data() + globalsEnd, streamSize - globalsEnd, error))
        return false;

    // The same stream with the table of indexes in place of the strings (and without the
    // table's index, which would point into the old one).
    std::string out;
    out.reserve(stream.size());
    for (std::size_t i = 0; i < first; ++i)
        out.append(stream, globals[i].at, 4 + globals[i].length);
    std::string table;
    std::size_t recordStart = 0;
    const auto beginRecord = [&](std::uint16_t type) {
        recordStart = table.size();
        append16(table, type);
        append16(table, 0);
    };
    const auto endRecord = [&] {
        set16(table, recordStart + 2, std::uint16_t(table.size() - recordStart - 4));
    };
    beginRecord(SstRecord);
    append32(table, total);
    append32(table, std::uint32_t(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string index = std::to_string(i);
        if (table.size() - recordStart - 4 + 3 + index.size() > MaxRecordData) {
            endRecord();
            beginRecord(ContinueRecord);
        }
        append16(table, std::uint16_t(index.size()));
        table += '\0';
        table += index;
    }
    endRecord();
    out += table;
    for (std::size_t i = last; i < globals.size(); ++i) {
        if (globals[i].type != ExtSstRecord)
            out.append(stream, globals[i].at, 4 + globals[i].length);
    }
    // The sheets move by what the globals grew or shrank.
    const std::int64_t shift = std::int64_t(out.size()) - std::int64_t(globalsEnd);
    std::size_t at = 0;
    while (at + 4 <= out.size()) {
        const std::uint16_t type = get16(out.data() + at);
        const std::uint16_t length = get16(out.data() + at + 2);
        if (type == BoundSheetRecord && length >= 4) {
            const std::int64_t moved = std::int64_t(get32(out.data() + at + 4)) + shift;
            if (moved < 0 || moved > 0xFFFFFFFFLL) {
                *error = "a sheet lies outside the workbook stream";
                return false;
            }
            set32(out, at + 4, std::uint32_t(moved));
        }
        at += 4 + length;
    }
    out.append(stream, globalsEnd, std::string::npos);

    CompoundFile::Layout layout;
    if (!layout.plan(u"Workbook", out.size(), error))
        return false;
    *copy = layout.head() + out + layout.tail();
    *strings = std::move(texts);
    return true;
}

} // namespace XlsGlobals
