#pragma once
// The update list and the folder update/ that a download run fills: which files a list names,
// whether a name is safe to put under the program folder, whether a list is newer, and whether
// the folder holds a complete update to hand over to the updater.

#include <QHash>
#include <QString>
#include <QStringList>

class HttpClient;

namespace UpdateList {

// The section of the program file, named as the program file of this platform is named, so that
// an update can replace the program; and its version key.
#ifdef Q_OS_WIN
inline constexpr char16_t ProgramSection[] = u"Tallowmere.exe";
#else
inline constexpr char16_t ProgramSection[] = u"Tallowmere";
#endif
inline constexpr char16_t VersionKey[] = u"版本号";
// The single-instance name both releases and the updater share.
inline constexpr char16_t MutexName[] = u"Tallowmere3.0";
// The updater beside the program.
#ifdef Q_OS_WIN
inline constexpr char16_t UpdaterFileName[] = u"Relaylift.exe";
#else
inline constexpr char16_t UpdaterFileName[] = u"Relaylift";
#endif
// The names the install gives its own files beside each target: the new file waiting to replace
// it, and the replaced one kept until the install is recorded. No listed name may end in one.
inline constexpr char16_t StagedSuffix[] = u".relaylift-new";
inline constexpr char16_t KeptSuffix[] = u".relaylift-old";
// A list is far smaller than this; an answer that is larger is not a list.
inline constexpr qint64 MaxListBytes = 1024 * 1024;
// A release ships a few hundred files; a list naming more is not one.
inline constexpr int MaxListedFiles = 10000;

// The hand-over to the updater, under update/. The start-up hands over only update/update.ini;
// what was handed over moves to HandOverFile, and the updater moves that to InstalledFile
// (merged with the files installed before) or RefusedFile when it is done. So a list is handed
// over at most once, and a hand-over that never finished can never hold the start-up again.
inline constexpr char16_t ListFile[] = u"update/update.ini";
inline constexpr char16_t HandOverFile[] = u"update/handover.ini";
inline constexpr char16_t InstalledFile[] = u"update/installed.ini";
inline constexpr char16_t RefusedFile[] = u"update/refused.ini";
// What the updater did, install after install: the one trace of an install that went wrong, so
// it outlives the emptying of update/ for a newer list.
inline constexpr char16_t UpdaterLogFile[] = u"update/relaylift.log";

// Limits of the update's requests: the network layer's stall time-out alone lets a server that
// sends a byte now and then hold a call for ever.
// The list is a few kilobytes: half a minute for the whole call is plenty on any line that works.
inline constexpr int ListCallLimitMs = 30000;
// A file may take as long as it needs while it arrives at this rate at least; one slower than
// that for a whole window fails, whatever size the server announces.
inline constexpr qint64 MinFileBytesPerSecond = 10 * 1024;
inline constexpr int FileRateWindowSeconds = 30;
// The largest file a list may bring: a release's largest library is a fraction of it. A larger
// announced or received size is no file of a release.
inline constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

struct CallLimits
{
    int listMs = ListCallLimitMs;
    qint64 minFileBytesPerSecond = MinFileBytesPerSecond;
    int fileRateWindowSeconds = FileRateWindowSeconds;
};
// The limits in force: the constants above, unless BRISVANE_UPDATE_LIST_LIMIT_MS,
// BRISVANE_UPDATE_MIN_RATE (bytes a second) or BRISVANE_UPDATE_RATE_WINDOW_S say otherwise, or a
// test set its own.
CallLimits callLimits();
void setCallLimits(const CallLimits &limits);
// Puts the limits of the list request, or of a file request, on the client.
void limitListCall(HttpClient &http);
void limitFileCall(HttpClient &http);

struct List
{
    QString version;    // 版本号 of the program's section
    bool hasProgramSection = false;
    QStringList names;  // the sections, in order, with "/" as separator
    QStringList sections;  // the same as the list spells them
    QString error;      // empty when the list is usable
    // The list could not be looked at or read (a failing disk, no file handles left): nothing
    // is known of it, and a later start reads it again.
    bool readFailed = false;
    bool ok() const { return error.isEmpty(); }
};

// Where the update list comes from: Gsys.ini in the program folder, key SubSys of section chis
// and the value of the first entry of section update (the base address).
struct Server
{
    QString subSystem;
    QString baseUrl;
    bool hasEntries = false;  // section update holds at least one entry
};
Server readServer(const QString &programFolder);

// Puts the update proxy of curlogin.dat on the client when updateUsesProxy is on (the file's upUserUpProxy is "1"). False, with
// nothing set, when the proxy's port is not a whole number: nothing can go through it.
bool applyProxy(HttpClient &http);

// Reads a stored list. A list without the program's section or its version, or naming a file
// that is not safe, is damaged: error says why.
List read(const QString &file);
// The same without asking for the program's section: the earlier release's lists and the
// hand-over records name only the files they bring.
List readFiles(const QString &file);

// Why the listed names cannot be put under the program folder as files, or empty: a name that is
// an existing folder there, one with an existing file where a folder of its path must be, one
// that another listed name needs as a folder, or one whose real place (its folders' links
// followed) lies outside the program folder, inside update/, on a file the install, a download,
// the program's lock or the user's database keeps for itself, or where the start's clean-up
// removes it; or whose download would land outside update/ or on one of update/'s own files.
// Names are compared as a file system that ignores case and trailing dots and blanks would.
// A look at the program folder or update/ that failed is said as such, with *lookFailed set:
// nothing is known of the places then, and a later start looks again.
QString placementProblem(const QString &programFolder, const QStringList &names, bool *lookFailed = nullptr);

// The versions already handed over to the updater (handed over, installed or refused), read once
// from the three records for looking up one listed section after another: the same list is never
// handed over twice.
class HandedOver
{
public:
    explicit HandedOver(const QString &programFolder);
    // The greatest version of the section in the records (sections match without regard to
    // case, as in any INI file), empty when none was handed over or it named none.
    QString version(const QString &section) const;
    // Whether a record names the section, with a version or without.
    bool contains(const QString &section) const;
    // Whether listedVersion of the section went to the updater already, so it is not fetched and
    // handed over again. A record that exists but cannot be read covers every section: handing a
    // list over again on a guess could end every start before the login.
    bool covers(const QString &section, const QString &listedVersion) const;
    // Why a record could not be read, or empty.
    QString unreadable() const { return m_unreadable; }
    // The same as the windows say it, with what the user can do; empty when every record reads.
    QString unreadableText() const;

private:
    QHash<QString, QString> m_versions;  // by case-folded section
    QString m_unreadable;
};

// The same for a single section.
QString handedOverVersion(const QString &programFolder, const QString &section);

// A listed name as a relative path with "/" separators; false for an empty or absolute name, a
// drive letter, or a ".." part, which could reach outside the folder.
bool safeName(const QString &name, QString *relative = nullptr);

// Versions compare as texts, character by character, as the lists have always been compared
// ("3.0.2.9" is newer than "3.0.2.10").
bool isNewer(const QString &version, const QString &than);

// What update/ in the program folder holds at start: Ready when its list is newer than the
// running release, every listed file is present and the updater is beside the program.
enum class Readiness { Ready, NoList, NotNewer, Incomplete, Damaged, NoUpdater };
Readiness completeUpdate(const QString &programFolder, const QString &runningRelease, QString *why);

// Moves update/update.ini to the hand-over record, for the updater about to start; false (with
// why) when it cannot. handBack undoes it when the updater did not start.
bool handOver(const QString &programFolder, QString *why);
void handBack(const QString &programFolder);

}
