#pragma once
// The update list and the folder update/ that a download run fills: which files a list names,
// whether a name is safe to put under the program folder, whether a list is newer, and whether
// the folder holds a complete update to hand over to the updater.

#include <QString>
#include <QStringList>

class HttpClient;

namespace UpdateList {

// The section of the program file and its version key.
inline constexpr char16_t ProgramSection[] = u"Tallowmere.exe";
inline constexpr char16_t VersionKey[] = u"版本号";
// The single-instance name both releases and the updater share.
inline constexpr char16_t MutexName[] = u"Tallowmere3.0";
// The updater beside the program.
#ifdef Q_OS_WIN
inline constexpr char16_t UpdaterFileName[] = u"Relaylift.exe";
#else
inline constexpr char16_t UpdaterFileName[] = u"Relaylift";
#endif
// A list is far smaller than this; an answer that is larger is not a list.
inline constexpr qint64 MaxListBytes = 1024 * 1024;

struct List
{
    QString version;    // [Tallowmere.exe] 版本号
    QStringList names;  // the sections, in order, with "/" as separator
    QString error;      // empty when the list is usable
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

// Puts the update proxy of curlogin.dat on the client when upUserUpProxy is "1". False, with
// nothing set, when the proxy's port is not a whole number: nothing can go through it.
bool applyProxy(HttpClient &http);

// Reads a stored list. A list without the program's section or its version, or naming a file
// that is not safe, is damaged: error says why.
List read(const QString &file);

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

}
