#pragma once
#include <QString>

// An exclusive lock on a file, held by the system for this process: it goes the moment the
// process ends, however it ends (a kill, a crash, a power cut). So a lock file whose holder has
// gone is simply taken again, whatever the file holds (empty, cut short, written by another
// program), and nothing is ever judged stale by its contents or its age.
//
// The file itself stays where it is after the lock is let go: removing it while another process
// waits on it would let two processes hold "the same" lock on two different files.
class FileLock
{
public:
    enum class Outcome
    {
        Acquired,
        HeldElsewhere, // another open of the file, in this process or another, holds it
        Failed // the file cannot be opened or locked at all (see error)
    };

    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock without waiting. The file is made when it is missing; an existing one is
    // opened for reading when it cannot be written (a lock needs no write access). The name is
    // never followed: a link, a pipe or an empty folder under it is replaced by a file of its
    // own, and a folder that holds something is refused with what the user can do.
    Outcome tryLock(QString *error = nullptr);
    void unlock();
    bool isLocked() const;
    QString path() const { return m_path; }

private:
    QString m_path;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
