#pragma once
// What a save killed before or during its rename leaves: "<name>.XXXXXX" holding part of the
// data, with the mark the program's saves carry.
// False when the file cannot be made or the file system keeps no extended attributes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/xattr.h>

namespace SaveLeftover {

// mark: what the save's mark holds, the name of the file the save was for ("1" in the first
// releases of the mark).
inline bool write(const QString &path, const QByteArray &bytes, const QByteArray &mark = "1")
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::setxattr(QFile::encodeName(path).constData(), "user.brisvane.interrupted-save", mark.constData(),
                      size_t(mark.size()), 0) == 0;
}

inline bool isMarked(const QString &path)
{
    return ::getxattr(QFile::encodeName(path).constData(), "user.brisvane.interrupted-save", nullptr, 0) >= 0;
}

} // namespace SaveLeftover
