#pragma once
// The update benchmarks' common start: curl found, the operator service started on a fixture,
// and the program folder's Gsys.ini pointing at it.

#include "OperatorSim.h"
#include "TestFolder.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cstdio>

// False, with the reason printed, when one of them fails.
inline bool startUpdateServer(OperatorSim &sim, const QString &fixture, TestFolder &folder, QString *curl)
{
    using namespace Qt::StringLiterals;
    *curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl->isEmpty()) {
        std::fprintf(stderr, "curl is missing\n");
        return false;
    }
    if (!sim.start(fixture)) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
        return false;
    }
    QFile gsys(folder.filePath(u"Gsys.ini"_s));
    if (!gsys.open(QIODevice::WriteOnly) || gsys.write(sim.gsysIni()) < 0) {
        std::fprintf(stderr, "Gsys.ini could not be written\n");
        return false;
    }
    return true;
}
