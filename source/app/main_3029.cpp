/*
 * Starts the program through programMain, handing it the version text 3.0.2.9.
 */
#include "ProgramEntry.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    return programMain(argc, argv, u"3.0.2.9"_s);
}
