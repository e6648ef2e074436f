// Update lists come from a server over plain HTTP: any bytes. Whatever the reader accepts names
// only files inside the folder.

#include "FuzzInputFile.h"
#include "UpdateList.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzzInputFile(data, size, QStringLiteral("update.ini"));
    if (file.isEmpty())
        return 0;
    const QTemporaryDir &dir = fuzzInputFolder();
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
