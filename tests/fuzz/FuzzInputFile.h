#pragma once
// The readers under fuzzing take file names: the input is written whole to a file of the name
// the reader needs, in a folder kept for the whole run and emptied by its end.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// The folder of every input file of this run.
inline const QTemporaryDir &fuzzInputFolder()
{
    static const QTemporaryDir folder;
    return folder;
}

// The path of `name` in that folder, holding the input; empty when it cannot be written, which
// leaves nothing for the target to read.
inline QString fuzzInputFile(const uint8_t *data, size_t size, const QString &name)
{
    if (!fuzzInputFolder().isValid())
        return QString();
    const QString path = fuzzInputFolder().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    if (file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return QString();
    return path;
}
