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

namespace {
// Kept until release() or the end of the process, when the system frees it.
std::unique_ptr<QLockFile> g_held;
}

bool acquire(const QString &name)
{
    auto lock = std::make_unique<QLockFile>(lockFilePath(name));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    g_held = std::move(lock);
    return true;
}

void release()
{
    g_held.reset();
}

} // namespace SingleInstance
