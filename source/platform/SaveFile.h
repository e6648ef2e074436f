#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDevice;
class QSaveFile;

// A file the program reads back before it writes it again (settings, login files, lists) is read
// here, once and whole: what a caller then writes is built on all of it. A file that exists but
// could not be opened or read to its end is Failed, with the system's reason in *error, never
// an empty file; one larger than maxBytes is Failed too, before anything of it is kept.
enum class FileRead
{
    Read,
    Missing,
    Failed
};
FileRead readFileWhole(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);
// The same single pass a block at a time, for a reader that keeps only part of a file: take
// answers a reason to stop with Failed, empty to go on. A file larger than maxBytes (when not
// negative) is refused before any of it is read. Either opens the file as PickedFile does: a
// FIFO or a device in its place is Failed with what it is, never waited on.
FileRead readFileBlocks(const QString &path, const std::function<QString(QByteArrayView block)> &take, QString *error,
                        qint64 maxBytes = -1);

// Whether a file is there, by one look of the system: Missing only when the look says there is
// no such file; a look that failed (an I/O error, a folder on the way that may not be searched)
// is Failed, with the system's reason in *error, and says nothing either way.
enum class FileLook
{
    Present,
    Missing,
    Failed
};
FileLook lookAtFile(const QString &path, QString *error);

// Test seam: asked before each open and each read of readFileWhole, and each lookAtFile, with the
// path and the step ("open", "read" or "look"); a non-empty answer fails that step with it as the reason. Empty: no
// faults.
using ReadFault = std::function<QString(const QString &path, const char *step)>;
void setReadFaultForTesting(ReadFault fault);

// Every file the program writes goes through here: written under a temporary name and renamed
// into place once complete, so a failure leaves the old file whole.
bool saveFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Opens file for writing and marks its temporary file as this program's own, so that what an
// interrupted save left can be told from a user's file of a like name ("data.mdb.backup"). What
// an interrupted save of the same file left is removed first. reason: why it could not be opened.
bool openSaveFile(QSaveFile &file, QString *reason = nullptr);

// Puts a save the caller wrote into a QSaveFile in place. The data is flushed and synced before
// the rename, so that a full disk or a failing device is reported with its own reason (a commit
// that finds the error only while closing says "Unknown error"). On failure the temporary file
// is removed, the old file stays as it was and reason holds the first error.
bool commitSaveFile(QSaveFile &file, QString *reason);

// Why a write to file failed, in the system's words ("No space left on device", "Read-only file
// system", "Permission denied"). Qt keeps the system's reason only when a write fails at its
// first byte; one that stops part way, as on a disk that fills up, says "Unknown error". The
// file, which the caller discards, is then written on until the system refuses and says why.
QString writeFailureReason(QFileDevice &file);

// What an interrupted save of path left beside it: the temporary files ("<name>.XXXXXX") that
// carry the mark of openSaveFile for that name. A file of that shape without the mark is the
// user's and stays; where the file system keeps no mark nothing is proven, and nothing goes.
// openSaveFile removes them before it writes the same file again, and the start-up removes those
// of the folders the program writes.
QStringList saveLeftovers(const QString &path);
void removeSaveLeftovers(const QString &path);
// The same for every file of folder (the program folder, its own sub-folders): "<name>.XXXXXX"
// marked for "<name>" goes, whether "<name>" is there yet or not (a first save of it). A mark of
// the first releases names no file: such a leftover goes where <name> is a file there or one of
// alsoFor.
void removeSaveLeftoversIn(const QString &folder, const QStringList &alsoFor = {});
// The same through folder and its sub-folders (a library of the user's files the program copies
// into), never through a link, and no deeper than MaxLeftoverFolderDepth below folder.
void removeSaveLeftoversUnder(const QString &folder);
// The material library's tree is a few levels deep; a tree deeper than this is not looked through
// further (a loop of bind mounts would otherwise never end).
inline constexpr int MaxLeftoverFolderDepth = 32;
