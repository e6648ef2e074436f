#pragma once
// The HTTP side of the simulated operator: the four services at their paths, the failure
// modes, the canned answers, the control endpoints and the JSON-lines request log. Further
// routes (update files, holiday lists, web pages) are registered on the same server.

#include "SimState.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

class SimServer
{
public:
    struct Options
    {
        QString fixture;
        int port = 0;  // 0: an ephemeral port
        QString logFile;
        QHash<QString, QString> failures;  // operation (or "*") -> http500|fault|malformed|hang
    };

    SimServer();
    ~SimServer();

    bool start(const Options &options, QString *error);
    int port() const { return m_port; }
    void stop();

private:
    struct CannedAnswer
    {
        int status = 200;
        QByteArray body;
    };

    void registerSoapRoutes();
    void registerControlRoutes();
    void handleSoap(const httplib::Request &req, httplib::Response &res);
    QString failureFor(const QString &operation);
    void log(const QJsonObject &entry);
    // Holds the request open until the server stops or the failure modes are reset.
    void hang();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_listener;
    SimState m_state;
    int m_port = 0;

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    bool m_stopping = false;
    quint64 m_resets = 0;
    QHash<QString, QString> m_failures;
    QHash<QString, CannedAnswer> m_canned;
    QFile m_log;
    quint64 m_sequence = 0;
};
