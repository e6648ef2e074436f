#pragma once
// What a lock file's name may hold instead of a lock file: links that lead out of its folder or
// nowhere, folders, a pipe. Each is put in place by make(), and checkAfter() says what a start
// that met it did wrong: a lock made or followed elsewhere, or a shape left that no start can
// lock. A folder that holds something is the user's: it stays, and the start says what to do.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace LockShapes {

enum class Shape
{
    DanglingLinkOut,
    LinkToAFileOut,
    LinkIntoAMissingFolder,
    LinkToItself,
    EmptyFolder,
    FolderWithAFile,
    Pipe
};

struct Case
{
    const char *name;
    Shape shape;
    bool takenOver; // false: the start is refused with what the user can do
};

inline QList<Case> cases()
{
    return {{"a link to a missing file outside", Shape::DanglingLinkOut, true},
            {"a link to a file outside", Shape::LinkToAFileOut, true},
            {"a link into a missing folder", Shape::LinkIntoAMissingFolder, true},
            {"a link to itself", Shape::LinkToItself, true},
            {"an empty folder", Shape::EmptyFolder, true},
            {"a folder holding a file", Shape::FolderWithAFile, false},
            {"a pipe", Shape::Pipe, true}};
}

// outside: a folder out of the lock's folder that the links lead into.
inline bool make(Shape shape, const QString &lock, const QString &outside)
{
    const QByteArray native = QFile::encodeName(lock);
    switch (shape) {
    case Shape::DanglingLinkOut:
        return QFile::link(outside + QStringLiteral("/made-through-the-link"), lock);
    case Shape::LinkToAFileOut: {
        QFile kept(outside + QStringLiteral("/kept"));
        return kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4 && QFile::link(kept.fileName(), lock);
    }
    case Shape::LinkIntoAMissingFolder:
        return QFile::link(outside + QStringLiteral("/missing/lock"), lock);
    case Shape::LinkToItself:
        return QFile::link(lock, lock);
    case Shape::EmptyFolder:
        return QDir().mkdir(lock);
    case Shape::FolderWithAFile: {
        QFile inside(lock + QStringLiteral("/user's file"));
        return QDir().mkdir(lock) && inside.open(QIODevice::WriteOnly) && inside.write("mine") == 4;
    }
    case Shape::Pipe:
        return ::mkfifo(native.constData(), 0644) == 0;
    }
    return false;
}

// Empty when the shape was met soundly: taken over by a plain file in its place with nothing
// made or changed outside, or, for the user's folder, left as it was.
inline QString checkAfter(Shape shape, const QString &lock, const QString &outside)
{
    const QFileInfo info(lock);
    const QStringList out = QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList expectedOut = shape == Shape::LinkToAFileOut ? QStringList{QStringLiteral("kept")}
                                                                   : QStringList();
    if (out != expectedOut)
        return QStringLiteral("outside the folder now: ") + out.join(QStringLiteral(", "));
    if (shape == Shape::LinkToAFileOut) {
        QFile kept(outside + QStringLiteral("/kept"));
        if (!kept.open(QIODevice::ReadOnly) || kept.readAll() != "kept")
            return QStringLiteral("the file the link led to was changed");
    }
    if (shape == Shape::FolderWithAFile)
        return QFile::exists(lock + QStringLiteral("/user's file")) ? QString()
                                                                    : QStringLiteral("the user's folder was changed");
    struct stat entry;
    if (::lstat(QFile::encodeName(lock).constData(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return QStringLiteral("the lock's name holds no plain file");
    return info.isFile() ? QString() : QStringLiteral("the lock is no file");
}

} // namespace LockShapes
