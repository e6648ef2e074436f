/*
 * Opens and reads files the user picked, accepting only regular files within a byte limit.
 * openRegular is the common gate: on POSIX it checks the name before opening and the open
 * descriptor after. It sorts failures into a missing name or any other failure, each with a
 * message showing the path in native form. refusal only asks whether a file would be accepted, and
 * read loads it in 64 KiB blocks. readHeld refuses up front and runs larger reads through
 * InputHold::runAndWait. Each block read adds to a byte counter shared by the whole process.
 */
#include "PickedFile.h"

#include "InputHold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace PickedFile {

namespace {

// A running total shared across threads; relaxed order is enough because the counter is only added
// to and read, never used to order other memory.
std::atomic<qint64> g_bytesRead{0};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString unreadableText(const QString &path, const QString &reason)
{
    return u"无法读取 %1：%2"_s.arg(shown(path), reason);
}

QString tooLargeText(const QString &path, qint64 size, qint64 maxBytes)
{
    return u"文件 %1 的大小为 %2，超过了 %3 的上限，不能读取！"_s.arg(shown(path), sizeText(size), sizeText(maxBytes));
}

#ifndef Q_OS_WIN
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a file that is not a regular one is, in the words the refusal uses.
QString kindText(mode_t mode)
{
    if (S_ISFIFO(mode))
        return u"管道(FIFO)"_s;
    if (S_ISCHR(mode))
        return u"字符设备"_s;
    if (S_ISBLK(mode))
        return u"块设备"_s;
    if (S_ISSOCK(mode))
        return u"套接字"_s;
    if (S_ISDIR(mode))
        return u"文件夹"_s;
    return u"特殊文件"_s;
}

QString notRegularText(const QString &path, mode_t mode)
{
    return u"%1 是%2，不是普通文件，不能读取！"_s.arg(shown(path), kindText(mode));
}

// A name that is not there: only an ENOENT of a name that is no link (a link to nothing is a
// fault of the link, not a missing file).
Opened missingOrFailed(const QString &path, const QByteArray &native, int error, QString *text)
{
    struct stat link;
    // stat follows links, so a link to a missing target also gives ENOENT; lstat tells that case
    // apart, and it is reported as a failure with the system's reason.
    if (error == ENOENT && !(::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))) {
        *text = u"文件不存在：%1"_s.arg(shown(path));
        return Opened::Missing;
    }
    *text = unreadableText(path, systemReason(error));
    return Opened::Failed;
}
#endif

} // namespace

Opened openRegular(const QString &name, QFile *file, QString *error)
{
    // A copy: the caller may pass the file's own name, which the open below forgets.
    const QString path = name;
    file->close();
    file->setFileName(path);
#ifndef Q_OS_WIN
    const QByteArray native = QFile::encodeName(path);
    // A look first, so that a device is not even opened; the look at the opened file then
    // settles it, should the name have changed in between.
    struct stat look;
    if (::stat(native.constData(), &look) != 0)
        return missingOrFailed(path, native, errno, error);
    if (!S_ISREG(look.st_mode)) {
        *error = notRegularText(path, look.st_mode);
        return Opened::Failed;
    }
    int fd = -1;
    do {
        // O_NONBLOCK keeps the open from hanging if a FIFO has replaced the file since the stat,
        // O_NOCTTY keeps a terminal from becoming the controlling one, and an open interrupted by
        // a signal is retried.
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return missingOrFailed(path, native, errno, error);
    if (::fstat(fd, &look) != 0 || !S_ISREG(look.st_mode)) {
        // errno is saved before close can change it; when fstat itself fails, look still holds the
        // earlier regular-file result, so the system's reason is reported.
        const int lookError = errno;
        *error = S_ISREG(look.st_mode) ? unreadableText(path, systemReason(lookError))
                                       : notRegularText(path, look.st_mode);
        ::close(fd);
        return Opened::Failed;
    }
    // Reads are made blocking again; if the flags cannot be fetched, the descriptor stays
    // non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile closes the descriptor when it is closed or destroyed; only
    // when adopting fails is it closed here.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = unreadableText(path, file->errorString());
        return Opened::Failed;
    }
    return Opened::Open;
#else
    // Missing only when nothing at all is at the name; a folder or another non-file there is a
    // failure.
    if (!QFileInfo(path).isFile() && !QFileInfo::exists(path)) {
        *error = u"文件不存在：%1"_s.arg(shown(path));
        return Opened::Missing;
    }
    if (!QFileInfo(path).isFile()) {
        *error = u"%1 不是普通文件，不能读取！"_s.arg(shown(path));
        return Opened::Failed;
    }
    if (!file->open(QIODevice::ReadOnly)) {
        *error = unreadableText(path, file->errorString());
        return Opened::Failed;
    }
    return Opened::Open;
#endif
}

QString refusal(const QString &path, qint64 maxBytes, qint64 *size)
{
    QFile file;
    QString error;
    // An empty result means the file is accepted; *size is set only when the file opened, and a
    // negative maxBytes skips the size check.
    if (openRegular(path, &file, &error) != Opened::Open)
        return error;
    const qint64 bytes = file.size();
    if (size)
        *size = bytes;
    if (maxBytes >= 0 && bytes > maxBytes)
        return tooLargeText(path, bytes, maxBytes);
    return QString();
}

bool read(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    bytes->clear();
    QFile file;
    if (openRegular(path, &file, error) != Opened::Open)
        return false;
    const qint64 size = file.size();
    if (size > maxBytes) {
        *error = tooLargeText(path, size, maxBytes);
        return false;
    }
    QByteArray whole;
    whole.reserve(qsizetype(size));
    char block[1 << 16];
    while (true) {
        const qint64 got = file.read(block, sizeof block);
        if (got < 0) {
            *error = unreadableText(path, file.errorString());
            return false;
        }
        if (got == 0)
            break;
        // Each block is counted as soon as it arrives, even the one that then breaks the limit:
        // with maxBytes 100 and 150 bytes delivered, the refusal quotes 150.
        countBytesRead(got);
        // The size looked at beforehand does not bound what comes: a file that grows past the
        // limit meanwhile is refused, not cut.
        if (whole.size() + got > maxBytes) {
            *error = tooLargeText(path, whole.size() + got, maxBytes);
            return false;
        }
        whole.append(block, qsizetype(got));
    }
    *bytes = std::move(whole);
    error->clear();
    return true;
}

bool readHeld(QWidget *owner, const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    qint64 size = 0;
    // The file is opened and sized here on the calling thread and opened again by read; a refusal
    // returns before any content is read.
    if (const QString refused = refusal(path, maxBytes, &size); !refused.isEmpty()) {
        *error = refused;
        return false;
    }
    // Files up to WindowThreadReadBytes are read on the calling thread; larger ones run read
    // inside InputHold::runAndWait.
    if (size <= WindowThreadReadBytes)
        return read(path, maxBytes, bytes, error);
    struct Outcome
    {
        bool ok = false;
        QByteArray bytes;
        QString error;
    };
    try {
        // The task copies path and maxBytes and returns its result by value, so it touches none of
        // the caller's variables.
        Outcome outcome = InputHold::runAndWait(owner, [path, maxBytes] {
            Outcome o;
            o.ok = read(path, maxBytes, &o.bytes, &o.error);
            return o;
        });
        *bytes = std::move(outcome.bytes);
        *error = outcome.error;
        return outcome.ok;
    } catch (const AsyncTask::Abandoned &) {
        // Abandonment is the only failure that leaves error empty; every other false return
        // carries a message.
        bytes->clear();
        error->clear();
        return false;
    }
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 KB = 1024;
    constexpr qint64 MB = KB * 1024;
    constexpr qint64 GB = MB * 1024;
    const auto scaled = [bytes](qint64 unit, const QString &name) -> QString {
        // One decimal unless the count is an exact multiple of the unit: 1536 bytes gives 1.5 KB,
        // 2048 gives 2 KB, and 1048575 stays below MB and rounds to 1024.0 KB.
        const int decimals = bytes % unit == 0 ? 0 : 1;
        return QString::number(double(bytes) / double(unit), 'f', decimals) + u' ' + name;
    };
    if (bytes >= GB)
        return scaled(GB, u"GB"_s);
    if (bytes >= MB)
        return scaled(MB, u"MB"_s);
    if (bytes >= KB)
        return scaled(KB, u"KB"_s);
    // Below 1024 the count is given whole, in bytes.
    return u"%1 字节"_s.arg(bytes);
}

qint64 bytesRead()
{
    return g_bytesRead.load(std::memory_order_relaxed);
}

void countBytesRead(qint64 bytes)
{
    g_bytesRead.fetch_add(bytes, std::memory_order_relaxed);
}

} // namespace PickedFile
