#pragma once
#include <QString>

#include "ProgramState.h"

// The program entry shared by both releases: prepares the process, takes the single-instance
// lock, creates the windows in their fixed order and runs the login window's loop.
int programMain(int argc, char **argv, const QString &release);

inline constexpr char16_t MutexName[] = u"Tallowmere3.0";

// Creates the main window, takes the single-instance lock, creates the other windows in their
// fixed order and runs the login window's modal loop; returns when the program ends.
int createWindowsAndRun();
