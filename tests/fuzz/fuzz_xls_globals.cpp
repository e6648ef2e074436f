// Feeds arbitrary bytes to the compound-file reader and the workbook-globals reader that
// brisvane-xls-reader runs before freexl: the file is opened, the workbook stream found and its
// globals walked to the selected sheet tab, and its shared strings read and rewritten for freexl.

#include "CompoundFile.h"
#include "XlsGlobalsReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CompoundFile::Reader reader;
    std::string error;
    const auto readAt = [data, size](std::uint64_t offset, char *to, std::size_t count) {
        if (offset > size || count > size - offset)
            return false;
        std::memcpy(to, data + offset, count);
        return true;
    };
    if (!reader.open(size, readAt, &error))
        return 0;
    XlsGlobals::Sheets sheets;
    if (XlsGlobals::read(reader, &sheets, &error)) {
        XlsGlobals::openingSheet(sheets, sheets.worksheet.size());
        XlsGlobals::openingSheet(sheets, 1);
    }
    std::string copy;
    std::vector<std::string> strings;
    XlsGlobals::repairSharedStrings(reader, &copy, &strings, &error);
    return 0;
}
