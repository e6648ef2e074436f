#pragma once
// Putting a handed-over update in place, so that a kill or a power cut at any moment leaves a
// folder that the next start makes whole, old or new.
//
// Every new file is first copied beside its target and synced; every replaced file is kept as a
// hard link (or a copy) beside it. Only then is the journal written and synced: from that moment
// the install goes forward. Each target is replaced by one rename over it, so the program file
// is never absent. The record of what was installed is merged and written beside itself before
// the journal, put in place before the kept files go, and the journal goes last. A start that
// finds the journal finishes the install from the new files, or, when a file cannot be put in
// place, puts the old ones back.
//
// The staged program and updater are started with the load-check argument before the journal:
// one that does not start is refused while nothing has changed. Then the program that will read
// the files (the one handed over, else the one in place) is started with the load-check argument
// and the program folder: it checks every handed-over file its start and its login read, as it
// reads them there, and a file that would fail refuses the install the same way.

#include <QString>
#include <QStringList>

#include <functional>

namespace UpdateInstall {

// Under the program folder.
inline constexpr char16_t JournalFile[] = u"update/install.journal";
// Why the last hand-over was refused, until a start has told the user.
inline constexpr char16_t RefusalFile[] = u"update/refused.txt";
// The record of what was installed, merged before the journal is written and put in place with
// the files.
inline constexpr char16_t StagedRecordFile[] = u"update/installed.ini.relaylift-new";
// The one argument with which the program and the updater load with their libraries and end at
// once: a staged program or updater must pass it before anything is replaced.
inline constexpr char LoadCheckArgument[] = "--load-check";
// A program loads with its libraries in well under a second; a staged one that has not ended
// after this long is taken as one that does not start.
inline constexpr int LoadCheckMs = 30000;

struct Options
{
    // Called before each target is replaced; false fails that target (and undoes the install).
    std::function<bool(const QString &target)> beforeSwap;
    // Stops, as a kill would, once this many changes to the folder are made; -1: never.
    int stopAfterSteps = -1;
};

enum class Outcome
{
    Installed,
    Refused,
    // A look, read or write of the folder failed: nothing was changed or recorded, and the next
    // start tries the same hand-over again.
    Failed,
    Stopped
};

struct Result
{
    Outcome outcome = Outcome::Refused;
    QString error; // why it was refused or failed
    QStringList installed; // the names put in place
};

// Installs update/handover.ini's files (finishing an interrupted install first). A refusal
// changes nothing under the program folder, moves the hand-over to update/refused.ini and keeps
// why for the next start.
Result install(const QString &programFolder, const Options &options = {});

// Records that the hand-over (the given record, or update/handover.ini) was not installed, with
// why: the same list is not handed over again, and the next start says why.
void refuse(const QString &programFolder, const QString &why, const QString &record = {});

// What a start found of an install that did not end.
enum class Recovery
{
    Nothing,
    Finished,
    PutBack
};
// Finishes or undoes an install a kill interrupted. With orphanedHandOver, a hand-over whose
// install never began replacing anything (the updater did not run, or was killed before) is
// refused as well: only a start that holds the program's lock may say so.
Recovery recover(const QString &programFolder, bool orphanedHandOver, const Options &options = {});

// The reason of a refusal no start has told yet, removed as it is read; empty when none.
QString takeRefusal(const QString &programFolder);

// Why the downloaded file for a listed name cannot run here, or empty: a name that is the
// program, the updater or a library of this platform must hold this platform's format, with
// its whole layout within the file.
QString formatProblem(const QString &programFolder, const QStringList &names);

// Why the installed updater cannot put the listed names in place, or empty: it must start. One
// that does not is first replaced by the list's own updater when that one starts.
QString updaterProblem(const QString &programFolder, const QStringList &names);

// Appends a line to update/relaylift.log.
void log(const QString &programFolder, const QString &line);

} // namespace UpdateInstall
