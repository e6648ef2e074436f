#include "SaveFile.h"

#include "Log.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The data must be on the disk before the temporary file takes the real one's place: on a full
// disk the last buffered bytes, or the blocks behind them, fail only here.
bool flushToDisk(QSaveFile &f, QString *error)
{
    if (!f.flush()) {
        *error = f.errorString();
        return false;
    }
#ifndef Q_OS_WIN
    const int fd = f.handle();
    if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    return true;
}

} // namespace

bool saveFileWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    QString reason;
    bool ok = f.open(QIODevice::WriteOnly);
    if (!ok)
        reason = f.errorString();
    if (ok && f.write(bytes) != bytes.size()) {
        reason = f.errorString();
        ok = false;
    }
    if (ok)
        ok = flushToDisk(f, &reason);
    if (ok && !f.commit()) {
        reason = f.errorString();
        ok = false;
    }
    if (ok)
        return true;
    // The temporary file goes; the file that was there stays as it was.
    f.cancelWriting();
    if (reason.isEmpty())
        reason = u"unknown error"_s;
    LogError(u"写入文件 "_s + QDir::toNativeSeparators(path) + u" 失败："_s + reason);
    if (error)
        *error = reason;
    return false;
}
