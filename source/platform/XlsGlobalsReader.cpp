#include "XlsGlobalsReader.h"

#include <cstdint>

namespace XlsGlobals {

namespace {

constexpr std::uint16_t BofRecord = 0x0809;
constexpr std::uint16_t EofRecord = 0x000A;
constexpr std::uint16_t Window1Record = 0x003D;
constexpr std::uint16_t BoundSheetRecord = 0x0085;
constexpr std::uint8_t WorksheetKind = 0x00;
// The globals of a workbook name at most this many sheet tabs (tab numbers are 16-bit); past it
// the list is not a workbook's.
constexpr std::size_t MaxSheetTabs = 0xFFFF;

std::uint16_t get16(const unsigned char *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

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
