#include "HttpClient.h"

#include "AsyncTask.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using SteadyClock = std::chrono::steady_clock;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    const HttpClient::ProgressHandler *progress = nullptr;
    const HttpClient::BodySink *sink = nullptr;
    qint64 maxBody = 0;
    qint64 sunk = 0;
    HttpResponse *response = nullptr;
    bool tooLarge = false;
    bool sinkFailed = false;
    bool stoppedByHandler = false;
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    SteadyClock::time_point lastActivity = SteadyClock::now();
};

size_t onWrite(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    t->lastActivity = SteadyClock::now();
    if (*t->sink) {
        t->sunk += qint64(n);
        if (t->sunk > t->maxBody) {
            t->tooLarge = true;
            return 0;
        }
        if (!(*t->sink)(data, qsizetype(n))) {
            t->sinkFailed = true;
            return 0;
        }
        return n;
    }
    if (t->response->body.size() + qint64(n) > t->maxBody) {
        t->tooLarge = true;
        return 0;
    }
    t->response->body.append(data, qsizetype(n));
    return n;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    t->lastActivity = SteadyClock::now();
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer begins (an interim 100, or the next hop of a redirect).
        t->response->headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t->response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

int onProgress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t ulNow)
{
    auto *t = static_cast<Transfer *>(user);
    if (dlNow != t->lastDown || ulNow != t->lastUp) {
        t->lastDown = dlNow;
        t->lastUp = ulNow;
        t->lastActivity = SteadyClock::now();
    }
    if (*t->progress && !(*t->progress)(qint64(dlNow), qint64(dlTotal))) {
        t->stoppedByHandler = true;
        return 1;
    }
    return 0;
}

// The connections a thread keeps open between its calls live in one multi handle of its own. A
// call made while another of the same thread runs (from a progress handler) gets a fresh one.
class ThreadConnections
{
public:
    ThreadConnections() = default;
    ThreadConnections(const ThreadConnections &) = delete;
    ThreadConnections &operator=(const ThreadConnections &) = delete;
    ~ThreadConnections()
    {
        if (m_multi)
            curl_multi_cleanup(m_multi);
    }

    CURLM *take()
    {
        if (m_busy)
            return nullptr;
        if (!m_multi)
            m_multi = curl_multi_init();
        m_busy = m_multi != nullptr;
        return m_multi;
    }
    void giveBack() { m_busy = false; }

private:
    CURLM *m_multi = nullptr;
    bool m_busy = false;
};

thread_local ThreadConnections threadConnections;

// Set by HttpClient::ThreadDeadline for the transfers of this thread.
thread_local std::optional<SteadyClock::time_point> threadEnd;
thread_local qint64 threadLimitMs = 0;

// Whether the exchange got past connecting. A reused connection was connected before this
// exchange began, and its connect time may read as zero; the request's bytes then say it.
bool pastConnect(CURL *easy)
{
    curl_off_t connectTime = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    long requestBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    return connectTime > 0 || requestBytes > 0;
}

HttpResponse::Error mapCurlError(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpResponse::NoError;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_OPERATION_TIMEDOUT: // before connecting; once connected it is the minimum rate
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_SSL_CONNECT_ERROR:
        return HttpResponse::ConnectFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpResponse::Aborted;
    default:
        return HttpResponse::TransferFailed;
    }
}

} // namespace

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const HttpHeader &h : headers) {
        if (name.compare(h.first, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

HttpClient::ThreadDeadline::ThreadDeadline(std::chrono::steady_clock::time_point end, qint64 limitMs)
    : m_outerEnd(threadEnd),
      m_outerLimitMs(threadLimitMs)
{
    // An inner bound never reaches past the one around it.
    if (!threadEnd || end < *threadEnd) {
        threadEnd = end;
        threadLimitMs = limitMs;
    }
}

HttpClient::ThreadDeadline::~ThreadDeadline()
{
    threadEnd = m_outerEnd;
    threadLimitMs = m_outerLimitMs;
}

HttpClient::HttpClient()
{
    initCurlOnce();
}

HttpResponse HttpClient::get(const QUrl &url) const
{
    return perform(url, nullptr, {});
}

HttpResponse HttpClient::post(const QUrl &url, const QByteArray &body, const QList<HttpHeader> &headers) const
{
    return perform(url, &body, headers);
}

HttpResponse HttpClient::perform(const QUrl &url, const QByteArray *postBody, const QList<HttpHeader> &headers) const
{
    HttpResponse response;
    response.finalUrl = url;

    Transfer t;
    t.progress = &m_progress;
    t.sink = &m_sink;
    t.maxBody = m_maxBodySize;
    t.response = &response;

    CURL *easy = curl_easy_init();
    CURLM *const kept = m_reuseConnection ? threadConnections.take() : nullptr;
    CURLM *multi = kept ? kept : curl_multi_init();
    // Ends the multi handle, or leaves it with its open connection to the thread's next call.
    const auto releaseMulti = [kept](CURLM *m) {
        if (m && m == kept)
            threadConnections.giveBack();
        else if (m)
            curl_multi_cleanup(m);
    };
    if (!easy || !multi) {
        if (easy)
            curl_easy_cleanup(easy);
        releaseMulti(multi);
        response.error = HttpResponse::ConnectFailed;
        response.errorText = u"libcurl could not be initialised"_s;
        return response;
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The end of the whole call: this client's deadline, or the thread's when that comes first.
    const SteadyClock::time_point startedAt = SteadyClock::now();
    std::optional<SteadyClock::time_point> endAt;
    qint64 endLimitMs = 0;
    if (m_deadlineMs > 0) {
        endAt = startedAt + std::chrono::milliseconds(m_deadlineMs);
        endLimitMs = m_deadlineMs;
    }
    if (threadEnd && (!endAt || *threadEnd < *endAt)) {
        endAt = threadEnd;
        endLimitMs = threadLimitMs;
    }
    int connectMs = m_connectTimeoutMs;
    if (endAt) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*endAt - startedAt).count();
        connectMs = int(std::clamp<qint64>(left, 1, connectMs));
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, connectMs)));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, m_followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(m_maxRedirects));
    // Downloads of many megabytes arrive in pieces of this size: the default 16 KiB costs a
    // callback and a file write per piece (the curl tool itself reads 100 KiB at a time).
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 100L * 1024);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    // A size announced above the limit fails before any of it is received.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxBodySize));
    if (m_minBytesPerSecond > 0 && m_rateWindowSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(qMin<qint64>(m_minBytesPerSecond, LONG_MAX)));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(m_rateWindowSeconds));
    }

    // A proxy configured here wins; otherwise libcurl follows the system's proxy variables.
    const QByteArray proxyHost = m_proxy.host.trimmed().toUtf8();
    const QByteArray proxyUser = m_proxy.user.toUtf8();
    const QByteArray proxyPassword = m_proxy.password.toUtf8();
    if (m_proxy.isEnabled()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyHost.constData());
        // The user named this proxy for these transfers: the system's no_proxy list must not
        // send some of them around it.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
        if (m_proxy.port > 0)
            curl_easy_setopt(easy, CURLOPT_PROXYPORT, long(m_proxy.port));
        if (!m_proxy.user.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    }

    curl_slist *headerList = nullptr;
    QList<QByteArray> headerLines;
    for (const HttpHeader &h : headers)
        headerLines.append(h.first + ": " + h.second);
    // A large post would otherwise wait for "100 Continue" that not every server sends.
    headerLines.append(QByteArrayLiteral("Expect:"));
    for (const QByteArray &line : std::as_const(headerLines))
        headerList = curl_slist_append(headerList, line.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    if (postBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody->constData());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    curl_multi_add_handle(multi, easy);
    const auto stallLimit = std::chrono::milliseconds(qMax(1, m_stallTimeoutMs));
    const auto callLimit = std::chrono::milliseconds(m_callTimeoutMs);
    std::optional<SteadyClock::time_point> connectedAt;
    bool timedOut = false;
    bool pastDeadline = false;
    qint64 firedLimitMs = 0;
    bool aborted = false;
    int running = 1;
    while (running) {
        // Checked first, so that a call given up, or past its end, before it began sends nothing.
        if ((m_abort && m_abort->load()) || AsyncTask::isGivenUp()) {
            aborted = true;
            break;
        }
        if (endAt && SteadyClock::now() >= *endAt) {
            pastDeadline = true;
            firedLimitMs = endLimitMs;
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (!running)
            break;
        const auto now = SteadyClock::now();
        if (!pastConnect(easy)) {
            // Still connecting: the connect time-out governs this phase.
            t.lastActivity = now;
        } else {
            if (!connectedAt)
                connectedAt = now;
            if (now - t.lastActivity > stallLimit) {
                timedOut = true;
                break;
            }
            if (m_callTimeoutMs > 0 && now - *connectedAt > callLimit) {
                pastDeadline = true;
                firedLimitMs = m_callTimeoutMs;
                break;
            }
        }
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }

    CURLcode code = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
            code = msg->data.result;
            finished = true;
        }
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    char *effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.finalUrl = QUrl::fromEncoded(QByteArray(effective));
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    const bool connected = pastConnect(easy);
    response.requestSent = postBody ? (connected && uploaded >= postBody->size()) : connected;

    const int seconds = (m_stallTimeoutMs + 999) / 1000;
    if (timedOut) {
        response.error = HttpResponse::Timeout;
        response.errorText = u"no data for %1 s (time-out)"_s.arg(seconds);
    } else if (pastDeadline) {
        response.error = HttpResponse::Deadline;
        response.limitMs = firedLimitMs;
        response.errorText = u"the exchange took longer than %1 s"_s.arg((firedLimitMs + 999) / 1000);
    } else if (aborted || t.stoppedByHandler) {
        response.error = HttpResponse::Aborted;
        response.errorText = u"aborted"_s;
    } else if (t.tooLarge) {
        response.error = HttpResponse::TooLarge;
        response.errorText = u"answer larger than %1 bytes"_s.arg(m_maxBodySize);
    } else if (t.sinkFailed) {
        response.error = HttpResponse::SinkFailed;
        response.errorText = u"the received data could not be stored"_s;
    } else if (!finished) {
        response.error = HttpResponse::TransferFailed;
        response.errorText = u"transfer ended unexpectedly"_s;
    } else if (code == CURLE_FILESIZE_EXCEEDED) {
        response.error = HttpResponse::TooLarge;
        response.errorText = u"answer larger than %1 bytes"_s.arg(m_maxBodySize);
    } else if (code == CURLE_OPERATION_TIMEDOUT && connected) {
        response.error = HttpResponse::Timeout;
        response.errorText = u"less than %1 bytes a second for %2 s"_s.arg(m_minBytesPerSecond)
                                 .arg(m_rateWindowSeconds);
    } else if (code == CURLE_OUT_OF_MEMORY && response.body.isEmpty() && t.sunk == 0) {
        // libcurl holds at most CURL_MAX_HTTP_HEADER bytes of one header line and calls a longer
        // one running out of memory; nothing of the body had come.
        response.error = mapCurlError(code);
        response.errorText = u"应答头中有一行超过 %1 KB"_s.arg(CURL_MAX_HTTP_HEADER / 1024);
    } else if (code != CURLE_OK) {
        response.error = mapCurlError(code);
        response.errorText = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    }

    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    releaseMulti(multi);
    curl_slist_free_all(headerList);
    return response;
}
