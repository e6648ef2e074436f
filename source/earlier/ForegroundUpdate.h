#pragma once
// The update of this release runs before the login: the update list names one section per file,
// each with the version ("版本号") of the release that brings it. A file needs an update when it
// is missing from the program folder or its version is newer than the running release. The list
// is stored as update/update.ini; update/ is never emptied.

#include "UpdateList.h"

#include <QList>
#include <QString>

#include <atomic>

namespace ForegroundUpdate {

struct ListedFile
{
    QString section;   // as the list names it, "\" between folders
    QString relative;  // the same with "/", checked to stay inside its folder
    QString version;   // its "版本号" in the stored list
};

enum class ListFetch { Ok, ConnectFailed, WriteFailed, ReadFailed };

// The status text (and box text) of a failed fetch.
QString failureText(ListFetch result);

// GETs base + SubSys + ".html" (no redirect followed, the update proxy applied), checks that the
// answer is a list of safe names, and only then stores it as update/update.ini.
ListFetch fetchList(const QString &programFolder, const UpdateList::Server &server, QList<ListedFile> *files,
                    const std::atomic_bool *abort = nullptr);

// Missing from the program folder, or its listed version newer than release; never a version
// already handed over to the updater.
bool fileNeedsUpdate(const QString &programFolder, const ListedFile &file, const QString &release,
                     const UpdateList::HandedOver &handedOver);

// The check before any window shows: -1 when a listed file needs an update, 0 otherwise (every
// failure shows its box and gives 0, so the login follows).
int checkUpdateFiles(const QString &programFolder, const QString &release);

}
