// Update lists come from a server over plain HTTP: any bytes. Whatever the reader accepts names
// only files inside the folder.

#include "UpdateList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("update.ini"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const UpdateList::List list = UpdateList::read(file);
    if (!list.ok() && list.error.isEmpty())
        abort();
    const QString base = QDir::cleanPath(dir.filePath(QStringLiteral("update")));
    for (const QString &name : list.names) {
        const QString target = QDir::cleanPath(base + QLatin1Char('/') + name);
        if (!target.startsWith(base + QLatin1Char('/')))
            abort();
    }
    return 0;
}
