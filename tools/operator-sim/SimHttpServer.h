#pragma once
// cpp-httplib's server, taking two request lines that httplib 0.11 refuses or cannot route but
// browsers and proxy clients send:
//  - a query with a second "?", as a return address that carries its own query gets when the
//    client appends "?UserName=..." to it (httplib answers 400 before any handler runs);
//  - an absolute target ("GET http://host/path HTTP/1.1"), as a client sends it to a proxy
//    (httplib matches routes against the whole URL, so no route takes it).
// Before httplib reads a request line, every "?" after the first becomes "%3F" and an absolute
// target keeps only its path and query. The target as it came travels to the handlers in two
// added header lines.

#include <httplib.h>

#include <string>

class SimHttpServer : public httplib::Server
{
public:
    // The request target as sent, in origin form (path and query).
    static constexpr const char *TargetHeader = "X-Operator-Sim-Target";
    // Only on requests with an absolute target: that target, whole.
    static constexpr const char *ProxyTargetHeader = "X-Operator-Sim-Proxy-Target";

    // The request line (without its line end) as httplib will read it, and the header lines
    // (each ended by CRLF) to add after it.
    static std::string rewriteRequestLine(const std::string &line, std::string *addedHeaders);

private:
    bool process_and_close_socket(socket_t sock) override;
};
