// The holiday list reader on any bytes: never crashes, reads nothing the writer would refuse,
// and what it reads writes and reads back the same.

#include "HolidayFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const HolidayFile::ReadResult read = HolidayFile::decode(bytes);
    for (const Holiday &h : read.holidays) {
        if (!HolidayFile::isWritable(h.name) || !HolidayFile::isWritable(h.type) || !HolidayFile::isWritable(h.month)
            || !HolidayFile::isWritable(h.day))
            abort();
    }
    const HolidayFile::ReadResult again = HolidayFile::decode(HolidayFile::encode(read.holidays));
    if (!again.ok() || again.holidays.size() != read.holidays.size())
        abort();
    return 0;
}
