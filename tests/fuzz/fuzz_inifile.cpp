// Settings and login files come from disk and may be damaged or hand-edited.
#include "FuzzInputFile.h"
#include "IniFile.h"


#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzInputFile(data, size, u"f.ini"_s);
    if (path.isEmpty())
        return 0;
    IniFile ini(path);
    const QStringList sections = ini.sections();
    for (const QString &s : sections) {
        for (const QString &k : ini.keys(s))
            (void)ini.readString(s, k);
    }
    // A write must keep every other line and leave the file readable.
    ini.writeString(u"login"_s, u"user"_s, u"中文"_s);
    if (ini.readString(u"LOGIN"_s, u"USER"_s) != u"中文"_s)
        __builtin_trap();
    return 0;
}
