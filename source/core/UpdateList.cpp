/*
 * Reads, checks and hands over the update list a download fetched. readFiles() loads update.ini
 * within size and count bounds and turns each section into a normalized relative name, and read()
 * also requires a version. placementProblem() checks where each name would really be written:
 * reserved places, existing files and folders, and folders reached through links, both in the
 * program folder and under update/. HandedOver gathers the greatest version of each section across
 * the hand-over, installed and refused records, so a listed file already handed over is not
 * offered again. completeUpdate() runs the checks in a fixed order, and handOver() and handBack()
 * move the list to the hand-over record and back by rename.
 */
#include "UpdateList.h"

#include "HttpClient.h"
#include "IniFile.h"
#include "ProgramState.h"
#include "SaveFile.h"
#include "UpdateDownload.h"
#include "UpdateInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace UpdateList {

namespace {

// A missing, non-numeric, zero or negative value gives the fallback: "0" and "abc" both yield
// fallback, "500" yields 500.
qint64 limitFromEnvironment(const char *variable, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(variable).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

// Read from the environment once, when these are initialized; setCallLimits later overwrites all
// three, and each is loaded separately by callLimits.
std::atomic_int g_listMs{int(limitFromEnvironment("BRISVANE_UPDATE_LIST_LIMIT_MS", ListCallLimitMs))};
std::atomic<qint64> g_minRate{limitFromEnvironment("BRISVANE_UPDATE_MIN_RATE", MinFileBytesPerSecond)};
std::atomic_int g_rateWindow{int(limitFromEnvironment("BRISVANE_UPDATE_RATE_WINDOW_S", FileRateWindowSeconds))};

} // namespace

CallLimits callLimits()
{
    return {g_listMs.load(), g_minRate.load(), g_rateWindow.load()};
}

// Unlike the environment path, the given values are stored as they are, without the positive
// check.
void setCallLimits(const CallLimits &limits)
{
    g_listMs = limits.listMs;
    g_minRate = limits.minFileBytesPerSecond;
    g_rateWindow = limits.fileRateWindowSeconds;
}

// Only the list request gets a deadline for the whole call; file requests are bounded by a minimum
// rate over a window and a body cap instead.
void limitListCall(HttpClient &http)
{
    http.setDeadline(callLimits().listMs);
}

void limitFileCall(HttpClient &http)
{
    const CallLimits limits = callLimits();
    http.setMinimumRate(limits.minFileBytesPerSecond, limits.fileRateWindowSeconds);
    http.setMaxBodySize(MaxFileBytes);
}

// hasEntries is set whenever [update] has any key, even one with an empty value; the base URL is
// the value of the first key only.
Server readServer(const QString &programFolder)
{
    Server server;
    const IniFile gsys(QDir(programFolder).filePath(u"Gsys.ini"_s));
    server.subSystem = gsys.readString(u"chis"_s, u"SubSys"_s);
    const QStringList keys = gsys.keys(u"update"_s);
    if (!keys.isEmpty()) {
        server.hasEntries = true;
        server.baseUrl = gsys.readString(u"update"_s, keys.first());
    }
    return server;
}

// Returns false only when the proxy is switched on and its port is not a number, in which case no
// proxy is set; the port's range is not checked.
bool applyProxy(HttpClient &http)
{
    if (!LoginSettings.updateUsesProxy)
        return true;
    bool numeric = false;
    const int port = LoginSettings.updateProxyPort.trimmed().toInt(&numeric);
    if (!numeric)
        return false;
    http.setProxy({LoginSettings.updateProxyServer, port, LoginSettings.updateProxyUser, LoginSettings.updateProxyPassword});
    return true;
}

// A list without a version loses its names and sections, so no caller acts on them; the error
// tells whether the whole section or only its version is missing.
List read(const QString &file)
{
    List list = readFiles(file);
    if (!list.ok())
        return list;
    if (list.version.isEmpty()) {
        list.error = list.hasProgramSection ? u"the list names no version"_s
                                            : u"the list has no section "_s + QString::fromUtf16(ProgramSection);
        list.names.clear();
        list.sections.clear();
    }
    return list;
}

// readFailed is set only for a read fault on a file within the size bound, so a caller can tell a
// failing disk from a bad or oversized list.
List readFiles(const QString &file)
{
    List list;
    QByteArray bytes;
    QString readError;
    const FileRead read = readFileWhole(file, MaxListBytes, &bytes, &readError);
    if (read == FileRead::Missing) {
        list.error = u"the file "_s + file + u" is missing"_s;
        return list;
    }
    if (read == FileRead::Failed) {
        if (const QFileInfo info(file); info.isFile() && info.size() > MaxListBytes) {
            list.error = u"the list is larger than 1 MiB"_s;
        } else {
            list.error = u"cannot read "_s + QDir::toNativeSeparators(file) + u": "_s + readError;
            list.readFailed = true;
        }
        return list;
    }
    const IniFile ini(file, bytes);
    list.hasProgramSection = ini.sectionExists(QString::fromUtf16(ProgramSection));
    if (list.hasProgramSection)
        list.version = ini.readString(QString::fromUtf16(ProgramSection), QString::fromUtf16(VersionKey)).trimmed();
    // Each section is a name to place; the count is checked before any name is looked at.
    const QStringList sections = ini.sections();
    if (sections.size() > MaxListedFiles) {
        list.error = u"the list names more than %1 files"_s.arg(MaxListedFiles);
        return list;
    }
    for (const QString &section : sections) {
        QString relative;
        // One unsafe section voids the whole list, so a partial list is never used; version and
        // hasProgramSection stay as read.
        if (!safeName(section, &relative)) {
            list.error = u"unsafe file name in the list: "_s + section;
            list.names.clear();
            list.sections.clear();
            return list;
        }
        // names holds the normalized path and sections the spelling in the file, paired by index,
        // so the ini can still be read by section.
        list.names.append(relative);
        list.sections.append(section);
    }
    return list;
}

namespace {

// A part of a path as a file system that ignores trailing dots and blanks would take it.
QString significant(QString part)
{
    // "app.exe. " becomes "app.exe"; "..." becomes empty.
    while (part.endsWith(u'.') || part.endsWith(u' '))
        part.chop(1);
    return part;
}

// Why a file at this place (relative to the program folder) would meet a file the install, a
// download, the program's lock or the user's database keeps for itself, or one the start's
// clean-up removes, or empty. Compared as a file system that ignores case, and trailing dots and
// blanks, would compare them.
QString reservedPlaceProblem(const QString &relative, const QString &name)
{
    static const QStringList OwnSuffixes{QString::fromUtf16(StagedSuffix), QString::fromUtf16(KeptSuffix),
                                         QString::fromUtf16(UpdateDownload::PartSuffix)};
    static const QString LockFile = QString::fromUtf16(MutexName) + u".lock"_s;
    // What the start removes: what an earlier run unpacked for showing, a restore's staged
    // database and the old one it kept, and a backup copy under way; and the user's database.
    static const QStringList UserDatabase{u"data.mdb"_s, u"data.mdb-journal"_s, u"data.mdb-wal"_s, u"data.mdb-shm"_s,
                                          u"data.mdb.restore~"_s};
    static const QRegularExpression KeptByARestore(u"\\Adata_\\d{14}_old(_\\d+)?\\.mdb\\z"_s,
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression BackupUnderWay(u"\\.backup~(-journal|-wal|-shm)?\\z"_s,
                                                   QRegularExpression::CaseInsensitiveOption);
    // Each part is trimmed, so "Update./x" compares as "update/x" and "data.mdb " as the database.
    QStringList parts = relative.split(u'/');
    for (QString &part : parts)
        part = significant(part);
    const QString plain = parts.join(u'/');
    // The message names the listed name and, when a link makes the real place differ, where it
    // lands.
    const auto into = [&](const QString &what) -> QString {
        return u"the list puts "_s + name + (relative == name ? QString() : u" (at "_s + relative + u')') + u' ' + what;
    };
    // Anything under update/ is refused, whether named there or reached through a link.
    if (parts.first().compare(u"update"_s, Qt::CaseInsensitive) == 0)
        return relative == name ? u"the list names a file inside update/: "_s + name : into(u"inside update/"_s);
    // Suffixes are checked on every part, so a folder with such a suffix also counts.
    for (const QString &part : std::as_const(parts)) {
        for (const QString &suffix : OwnSuffixes) {
            if (part.endsWith(suffix, Qt::CaseInsensitive))
                return u"the list names a file the install keeps for itself: "_s + name;
        }
    }
    // The lock is compared as a whole path, so only the top-level lock file matches.
    if (plain.compare(LockFile, Qt::CaseInsensitive) == 0)
        return u"the list names the program's lock file: "_s + name;
    // Only the contents of temp/ are refused; a top-level file named temp is allowed.
    if (parts.size() > 1 && parts.first().compare(u"temp"_s, Qt::CaseInsensitive) == 0)
        return into(u"into temp/, which every start empties"_s);
    // The database names count only at the top of the program folder.
    if (parts.size() == 1 &&
        (UserDatabase.contains(plain, Qt::CaseInsensitive) || KeptByARestore.match(plain).hasMatch()))
        return into(u"over the user's database or a file the start removes beside it"_s);
    // Backup names are matched on the last part at any depth, such as "sub/x.backup~-wal".
    if (BackupUnderWay.match(parts.last()).hasMatch())
        return into(u"under the name of a backup under way, which the start removes"_s);
    return {};
}

// The files of update/ itself: a download must never land on one.
bool isUpdateFolderOwn(const QString &relative)
{
    // Built once: dropping the leading "update/" part, "update/install.journal" becomes
    // "install.journal", to compare with paths relative to update/.
    static const QStringList Own = [] {
        QStringList own;
        for (const char16_t *file :
             {ListFile, HandOverFile, InstalledFile, RefusedFile, UpdaterLogFile, UpdateInstall::JournalFile,
              UpdateInstall::RefusalFile, UpdateInstall::StagedRecordFile})
            own.append(QString::fromUtf16(file).section(u'/', 1));
        return own;
    }();
    // Only trailing dots and blanks of the whole path are trimmed, and case is ignored.
    return Own.contains(significant(relative), Qt::CaseInsensitive);
}

// Where path really lies, relative to root (resolved already), once its deepest existing folder
// is resolved with every link followed; empty when that is outside root. Only the folders are
// resolved: the file itself is replaced by a rename, which never follows a link.
QString realRelative(const QString &root, const QString &path, QString *lookError)
{
    QString existing = QFileInfo(path).absolutePath();
    QString rest = QFileInfo(path).fileName();
    // One step up a time: the root of the file system exists, at the latest. (A link that leads
    // nowhere counts as missing: no folder is ever made through it, so the install refuses.) A
    // look that failed says nothing of where the file would be.
    for (;;) {
        // Climbs while the place is missing; the loop ends at the latest at the root, which
        // returns empty.
        const FileLook look = lookAtFile(existing, lookError);
        if (look == FileLook::Failed)
            return {};
        if (look == FileLook::Present)
            break;
        const QString up = QFileInfo(existing).absolutePath();
        if (up == existing)
            return {};
        rest = QFileInfo(existing).fileName() + u'/' + rest;
        existing = up;
    }
    // canonicalFilePath gives empty both for a missing place and for a fault, so errno tells them
    // apart; a missing place gives empty with no lookError, which callers treat as outside.
    errno = 0;
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) {
        if (const int error = errno; error != 0 && error != ENOENT)
            *lookError = u"cannot look at "_s + QDir::toNativeSeparators(existing) + u": "_s +
                QString::fromLocal8Bit(std::strerror(error));
        return {};
    }
    if (resolved == root)
        return rest;
    // The slash keeps a sibling such as /opt/app2 from passing as inside /opt/app. With root
    // /opt/app, lib a link to /opt/app/plugins and lib/new missing, /opt/app/lib/new/x.so yields
    // "plugins/new/x.so".
    if (!resolved.startsWith(root + u'/'))
        return {};
    return resolved.mid(root.size() + 1) + u'/' + rest;
}

} // namespace

QString placementProblem(const QString &programFolder, const QStringList &names, bool *lookFailed)
{
    // Names are appended straight after this trailing slash.
    const QString folder = QDir(programFolder).absolutePath() + u'/';
    // A place that cannot be resolved is missing only when the system says so.
    const auto resolve = [&](const QString &path, QString *resolved) -> QString {
        errno = 0;
        *resolved = QFileInfo(path).canonicalFilePath();
        const int error = errno;
        if (!resolved->isEmpty() || error == ENOENT)
            return QString();
        if (lookFailed)
            *lookFailed = true;
        return u"cannot look at "_s + QDir::toNativeSeparators(path) + u": "_s +
            (error ? QString::fromLocal8Bit(std::strerror(error)) : u"unknown error"_s);
    };
    QString resolvedFolder;
    QString resolvedUpdate;
    if (QString problem = resolve(folder, &resolvedFolder); !problem.isEmpty())
        return problem;
    if (QString problem = resolve(folder + u"update"_s, &resolvedUpdate); !problem.isEmpty())
        return problem;
    // Compared without case: on a file system that ignores it, two spellings are one file.
    QSet<QString> files;
    QSet<QString> folders;
    for (const QString &name : names) {
        const QStringList parts = name.split(u'/');
        // The name is checked as written here, and again at 407 where links really take it.
        if (const QString problem = reservedPlaceProblem(name, name); !problem.isEmpty())
            return problem;
        const QFileInfo target(folder + name);
        if (target.isDir())
            return u"the list names the folder "_s + name;
        QString prefix;
        // Every leading folder of the name must be a folder or absent; each is kept for the
        // file-versus-folder check.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            prefix += (i ? u"/"_s : QString()) + parts.at(i);
            const QFileInfo part(folder + prefix);
            if (part.exists() && !part.isDir())
                return u"the list puts "_s + name + u" under the file "_s + prefix;
            folders.insert(prefix.toLower());
        }
        // A folder of the path may be a link, to elsewhere or to a place of the program's own:
        // what counts is where the file would really be written.
        QString lookError;
        const auto failedLook = [&] {
            if (lookFailed)
                *lookFailed = true;
            return lookError;
        };
        // When the program folder did not resolve, real is empty and the name is refused as
        // outside.
        const QString real = resolvedFolder.isEmpty() ? QString()
                                                      : realRelative(resolvedFolder, folder + name, &lookError);
        if (!lookError.isEmpty())
            return failedLook();
        if (real.isEmpty())
            return u"the list puts "_s + name + u" outside the program folder"_s;
        if (const QString problem = reservedPlaceProblem(real, name); !problem.isEmpty())
            return problem;
        // The download is checked on its own because a link inside update/ can send it elsewhere;
        // with no update/ yet, the name itself is where it will land.
        const QString download = resolvedUpdate.isEmpty()
            ? name
            : realRelative(resolvedUpdate, folder + u"update/"_s + name, &lookError);
        if (!lookError.isEmpty())
            return failedLook();
        if (download.isEmpty())
            return u"the list puts the download of "_s + name + u" outside update/"_s;
        if (isUpdateFolderOwn(download))
            return u"the list puts the download of "_s + name + u" over a file update/ keeps for itself"_s;
        // lookFailed is only ever set here, never cleared, so the caller must start it false.
        files.insert(name.toLower());
    }
    // Done after all names so that "lib" and "lib/x.so" are refused in either order.
    for (const QString &name : std::as_const(files)) {
        if (folders.contains(name))
            return u"the list names "_s + name + u" as a file and as a folder"_s;
    }
    return {};
}

// A missing record is skipped; a bad one sets m_unreadable, the last such wins, and reading goes
// on.
HandedOver::HandedOver(const QString &programFolder)
{
    const QDir folder(programFolder);
    for (const char16_t *record : {HandOverFile, InstalledFile, RefusedFile}) {
        const QFileInfo info(folder.filePath(QString::fromUtf16(record)));
        if (!info.exists())
            continue;
        if (!info.isFile() || info.size() > MaxListBytes) {
            m_unreadable = info.filePath() + u": not a record of at most "_s + QString::number(MaxListBytes) +
                           u" bytes"_s;
            continue;
        }
        const IniFile ini(info.filePath());
        if (!ini.readable()) {
            m_unreadable = info.filePath() + u": "_s + ini.errorString();
            continue;
        }
        for (const QString &section : ini.sections()) {
            const QString version = ini.readString(section, QString::fromUtf16(VersionKey)).trimmed();
            // operator[] inserts the section even when its version is empty, so a section recorded
            // without a version still counts as handed over.
            QString &greatest = m_versions[section.toCaseFolded()];
            if (isNewer(version, greatest))
                greatest = version;
        }
    }
}

// Empty when every record was readable; otherwise a message for the user naming the unreadable
// record.
QString HandedOver::unreadableText() const
{
    if (m_unreadable.isEmpty())
        return {};
    return u"升级记录无法读取，不能再升级："_s + QDir::toNativeSeparators(m_unreadable) +
        u"\r\n请删除或改名这个文件后重新启动程序。"_s;
}

// Looked up case-folded; empty when never recorded or recorded without a version.
QString HandedOver::version(const QString &section) const
{
    return m_versions.value(section.toCaseFolded());
}

bool HandedOver::contains(const QString &section) const
{
    return m_versions.contains(section.toCaseFolded());
}

// Any unreadable record covers every section, so nothing is offered until it is fixed. Handed
// "1.3", a listed "1.2" or "1.3" is covered and "1.4" is not.
bool HandedOver::covers(const QString &section, const QString &listedVersion) const
{
    if (!m_unreadable.isEmpty())
        return true;
    return contains(section) && !isNewer(listedVersion.trimmed(), version(section));
}

// Reads all three records afresh on each call.
QString handedOverVersion(const QString &programFolder, const QString &section)
{
    return HandedOver(programFolder).version(section);
}

// " sub\\app.exe " gives "sub/app.exe"; "/a", "C:x", "a//b", "a/./b", "../a" and "a?b" are
// refused.
bool safeName(const QString &name, QString *relative)
{
    QString path = name.trimmed();
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.startsWith(u'/') || (path.size() >= 2 && path.at(1) == u':'))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u".."_s || part == u"."_s)
            return false;
        for (const QChar c : part) {
            // Control characters and the characters no file system takes never name a file.
            if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
                return false;
        }
    }
    if (relative)
        *relative = parts.join(u'/');
    return true;
}

// Compares code units case-sensitively: "2.0b" is newer than "2.0a", and an equal version is not
// newer.
bool isNewer(const QString &version, const QString &than)
{
    return QString::compare(version, than, Qt::CaseSensitive) > 0;
}

// Checks in order: list present, readable with a version, newer than the running release,
// placeable, every file downloaded, updater present; why is written for every outcome but NoList
// and Ready.
Readiness completeUpdate(const QString &programFolder, const QString &runningRelease, QString *why)
{
    const QDir folder(programFolder);
    if (!QFileInfo::exists(folder.filePath(u"update/update.ini"_s)))
        return Readiness::NoList;
    const List list = read(folder.filePath(u"update/update.ini"_s));
    if (!list.ok()) {
        *why = list.error;
        return Readiness::Damaged;
    }
    if (!isNewer(list.version, runningRelease)) {
        *why = u"the downloaded release "_s + list.version + u" is not newer than "_s + runningRelease;
        return Readiness::NotNewer;
    }
    if (const QString problem = placementProblem(programFolder, list.names); !problem.isEmpty()) {
        *why = problem;
        return Readiness::Damaged;
    }
    for (const QString &name : list.names) {
        if (!QFileInfo(folder.filePath(u"update/"_s + name)).isFile()) {
            *why = u"the downloaded file "_s + name + u" is missing"_s;
            return Readiness::Incomplete;
        }
    }
    if (!QFileInfo(folder.filePath(QString::fromUtf16(UpdaterFileName))).isFile()) {
        *why = u"the updater "_s + QString::fromUtf16(UpdaterFileName) + u" is missing"_s;
        return Readiness::NoUpdater;
    }
    return Readiness::Ready;
}

bool handOver(const QString &programFolder, QString *why)
{
    const QDir folder(programFolder);
    const QString list = folder.filePath(QString::fromUtf16(ListFile));
    const QString record = folder.filePath(QString::fromUtf16(HandOverFile));
    // QFile::rename does not overwrite, so an old record is removed first; when the rename then
    // fails, the old record is already gone and the list stays.
    QFile::remove(record);
    QFile file(list);
    if (!file.rename(record)) {
        *why = u"cannot move "_s + list + u": "_s + file.errorString();
        return false;
    }
    return true;
}

// A list downloaded since the hand-over is kept and the record left; the rename's result is not
// checked.
void handBack(const QString &programFolder)
{
    const QDir folder(programFolder);
    if (!QFileInfo::exists(folder.filePath(QString::fromUtf16(ListFile))))
        QFile::rename(folder.filePath(QString::fromUtf16(HandOverFile)), folder.filePath(QString::fromUtf16(ListFile)));
}

}
