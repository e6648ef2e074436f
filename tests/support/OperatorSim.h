#pragma once
// Starts the local operator service (tools/operator-sim) for a test: on an ephemeral port,
// with a fixture, logging every request to a JSON-lines file that the test reads back.
// The service dies with the test process, and the destructor stops it.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class OperatorSim
{
public:
    // The demo fixture of the tool: account "demo" / "demo123" and the sub-account "demo-sub".
    static QString defaultFixture();
    // The demo fixture changed by `change`, written as fixture.json into folder; its path.
    static QString fixtureVariant(const QString &folder, const std::function<void(QJsonObject &)> &change);
    // A TCP port on 127.0.0.1 that was free a moment ago.
    static int freePort();

    OperatorSim();
    ~OperatorSim();
    OperatorSim(const OperatorSim &) = delete;
    OperatorSim &operator=(const OperatorSim &) = delete;

    // extraArgs: e.g. {"--fail", "g_Submit=hang"}. False (with errorText()) when it did not come up.
    bool start(const QString &fixture = defaultFixture(), const QStringList &extraArgs = {});
    // True when it ended by itself on the termination request (false when it had to be killed
    // or was not running).
    bool stop();
    bool isRunning() const;
    QString errorText() const { return m_error; }

    int port() const { return m_port; }
    QString baseUrl() const;  // http://127.0.0.1:PORT
    // The endpoints of the four services, as WebParams.ini would name them.
    QString webInfoUrl() const;
    QString smsUrl() const;
    QString mmsUrl() const;
    QString historyUrl() const;
    // The update base (Gsys.ini [update]) and the holiday base (FeastDayUrlBase) of the fixture.
    QString updateBaseUrl() const;  // http://127.0.0.1:PORT/update/
    QString holidayBaseUrl() const;  // http://127.0.0.1:PORT/feastday
    // WebParams.ini pointing every endpoint and page at this service; Gsys.ini naming its
    // update list (the demo fixture's is "Tallowmere").
    QByteArray webParamsIni() const;
    QByteArray gsysIni(const QString &subSys = QStringLiteral("Tallowmere")) const;

    // The request log, one object per request: service, path, operation, soapAction,
    // namespace, contentType, args (by name), argOrder, binary (EmsBuffer bytes and md5),
    // outcome, problem (when the request broke the service's rules), seq, time.
    QString logPath() const;
    QList<QJsonObject> requests() const;
    QList<QJsonObject> requests(const QString &operation) const;
    // The requests from position `from` of the log on (a mark taken before a test's work), of one
    // operation or, with none given, all of them.
    QList<QJsonObject> requestsSince(qsizetype from, const QString &operation = QString()) const;
    // The requests whose path is this one (compared without case, as the service host does).
    QList<QJsonObject> requestsForPath(const QString &path) const;

    // Control while it runs. A SOAP operation (op "*" = all of them): http500, fault, malformed,
    // hang, trickle, longheader. A download or page by its operation ("UpdateList", "UpdateFile", "FeastDay",
    // "AccountDetails", ...), its service ("Update", "Holiday", "Web") or its path
    // ("/update/a.dll"): http404, http500, empty, truncated, stall, hang, html, oversized,
    // redirect, redirect-loop. "none" clears.
    bool setFailure(const QString &operation, const QString &mode);
    // Answers every later request of the operation (or GET resource, service or path) with
    // exactly these bytes.
    bool setCannedAnswer(const QString &operation, const QByteArray &body, int status = 200);
    // Sets what an account has left of a product.
    bool setRemain(const QString &user, int productId, qint64 remain);
    // Clears failures and canned answers and releases hanging requests.
    bool reset();

private:
    bool control(const QString &pathAndQuery, const QByteArray &body = QByteArray());

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
