#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class QFileDevice;
class QSaveFile;

// Every file the program writes goes through here: written under a temporary name and renamed
// into place once complete, so a failure leaves the old file whole.
bool saveFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Opens file for writing and marks its temporary file as this program's own, so that what an
// interrupted save left can be told from a user's file of a like name ("data.mdb.backup").
bool openSaveFile(QSaveFile &file);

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
// carry the mark of openSaveFile. A file of that shape without the mark is the user's and stays;
// where the file system keeps no mark nothing is proven, and nothing goes. A save removes them
// before it writes the same file again, and the start-up removes those of the files it knows.
QStringList saveLeftovers(const QString &path);
void removeSaveLeftovers(const QString &path);
// The same for every file of folder (the program folder): "<name>.XXXXXX" goes where <name> is
// a file there or one of alsoFor (files a first save may not have made yet), and it is marked.
void removeSaveLeftoversIn(const QString &folder, const QStringList &alsoFor = {});
