#pragma once
// The HTTP side of the simulated operator: the four services at their paths, the downloads
// (update list and files, holiday list) and the web site by GET, the failure modes, the canned
// answers, the control endpoints and the JSON-lines request log.

#include "SimDownloads.h"
#include "SimState.h"
#include "SimWebSite.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
struct Request;
struct Response;
}
class SimHttpServer;

class SimServer
{
public:
    struct Options
    {
        QString fixture;
        int port = 0;  // 0: an ephemeral port
        QString logFile;
        QString updateDir;  // when set, the update files come from this folder
        // operation, GET resource or path (or "*" for every SOAP operation) -> failure mode
        QHash<QString, QString> failures;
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
    enum class BodyCut { None, Truncated, Stalled };

    void registerSoapRoutes();
    void registerGetRoutes();
    void registerControlRoutes();
    void handleSoap(const httplib::Request &req, httplib::Response &res);
    void handleGet(const httplib::Request &req, httplib::Response &res);
    // False (with the 407 answer given and logged) when a request made through this host as a
    // proxy lacks the fixture's proxy credentials.
    bool proxyAllowed(const httplib::Request &req, QJsonObject &entry, httplib::Response &res);
    void sendBody(httplib::Response &res, const SimResource &resource, BodyCut cut);
    // The first failure mode or canned answer set for one of the keys (paths in lower case).
    QString failureFor(const QStringList &keys);
    bool cannedFor(const QStringList &keys, CannedAnswer *answer);
    void log(const QJsonObject &entry);
    // Holds the request open until the server stops or the failure modes are reset.
    void hang();

    std::unique_ptr<SimHttpServer> m_server;
    std::thread m_listener;
    SimState m_state;
    SimDownloads m_downloads;
    SimWebSite m_web{m_state};
    QString m_proxyUser;
    QString m_proxyPassword;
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
