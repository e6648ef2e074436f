#pragma once
// The program folder with a trailing separator. Every file of the program (settings, the
// database, logs, pictures) is found relative to it, from the lowest layer up.

#include <QString>

extern QString AppPath;
