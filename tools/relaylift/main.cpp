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
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // Loaded with its libraries, which is all the check of a staged updater asks.
    if (argc == 2 && std::strcmp(argv[1], UpdateInstall::LoadCheckArgument) == 0)
        return 0;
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
    // Read by the tests alone: before each file is replaced the updater names it on its output and
    // waits for a line on its input; an input that ends fails that file.
    if (qEnvironmentVariableIsSet("BRISVANE_RELAYLIFT_HOLD")) {
        relaylift.beforeSwap = [](const QString &target) {
            std::printf("replacing %s\n", qPrintable(target));
            std::fflush(stdout);
            char line[64];
            return std::fgets(line, sizeof line, stdin) != nullptr;
        };
    }
    // The program holds its locks, the user's and the folder's, until it has ended; wait for
    // both, and hold them for the whole install: no start of the program, from this session or
    // another, looks at the folder before the install is done.
    const QString folder = QCoreApplication::applicationDirPath();
    QElapsedTimer waited;
    waited.start();
    const int limitMs = qEnvironmentVariableIsSet("BRISVANE_RELAYLIFT_WAIT_MS")
                            ? qEnvironmentVariableIntValue("BRISVANE_RELAYLIFT_WAIT_MS")
                            : 30000;
    for (;;) {
        QString lockError;
        const SingleInstance::Outcome lock = SingleInstance::acquire(QString::fromUtf16(UpdateList::MutexName), folder,
                                                                     &lockError);
        if (lock == SingleInstance::Outcome::Acquired)
            break;
        // No lock can be made at all: waiting would not change that.
        const QString why = lock == SingleInstance::Outcome::Failed ? u"cannot take the program's lock: "_s + lockError
            : waited.elapsed() > limitMs                            ? u"the program is still running"_s
                                                                    : QString();
        if (!why.isEmpty()) {
            relaylift.refuse(why);
            std::fprintf(stderr, "Relaylift: %s\n", qPrintable(why));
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
