/*
 * Starts programs and opens URLs and files through the desktop, unless a recorder function is set:
 * then each request goes to it with a kind ("program", "url" or "file"), its target and its
 * arguments, and its answer is returned in place of the system's. One program can be queued to
 * start at exit. hasProgramFor asks a set question function, or else reads the desktop's MIME
 * association lists for an installed application that handles the suffix. All this state lives in
 * function-local statics shared by every caller.
 */
#include "Launcher.h"

#include "PickedFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Empty until setRecorder gives a function; while it is set, no process is started and nothing is
// opened.
std::function<bool(const QString &, const QString &, const QStringList &)> &recorder()
{
    static std::function<bool(const QString &, const QString &, const QStringList &)> r;
    return r;
}

struct PendingStart
{
    QString program;
    QStringList arguments;
};

// Holds at most one start: a second startAtExit replaces the first.
std::optional<PendingStart> &pendingStart()
{
    static std::optional<PendingStart> p;
    return p;
}

std::function<bool(const QString &)> &programQuestion()
{
    static std::function<bool(const QString &)> q;
    return q;
}

// The values of one key line "type=a.desktop;b.desktop;" of a group, for any of the types.
struct Associations
{
    QStringList defaults;
    QStringList added;
    QStringList removed;
};

// Appends to `found` without clearing it, so every file read adds to one result; a file that does
// not open as a regular file adds nothing.
void readAssociations(const QString &fileName, const QSet<QString> &types, Associations *found)
{
    QFile file;
    QString error;
    if (PickedFile::openRegular(fileName, &file, &error) != PickedFile::Opened::Open)
        return;
    // Stays null before the first group and in any unknown group, so key lines there are skipped.
    QStringList *target = nullptr;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Drops the brackets: "[Removed Associations]" gives "Removed Associations".
            const QString group = line.mid(1, line.size() - 2);
            if (group == u"Default Applications")
                target = &found->defaults;
            else if (group == u"Added Associations" || group == u"MIME Cache")
                target = &found->added;
            else if (group == u"Removed Associations")
                target = &found->removed;
            else
                target = nullptr;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Only keys naming one of the types count: "image/png=a.desktop;b.desktop;" appends
        // "a.desktop" and "b.desktop", and the empty piece after the last ';' is skipped.
        if (!target || equals < 0 || !types.contains(line.left(equals).trimmed()))
            continue;
        for (const QString &id : line.mid(equals + 1).split(u';', Qt::SkipEmptyParts))
            target->append(id.trimmed());
    }
}

// A desktop file id names an installed application when its file is in an applications
// folder ("a-b.desktop" may also stand for "a/b.desktop") and does not hide itself.
bool isInstalledApplication(const QString &id, const QStringList &applicationFolders)
{
    if (!id.endsWith(u".desktop"_s))
        return false;
    QStringList candidates{id};
    // replace changes every dash, so "org-x-app.desktop" is also tried as "org/x/app.desktop".
    if (id.contains(u'-'))
        candidates << QString(id).replace(u'-', u'/');
    for (const QString &folder : applicationFolders) {
        for (const QString &candidate : candidates) {
            QFile entry;
            QString error;
            if (PickedFile::openRegular(QDir(folder).filePath(candidate), &entry, &error) != PickedFile::Opened::Open)
                continue;
            // "Hidden=true" means the entry was deleted.
            return !entry.readAll().contains("\nHidden=true");
        }
    }
    return false;
}

bool desktopHasProgramFor(const QString &suffix)
{
    // Judged by the name alone; an unknown suffix gives the default type and so false.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(u"file."_s + suffix, QMimeDatabase::MatchExtension);
    if (!mime.isValid() || mime.isDefault())
        return false;
    QSet<QString> types{mime.name()};
    for (const QString &alias : mime.aliases())
        types.insert(alias);

    const QStringList configFolders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QStringList applicationFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    Associations found;
    for (const QString &folder : configFolders)
        readAssociations(QDir(folder).filePath(u"mimeapps.list"_s), types, &found);
    for (const QString &folder : applicationFolders) {
        readAssociations(QDir(folder).filePath(u"mimeapps.list"_s), types, &found);
        readAssociations(QDir(folder).filePath(u"defaults.list"_s), types, &found);
        readAssociations(QDir(folder).filePath(u"mimeinfo.cache"_s), types, &found);
    }
    // An id listed as removed in any file read is passed over, wherever it was added.
    for (const QString &id : found.defaults + found.added) {
        if (!found.removed.contains(id) && isInstalledApplication(id, applicationFolders))
            return true;
    }
    return false;
}
}

namespace Launcher {

bool startProgram(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    if (recorder())
        return recorder()(u"program"_s, program, arguments);
    return QProcess::startDetached(program, arguments, workingDir);
}

bool openUrl(const QUrl &url)
{
    if (recorder())
        return recorder()(u"url"_s, url.toString(), {});
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString &path)
{
    if (recorder())
        return recorder()(u"file"_s, path, {});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void startAtExit(const QString &program, const QStringList &arguments)
{
    pendingStart() = PendingStart{program, arguments};
}

bool hasStartAtExit()
{
    return pendingStart().has_value();
}

bool runStartAtExit()
{
    // Taken out before starting, so a second call finds nothing and returns false; with a start
    // queued the result is startProgram's, so a recorder sees it too.
    const std::optional<PendingStart> start = std::exchange(pendingStart(), std::nullopt);
    return start && startProgram(start->program, start->arguments);
}

bool hasProgramFor(const QString &suffix)
{
    // A set question replaces the desktop lookup entirely.
    if (programQuestion())
        return programQuestion()(suffix);
    return desktopHasProgramFor(suffix);
}

void setProgramQuestion(std::function<bool(const QString &)> question)
{
    programQuestion() = std::move(question);
}

void setRecorder(std::function<bool(const QString &, const QString &, const QStringList &)> r)
{
    recorder() = std::move(r);
}

} // namespace Launcher
