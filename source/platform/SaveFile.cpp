#include "SaveFile.h"

#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_LINUX
// An extended attribute only openSaveFile writes. It goes before the temporary file takes the
// real name, so a finished file, or a user's copy of one, never carries it.
constexpr char SaveMark[] = "user.brisvane.interrupted-save";
#endif

bool carriesSaveMark(const QString &path)
{
#ifdef Q_OS_LINUX
    return ::lgetxattr(QFile::encodeName(path).constData(), SaveMark, nullptr, 0) >= 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

void removeSaveMark(QSaveFile &file)
{
#ifdef Q_OS_LINUX
    const int fd = file.handle();
    if (fd >= 0)
        ::fremovexattr(fd, SaveMark);
#else
    Q_UNUSED(file);
#endif
}

void removeMarkedLeftover(const QString &file)
{
    if (carriesSaveMark(file) && QFile::remove(file))
        LogInfo(u"已删除未完成保存留下的临时文件 "_s + QDir::toNativeSeparators(file));
}

// The data must be on the disk before the temporary file takes the real one's place: on a full
// disk the last buffered bytes, or the blocks behind them, fail only here.
bool flushToDisk(QSaveFile &f, QString *error)
{
    if (!f.flush()) {
        *error = writeFailureReason(f);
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

QString writeFailureReason(QFileDevice &file)
{
#ifndef Q_OS_WIN
    const int fd = file.isOpen() ? file.handle() : -1;
    if (fd >= 0) {
        static const char zeros[4096] = {};
        // A disk that refused a write takes little more: past 1 MiB the reason stays Qt's.
        constexpr int ProbeBlocks = 256;
        for (int i = 0; i < ProbeBlocks; ++i) {
            const ssize_t written = ::write(fd, zeros, sizeof zeros);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return QString::fromLocal8Bit(std::strerror(errno));
            if (written == 0)
                break;
        }
    }
#endif
    const QString reason = file.errorString();
    return reason.isEmpty() ? u"unknown error"_s : reason;
}

bool openSaveFile(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly))
        return false;
#ifdef Q_OS_LINUX
    // Where the file system keeps no such attribute the save goes on unmarked: its leftover, if
    // any, then stays rather than risk a user's file.
    const int fd = file.handle();
    if (fd >= 0)
        ::fsetxattr(fd, SaveMark, "1", 1, 0);
#endif
    return true;
}

bool commitSaveFile(QSaveFile &file, QString *reason)
{
    QString error;
    bool ok = file.isOpen();
    if (!ok)
        error = file.errorString();
    if (ok)
        ok = flushToDisk(file, &error);
    if (ok)
        removeSaveMark(file);
    if (ok && !file.commit()) {
        error = file.errorString();
        ok = false;
    }
    if (ok)
        return true;
    file.cancelWriting();
    if (error.isEmpty())
        error = u"unknown error"_s;
    if (reason)
        *reason = error;
    return false;
}

bool saveFileWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    QString reason;
    bool ok = openSaveFile(f);
    if (!ok)
        reason = f.errorString();
    if (ok && f.write(bytes) != bytes.size()) {
        reason = writeFailureReason(f);
        ok = false;
    }
    if (ok)
        ok = commitSaveFile(f, &reason);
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

QStringList saveLeftovers(const QString &path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    // The temporary name of a save: the file's name, a dot and six letters or digits.
    const QRegularExpression temporary(
        u"\\A"_s + QRegularExpression::escape(target.fileName()) + u"\\.[A-Za-z0-9]{6}\\z"_s);
    QStringList found;
    const QStringList names = folder.entryList({target.fileName() + u".??????"_s},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (temporary.match(name).hasMatch() && carriesSaveMark(folder.filePath(name)))
            found.append(folder.filePath(name));
    }
    return found;
}

void removeSaveLeftovers(const QString &path)
{
    for (const QString &file : saveLeftovers(path))
        removeMarkedLeftover(file);
}

void removeSaveLeftoversIn(const QString &folder, const QStringList &alsoFor)
{
    const QDir dir(folder);
    static const QRegularExpression temporary(u"\\A(.+)\\.[A-Za-z0-9]{6}\\z"_s);
    const QStringList names = dir.entryList({u"*.??????"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = temporary.match(name);
        if (!m.hasMatch())
            continue;
        const QString base = m.captured(1);
        if (!alsoFor.contains(base) && !QFileInfo(dir.filePath(base)).isFile())
            continue;
        removeMarkedLeftover(dir.filePath(name));
    }
}
