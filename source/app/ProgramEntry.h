#pragma once
#include <QString>

// The program entry shared by both releases: prepares the process, takes the single-instance
// lock, creates the windows in their fixed order and runs the login window's loop.
int programMain(int argc, char **argv, const QString &release);

// The launch token that must open the first argument, before "|" and the icon file name.
inline constexpr char16_t LaunchToken[] = u"{5E3B9A21-7C40-4D68-9F15-2A6C0E8D7B93}";
inline constexpr char16_t MutexName[] = u"Tallowmere3.0";

// Plugs the windows of the working layers into each other (the compose window's pickers, the
// settings dialog's skins and its hook after a save).
void installWindowHooks();

// Creates the main window, takes the single-instance lock, creates the other windows in their
// fixed order and runs the login window's modal loop; returns when the program ends.
int createWindowsAndRun();

// The end of the program: lets go of the single-instance lock, then starts the restart asked
// for while the program ran (a changed password), which needs that lock.
void finishProgram();
