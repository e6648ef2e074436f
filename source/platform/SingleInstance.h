#pragma once
#include <QString>

// The named mutex of the original: a lock file named after it in the user's own runtime folder,
// so that both releases, installed in different folders, still exclude each other, while other
// users of the machine run their own. The lock is a FileLock: held until the process ends, and
// taken over once its holder is gone, whatever the file was left holding.
namespace SingleInstance {

enum class Outcome {
    Acquired,
    HeldElsewhere,  // another running process of this user holds the name (or runs from the folder)
    Failed          // no lock could be made at all (see error)
};

Outcome acquire(const QString &name, QString *error = nullptr);
// The same, and besides a lock file of that name in folder (the program folder, where the
// program keeps its data): two sessions or two accounts that run the program from one folder
// exclude each other too, and the updater holds the same two while it installs, so no start
// from any session looks at the folder half way through an install. Both locks are taken, or
// neither.
Outcome acquire(const QString &name, const QString &folder, QString *error = nullptr);
QString folderLockFilePath(const QString &name, const QString &folder);
// Lets go of the locks taken by acquire before the process ends (a restart must find it free).
void release();
// Where the lock lives: the user's runtime folder; BRISVANE_LOCK_DIR moves it (tests run side by side).
QString lockFilePath(const QString &name);

}
