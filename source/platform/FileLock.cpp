#include "FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

FileLock::FileLock(const QString &path)
    : m_path(path)
{ }

FileLock::~FileLock()
{
    unlock();
}

#ifdef Q_OS_WIN

FileLock::Outcome FileLock::tryLock(QString *error)
{
    if (isLocked())
        return Outcome::Acquired;
    const std::wstring native = QDir::toNativeSeparators(m_path).toStdWString();
    // Shared for reading and writing, so that a second holder reaches LockFileEx and is told the
    // lock is held rather than failing to open the file at all; and for deleting, so that the
    // holder may remove the folder its lock guards.
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Opened as itself, never through a link: one that is a link or a folder is no lock.
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(handle);
        if (error)
            *error = QDir::toNativeSeparators(m_path) +
                u"：这是一个链接或文件夹，不能作为锁文件；请删除它后再启动程序"_s;
        return Outcome::Failed;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (error)
            *error = QDir::toNativeSeparators(m_path) + u"："_s + qt_error_string(int(GetLastError()));
        return Outcome::Failed;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD why = GetLastError();
        CloseHandle(handle);
        if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING)
            return Outcome::HeldElsewhere;
        if (error)
            *error = QDir::toNativeSeparators(m_path) + u"："_s + qt_error_string(int(why));
        return Outcome::Failed;
    }
    m_handle = handle;
    return Outcome::Acquired;
}

void FileLock::unlock()
{
    if (!m_handle)
        return;
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

bool FileLock::isLocked() const
{
    return m_handle != nullptr;
}

#else

namespace {

// A lock file whose name keeps changing under it (other starters taking over the same odd entry
// at once) settles within a few rounds; past this the start is refused rather than loop.
constexpr int MaxTakeOvers = 8;

QString failure(const QString &path, const QString &why)
{
    return QDir::toNativeSeparators(path) + u"："_s + why;
}

// Puts a regular file in the place of an entry under the lock's name that cannot be locked (a
// link, wherever it points, a pipe, a device): renamed over it, so the name is never absent.
// Done while holding the folder, and only after seeing under that hold that the entry is still
// no regular file, so two starters never replace a real lock file one of them holds. An empty
// folder under the name is removed; anything else is left to the user, with what to do.
bool takeOver(const QString &path, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        *why = qt_error_string(errno);
        return false;
    }
    int held;
    do {
        held = ::flock(folderFd, LOCK_EX);
    } while (held != 0 && errno == EINTR);
    const auto done = [&](bool ok) {
        ::close(folderFd);
        return ok;
    };
    struct stat entry;
    if (::lstat(native.constData(), &entry) != 0) {
        if (errno == ENOENT)
            return done(true);
        *why = qt_error_string(errno);
        return done(false);
    }
    if (S_ISREG(entry.st_mode))
        return done(true);
    if (S_ISDIR(entry.st_mode)) {
        if (::rmdir(native.constData()) == 0 || errno == ENOENT)
            return done(true);
        *why = u"这是一个文件夹，不能作为锁文件；请删除或改名这个文件夹后再启动程序"_s;
        return done(false);
    }
    const QByteArray fresh = native + ".taking-over." + QByteArray::number(::getpid());
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = qt_error_string(errno) + u"（这里有一个不能作为锁文件的链接或特殊文件，请删除它后再启动程序）"_s;
        return done(false);
    }
    ::close(fd);
    if (::rename(fresh.constData(), native.constData()) != 0) {
        *why = qt_error_string(errno) + u"（这里有一个不能作为锁文件的链接或特殊文件，请删除它后再启动程序）"_s;
        ::unlink(fresh.constData());
        return done(false);
    }
    return done(true);
}

} // namespace

FileLock::Outcome FileLock::tryLock(QString *error)
{
    if (isLocked())
        return Outcome::Acquired;
    const QByteArray native = QFile::encodeName(m_path);
    for (int round = 0; round < MaxTakeOvers; ++round) {
        // Never through a link: a lock file that points elsewhere would make or lock a file
        // outside the folder, or fail every start when it points nowhere.
        struct stat entry;
        if (::lstat(native.constData(), &entry) == 0 && !S_ISREG(entry.st_mode)) {
            if (QString why; !takeOver(m_path, &why)) {
                if (error)
                    *error = failure(m_path, why);
                return Outcome::Failed;
            }
        }
        // Closed on exec: a program started while the lock is held (the updater, a restart)
        // must not carry it on. Not blocking: a pipe put there in the meantime must not hold it.
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | flags, 0644);
        if (fd < 0 && (errno == EACCES || errno == EROFS))
            fd = ::open(native.constData(), O_RDONLY | flags);
        if (fd < 0) {
            // Replaced by a link or a folder between the look and the open: taken over again.
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
                continue;
            if (error)
                *error = failure(m_path, qt_error_string(errno));
            return Outcome::Failed;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        // flock, not fcntl: its lock belongs to this open of the file, so another open and close
        // of the same file elsewhere in the process never lets it go.
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK)
                return Outcome::HeldElsewhere;
            if (error)
                *error = failure(m_path, qt_error_string(why));
            return Outcome::Failed;
        }
        // The lock counts only on the file the name holds now, not on one taken over since.
        struct stat now;
        if (::lstat(native.constData(), &now) != 0 || now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        return Outcome::Acquired;
    }
    if (error)
        *error = failure(m_path, u"锁文件在不断被替换，无法取得"_s);
    return Outcome::Failed;
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

bool FileLock::isLocked() const
{
    return m_fd >= 0;
}

#endif
