#pragma once
// HTTP over libcurl for the service calls and the downloads. Every request has a connect
// time-out, a stall time-out (no byte moved for that long) and a whole-exchange limit once
// connected (a peer that sends one byte a second is no answer either), so no call waits forever.
// Without a proxy of its own a request follows the system's proxy variables (http_proxy,
// https_proxy, no_proxy), as libcurl does.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

struct HttpProxy
{
    QString host;   // empty: no proxy
    int port = 0;
    QString user;
    QString password;

    bool isEnabled() const { return !host.trimmed().isEmpty(); }
};

using HttpHeader = QPair<QByteArray, QByteArray>;

struct HttpResponse
{
    enum Error {
        NoError,
        ConnectFailed,  // refused, unreachable, name not resolved, connect time-out: nothing was sent
        Timeout,        // connected, but the exchange stalled longer than the stall time-out
        Deadline,       // the whole exchange (or with a deadline, the whole call) took longer than its limit
        Aborted,        // the abort flag was raised or the progress handler said stop
        TransferFailed, // the connection broke during the exchange
        TooLarge,       // the answer exceeded the size limit
        SinkFailed      // the body sink refused the data
    };

    Error error = NoError;
    QString errorText;          // libcurl's text, or ours for time-out and size
    bool requestSent = false;   // the whole request left this side before the error
    int status = 0;             // HTTP status of the final answer, 0 when none came
    QByteArray body;            // empty when a body sink was used
    QList<HttpHeader> headers;  // of the final answer, names as sent
    QUrl finalUrl;              // after redirects
    qint64 limitMs = 0; // Deadline: the limit that ended the exchange

    bool ok() const { return error == NoError; }
    QByteArray header(QByteArrayView name) const;
};

class HttpClient
{
public:
    // Every transfer made on the thread that makes one of these, while it lives, ends by the given
    // time, connecting included, whatever limits its client sets (error Deadline): a wait the user
    // sits through has one bound for all the exchanges it is made of.
    class ThreadDeadline
    {
    public:
        ThreadDeadline(std::chrono::steady_clock::time_point end, qint64 limitMs);
        ~ThreadDeadline();
        ThreadDeadline(const ThreadDeadline &) = delete;
        ThreadDeadline &operator=(const ThreadDeadline &) = delete;

    private:
        std::optional<std::chrono::steady_clock::time_point> m_outerEnd;
        qint64 m_outerLimitMs;
    };

    // done/total of the download (total 0 when unknown); return false to stop the transfer.
    using ProgressHandler = std::function<bool(qint64 done, qint64 total)>;
    // Receives the body in pieces instead of keeping it in memory; return false to stop.
    using BodySink = std::function<bool(const char *data, qsizetype size)>;

    HttpClient();

    void setConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }
    int stallTimeout() const { return m_stallTimeoutMs; }
    // The longest the exchange may take once connected; 0: no limit beyond the stall time-out.
    void setCallTimeout(int milliseconds) { m_callTimeoutMs = milliseconds; }
    int callTimeout() const { return m_callTimeoutMs; }
    // The longest the whole call may take, connecting included; 0: none.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    int deadline() const { return m_deadlineMs; }
    // A transfer slower than bytesPerSecond for a whole window of that many seconds fails with
    // Timeout, whatever size the server announced: a large download at a fair rate runs as long
    // as it needs, and one that drips ends. 0: no minimum rate.
    void setMinimumRate(qint64 bytesPerSecond, int windowSeconds)
    {
        m_minBytesPerSecond = bytesPerSecond;
        m_rateWindowSeconds = windowSeconds;
    }
    qint64 minimumRate() const { return m_minBytesPerSecond; }
    int rateWindow() const { return m_rateWindowSeconds; }
    void setProxy(const HttpProxy &proxy) { m_proxy = proxy; }
    // Off for posts by default: a redirected post would turn into a get, and credentials in
    // the body must not follow a redirect to another host.
    void setFollowRedirects(bool follow, int maxRedirects = 10)
    {
        m_followRedirects = follow;
        m_maxRedirects = maxRedirects;
    }
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }
    void setAbortFlag(const std::atomic_bool *flag) { m_abort = flag; }
    void setBodySink(BodySink sink) { m_sink = std::move(sink); }
    // Answers longer than this fail with TooLarge, as soon as the server announces such a size or
    // sends more, whether the body is kept in memory or goes to a sink.
    void setMaxBodySize(qint64 bytes) { m_maxBodySize = bytes; }
    qint64 maxBodySize() const { return m_maxBodySize; }
    // Keeps the connection open after the exchange for the next call of the same thread (to
    // the same host, through the same proxy), as the curl tool does for a run of requests.
    void setReuseConnection(bool reuse) { m_reuseConnection = reuse; }

    HttpResponse get(const QUrl &url) const;
    HttpResponse post(const QUrl &url, const QByteArray &body, const QList<HttpHeader> &headers) const;

private:
    HttpResponse perform(const QUrl &url, const QByteArray *postBody, const QList<HttpHeader> &headers) const;

    int m_connectTimeoutMs = 15000;
    int m_stallTimeoutMs = 60000;
    int m_callTimeoutMs = 0;
    int m_deadlineMs = 0;
    qint64 m_minBytesPerSecond = 0;
    int m_rateWindowSeconds = 0;
    HttpProxy m_proxy;
    bool m_followRedirects = false;
    int m_maxRedirects = 10;
    ProgressHandler m_progress;
    const std::atomic_bool *m_abort = nullptr;
    BodySink m_sink;
    qint64 m_maxBodySize = qint64(256) * 1024 * 1024;
    bool m_reuseConnection = false;
};
