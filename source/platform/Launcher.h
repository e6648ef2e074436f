#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Starting other programs and opening files and addresses with the desktop's handler.
namespace Launcher {
// Starts a program without waiting for it and without checking what it does afterwards.
bool startProgram(const QString &program, const QStringList &arguments = {}, const QString &workingDir = {});
bool openUrl(const QUrl &url);
bool openFile(const QString &path);
// Remembers a program to start when this one ends, after it has let go of what the new one
// needs (the single-instance lock): a restart. A later call replaces an earlier one.
void startAtExit(const QString &program, const QStringList &arguments);
bool hasStartAtExit();
// Starts what startAtExit remembered (through startProgram) and forgets it; false when there
// was nothing or the start failed.
bool runStartAtExit();
// Whether the desktop has a program that opens files of this type (a suffix such as "xlsx"):
// one of the desktop's associations for the type's MIME type names an installed application
// (the mimeapps.list files and the applications folders' caches of the XDG data and config
// folders, removed associations left out).
bool hasProgramFor(const QString &suffix);
// Test seam for hasProgramFor: receives the suffix and answers; an empty function asks the desktop.
void setProgramQuestion(std::function<bool(const QString &)> question);
// Test seam: receives (kind, target, arguments) instead of launching; kind is "program", "url" or "file".
void setRecorder(std::function<bool(const QString &, const QString &, const QStringList &)> recorder);
}
