#pragma once
// What a save killed before its rename leaves where the file system has no unnamed temporary
// files: "<name>.XXXXXX" holding part of the data, with the mark the program's saves carry.
// False when the file cannot be made or the file system keeps no extended attributes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/xattr.h>

namespace SaveLeftover {

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::setxattr(QFile::encodeName(path).constData(), "user.brisvane.interrupted-save", "1", 1, 0) == 0;
}

inline bool isMarked(const QString &path)
{
    return ::getxattr(QFile::encodeName(path).constData(), "user.brisvane.interrupted-save", nullptr, 0) >= 0;
}

} // namespace SaveLeftover
