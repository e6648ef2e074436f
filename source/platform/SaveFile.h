#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class QSaveFile;

// Every file the program writes goes through here: written under a temporary name and renamed
// into place once complete, so a failure leaves the old file whole.
bool saveFileWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Puts a save the caller wrote into a QSaveFile in place. The data is flushed and synced before
// the rename, so that a full disk or a failing device is reported with its own reason (a commit
// that finds the error only while closing says "Unknown error"). On failure the temporary file
// is removed, the old file stays as it was and reason holds the first error.
bool commitSaveFile(QSaveFile &file, QString *reason);

// What an interrupted save of path may have left beside it: the temporary files a save makes
// there ("<name>.XXXXXX"). A save removes them before it writes the same file again, and the
// start-up removes those of the files it knows.
QStringList saveLeftovers(const QString &path);
void removeSaveLeftovers(const QString &path);
// The same for every file of folder (the program folder): "<name>.XXXXXX" goes where <name> is
// a file there or one of alsoFor (files a first save may not have made yet).
void removeSaveLeftoversIn(const QString &folder, const QStringList &alsoFor = {});
