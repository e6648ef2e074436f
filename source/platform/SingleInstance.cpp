/*
 * Builds lock-file paths and takes FileLocks that stay held in file-scope pointers until release()
 * or the end of the process. The two-argument acquire() takes the user lock first and then the
 * folder lock. If the folder lock is not acquired, it drops the user lock again.
 */
#include "SingleInstance.h"

#include "FileLock.h"

#include <QDir>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace SingleInstance {

QString lockFilePath(const QString &name)
{
    // The environment variable takes precedence over the runtime location.
    QString dir = qEnvironmentVariable("BRISVANE_LOCK_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // With no runtime location there is no path, and acquire() reports Failed.
    if (dir.isEmpty())
        return QString();
    return QDir(dir).filePath(name + u".lock"_s);
}

namespace {
// Kept until release() or the end of the process, when the system frees them.
std::unique_ptr<FileLock> g_held;
std::unique_ptr<FileLock> g_folderHeld;

Outcome lockAt(const QString &path, std::unique_ptr<FileLock> *held, QString *error)
{
    auto lock = std::make_unique<FileLock>(path);
    // The lock is stored only when Acquired. Otherwise it is destroyed on return, leaving *held
    // untouched.
    switch (lock->tryLock(error)) {
    case FileLock::Outcome::Acquired:
        *held = std::move(lock);
        return Outcome::Acquired;
    case FileLock::Outcome::HeldElsewhere:
        return Outcome::HeldElsewhere;
    case FileLock::Outcome::Failed:
        break;
    }
    return Outcome::Failed;
}

} // namespace

Outcome acquire(const QString &name, QString *error)
{
    const QString path = lockFilePath(name);
    if (path.isEmpty()) {
        if (error)
            *error = u"没有可用的用户运行目录"_s;
        return Outcome::Failed;
    }
    return lockAt(path, &g_held, error);
}

QString folderLockFilePath(const QString &name, const QString &folder)
{
    return QDir(folder).filePath(name + u".lock"_s);
}

Outcome acquire(const QString &name, const QString &folder, QString *error)
{
    const Outcome user = acquire(name, error);
    if (user != Outcome::Acquired)
        return user;
    const Outcome shared = lockAt(folderLockFilePath(name, folder), &g_folderHeld, error);
    // Dropping the user lock keeps the rule of both locks or neither.
    if (shared != Outcome::Acquired)
        g_held.reset();
    return shared;
}

void release()
{
    // The locks are let go in the reverse of the order taken.
    g_folderHeld.reset();
    g_held.reset();
}

} // namespace SingleInstance
