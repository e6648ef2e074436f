#include "SaveFile.h"

#include "Log.h"
#include "PickedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_LINUX
// An extended attribute only openSaveFile writes: its value is the name of the file the save is
// for. It stays on the temporary file up to and through the rename, so a kill at any step after
// the mark leaves a marked file. The finished file may keep it too (a kill right after the
// rename), but there the value is the file's own name, never its name without a temporary
// suffix: only "<name>.XXXXXX" marked "<name>" is a save's leftover. The first releases of the
// mark held "1" and were taken off before the rename; those still count beside a file "<name>".
constexpr char SaveMark[] = "user.brisvane.interrupted-save";
constexpr char EarlierSaveMark[] = "1";
#endif

enum class Mark
{
    None,
    Earlier,
    ForBase
};

// What mark the file carries for the file base, the name it would have once saved.
Mark saveMarkOf(const QString &path, const QString &base)
{
#ifdef Q_OS_LINUX
    // A name longer than a file name can be is no mark of a save.
    char value[256];
    const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), SaveMark, value, sizeof value);
    if (size < 0)
        return Mark::None;
    const QByteArrayView stored(value, size);
    if (stored == QByteArrayView(EarlierSaveMark))
        return Mark::Earlier;
    return stored == QFile::encodeName(base) ? Mark::ForBase : Mark::None;
#else
    Q_UNUSED(path);
    Q_UNUSED(base);
    return Mark::None;
#endif
}

// The mark is of no use once the file has its name; a failure to take it off leaves a mark that
// names the file itself, which no clean-up takes for a leftover.
void removeSaveMark(const QString &savedFile)
{
#ifdef Q_OS_LINUX
    ::removexattr(QFile::encodeName(savedFile).constData(), SaveMark);
#else
    Q_UNUSED(savedFile);
#endif
}

void removeLeftover(const QString &file)
{
    if (QFile::remove(file))
        LogInfo(u"已删除未完成保存留下的临时文件 "_s + QDir::toNativeSeparators(file));
}

// The temporary name of a save: the file's name, a dot and six letters or digits.
const QRegularExpression &temporaryName()
{
    static const QRegularExpression name(u"\\A(.+)\\.[A-Za-z0-9]{6}\\z"_s);
    return name;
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

ReadFault &readFault()
{
    static ReadFault fault;
    return fault;
}

QString injectedFault(const QString &path, const char *step)
{
    const ReadFault &fault = readFault();
    return fault ? fault(path, step) : QString();
}

QString tooLargeText(qint64 maxBytes)
{
    return u"文件超过 %1 字节"_s.arg(maxBytes);
}

// One read of up to size bytes; -1 with the reason on failure. Qt's file read keeps reading to
// fill the buffer and drops an error that comes after some bytes, which would make a file that
// failed part way look whole: the system's read is called here once, and its error kept.
qint64 readSome(QFile &file, char *buffer, qint64 size, QString *reason)
{
#ifdef Q_OS_UNIX
    while (true) {
        const ssize_t got = ::read(file.handle(), buffer, size_t(size));
        if (got >= 0)
            return qint64(got);
        if (errno != EINTR) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return -1;
        }
    }
#else
    const qint64 got = file.read(buffer, size);
    if (got < 0)
        *reason = file.errorString();
    return got;
#endif
}

} // namespace

void setReadFaultForTesting(ReadFault fault)
{
    readFault() = std::move(fault);
}

FileLook lookAtFile(const QString &path, QString *error)
{
    const auto failed = [&](const QString &reason) {
        *error = u"无法访问 %1：%2"_s.arg(QDir::toNativeSeparators(path), reason);
        return FileLook::Failed;
    };
    if (const QString fault = injectedFault(path, "look"); !fault.isEmpty())
        return failed(fault);
#ifdef Q_OS_UNIX
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return FileLook::Present;
    if (errno == ENOENT)
        return FileLook::Missing;
    return failed(QString::fromLocal8Bit(std::strerror(errno)));
#else
    return QFileInfo::exists(path) ? FileLook::Present : FileLook::Missing;
#endif
}

FileRead readFileBlocks(const QString &path, const std::function<QString(QByteArrayView block)> &take, QString *error,
                        qint64 maxBytes)
{
    const auto failed = [&](const QString &reason) {
        *error = u"无法读取 %1：%2"_s.arg(QDir::toNativeSeparators(path), reason);
        return FileRead::Failed;
    };
    QFile file;
    QString fault = injectedFault(path, "open");
    if (!fault.isEmpty())
        return failed(fault);
    // Opened without waiting on it: a FIFO or a device in a file's place is refused with what it
    // is; only an open that says ENOENT is a missing file.
    switch (PickedFile::openRegular(path, &file, &fault)) {
    case PickedFile::Opened::Open:
        break;
    case PickedFile::Opened::Missing:
        return FileRead::Missing;
    case PickedFile::Opened::Failed:
        *error = fault;
        return FileRead::Failed;
    }
    if (maxBytes >= 0 && file.size() > maxBytes)
        return failed(tooLargeText(maxBytes));
    char block[1 << 16];
    while (true) {
        fault = injectedFault(path, "read");
        if (!fault.isEmpty())
            return failed(fault);
        const qint64 got = readSome(file, block, sizeof block, &fault);
        if (got < 0)
            return failed(fault);
        if (got == 0)
            break;
        PickedFile::countBytesRead(got);
        fault = take(QByteArrayView(block, qsizetype(got)));
        if (!fault.isEmpty())
            return failed(fault);
    }
    error->clear();
    return FileRead::Read;
}

FileRead readFileWhole(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    bytes->clear();
    // The size the system gives beforehand is not trusted to bound what comes: a file that grows
    // past maxBytes is refused, not cut.
    const FileRead outcome = readFileBlocks(
        path,
        [&](QByteArrayView block) {
            if (bytes->size() + block.size() > maxBytes)
                return tooLargeText(maxBytes);
            bytes->append(block);
            return QString();
        },
        error, maxBytes);
    if (outcome != FileRead::Read)
        bytes->clear();
    return outcome;
}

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

bool openSaveFile(QSaveFile &file, QString *reason)
{
    // What an interrupted save of the same file left goes before this one starts.
    removeSaveLeftovers(file.fileName());
    // Qt looks at a file that is there before it opens the temporary one, and takes a look that
    // failed for a file it may not write, in words of its own: a look that failed once is made
    // again, and one that keeps failing is said with the system's reason.
    if (!file.open(QIODevice::WriteOnly) && !file.open(QIODevice::WriteOnly)) {
        if (reason) {
            *reason = file.errorString();
#ifdef Q_OS_UNIX
            if (::access(QFile::encodeName(file.fileName()).constData(), W_OK) != 0 && errno != ENOENT)
                *reason = QString::fromLocal8Bit(std::strerror(errno));
#endif
        }
        return false;
    }
#ifdef Q_OS_LINUX
    // Where the file system keeps no such attribute the save goes on unmarked: its leftover, if
    // any, then stays rather than risk a user's file.
    const int fd = file.handle();
    const QByteArray base = QFile::encodeName(QFileInfo(file.fileName()).fileName());
    if (fd >= 0)
        ::fsetxattr(fd, SaveMark, base.constData(), size_t(base.size()), 0);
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
    if (ok && !file.commit()) {
        error = file.errorString();
        ok = false;
    }
    if (ok) {
        removeSaveMark(file.fileName());
        return true;
    }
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
    QStringList found;
    const QStringList names = folder.entryList({target.fileName() + u".??????"_s},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = temporaryName().match(name);
        if (!m.hasMatch() || m.captured(1) != target.fileName())
            continue;
        const Mark mark = saveMarkOf(folder.filePath(name), target.fileName());
        // The save of this very file is about to run: a mark of the first releases on its
        // temporary name is its own.
        if (mark != Mark::None)
            found.append(folder.filePath(name));
    }
    return found;
}

void removeSaveLeftovers(const QString &path)
{
    for (const QString &file : saveLeftovers(path))
        removeLeftover(file);
}

void removeSaveLeftoversIn(const QString &folder, const QStringList &alsoFor)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({u"*.??????"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = temporaryName().match(name);
        if (!m.hasMatch())
            continue;
        const QString base = m.captured(1);
        const Mark mark = saveMarkOf(dir.filePath(name), base);
        if (mark == Mark::ForBase ||
            (mark == Mark::Earlier && (alsoFor.contains(base) || QFileInfo(dir.filePath(base)).isFile())))
            removeLeftover(dir.filePath(name));
    }
}

void removeSaveLeftoversUnder(const QString &folder)
{
    QList<std::pair<QString, int>> pending{{folder, 0}};
    while (!pending.isEmpty()) {
        const auto [path, depth] = pending.takeLast();
        removeSaveLeftoversIn(path);
        if (depth >= MaxLeftoverFolderDepth)
            continue;
        const QFileInfoList children =
            QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo &child : children)
            pending.append({child.filePath(), depth + 1});
    }
}
