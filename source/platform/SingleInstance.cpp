#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>

#include <memory>

using namespace Qt::StringLiterals;

namespace SingleInstance {

QString lockFilePath(const QString &name)
{
    QString dir = qEnvironmentVariable("BRISVANE_LOCK_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(name + u".lock"_s);
}

bool acquire(const QString &name)
{
    // Never released on purpose: the system frees it when the process ends.
    static std::unique_ptr<QLockFile> held;
    auto lock = std::make_unique<QLockFile>(lockFilePath(name));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    held = std::move(lock);
    return true;
}

} // namespace SingleInstance
