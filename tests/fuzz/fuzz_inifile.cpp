// Settings and login files come from disk and may be damaged or hand-edited.
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(u"f.ini"_s);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qsizetype(size));
    }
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
