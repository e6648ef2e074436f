#pragma once
#include <QString>

#include "ProgramState.h"
#include "SingleInstance.h"

// The program entry shared by both releases: prepares the process, takes the single-instance
// lock, creates the windows in their fixed order and runs the login window's loop.
int programMain(int argc, char **argv, const QString &release);

inline constexpr char16_t MutexName[] = u"Tallowmere3.0";

// Plugs the windows of the working layers into each other (the compose window's pickers, the
// settings dialog's skins and its hook after a save).
void installWindowHooks();

// Creates the main window, ends the start when the single-instance lock (taken by the caller
// before the start touched any file) was not had, creates the other windows in their fixed order
// and runs the login window's modal loop; returns when the program ends.
int createWindowsAndRun(SingleInstance::Outcome lock, const QString &lockError);

// A black-box run (its boxes answered by the dialog log) that asked to end at the login window,
// once it has been shown: every file the start reads has then been read, and a test that goes
// through the start's file calls one by one has an end that waits for nothing. Such a run
// follows no other instance of the program, and does not wait for one to end.
bool endsAtLogin();

// The end of the program: lets go of the single-instance lock, then starts the restart asked
// for while the program ran (a changed password), which needs that lock.
void finishProgram();
