#include "FileLock.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

FileLock::Outcome FileLock::tryLock(QString *error)
{
    if (isLocked())
        return Outcome::Acquired;
    const QByteArray native = QFile::encodeName(m_path);
    // Closed on exec: a program started while the lock is held (the updater, a restart) must not
    // carry it on.
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QDir::toNativeSeparators(m_path) + u"："_s + qt_error_string(errno);
        return Outcome::Failed;
    }
    // flock, not fcntl: its lock belongs to this open of the file, so another open and close of
    // the same file elsewhere in the process never lets it go.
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
            *error = QDir::toNativeSeparators(m_path) + u"："_s + qt_error_string(why);
        return Outcome::Failed;
    }
    m_fd = fd;
    return Outcome::Acquired;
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
