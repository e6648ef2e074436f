#pragma once
#include <QString>

// The named mutex of the original: a lock file named after it in the user's temporary folder,
// so both releases, installed in different folders, still exclude each other. The lock is
// held until the process ends and is taken over when a crashed holder left it stale.
namespace SingleInstance {
// False when another running process holds the name.
bool acquire(const QString &name);
// Lets go of the lock taken by acquire before the process ends (a restart must find it free).
void release();
// Where the lock lives; BRISVANE_LOCK_DIR moves it (tests run side by side).
QString lockFilePath(const QString &name);
}
