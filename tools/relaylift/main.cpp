// Relaylift 1: waits for the program to end, finishes an install a kill interrupted, then puts
// the downloaded update in place. It does not start the program again: the program needs a
// launch argument that only its shortcut knows.

#include "ProcessLocale.h"
#include "Relaylift.h"
#include "SingleInstance.h"
#include "UpdateList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The files it writes follow no desktop locale.
    ProcessLocale::useCNumberFormats();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args != QStringList{u"1"_s}) {
        std::fprintf(stderr, "usage: Relaylift 1\n");
        return 2;
    }
    Relaylift relaylift(QCoreApplication::applicationDirPath());
    // Read by the tests alone: the install stops after this many changes, as a kill would.
    if (qEnvironmentVariableIsSet("BRISVANE_RELAYLIFT_STOP_AFTER"))
        relaylift.stopAfterSteps = qEnvironmentVariableIntValue("BRISVANE_RELAYLIFT_STOP_AFTER");
    // The program holds its single-instance lock until it has ended; wait for it.
    QElapsedTimer waited;
    waited.start();
    const int limitMs = qEnvironmentVariableIsSet("BRISVANE_RELAYLIFT_WAIT_MS")
                            ? qEnvironmentVariableIntValue("BRISVANE_RELAYLIFT_WAIT_MS")
                            : 30000;
    while (SingleInstance::acquire(QString::fromUtf16(UpdateList::MutexName)) != SingleInstance::Outcome::Acquired) {
        if (waited.elapsed() > limitMs) {
            relaylift.refuse(u"the program is still running"_s);
            std::fprintf(stderr, "Relaylift: the program is still running\n");
            return 3;
        }
        QThread::msleep(200);
    }
    if (!relaylift.install()) {
        if (relaylift.stopped())
            return 9;
        std::fprintf(stderr, "Relaylift: %s\n", qPrintable(relaylift.error()));
        return 1;
    }
    return 0;
}
