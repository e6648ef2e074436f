#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

using namespace Qt::StringLiterals;

namespace SingleInstance {

QString lockFilePath(const QString &name)
{
    QString dir = qEnvironmentVariable("BRISVANE_LOCK_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return QString();
    return QDir(dir).filePath(name + u".lock"_s);
}

namespace {
// Kept until release() or the end of the process, when the system frees them.
std::unique_ptr<QLockFile> g_held;
std::unique_ptr<QLockFile> g_folderHeld;

// QLockFile keeps no reason of its own: a file made beside the lock meets the same refusal, and
// says it in the system's words ("No such file or directory", "Permission denied").
QString whyNoLock(const QString &path)
{
    QFile probe(path + u".probe"_s);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return probe.errorString();
    probe.remove();
    return u"未知错误"_s;
}

Outcome lockAt(const QString &path, std::unique_ptr<QLockFile> *held, QString *error)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        *held = std::move(lock);
        return Outcome::Acquired;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return Outcome::HeldElsewhere;
    if (error)
        *error = QDir::toNativeSeparators(path) + u"："_s + whyNoLock(path);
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
    if (shared != Outcome::Acquired)
        g_held.reset();
    return shared;
}

void release()
{
    g_folderHeld.reset();
    g_held.reset();
}

} // namespace SingleInstance
