/*
 * Defines the program folder path that the header declares for all code.
 */
#include "ProgramFolder.h"

QString AppPath;
