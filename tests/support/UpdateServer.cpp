/*
 * Runs a cpp-httplib server on a background thread with a single GET handler for /update/(.*). The
 * setters fill maps keyed by the full request path, and the handler reads them under the same
 * mutex. For each request the handler counts it, then serves a dripped path first; otherwise it
 * answers 404 for an unknown path, or sends the body whole or paced. The destructor sets stopping
 * so content providers give up, stops the server and joins the thread.
 */
#include "UpdateServer.h"

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;

struct UpdateServer::Private
{
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, std::string> files;
    std::map<std::string, qint64> dripped; // the announced length, 0 for none
    // Total time in milliseconds over which each paced path's body is sent.
    std::map<std::string, int> paced;
    std::map<std::string, int> requests;
    // Atomic because content providers read it without the mutex while the test thread sets it.
    std::atomic_bool stopping = false;
    int port = 0;

    // Builds the same "/update/<name>" form that httplib puts in req.path, so setter keys and
    // request paths match.
    static std::string key(const QString &name) { return QString(u"/update/"_s + name).toStdString(); }
};

UpdateServer::UpdateServer()
    : d(std::make_unique<Private>())
{
    Private *p = d.get();
    p->server.Get(R"(/update/(.*))", [p](const httplib::Request &req, httplib::Response &res) {
        std::unique_lock lock(p->mutex);
        ++p->requests[req.path];
        // A dripped path is served even when no file is set for it, and it takes precedence over
        // pacing.
        if (const auto dripped = p->dripped.find(req.path); dripped != p->dripped.end()) {
            const auto drop = [p](size_t, httplib::DataSink &sink) {
                if (p->stopping)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // Each call writes one byte after a 50 ms pause. Returning false once stopping is
                // set ends the response.
                return sink.write("x", 1);
            };
            // With an announced length, for example 100, the body completes after about 100 × 50
            // ms = 5 s. With 0 the response is chunked and goes on until stopping is set.
            if (dripped->second > 0)
                res.set_content_provider(
                    size_t(dripped->second), "application/octet-stream",
                    [drop](size_t offset, size_t, httplib::DataSink &sink) { return drop(offset, sink); });
            else
                res.set_chunked_content_provider("application/octet-stream", drop);
            return;
        }
        const auto file = p->files.find(req.path);
        if (file == p->files.end()) {
            res.status = 404;
            return;
        }
        // The body is copied out of the map, so the provider owns its bytes after the lock is
        // released, even if setFile later replaces the entry.
        const std::string body = file->second;
        const auto paced = p->paced.find(req.path);
        if (paced == p->paced.end()) {
            res.set_content(body, "application/octet-stream");
            return;
        }
        // Ten pieces, one after each tenth of the time.
        const int pauseMs = paced->second / 10;
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [p, body, pauseMs](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (p->stopping)
                                         return false;
                                     std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                                     const size_t piece = std::min(body.size() - offset, body.size() / 10 + 1);
                                     return sink.write(body.data() + offset, piece);
                                 });
    });
    // Binding first fixes the ephemeral port before listening begins, so baseUrl is already valid
    // when the constructor returns.
    p->port = p->server.bind_to_any_port("127.0.0.1");
    p->thread = std::thread([p] { p->server.listen_after_bind(); });
    // Starting a server takes a moment on another thread; nothing is asked of it before then.
    while (!p->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

UpdateServer::~UpdateServer()
{
    // Set before stop, so providers still sending give up instead of holding the server thread.
    d->stopping = true;
    d->server.stop();
    d->thread.join();
}

void UpdateServer::setFile(const QString &name, const QByteArray &bytes)
{
    std::lock_guard lock(d->mutex);
    d->files[Private::key(name)] = bytes.toStdString();
}

void UpdateServer::drip(const QString &name, qint64 announcedBytes)
{
    std::lock_guard lock(d->mutex);
    d->dripped[Private::key(name)] = announcedBytes;
}

void UpdateServer::pace(const QString &name, int totalMs)
{
    std::lock_guard lock(d->mutex);
    d->paced[Private::key(name)] = totalMs;
}

int UpdateServer::requests(const QString &name) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->requests.find(Private::key(name));
    return it == d->requests.end() ? 0 : it->second;
}

QString UpdateServer::baseUrl() const
{
    // The port is read without the mutex; it is set only once, in the constructor.
    return u"http://127.0.0.1:%1/update/"_s.arg(d->port);
}

QByteArray UpdateServer::gsysIni(const QString &subSys) const
{
    // CRLF ini text: [chis] SubSys names the list, and [update] url points at this server.
    return "[chis]\r\nSubSys=" + subSys.toUtf8() + "\r\n[update]\r\nurl=" + baseUrl().toUtf8() + "\r\n";
}
