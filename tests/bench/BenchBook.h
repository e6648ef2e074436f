#pragma once
// The member benchmarks' common start: the program's shipped database taken as data.mdb in a
// test folder, the data module open on it and its schema upgraded.

#include "DataModule.h"
#include "DbUpgrade.h"
#include "TestFolder.h"

#include <QFile>
#include <QString>

#include <cstdio>

// False, with the reason printed, when the book cannot be opened.
inline bool openBenchBook(TestFolder &folder)
{
    using namespace Qt::StringLiterals;
    if (!QFile::rename(folder.filePath(u"data.~db"_s), folder.filePath(u"data.mdb"_s))) {
        std::fprintf(stderr, "data.~db could not become data.mdb\n");
        return false;
    }
    g_dataModule = new DataModule();
    if (!g_dataModule->isConnected()) {
        std::fprintf(stderr, "%s\n", qPrintable(g_dataModule->connectError()));
        return false;
    }
    UpgradeLocalDatabase(g_dataModule->Conn());
    return true;
}
