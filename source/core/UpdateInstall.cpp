#include "UpdateInstall.h"

#include "Ansi.h"
#include "PickedFile.h"
#include "SaveFile.h"
#include "SingleInstance.h"
#include "UpdateFileLayout.h"
#include "UpdateList.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace UpdateInstall {

namespace {

const QString NewSuffix = QString::fromUtf16(UpdateList::StagedSuffix);
const QString OldSuffix = QString::fromUtf16(UpdateList::KeptSuffix);
const QString GoingForward = u"forward"_s;
const QString GoingBack = u"back"_s;
// The reason of a refusal is one line of ours; a larger file is not one.
constexpr qint64 MaxRefusalBytes = 16 * 1024;
// A format header is read from the start of the file; this covers every header looked at.
constexpr qint64 HeaderBytes = 20;
// Copied a piece at a time, so a large library never sits in memory whole.
constexpr qint64 CopyPieceBytes = 1024 * 1024;
// What a staged program that does not start says is kept to this much for the refusal: the
// loader's reason is one line.
constexpr qsizetype MaxLoadCheckOutput = 2048;

QString folderOf(const QString &programFolder)
{
    return QDir(programFolder).absolutePath() + u'/';
}

QString at(const QString &folder, const char16_t *relative)
{
    return folder + QString::fromUtf16(relative);
}

// Where why a refusal is kept when the program folder takes no writing at all (a file system
// mounted read-only while the updater ran): beside the user's lock, under a name of the folder,
// until a start of the program on that folder tells it. Empty when the user has no such place.
QString reasonKeptElsewhere(const QString &folder)
{
    const QString lock = SingleInstance::lockFilePath(QString::fromUtf16(UpdateList::MutexName));
    if (lock.isEmpty())
        return {};
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    const QByteArray id = QCryptographicHash::hash((resolved.isEmpty() ? folder : resolved).toUtf8(),
                                                   QCryptographicHash::Sha1)
                              .toHex()
                              .left(16);
    return QFileInfo(lock).absolutePath() + u'/' + QString::fromUtf16(UpdateList::MutexName) + u'-' +
        QString::fromLatin1(id) + u".refused.txt"_s;
}

// Reads and removes a kept reason; empty when there is none. One larger than a reason of ours,
// or one that cannot be read, is said to be so.
QString takeReason(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return {};
    QString why;
    QByteArray bytes;
    if (file.size() > MaxRefusalBytes)
        why = u"the reason is larger than one"_s;
    else if (QString error; readFileWhole(path, MaxRefusalBytes, &bytes, &error) == FileRead::Failed)
        why = u"the reason cannot be read: "_s + error;
    else
        why = QString::fromUtf8(bytes).trimmed();
    QFile::remove(path);
    return why.isEmpty() ? u"no reason was given"_s : why;
}

// Counts the changes made to the folder, for the seam that stops an install part way.
class Steps
{
public:
    explicit Steps(int limit)
        : m_limit(limit)
    { }
    // False when the install must stop before the next change, as if killed.
    bool next()
    {
        if (m_limit >= 0 && m_done >= m_limit)
            return false;
        ++m_done;
        return true;
    }

private:
    int m_limit;
    int m_done = 0;
};

struct Entry
{
    QString name; // relative, "/" between folders
    bool hadOld = false; // a file was there before: it is kept beside the target until the end
};

struct Journal
{
    QString direction;
    QList<Entry> entries;
};

#ifndef Q_OS_WIN
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

// The one rename that replaces target with from: at no moment is target absent.
bool replaceFile(const QString &from, const QString &target, QString *error)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *error = u"cannot rename "_s + from;
    return false;
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    *error = systemError();
    return false;
#endif
}

// The replaced file stays reachable under kept until the install is recorded: a second name for
// the same file where the file system allows it, a copy otherwise.
bool keepOld(const QString &target, const QString &kept)
{
    if (QFileInfo::exists(kept))
        QFile::remove(kept);
#ifndef Q_OS_WIN
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) == 0)
        return true;
#endif
    return QFile::copy(target, kept);
}

// A rename is on the disk once the folder that holds it is synced.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder)
#endif
}

void syncFoldersOf(const QString &folder, const QList<Entry> &entries)
{
    QSet<QString> folders{folder};
    for (const Entry &entry : entries)
        folders.insert(QFileInfo(folder + entry.name).absolutePath());
    for (const QString &f : std::as_const(folders))
        syncFolder(f);
}

// Copies source to its place beside the target. Not synced here: syncStaged makes every staged
// file durable at once before the journal is written, and a copy a kill cuts short is dropped
// with the rest of an install that has no journal.
bool stageCopy(const QString &source, const QString &staged, QString *error)
{
    QFile in;
    if (PickedFile::openRegular(source, &in, error) != PickedFile::Opened::Open)
        return false;
    // A staged name is the install's own. One an earlier, stopped install left may still be run by
    // the check of whether it starts (a check the stop did not wait for, or a child of it), and a
    // program being run cannot be written ("Text file busy"); a new file under the name can.
    QFile::remove(staged);
    QFile out(staged);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = out.errorString();
        return false;
    }
    // Read to the end the read itself finds: a look at the size that failed would end the copy
    // at once, with nothing copied.
    for (;;) {
        const QByteArray piece = in.read(CopyPieceBytes);
        if (piece.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            return false;
        }
        if (piece.isEmpty())
            break;
        if (out.write(piece) != piece.size()) {
            *error = writeFailureReason(out);
            return false;
        }
    }
    if (!out.flush()) {
        *error = writeFailureReason(out);
        return false;
    }
    return true;
}

// Puts every staged file and kept link on the disk. One sync of the whole file system where the
// system has it: a sync per file makes an install of thousands of files take minutes.
bool syncStaged(const QString &folder, const QList<Entry> &entries, QString *error)
{
#if defined(Q_OS_LINUX)
    Q_UNUSED(entries)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::syncfs(fd) != 0) {
        *error = systemError();
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
#else
    for (const Entry &entry : entries) {
        QFile staged(folder + entry.name + NewSuffix);
        if (!staged.open(QIODevice::ReadWrite)) {
            *error = staged.errorString();
            return false;
        }
#ifdef Q_OS_WIN
        if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(staged.handle())))) {
            *error = u"cannot flush "_s + entry.name;
            return false;
        }
#else
        if (::fsync(staged.handle()) != 0) {
            *error = systemError();
            return false;
        }
#endif
    }
    syncFoldersOf(folder, entries);
    return true;
#endif
}

bool writeJournal(const QString &folder, const Journal &journal, QString *error)
{
    QString text = journal.direction + u'\n';
    for (const Entry &entry : journal.entries)
        text += (entry.hadOld ? u"1 "_s : u"0 "_s) + entry.name + u'\n';
    if (!saveFileWhole(at(folder, JournalFile), text.toUtf8(), error))
        return false;
    syncFolder(folder + u"update"_s);
    return true;
}

// False with why when the journal cannot be read as one this updater wrote.
bool readJournal(const QString &folder, Journal *journal, QString *why)
{
    QFile file(at(folder, JournalFile));
    if (file.size() > UpdateList::MaxListBytes) {
        *why = u"the install journal is larger than a list"_s;
        return false;
    }
    QByteArray bytes;
    if (QString error; readFileWhole(file.fileName(), UpdateList::MaxListBytes, &bytes, &error) != FileRead::Read) {
        *why = u"cannot read the install journal: "_s + error;
        return false;
    }
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || (lines.first() != GoingForward && lines.first() != GoingBack) ||
        lines.size() - 1 > UpdateList::MaxListedFiles) {
        *why = u"the install journal is damaged"_s;
        return false;
    }
    journal->direction = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        Entry entry;
        entry.hadOld = line.startsWith(u"1 "_s);
        if (!entry.hadOld && !line.startsWith(u"0 "_s)) {
            *why = u"the install journal is damaged"_s;
            return false;
        }
        if (!UpdateList::safeName(line.mid(2), &entry.name)) {
            *why = u"the install journal names an unsafe file: "_s + line.mid(2);
            return false;
        }
        journal->entries.append(entry);
    }
    return true;
}

// An INI text cut at its section headers: the lines before the first header, then one block per
// section with its header, each under its case-folded name (empty for the lines before).
struct Block
{
    QString name;
    QByteArray bytes;
};

QList<Block> sectionBlocks(const QByteArray &bytes)
{
    QList<Block> blocks{{QString(), {}}};
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', from);
        end = end < 0 ? bytes.size() : end + 1;
        QByteArray line = bytes.mid(from, end - from);
        from = end;
        if (!line.endsWith('\n'))
            line += "\r\n";
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            // Decoded before "]" is looked for: the second byte of a GBK character may be 0x5D.
            const QString text = Ansi::fromAnsi(trimmed);
            if (const qsizetype close = text.indexOf(u']'); close > 0)
                blocks.append({text.mid(1, close - 1).trimmed().toCaseFolded(), {}});
        }
        blocks.last().bytes += line;
    }
    return blocks;
}

// Reads a record whole; false with why when it exists but cannot be read as one (a record larger
// than a list is read by no one). A missing record reads as empty.
bool readRecord(const QString &path, QByteArray *bytes, QString *why, bool *readFailed)
{
    if (const FileLook look = lookAtFile(path, why); look != FileLook::Present) {
        *readFailed = look == FileLook::Failed;
        return look == FileLook::Missing;
    }
    if (QString error; readFileWhole(path, UpdateList::MaxListBytes, bytes, &error) == FileRead::Failed) {
        const QFileInfo info(path);
        // A folder in its place or a record larger than a list is no record; anything else
        // failed the read, and says nothing of the record.
        if (info.isDir() || (info.isFile() && info.size() > UpdateList::MaxListBytes)) {
            *why = QDir::toNativeSeparators(path) + u" is not a record of at most "_s +
                QString::number(UpdateList::MaxListBytes) + u" bytes"_s;
        } else {
            *why = u"cannot read "_s + QDir::toNativeSeparators(path) + u": "_s + error;
            *readFailed = true;
        }
        return false;
    }
    return true;
}

// Every section of the hand-over, as it stands, takes the place of the same section of what was
// installed before, so the earlier release finds a file it installed current. One pass over both
// texts: a release of thousands of files is merged at once. Written beside the record before the
// journal, so that a record which cannot be read refuses the install while nothing has changed,
// and the record is put in place by one rename with the files.
bool stageRecord(const QString &folder, QString *why, bool *readFailed)
{
    QByteArray handOver;
    QByteArray before;
    if (!readRecord(at(folder, UpdateList::HandOverFile), &handOver, why, readFailed) ||
        !readRecord(at(folder, UpdateList::InstalledFile), &before, why, readFailed))
        return false;
    const QList<Block> handed = sectionBlocks(handOver);
    QSet<QString> replaced;
    for (const Block &block : handed)
        replaced.insert(block.name);
    QByteArray merged;
    for (const Block &block : sectionBlocks(before)) {
        if (block.name.isEmpty() || !replaced.contains(block.name))
            merged += block.bytes;
    }
    for (const Block &block : handed) {
        if (!block.name.isEmpty())
            merged += block.bytes;
    }
    QString error;
    if (!saveFileWhole(at(folder, StagedRecordFile), merged, &error)) {
        *why = u"cannot write the record of the install: "_s + error;
        return false;
    }
    return true;
}

// Puts the merged record in place and lets the hand-over go. A start that finds the journal
// again after the rename finds no staged record: the record is in place already. False with why
// when the record cannot be put in place.
bool placeRecord(const QString &folder, QString *why)
{
    const QString staged = at(folder, StagedRecordFile);
    QString error;
    const FileLook look = lookAtFile(staged, &error);
    if (look == FileLook::Present && !replaceFile(staged, at(folder, UpdateList::InstalledFile), &error))
        *why = u"cannot put "_s + QString::fromUtf16(UpdateList::InstalledFile) + u" in place: "_s + error;
    else if (look == FileLook::Failed)
        *why = u"cannot put "_s + QString::fromUtf16(UpdateList::InstalledFile) + u" in place: "_s + error;
    else
        QFile::remove(at(folder, UpdateList::HandOverFile));
    return why->isEmpty();
}

Outcome goBack(const QString &folder, Journal journal, QString *why, Steps &steps, bool recordRefusal = true);

// The last steps going forward: the record, then the kept old files and the downloaded copies,
// then the journal. Each may be repeated by a start that finds the journal still there. A record
// that cannot be put in place takes the files back with it: the folder is wholly old again, and
// the hand-over stays for the next start.
Outcome finish(const QString &folder, const Journal &journal, Steps &steps, QStringList *installed, QString *why)
{
    syncFoldersOf(folder, journal.entries);
    if (!steps.next())
        return Outcome::Stopped;
    if (!placeRecord(folder, why))
        return goBack(folder, journal, why, steps, false);
    syncFolder(folder + u"update"_s);
    if (!steps.next())
        return Outcome::Stopped;
    for (const Entry &entry : journal.entries) {
        QFile::remove(folder + entry.name + OldSuffix);
        // What a later list brings is downloaded afresh.
        QFile::remove(folder + u"update/"_s + entry.name);
        installed->append(entry.name);
    }
    QFile::remove(at(folder, JournalFile));
    return Outcome::Installed;
}

// Whether two files hold the same bytes, compared a piece at a time.
bool sameBytes(const QString &one, const QString &other)
{
    QFile a;
    QFile b;
    QString error;
    if (PickedFile::openRegular(one, &a, &error) != PickedFile::Opened::Open ||
        PickedFile::openRegular(other, &b, &error) != PickedFile::Opened::Open || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray piece = a.read(CopyPieceBytes);
        if (piece.isEmpty() || piece != b.read(CopyPieceBytes))
            return false;
    }
    return true;
}

// Puts every kept old file back over its target and removes the files that were new. Repeating
// it is harmless: a file already put back has no kept copy any more. False when a replaced file
// could not be put back: its kept copy stays for the next try.
bool putBack(const QString &folder, const QList<Entry> &entries)
{
    bool whole = true;
    for (const Entry &entry : entries) {
        const QString target = folder + entry.name;
        QString error;
        if (entry.hadOld) {
            if (QFileInfo::exists(target + OldSuffix)) {
                // A target never replaced is the kept file itself under its other name, and
                // renaming one name of a file over another leaves both; or, where the system
                // would not give it a second name, a copy of the same bytes. Either way the
                // target holds the old file already.
                if (replaceFile(target + OldSuffix, target, &error) || sameBytes(target + OldSuffix, target)) {
                    QFile::remove(target + OldSuffix);
                } else {
                    log(folder, u"cannot put back "_s + entry.name + u": "_s + error);
                    whole = false;
                }
            }
        } else {
            QFile::remove(target);
        }
        QFile::remove(target + NewSuffix);
    }
    QFile::remove(at(folder, StagedRecordFile));
    syncFoldersOf(folder, entries);
    return whole;
}

// Goes back from a journal: recorded first, so a kill during it never turns it forward again.
// The journal stays while a file could not be put back, so the next start tries again. why is
// the cause on the way in, and what is said of it on the way out.
Outcome goBack(const QString &folder, Journal journal, QString *why, Steps &steps, bool recordRefusal)
{
    if (journal.direction != GoingBack) {
        journal.direction = GoingBack;
        QString error;
        if (!writeJournal(folder, journal, &error))
            log(folder, u"cannot write the install journal: "_s + error);
        if (!steps.next())
            return Outcome::Stopped;
    }
    if (!putBack(folder, journal.entries)) {
        // The folder is mixed until a start finishes the journal, one way or the other (the
        // way it could record): that start says what came of it.
        *why += u"; not every file could be put back yet: the next start finishes the install or puts it back"_s;
        log(folder, *why);
        return Outcome::Refused;
    }
    *why += u"; every file was put back"_s;
    if (!recordRefusal) {
        // A failing disk refuses nothing: the hand-over stays, and the next start tries it again.
        log(folder, u"cannot install now: "_s + *why);
        QFile::remove(at(folder, JournalFile));
        return Outcome::Failed;
    }
    refuse(folder, *why);
    QFile::remove(at(folder, JournalFile));
    return Outcome::Refused;
}

// Goes forward from a written journal: every file still waiting beside its target replaces it.
Outcome goForward(const QString &folder, const Journal &journal, const Options &options, Steps &steps,
                  QStringList *installed, QString *why)
{
    for (const Entry &entry : journal.entries) {
        const QString target = folder + entry.name;
        QString error;
        const FileLook waiting = lookAtFile(target + NewSuffix, &error);
        if (waiting == FileLook::Missing)
            continue; // put in place before a kill
        const bool held = waiting == FileLook::Present && options.beforeSwap && !options.beforeSwap(target);
        bool ok = waiting == FileLook::Present && !held;
        if (held)
            error = u"refused"_s;
        if (ok && !steps.next())
            return Outcome::Stopped;
        if (ok)
            ok = replaceFile(target + NewSuffix, target, &error);
        if (!ok) {
            *why = u"cannot replace "_s + entry.name + u" ("_s + error + u')';
            return goBack(folder, journal, why, steps, waiting != FileLook::Failed);
        }
    }
    return finish(folder, journal, steps, installed, why);
}

// Removes what an install that never wrote its journal left beside the targets of a list.
void dropStaged(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        const QString target = folder + name;
        QFile::remove(target + NewSuffix);
        QFile::remove(target + OldSuffix);
    }
    QFile::remove(at(folder, StagedRecordFile));
}

Recovery recoverWith(const QString &folder, bool orphanedHandOver, const Options &options, Steps &steps,
                     Outcome *outcome)
{
    *outcome = Outcome::Installed;
    if (QFileInfo::exists(at(folder, JournalFile))) {
        Journal journal;
        QString why;
        // The hand-over's names, or, once the install put its record in place (or refused it)
        // and let the hand-over go, the names of that record: a journal acts on no other file.
        const bool handedOver = QFileInfo::exists(at(folder, UpdateList::HandOverFile));
        const QStringList listed =
            UpdateList::readFiles(at(folder, handedOver ? UpdateList::HandOverFile : UpdateList::InstalledFile)).names;
        QSet<QString> known(listed.cbegin(), listed.cend());
        if (!handedOver) {
            for (const QString &name : UpdateList::readFiles(at(folder, UpdateList::RefusedFile)).names)
                known.insert(name);
        }
        bool readable = readJournal(folder, &journal, &why);
        for (qsizetype i = 0; readable && i < journal.entries.size(); ++i) {
            if (!known.contains(journal.entries.at(i).name)) {
                why = u"the install journal names a file the hand-over does not: "_s + journal.entries.at(i).name;
                readable = false;
            }
        }
        if (!readable) {
            // Without its names the install can only go forward on the list it came from; its
            // kept copies and downloads go with it.
            log(folder, why);
            journal = {GoingForward, {}};
            for (const QString &name : listed)
                journal.entries.append({name, QFileInfo::exists(folder + name + OldSuffix)});
        }
        QStringList installed;
        if (journal.direction == GoingBack) {
            why = u"the install was interrupted"_s;
            *outcome = goBack(folder, journal, &why, steps);
        } else {
            *outcome = goForward(folder, journal, options, steps, &installed, &why);
            if (*outcome == Outcome::Installed)
                log(folder, u"finished an interrupted install: "_s + installed.join(u", "_s));
        }
        if (*outcome == Outcome::Stopped)
            return Recovery::Nothing;
        return *outcome == Outcome::Installed ? Recovery::Finished : Recovery::PutBack;
    }
    const QString handOver = at(folder, UpdateList::HandOverFile);
    if (orphanedHandOver && QFileInfo::exists(handOver)) {
        dropStaged(folder, UpdateList::readFiles(handOver).names);
        // The updater may have refused it where it could write nothing here, and kept why.
        const QString kept = takeReason(reasonKeptElsewhere(folder));
        refuse(folder, kept.isEmpty() ? u"the install was interrupted before any file was replaced"_s : kept);
        *outcome = Outcome::Refused;
        return Recovery::PutBack;
    }
    return Recovery::Nothing;
}

#ifndef Q_OS_WIN
// The first bytes of the running program: a program or library of this platform has the same
// class, byte order and machine in its header.
QByteArray ownHeader()
{
    QFile self(QCoreApplication::applicationFilePath());
    if (!self.open(QIODevice::ReadOnly))
        return {};
    return self.read(HeaderBytes);
}
#endif

// The program and the updater: files that are started, not only loaded.
bool isStarted(const QString &name)
{
    return name.compare(QString::fromUtf16(UpdateList::ProgramSection), Qt::CaseInsensitive) == 0 ||
        name.compare(QString::fromUtf16(UpdateList::UpdaterFileName), Qt::CaseInsensitive) == 0;
}

bool isProgramOrLibrary(const QString &name)
{
    const QString file = name.section(u'/', -1).toLower();
    if (isStarted(name))
        return true;
#ifdef Q_OS_WIN
    // The program reads these as settings, whatever their names say.
    static const QStringList DataFilesNamedLikeLibraries{u"system.dll"_s, u"application.dll"_s};
    if (file.endsWith(u".exe"_s))
        return true;
    return file.endsWith(u".dll"_s) && !DataFilesNamedLikeLibraries.contains(file);
#else
    return file.endsWith(u".so"_s) || file.contains(u".so."_s);
#endif
}

// Why the staged program or updater at path does not start, or empty: it is run with the one
// argument that loads it with its libraries and ends it at once (with checkArguments, what it is
// to check before it ends). What it says is kept to its
// first bytes, and a run that does not end within the limit is ended.
QString startProblem(const QString &path, const QStringList &checkArguments = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    process.start(path, QStringList{QString::fromLatin1(LoadCheckArgument)} + checkArguments);
    if (!process.waitForStarted(LoadCheckMs))
        return u"it cannot be started: "_s + process.errorString();
    QByteArray said;
    const auto keep = [&] {
        const QByteArray piece = process.readAll();
        said += piece.left(MaxLoadCheckOutput - said.size());
    };
    const QDeadlineTimer deadline(LoadCheckMs);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished();
            return u"it did not end within %1 s"_s.arg(LoadCheckMs / 1000);
        }
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        keep();
    }
    keep();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    const QString what = QString::fromLocal8Bit(said).trimmed().section(u'\n', 0, 0);
    const QString end = process.exitStatus() == QProcess::NormalExit
        ? u"it ended with code %1"_s.arg(process.exitCode())
        : u"it crashed"_s;
    return what.isEmpty() ? end : end + u": "_s + what;
}

// Why the files of the hand-over would keep the program from its login, or empty. The program
// that will read them checks them as it reads them at its start and its login: the one handed
// over, else the one in place. Without either there is no program that reads them.
QString loadProblem(const QString &folder, const QStringList &names)
{
    const QString program = QString::fromUtf16(UpdateList::ProgramSection);
    const auto handedOver = std::find_if(names.cbegin(), names.cend(), [&](const QString &name) {
        return name.compare(program, Qt::CaseInsensitive) == 0;
    });
    const QString checker = handedOver != names.cend() ? QString(folder + *handedOver + NewSuffix) : folder + program;
    if (!QFileInfo(checker).isFile())
        return {};
    const QString problem = startProblem(checker, {QDir::toNativeSeparators(folder)});
    return problem.isEmpty() ? QString() : u"the downloaded files fail the program's start checks: "_s + problem;
}

} // namespace

void log(const QString &programFolder, const QString &line)
{
    // The log is kept from install to install; past this size it starts afresh rather than grow
    // for ever. A few lines an install, so it holds years of them.
    constexpr qint64 MaxLogBytes = 256 * 1024;
    QFile file(at(folderOf(programFolder), UpdateList::UpdaterLogFile));
    const QIODevice::OpenMode mode = file.size() > MaxLogBytes ? QIODevice::WriteOnly | QIODevice::Truncate
                                                               : QIODevice::Append;
    if (file.open(mode))
        file.write((QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u' ' + line + u'\n').toUtf8());
}

void refuse(const QString &programFolder, const QString &why, const QString &record)
{
    const QString folder = folderOf(programFolder);
    log(folder, u"refused: "_s + why);
    const QString handOver = record.isEmpty() ? at(folder, UpdateList::HandOverFile) : record;
    const QString refused = at(folder, UpdateList::RefusedFile);
    bool recorded = true;
    if (QFileInfo::exists(handOver)) {
        QFile::remove(refused);
        if (!QFile::rename(handOver, refused) && !QFile::remove(handOver))
            recorded = false;
    }
    const QByteArray reason = why.left(int(MaxRefusalBytes / 4)).toUtf8();
    QString error;
    if (!saveFileWhole(at(folder, RefusalFile), reason, &error)) {
        log(folder, u"cannot keep why for the next start: "_s + error);
        recorded = false;
    }
    // The next start would find the hand-over as if no install had begun, or no reason at all.
    if (!recorded) {
        if (const QString elsewhere = reasonKeptElsewhere(folder); !elsewhere.isEmpty())
            saveFileWhole(elsewhere, reason);
    }
}

QString takeRefusal(const QString &programFolder)
{
    const QString folder = folderOf(programFolder);
    const QString why = takeReason(at(folder, RefusalFile));
    return why.isEmpty() ? takeReason(reasonKeptElsewhere(folder)) : why;
}

QString formatProblem(const QString &programFolder, const QStringList &names)
{
    const QString folder = folderOf(programFolder);
#ifndef Q_OS_WIN
    static const QByteArray own = ownHeader();
#endif
    for (const QString &name : names) {
        if (!isProgramOrLibrary(name))
            continue;
        const QString path = folder + u"update/"_s + name;
        QFile file;
        QString error;
        if (PickedFile::openRegular(path, &file, &error) != PickedFile::Opened::Open)
            return u"cannot read the downloaded "_s + name + u": "_s + error;
        const QByteArray header = file.read(HeaderBytes);
#ifdef Q_OS_WIN
        const bool runs = header.startsWith("MZ");
#else
        // ELF: the magic, then class and byte order (bytes 4 and 5) and the machine (18 and 19).
        bool runs = header.size() == HeaderBytes &&
            header.startsWith("\x7f"
                              "ELF");
        if (runs && own.size() == HeaderBytes)
            runs = header.mid(4, 2) == own.mid(4, 2) && header.mid(18, 2) == own.mid(18, 2);
#endif
        if (!runs)
            return u"the downloaded "_s + name + u" is not a program or library of this system"_s;
        // A file cut short keeps its header: the rest of its layout must lie within it too.
        file.close();
#ifdef Q_OS_WIN
        const QString layout = UpdateFileLayout::peProblem(path);
#else
        const QString layout = UpdateFileLayout::elfProblem(path);
#endif
        if (!layout.isEmpty())
            return u"the downloaded "_s + name + u" is cut short or damaged: "_s + layout;
    }
    return {};
}

QString updaterProblem(const QString &programFolder, const QStringList &names)
{
    const QString folder = folderOf(programFolder);
    const QString name = QString::fromUtf16(UpdateList::UpdaterFileName);
    const QString updater = folder + name;
    // A program cut short keeps its header and may still load far enough to end at once: the
    // layout of one with a program's header is looked at first.
    const auto runProblem = [](const QString &path) {
        QFile file;
        QString unopened;
        const QByteArray header = PickedFile::openRegular(path, &file, &unopened) == PickedFile::Opened::Open
            ? file.read(HeaderBytes)
            : QByteArray();
        file.close();
#ifdef Q_OS_WIN
        const QString layout = header.startsWith("MZ") ? UpdateFileLayout::peProblem(path) : QString();
#else
        const QString layout = header.startsWith("\x7f"
                                                 "ELF")
            ? UpdateFileLayout::elfProblem(path)
            : QString();
#endif
        return layout.isEmpty() ? startProblem(path) : u"it "_s + layout;
    };
    const QString problem = runProblem(updater);
    if (problem.isEmpty())
        return {};
    // Not running (the program holds the lock an updater takes), so it may be replaced here: by
    // one rename, and only by one that starts.
    const QString download = folder + u"update/"_s + name;
    if (names.contains(name, Qt::CaseInsensitive) && QFileInfo(download).isFile()) {
        const QString staged = updater + NewSuffix;
        QString error;
        if (stageCopy(download, staged, &error) &&
            QFile::setPermissions(staged,
                                  QFile::permissions(download) | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ExeUser) &&
            runProblem(staged).isEmpty() && replaceFile(staged, updater, &error)) {
            syncFolder(folder);
            log(folder, u"replaced the installed updater, which did not start: "_s + problem);
            return {};
        }
        QFile::remove(staged);
    }
    return u"the installed updater "_s + name + u" does not start ("_s + problem +
        u"); install the program again to receive updates"_s;
}

Recovery recover(const QString &programFolder, bool orphanedHandOver, const Options &options)
{
    Steps steps(options.stopAfterSteps);
    Outcome outcome;
    return recoverWith(folderOf(programFolder), orphanedHandOver, options, steps, &outcome);
}

Result install(const QString &programFolder, const Options &options)
{
    const QString folder = folderOf(programFolder);
    Steps steps(options.stopAfterSteps);
    Result result;
    const auto refused = [&](const QString &why) {
        refuse(folder, why);
        result.outcome = Outcome::Refused;
        result.error = why;
        return result;
    };
    // What failed here is no fault of the update: it stays handed over for the next start.
    const auto failed = [&](const QString &why) {
        log(folder, u"cannot install now: "_s + why);
        result.outcome = Outcome::Failed;
        result.error = why;
        return result;
    };

    // An install a kill interrupted is finished (or undone) before anything else.
    Outcome recovered = Outcome::Installed;
    const Recovery recovery = recoverWith(folder, false, options, steps, &recovered);
    if (recovered == Outcome::Stopped) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    const QString handOver = at(folder, UpdateList::HandOverFile);
    QString lookError;
    const FileLook handOverLook = lookAtFile(handOver, &lookError);
    if (handOverLook == FileLook::Failed)
        return failed(lookError);
    if (handOverLook == FileLook::Missing) {
        if (recovery == Recovery::Finished) {
            result.outcome = Outcome::Installed;
            return result;
        }
        // Nothing was handed over; there is nothing to record either.
        result.error = recovery == Recovery::PutBack
            ? u"an interrupted install was put back"_s
            : u"nothing was handed over: "_s + QString::fromUtf16(UpdateList::HandOverFile) + u" is missing"_s;
        if (recovery == Recovery::Nothing)
            log(folder, u"refused: "_s + result.error);
        return result;
    }

    const UpdateList::List list = UpdateList::readFiles(handOver);
    if (list.readFailed)
        return failed(list.error);
    if (!list.ok())
        return refused(list.error);
    bool lookFailed = false;
    if (const QString problem = UpdateList::placementProblem(folder, list.names, &lookFailed); !problem.isEmpty())
        return lookFailed ? failed(problem) : refused(problem);
    for (const QString &name : list.names) {
        const FileLook look = lookAtFile(folder + u"update/"_s + name, &lookError);
        if (look == FileLook::Failed)
            return failed(lookError);
        if (look == FileLook::Missing)
            return refused(u"update/ is incomplete: "_s + name + u" is missing"_s);
    }
    if (const QString problem = formatProblem(folder, list.names); !problem.isEmpty())
        return refused(problem);
    // The record of what was installed is read, merged and written beside itself first: one
    // that cannot be read refuses the install while nothing has changed.
    if (!steps.next()) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    QString recordWhy;
    if (bool readFailed = false; !stageRecord(folder, &recordWhy, &readFailed)) {
        dropStaged(folder, {});
        return readFailed ? failed(recordWhy) : refused(recordWhy);
    }

    // Every new file lies synced beside its target, and every file it replaces is kept, before
    // the journal says the install goes forward.
    Journal journal{GoingForward, {}};
    QSet<QString> madeFolders;
    for (const QString &name : list.names) {
        const QString target = folder + name;
        const QString source = folder + u"update/"_s + name;
        if (!steps.next()) {
            result.outcome = Outcome::Stopped;
            return result;
        }
        const QString targetFolder = QFileInfo(target).absolutePath();
        if (!madeFolders.contains(targetFolder) && !QDir().mkpath(targetFolder)) {
            dropStaged(folder, list.names);
            return refused(u"cannot make the folder of "_s + name);
        }
        madeFolders.insert(targetFolder);
        if (QString error; !stageCopy(source, target + NewSuffix, &error)) {
            dropStaged(folder, list.names);
            return failed(u"cannot copy "_s + name + u": "_s + error);
        }
        const bool existed = QFileInfo::exists(target);
        // A replaced file keeps its permissions, so the program stays executable; a program or
        // updater new here is made executable.
        QFileDevice::Permissions permissions = existed ? QFile::permissions(target) : QFile::permissions(source);
        // A look at the permissions that failed says none; an installed file is read by its owner
        // whatever its download said.
        if (!(permissions & QFileDevice::ReadOwner))
            permissions |= QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                QFileDevice::ReadOther;
        if (isStarted(name))
            permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
        QFile::setPermissions(target + NewSuffix, permissions | QFileDevice::WriteOwner);
        if (existed) {
            if (!steps.next()) {
                result.outcome = Outcome::Stopped;
                return result;
            }
            if (!keepOld(target, target + OldSuffix)) {
                dropStaged(folder, list.names);
                return refused(u"cannot keep the installed "_s + name);
            }
        }
        journal.entries.append({name, existed});
    }
    QString error;
    if (!syncStaged(folder, journal.entries, &error)) {
        dropStaged(folder, list.names);
        return refused(u"cannot put the new files on the disk: "_s + error);
    }
    // A program or updater that does not start would end every later start, or leave no updater
    // to install a repaired one: it must start from where it waits before anything is replaced.
    for (const QString &name : list.names) {
        if (!isStarted(name))
            continue;
        if (const QString problem = startProblem(folder + name + NewSuffix); !problem.isEmpty()) {
            dropStaged(folder, list.names);
            return refused(u"the downloaded "_s + name + u" does not start: "_s + problem);
        }
    }
    // Every other file the start or the login reads: one that would fail there locks the user out,
    // since no update is looked for before a login.
    if (const QString problem = loadProblem(folder, list.names); !problem.isEmpty()) {
        dropStaged(folder, list.names);
        return refused(problem);
    }
    if (!steps.next()) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    if (!writeJournal(folder, journal, &error)) {
        dropStaged(folder, list.names);
        QFile::remove(at(folder, JournalFile));
        return refused(u"cannot write the install journal: "_s + error);
    }

    QString why;
    result.outcome = goForward(folder, journal, options, steps, &result.installed, &why);
    if (result.outcome == Outcome::Refused || result.outcome == Outcome::Failed)
        result.error = why;
    if (result.outcome == Outcome::Installed)
        log(folder,
            (list.version.isEmpty() ? u"installed: "_s : u"installed release "_s + list.version + u": "_s) +
                result.installed.join(u", "_s));
    return result;
}

} // namespace UpdateInstall
