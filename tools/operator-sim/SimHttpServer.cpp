/*
 * Replaces httplib's per-connection loop with one that reads through a buffering socket stream
 * able to edit each request line before httplib parses it. For each request on a kept-alive
 * connection, process_and_close_socket marks the stream as being at a request line. The stream's
 * first read for that request buffers up to the first line end and passes the line to
 * rewriteRequestLine. It then splices the result and the added header lines back into the buffer,
 * ahead of any bytes already read. rewriteRequestLine is a pure string function and can be used on
 * its own.
 */
#include "SimHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// A request line longer than this is handed to httplib as it is (httplib refuses it).
constexpr size_t MaxRequestLine = 64 * 1024;
// Size of each socket read into the buffer; a read at least this large, arriving while nothing is
// buffered, bypasses the buffer.
constexpr size_t ReadChunk = 64 * 1024;

// >0 ready, 0 time-out, <0 error. A closed peer counts as readable (the read then gives 0).
int waitFor(int sock, short events, time_t sec, time_t usec)
{
    pollfd p{sock, events, 0};
    // Timeouts become whole milliseconds, so 0 s plus 50000 µs gives 50 ms; sub-millisecond parts
    // are dropped.
    const int ms = int(sec * 1000 + usec / 1000);
    int r = 0;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    // POLLNVAL means the descriptor is not open, which is an error whichever event was asked for.
    if (r > 0 && (p.revents & POLLNVAL))
        return -1;
    // For writing, an error or hang-up means failure; for reading they count as ready, so the
    // following read reports the end.
    if (r > 0 && events == POLLOUT && (p.revents & (POLLERR | POLLHUP)))
        return -1;
    return r;
}

// Leaves ip and port untouched when the address cannot be read; for families other than IPv4 and
// IPv6, ip becomes empty.
void addressOf(int sock, bool peer, std::string &ip, int &port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    auto *raw = reinterpret_cast<sockaddr *>(&addr);
    if ((peer ? ::getpeername(sock, raw, &len) : ::getsockname(sock, raw, &len)) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

bool startsWithNoCase(const std::string &text, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // Only the text side is lowered, so the prefix must be given in lower case.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// A socket stream like httplib's own, which rewrites the request line of each request
// before httplib reads it.
class RewritingStream final : public httplib::Stream
{
public:
    RewritingStream(int sock, time_t readSec, time_t readUsec, time_t writeSec, time_t writeUsec)
        : m_sock(sock), m_readSec(readSec), m_readUsec(readUsec), m_writeSec(writeSec), m_writeUsec(writeUsec)
    {
    }

    void beginRequest() { m_atRequestLine = true; }
    bool hasBuffered() const { return m_pos < m_buffer.size(); }

    // Buffered bytes count as readable without polling; otherwise a pipelined request already
    // sitting in the buffer would wait for new socket data.
    bool is_readable() const override { return hasBuffered() || waitFor(m_sock, POLLIN, m_readSec, m_readUsec) > 0; }
    bool is_writable() const override { return waitFor(m_sock, POLLOUT, m_writeSec, m_writeUsec) > 0; }

    ssize_t read(char *ptr, size_t size) override
    {
        // The rewrite runs once per request, on the first read after beginRequest.
        if (m_atRequestLine) {
            m_atRequestLine = false;
            rewriteRequestLine();
        }
        if (!hasBuffered()) {
            // Large reads (request bodies) go straight to the caller.
            if (size >= ReadChunk) {
                if (waitFor(m_sock, POLLIN, m_readSec, m_readUsec) <= 0)
                    return -1;
                return receive(ptr, size);
            }
            const ssize_t got = fill();
            if (got <= 0)
                return got;
        }
        // Hands out at most what is buffered, and clears the buffer once it is used up so it does
        // not grow over a long connection.
        const size_t n = std::min(size, m_buffer.size() - m_pos);
        std::memcpy(ptr, m_buffer.data() + m_pos, n);
        m_pos += n;
        if (m_pos == m_buffer.size()) {
            m_buffer.clear();
            m_pos = 0;
        }
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t r = 0;
        do {
            // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; a partial count is returned
            // as is.
            r = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (r < 0 && errno == EINTR);
        return r;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    ssize_t receive(char *ptr, size_t size)
    {
        ssize_t r = 0;
        do {
            r = ::recv(m_sock, ptr, size, 0);
        } while (r < 0 && errno == EINTR);
        return r;
    }

    // Appends what the socket has to the buffer; the count, 0 at the end, -1 on error or time-out.
    ssize_t fill()
    {
        // Waiting first makes a silent peer end with -1 after the read timeout instead of blocking
        // the worker.
        if (waitFor(m_sock, POLLIN, m_readSec, m_readUsec) <= 0)
            return -1;
        char chunk[ReadChunk];
        const ssize_t got = receive(chunk, sizeof(chunk));
        if (got > 0)
            m_buffer.append(chunk, size_t(got));
        return got;
    }

    void rewriteRequestLine()
    {
        for (;;) {
            // Fills until a line end arrives. A trailing CR is left out of the line handed over,
            // and the line with its end is replaced by the new line, CRLF and the added headers.
            const size_t end = m_buffer.find('\n', m_pos);
            if (end != std::string::npos) {
                size_t lineEnd = end;
                if (lineEnd > m_pos && m_buffer[lineEnd - 1] == '\r')
                    --lineEnd;
                std::string added;
                const std::string line =
                    SimHttpServer::rewriteRequestLine(m_buffer.substr(m_pos, lineEnd - m_pos), &added);
                m_buffer.replace(m_pos, end + 1 - m_pos, line + "\r\n" + added);
                return;
            }
            // Gives up with the bytes unchanged after 64 KiB without a line end, or when the
            // socket ends; httplib then refuses or fails on them itself.
            if (m_buffer.size() - m_pos > MaxRequestLine || fill() <= 0)
                return;
        }
    }

    int m_sock;
    time_t m_readSec;
    time_t m_readUsec;
    time_t m_writeSec;
    time_t m_writeUsec;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_atRequestLine = false;
};

} // namespace

std::string SimHttpServer::rewriteRequestLine(const std::string &line, std::string *addedHeaders)
{
    addedHeaders->clear();
    const size_t firstSpace = line.find(' ');
    const size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string::npos || lastSpace == firstSpace)
        return line;
    std::string target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    if (target.empty() || target.find(' ') != std::string::npos)
        return line;

    std::string headers;
    for (const char *scheme : {"http://", "https://"}) {
        if (!startsWithNoCase(target, scheme))
            continue;
        headers += std::string(ProxyTargetHeader) + ": " + target + "\r\n";
        const size_t pathStart = target.find_first_of("/?", std::strlen(scheme));
        std::string origin = pathStart == std::string::npos ? std::string("/") : target.substr(pathStart);
        if (origin.front() != '/')
            origin.insert(0, "/");
        target = origin;
        break;
    }
    // The target header carries the origin form before any "?" is escaped, so handlers see the
    // query as sent.
    headers += std::string(TargetHeader) + ": " + target + "\r\n";
    *addedHeaders = headers;

    const size_t query = target.find('?');
    if (query != std::string::npos) {
        // Each later "?" becomes "%3F"; the search resumes three characters on, past the inserted
        // text.
        for (size_t i = target.find('?', query + 1); i != std::string::npos; i = target.find('?', i + 3))
            target.replace(i, 1, "%3F");
    }
    return line.substr(0, firstSpace + 1) + target + line.substr(lastSpace);
}

bool SimHttpServer::process_and_close_socket(socket_t sock)
{
    RewritingStream stream(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
    bool ok = false;
    // Serves at most keep_alive_max_count requests per connection and stops once the listening
    // socket is closed; on the last request httplib is told to close.
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        // Bytes already buffered are a pipelined request, so no wait is needed.
        if (!stream.hasBuffered()) {
            // Wait for the next request of a kept-alive connection, but not past a stop.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
            int ready = 0;
            // Polls in 50 ms steps until the keep-alive timeout, so a stop ends the wait within
            // about 50 ms; on time-out ready stays 0 and the loop breaks.
            while (ready == 0 && svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline)
                ready = waitFor(sock, POLLIN, 0, 50000);
            if (ready <= 0)
                break;
        }
        bool closed = false;
        stream.beginRequest();
        // ok keeps the result of the latest request, and that is what the function returns.
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
