// operator-sim: the operator's four SOAP services, its downloads and its web pages on 127.0.0.1,
// answering from a fixture file, for tests and demonstrations. See README.md in this folder.

#include "SimServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

using namespace Qt::StringLiterals;

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: operator-sim --fixture FILE [--port N] [--log FILE] [--exit-with-parent]\n"
                 "                    [--update-dir FOLDER] [--fail NAME=MODE ...]\n"
                 "  NAME: a SOAP operation (or *): MODE http500|fault|malformed|hang|trickle|longheader\n"
                 "        a download, page, service or /path: MODE http404|http500|empty|truncated|stall|\n"
                 "        hang|html|oversized|redirect|redirect-loop\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Termination is taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    SimServer::Options options;
    const QStringList args = app.arguments();
    // An option that needs a value but comes last fails its hasValue test and ends in usage with
    // exit code 2.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == u"--fixture" && hasValue) {
            options.fixture = args.at(++i);
        } else if (a == u"--port" && hasValue) {
            options.port = args.at(++i).toInt();
        } else if (a == u"--log" && hasValue) {
            options.logFile = args.at(++i);
        } else if (a == u"--update-dir" && hasValue) {
            options.updateDir = args.at(++i);
        } else if (a == u"--fail" && hasValue) {
            const QString rule = args.at(++i);
            // eq <= 0 rejects both a rule without "=" (-1) and one with an empty name, such as
            // "=fault" (0); "Login=fault" gives the name "Login" and the mode "fault".
            const qsizetype eq = rule.indexOf(u'=');
            if (eq <= 0) {
                usage();
                return 2;
            }
            options.failures.insert(rule.left(eq), rule.mid(eq + 1));
        } else if (a == u"--exit-with-parent") {
#ifdef __linux__
            // The kernel sends SIGTERM when the parent dies; as SIGTERM is blocked, sigwait takes
            // it and the server stops as on any other stop signal. Off Linux the flag is accepted
            // and does nothing.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
        } else {
            usage();
            return 2;
        }
    }
    if (options.fixture.isEmpty()) {
        usage();
        return 2;
    }

    SimServer server;
    QString error;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "operator-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Flushed at once so that a process reading a piped output sees the port without waiting for a
    // buffer to fill.
    std::printf("listening on 127.0.0.1:%d\n", server.port());
    std::fflush(stdout);

    int signal = 0;
    // The main thread waits here for SIGINT, SIGTERM or SIGHUP; app.exec() is never called, so no
    // event loop runs on it.
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
