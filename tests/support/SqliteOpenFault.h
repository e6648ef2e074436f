#pragma once
// The engine's own way of testing its file errors: the open() its file layer calls is replaced,
// through the layer's system-call table, by one that refuses to open one file for reading and
// writing with a given error (EMFILE: no descriptor left) and leaves every other open, the
// read-only one of the same file included, to the system. The engine then does what it does on
// such a machine: it falls back to opening the file read-only, without a word.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QString>

#include <atomic>
#include <cerrno>
#include <fcntl.h>

#include <sqlite3.h>

class SqliteOpenFault
{
public:
    SqliteOpenFault(const QString &file, int error)
    {
        // The very engine the Qt driver loaded.
        QLibrary engine(QStringLiteral("sqlite3"), 0);
        const auto find = reinterpret_cast<decltype(&sqlite3_vfs_find)>(engine.resolve("sqlite3_vfs_find"));
        m_vfs = find ? find(nullptr) : nullptr;
        if (!m_vfs || m_vfs->iVersion < 3 || !m_vfs->xGetSystemCall || !m_vfs->xSetSystemCall)
            return;
        state().realOpen = reinterpret_cast<OpenCall>(m_vfs->xGetSystemCall(m_vfs, "open"));
        state().file = QFile::encodeName(QFileInfo(file).canonicalFilePath());
        state().error = error;
        m_active = state().realOpen &&
            m_vfs->xSetSystemCall(m_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open)) == SQLITE_OK;
    }
    ~SqliteOpenFault()
    {
        if (m_active)
            m_vfs->xSetSystemCall(m_vfs, "open", nullptr); // the system's own again
        state().realOpen = nullptr;
        state().file.clear();
        state().refused = 0;
    }
    SqliteOpenFault(const SqliteOpenFault &) = delete;
    SqliteOpenFault &operator=(const SqliteOpenFault &) = delete;

    // Whether the engine took the replacement.
    bool isActive() const { return m_active; }
    // Read-write opens of the file refused so far.
    int refused() const { return state().refused; }

private:
    using OpenCall = int (*)(const char *, int, int);
    struct State
    {
        OpenCall realOpen = nullptr;
        QByteArray file;
        int error = 0;
        std::atomic<int> refused = 0;
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static int open(const char *path, int flags, int mode)
    {
        State &s = state();
        if ((flags & O_ACCMODE) == O_RDWR && s.file == path) {
            ++s.refused;
            errno = s.error;
            return -1;
        }
        return s.realOpen(path, flags, mode);
    }

    sqlite3_vfs *m_vfs = nullptr;
    bool m_active = false;
};
