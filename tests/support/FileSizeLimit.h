#pragma once
// A disk that fills up after a number of bytes, without a file system of its own: while the
// object lives no file of this process can grow past the limit, and a write beyond it fails
// (EFBIG, "File too large"; SQLite reports "database or disk is full") as a write to a full
// disk fails. SIGXFSZ is ignored meanwhile, so the write returns its error instead of ending
// the process. Pipes and terminals are not limited: the test's own output goes on.

#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (m_set) {
            rlimit limit = m_old;
            limit.rlim_cur = rlim_t(bytes);
            m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isActive() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
    void (*m_handler)(int) = nullptr;
};
