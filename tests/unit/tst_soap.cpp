// The SOAP layer: the envelopes it writes, the answers it accepts and refuses, and how each
// kind of failure reaches the caller.

#include "AccountService.h"
#include "HostileXml.h"
#include "HttpClient.h"
#include "MmsSubmitService.h"
#include "OperatorSim.h"
#include "ShownText.h"
#include "SmsSubmitService.h"
#include "SoapClient.h"
#include "SubmitAnswers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QXmlStreamReader>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Reads a fixture from the soap folder of the test data. A missing or unreadable file stops the
// whole run through qFatal instead of failing one row, so a misspelt fixture name is seen at once.
QByteArray soapFile(const QString &name)
{
    QFile file(QStringLiteral(BRISVANE_TEST_DATA "/soap/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(name));
    return file.readAll();
}

// What readBack pulls out of an envelope. The first two fields are "namespace|name" of the first
// and second elements. The wrapper fields hold the third element. Then come three parallel lists,
// one entry per child of the wrapper in document order; each loop step appends to all three, so
// they always have the same length.
struct ReadBack
{
    QString envelopeNs;
    QString bodyNs;
    QString wrapper;
    QString wrapperNs;
    QStringList names;
    QStringList namespaces;
    QStringList texts;
};

// Walks only three levels down and then the wrapper's children. readElementText reads each child
// up to its end tag, so the next readNextStartElement lands on the following sibling, and the loop
// ends at the wrapper's end tag.
ReadBack readBack(const QByteArray &xml)
{
    ReadBack r;
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    r.envelopeNs = reader.namespaceUri().toString() + u'|' + reader.name().toString();
    reader.readNextStartElement();
    r.bodyNs = reader.namespaceUri().toString() + u'|' + reader.name().toString();
    reader.readNextStartElement();
    r.wrapper = reader.name().toString();
    r.wrapperNs = reader.namespaceUri().toString();
    while (reader.readNextStartElement()) {
        r.names.append(reader.name().toString());
        r.namespaces.append(reader.namespaceUri().toString());
        r.texts.append(reader.readElementText());
    }
    // The rest of the document is read so a well-formedness error after the parameters is still
    // reported, not only one inside them.
    while (!reader.atEnd())
        reader.readNext();
    // Putting the error into wrapper makes the wrapper comparison fail and print the reader's
    // reason.
    if (reader.hasError())
        r.wrapper = u"ERROR: "_s + reader.errorString();
    return r;
}

// A listening socket on 127.0.0.1 with a port of its own.
struct LoopbackListener
{
    // sin_port stays 0 from the zeroing below, so bind takes any free port, and getsockname reads
    // back which one the kernel chose.
    LoopbackListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        // The port arrives in network byte order; ntohs turns it into the number used in URLs.
        port = ntohs(address.sin_port);
        ::listen(fd, 8);
    }
    // Copies are deleted so the descriptor is closed exactly once, by the one owner.
    ~LoopbackListener() { ::close(fd); }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    int fd = -1;
    int port = 0;
};

// The length of the request at the head of `pending`, headers and body, or -1 while its headers
// have not all come.
qsizetype requestLength(const QByteArray &pending)
{
    // Lower-casing the head lets "Content-Length" match in any letter case. Without the header the
    // request is its headers alone. Example: a blank line at index 100 and "Content-Length: 25"
    // give 100 + 4 + 25 = 129. When the header is the last line, no "\r\n" follows it inside head,
    // lineEnd is -1, and mid's negative length takes the rest of head. A value that is not a
    // number reads as 0.
    const qsizetype end = pending.indexOf("\r\n\r\n");
    if (end < 0)
        return -1;
    const QByteArray head = pending.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qsizetype lineEnd = head.indexOf("\r\n", at);
    return end + 4 + (at < 0 ? 0 : head.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong());
}

// The service's answer to VersionInfo, naming `version`; with `close` it ends the connection.
QByteArray versionInfoAnswer(const QByteArray &version, bool close)
{
    // Content-Length is counted from the body's bytes, so the client reads exactly this envelope.
    // With close, "Connection: close" tells the client not to use the connection again.
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                            "<VersionInfoResponse xmlns=\"http://tempuri.org/\"><VersionInfoResult>"
                            + version + "</VersionInfoResult></VersionInfoResponse></soap:Body></soap:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
           + QByteArray::number(body.size()) + (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
}

// A forward proxy on 127.0.0.1 that takes each request, remembers its request line and answers
// every call itself, so a test sees whether a call went through it.
class FakeProxy
{
public:
    // m_thread is declared last, so the listener, the stop flag, the mutex and the list are all
    // built before serve starts; it must stay the last member.
    FakeProxy() : m_thread([this] { serve(); }) {}
    // serve wakes at least every 50 ms to check m_stop, so join returns soon after. The listener
    // is closed only after the thread has ended.
    ~FakeProxy()
    {
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_listener.port; }
    // Returns a copy taken under the lock, because the serving thread appends to the list at any
    // time.
    QList<QByteArray> requestLines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // Serves one connection at a time. It reads until requestLength says the whole request is in,
    // or the peer closes. It records the first line and answers with "from the proxy" without
    // forwarding anything. For a proxied call that line carries the absolute URL, which
    // systemProxyIsFollowed compares.
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listener.fd, POLLIN, 0};
            // The 50 ms poll is what lets the loop see m_stop. A time-out or a poll error just
            // goes round again.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listener.fd, nullptr, nullptr);
            if (fd < 0)
                continue;
            QByteArray request;
            char buffer[4096];
            qsizetype needed = -1;
            // needed stays -1 until the blank line after the headers has arrived.
            while (needed < 0 || request.size() < needed) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
                needed = requestLength(request);
            }
            {
                std::lock_guard lock(m_mutex);
                // For a request with no line break, left(-1) keeps the whole of it, and an empty
                // request records an empty line.
                m_lines.append(request.left(request.indexOf("\r\n")));
            }
            const QByteArray answer = versionInfoAnswer("from the proxy", true);
            ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    const LoopbackListener m_listener;
    std::atomic_bool m_stop{false};
    // mutable so the const requestLines can lock it; it guards m_lines, the only state both
    // threads touch besides the atomic flag.
    mutable std::mutex m_mutex;
    QList<QByteArray> m_lines;
    std::thread m_thread;
};

// A SOAP endpoint on 127.0.0.1 that counts the connections it accepts. It serves the requests of
// one connection after another; with closeEach it closes every connection after one answer.
class CountingServer
{
public:
    // As in FakeProxy, the thread member comes last so all the state serve uses exists before it
    // runs.
    explicit CountingServer(bool closeEach) : m_closeEach(closeEach), m_thread([this] { serve(); }) {}
    ~CountingServer()
    {
        m_stop = true;
        m_thread.join();
    }
    QString url() const { return u"http://127.0.0.1:%1/Service.asmx"_s.arg(m_listener.port); }
    // Atomic counters, read by the test thread while the server thread increments them.
    int connections() const { return m_connections; }
    int requests() const { return m_requests; }

private:
    // Waits for fd to become readable, giving up when the server stops.
    bool readable(int fd) const
    {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }

    // For each accepted connection it serves request after request. It gathers bytes until one
    // whole request is in pending, drops exactly that request, counts it and answers "3.0". With
    // m_closeEach the answer says Connection: close and the connection ends. Otherwise it waits
    // for the next request until the peer closes or the server stops. Three calls give 1
    // connection when kept open and 3 when closed each time, with 3 requests either way.
    void serve()
    {
        while (readable(m_listener.fd)) {
            const int fd = ::accept(m_listener.fd, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            QByteArray pending;
            bool open = true;
            while (open) {
                // Measured before any read, so a request that already came in with the previous
                // one is served without waiting for more bytes.
                qsizetype needed = requestLength(pending);
                while ((needed < 0 || pending.size() < needed) && open) {
                    char buffer[4096];
                    // When the server is stopping, readable returns false and n is 0, which is
                    // handled like the peer closing.
                    const ssize_t n = readable(fd) ? ::recv(fd, buffer, sizeof buffer, 0) : 0;
                    if (n <= 0)
                        open = false;
                    else
                        pending.append(buffer, n);
                    needed = requestLength(pending);
                }
                if (!open)
                    break;
                // Removes only the served request, keeping any bytes of the next one that came in
                // the same read.
                pending.remove(0, needed);
                ++m_requests;
                const QByteArray answer = versionInfoAnswer("3.0", m_closeEach);
                ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
                // Closing after each answer matches the Connection: close header that
                // versionInfoAnswer wrote.
                open = !m_closeEach;
            }
            ::close(fd);
        }
    }

    const bool m_closeEach;
    const LoopbackListener m_listener;
    std::atomic_bool m_stop{false};
    std::atomic_int m_connections{0};
    std::atomic_int m_requests{0};
    std::thread m_thread;
};

// Sets the proxy variables of the process for a scope and puts the earlier ones back.
class ProxyEnvironment
{
public:
    // Each listed variable that is set is saved and then unset, so a call sees only what values
    // gives, not the proxy settings of the machine running the tests. Then values are set.
    explicit ProxyEnvironment(const QHash<QByteArray, QByteArray> &values)
    {
        for (const char *name : Names) {
            if (qEnvironmentVariableIsSet(name))
                m_saved.insert(name, qgetenv(name));
            qunsetenv(name);
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            qputenv(it.key().constData(), it.value());
    }
    // Unsets every listed name and puts back only the saved ones, so a variable that was unset
    // before the scope ends unset again. The destructor resets only the names in Names.
    ~ProxyEnvironment()
    {
        for (const char *name : Names)
            qunsetenv(name);
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
            qputenv(it.key().constData(), it.value());
    }

private:
    // The names cleared on entry and reset on exit.
    static constexpr const char *Names[] = {"http_proxy", "https_proxy", "no_proxy", "all_proxy",
                                            "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY"};
    // Holds only the variables that were set on entry, with their values.
    QHash<QByteArray, QByteArray> m_saved;
};

} // namespace

// All tests share one OperatorSim, started in initTestCase. A test that gives the sim a canned
// answer or a failure resets it afterwards, so later tests meet its ordinary behaviour.
class TestSoap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void envelopeCarriesParametersInOrder_data();
    void envelopeCarriesParametersInOrder();
    void envelopeTypes();

    void answers_data();
    void answers();
    void outcomeOfAFailedAnswer_data();
    void outcomeOfAFailedAnswer();
    void submissionUnderHttpError_data();
    void submissionUnderHttpError();

    void resultFieldsThroughService_data();
    void resultFieldsThroughService();

    void submissionAnswers_data();
    void submissionAnswers();
    void shownTextCut_data();
    void shownTextCut();
    void serviceTextsReachTheCallerCut_data();
    void serviceTextsReachTheCallerCut();

    void refusedConnection();
    void answerThatNeverComes();
    void headerLineTooLong();
    void answerThatTricklesEndsAtTheCallLimit();
    void callsOfARunShareOneConnection_data();
    void callsOfARunShareOneConnection();
    void stalledAnswerOnAKeptConnection();
    void systemProxyIsFollowed_data();
    void systemProxyIsFollowed();
    void unsendableCharactersAreRefused_data();
    void unsendableCharactersAreRefused();
    void headersAndActionOnTheWire();

private:
    OperatorSim m_sim;
};

void TestSoap::initTestCase()
{
    // A failure in initTestCase makes QtTest skip every test, and errorText says why the sim did
    // not start.
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
}

void TestSoap::envelopeCarriesParametersInOrder_data()
{
    // The rows cover empty text, non-ASCII, markup characters, a CR LF pair with trailing blanks,
    // and characters outside the basic plane. Each must read back unchanged, so the envelope
    // escapes what it must and keeps every blank.
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"hello"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("chinese") << u"您好，中文短信【测试】"_s;
    QTest::newRow("markup") << u"<a href=\"x\">&amp; ' ]]>"_s;
    QTest::newRow("line breaks") << u"第一行\r\n第二行\n\tend  "_s;
    QTest::newRow("supplementary") << u"emoji 😀 𠀀"_s;
}

void TestSoap::envelopeCarriesParametersInOrder()
{
    QFETCH(QString, text);
    SoapRequest request(u"http://tempuri.org/"_s, u"g_Submit"_s);
    request.addString(u"sname"_s, u"demo"_s).addString(u"smsg"_s, text).addString(u"scorpid"_s, QString());
    // The action is the namespace followed directly by the operation name, with nothing added
    // between them.
    QCOMPARE(request.soapAction(), u"http://tempuri.org/g_Submit"_s);

    const ReadBack r = readBack(request.envelope());
    QCOMPARE(r.envelopeNs, u"http://schemas.xmlsoap.org/soap/envelope/|Envelope"_s);
    QCOMPARE(r.bodyNs, u"http://schemas.xmlsoap.org/soap/envelope/|Body"_s);
    QCOMPARE(r.wrapper, u"g_Submit"_s);
    QCOMPARE(r.wrapperNs, u"http://tempuri.org/"_s);
    // The parameters appear in the order of the addString calls, and each is in the request's
    // namespace, not in the SOAP one.
    QCOMPARE(r.names, (QStringList{u"sname"_s, u"smsg"_s, u"scorpid"_s}));
    QCOMPARE(r.namespaces, QStringList(3, u"http://tempuri.org/"_s));
    QCOMPARE(r.texts, (QStringList{u"demo"_s, text, QString()}));
}

void TestSoap::envelopeTypes()
{
    QByteArray bytes;
    // Because 7 is odd, i * 7 modulo 256 runs through all 256 byte values in the first 256 steps,
    // so the Base64 round trip covers every byte, 0 and 0x80 to 0xFF included.
    for (int i = 0; i < 1000; ++i)
        bytes.append(char(i * 7));
    // An offset of 8 * 3600 = 28800 seconds must be written as "+08:00" after the local time, not
    // converted to UTC.
    const QDateTime when(QDate(2024, 5, 20), QTime(8, 30, 5), QTimeZone(8 * 3600));
    SoapRequest request(u"http://mmswebinterface.org/"_s, u"X"_s);
    request.addBase64(u"EmsBuffer"_s, bytes).addInt(u"minid"_s, -42).addDateTime(u"at"_s, when);
    const ReadBack r = readBack(request.envelope());
    QCOMPARE(r.texts.size(), 3);
    QCOMPARE(QByteArray::fromBase64(r.texts.at(0).toLatin1()), bytes);
    QCOMPARE(r.texts.at(1), u"-42"_s);
    QCOMPARE(r.texts.at(2), u"2024-05-20T08:30:05+08:00"_s);
}

void TestSoap::answers_data()
{
    // kind -1 means parseAnswer must accept the answer; otherwise it is the SoapError kind
    // expected. textPart is the ErrorMessage of an accepted answer, or a piece of the error's
    // message.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("kind");  // -1: accepted
    QTest::addColumn<QString>("textPart");

    // The three accepted rows carry the same text behind a byte order mark and behind a declared
    // gb2312 encoding; each must decode to the same string.
    QTest::newRow("ok") << u"login_ok.xml"_s << 200 << -1 << u"登录成功 & 欢迎"_s;
    QTest::newRow("byte order mark") << u"login_ok_bom.xml"_s << 200 << -1 << u"登录成功 & 欢迎"_s;
    QTest::newRow("gb2312 declared") << u"login_ok_gb2312.xml"_s << 200 << -1 << u"登录成功 & 欢迎"_s;
    // A fault is read as a fault on 500 and on 200 alike.
    QTest::newRow("fault 1.1 on 500") << u"fault11.xml"_s << 500 << int(SoapError::Fault) << u"数据库连接失败"_s;
    QTest::newRow("fault 1.1 on 200") << u"fault11.xml"_s << 200 << int(SoapError::Fault) << u"数据库连接失败"_s;
    QTest::newRow("fault 1.2") << u"fault12.xml"_s << 500 << int(SoapError::Fault) << u"服务暂停"_s;
    QTest::newRow("fault without text") << u"fault_empty.xml"_s << 500 << int(SoapError::Fault) << u"无说明"_s;
    QTest::newRow("error page on 500") << u"error_page.html"_s << 500 << int(SoapError::Http) << u"500"_s;
    QTest::newRow("empty on 404") << u"empty.xml"_s << 404 << int(SoapError::Http) << u"404"_s;
    // A non-2xx status without a fault is an Http error naming the status, even when the body is a
    // readable answer.
    QTest::newRow("ok envelope on 503") << u"login_ok.xml"_s << 503 << int(SoapError::Http) << u"503"_s;
    // On 200 a body that cannot be read as the expected answer is Malformed; its message names
    // what was missing or wrong.
    QTest::newRow("error page on 200") << u"error_page.html"_s << 200 << int(SoapError::Malformed) << u"html"_s;
    QTest::newRow("empty on 200") << u"empty.xml"_s << 200 << int(SoapError::Malformed) << u"应答为空"_s;
    QTest::newRow("truncated") << u"login_truncated.xml"_s << 200 << int(SoapError::Malformed) << u"无法识别"_s;
    QTest::newRow("trailing garbage") << u"login_trailing_garbage.xml"_s << 200 << int(SoapError::Malformed)
                                      << u"无法识别"_s;
    QTest::newRow("no envelope") << u"wrong_root.xml"_s << 200 << int(SoapError::Malformed) << u"LoginResponse"_s;
    QTest::newRow("no body") << u"no_body.xml"_s << 200 << int(SoapError::Malformed) << u"Body"_s;
    QTest::newRow("answer of another operation") << u"other_operation.xml"_s << 200 << int(SoapError::Malformed)
                                                 << u"LoginResponse"_s;
    QTest::newRow("nested too deeply") << u"deep_nesting.xml"_s << 200 << int(SoapError::Malformed)
                                       << u"deeply"_s;
}

void TestSoap::answers()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(int, kind);
    QFETCH(QString, textPart);
    try {
        // parseAnswer either returns the answer or throws. In the try branch QCOMPARE(kind, -1)
        // fails a row that expected an error; the catch branch fails a row that expected an
        // answer.
        const SoapNode answer = SoapClient::parseAnswer(soapFile(file), status, u"Login"_s);
        QCOMPARE(kind, -1);
        const SoapNode *result = soapResult(answer, u"Login"_s);
        QVERIFY(result);
        QCOMPARE(result->child(u"head")->childText(u"ErrorMessage"), textPart);
        QCOMPARE(result->childText(u"body"), u"示范"_s);
    } catch (const SoapError &e) {
        QVERIFY2(kind != -1, qPrintable(e.message()));
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.message().contains(textPart), qPrintable(e.message()));
    }
}

// Whether a submission that failed this way may still have been accepted by the service.
void TestSoap::outcomeOfAFailedAnswer_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("unknown");

    // From the rows: a fault is a known failure on any status; a 5xx without a fault, even with a
    // readable or empty body, and an unreadable 200 leave the outcome unknown; 4xx without a fault
    // is a known failure.
    QTest::newRow("fault") << u"fault11.xml"_s << 500 << false;
    QTest::newRow("fault on 200") << u"fault11.xml"_s << 200 << false;
    // A server error without a fault says nothing of what the service did before it broke.
    QTest::newRow("error page on 500") << u"error_page.html"_s << 500 << true;
    QTest::newRow("service unavailable") << u"error_page.html"_s << 503 << true;
    QTest::newRow("readable answer on 500") << u"login_ok.xml"_s << 500 << true;
    QTest::newRow("truncated on 500") << u"login_truncated.xml"_s << 500 << true;
    QTest::newRow("not found") << u"empty.xml"_s << 404 << false;
    QTest::newRow("error page on 400") << u"error_page.html"_s << 400 << false;
    QTest::newRow("readable answer on 403") << u"login_ok.xml"_s << 403 << false;
    QTest::newRow("bad gateway") << u"error_page.html"_s << 502 << true;
    QTest::newRow("gateway time-out") << u"error_page.html"_s << 504 << true;
    QTest::newRow("gateway time-out, empty") << u"empty.xml"_s << 504 << true;
    QTest::newRow("unreadable on 200") << u"login_truncated.xml"_s << 200 << true;
}

void TestSoap::outcomeOfAFailedAnswer()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(bool, unknown);
    try {
        // Every row must throw; reaching the QFAIL means the failure came through as an answer.
        SoapClient::parseAnswer(soapFile(file), status, u"Login"_s);
        QFAIL("the failure reached the caller as an answer");
    } catch (const SoapError &e) {
        QCOMPARE(e.outcomeUnknown(), unknown);
    }
}

// A submission answered with an HTTP error: a body that says the package was accepted, or a
// server error without a fault, may mean the service kept the package, so the outcome is
// unknown; a fault, or a client error whose body says nothing of an acceptance, is a failure.
void TestSoap::submissionUnderHttpError_data()
{
    QTest::addColumn<bool>("mms");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<QString>("textPart");

    // Each row is built twice, once for the SMS and once for the MMS operation, and its name
    // begins with "sms" or "mms". An acceptance row expects the package id in the message; the
    // other rows expect the status number or the fault text.
    for (const bool mms : {false, true}) {
        const QString operation = mms ? u"SubmitMmsWithEms"_s : u"g_Submit"_s;
        const QByteArray accepted = SubmitAnswers::accepted(u"P-8812"_s, operation);
        const QByteArray refused = SubmitAnswers::refused(u"余额不足"_s, operation);
        QByteArray fault = soapFile(u"fault11.xml"_s);
        const char *service = mms ? "mms" : "sms";
        QTest::addRow("%s: acceptance on 500", service) << mms << 500 << accepted << true << u"P-8812"_s;
        QTest::addRow("%s: acceptance on 400", service) << mms << 400 << accepted << true << u"P-8812"_s;
        QTest::addRow("%s: refusal on 503", service) << mms << 503 << refused << true << u"503"_s;
        QTest::addRow("%s: error page on 500", service)
            << mms << 500 << soapFile(u"error_page.html"_s) << true << u"500"_s;
        QTest::addRow("%s: empty on 502", service) << mms << 502 << QByteArray() << true << u"502"_s;
        QTest::addRow("%s: fault on 500", service) << mms << 500 << fault << false << u"数据库连接失败"_s;
        QTest::addRow("%s: refusal on 400", service) << mms << 400 << refused << false << u"400"_s;
        QTest::addRow("%s: error page on 404", service)
            << mms << 404 << soapFile(u"error_page.html"_s) << false << u"404"_s;
        // An acceptance that names no usable package says nothing of it, whatever the status.
        QTest::addRow("%s: acceptance without id on 400", service)
            << mms << 400 << SubmitAnswers::answer(u"no_msgid.xml"_s, operation) << true << u"MsgID"_s;
    }
}

void TestSoap::submissionUnderHttpError()
{
    QFETCH(bool, mms);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, unknown);
    QFETCH(QString, textPart);
    const QString operation = mms ? u"SubmitMmsWithEms"_s : u"g_Submit"_s;
    // The canned answer holds until reset, and the scope guard below resets it.
    QVERIFY(m_sim.setCannedAnswer(operation, body, status));
    // qScopeGuard runs when the function returns, also on the early return of a failed QFETCH,
    // QCOMPARE or QFAIL, so a canned answer never carries over into the next row.
    const auto reset = qScopeGuard([this] { QVERIFY(m_sim.reset()); });
    try {
        const CSubmitState state = mms
            ? GetMmsWebInterfaceSoap(false, m_sim.mmsUrl())
                  ->SubmitMmsWithEms(u"demo"_s, u"demo123"_s, QString(), u"1001"_s, u"13800138000"_s, u"主题"_s,
                                     QByteArray("package"))
            : GetService1Soap(false, m_sim.smsUrl())
                  ->g_Submit(u"demo"_s, u"demo123"_s, QString(), u"1001"_s, u"13800138000"_s, u"内容"_s);
        // Only reached when the service call returned; the message shows what was read from the
        // answer.
        QFAIL(qPrintable(u"read as an answer, State %1, MsgID %2"_s.arg(state.State).arg(state.MsgID)));
    } catch (const SoapError &e) {
        QCOMPARE(e.outcomeUnknown(), unknown);
        QVERIFY2(e.message().contains(textPart), qPrintable(e.message()));
    }
}

void TestSoap::resultFieldsThroughService_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");  // -1: accepted
    QTest::addColumn<bool>("hasHead");

    // hasHead tells whether the Login result holds a head; a nil head must read as an empty
    // optional, not as an error.
    QTest::newRow("complete") << u"login_ok.xml"_s << -1 << true;
    QTest::newRow("nil head") << u"login_nil_head.xml"_s << -1 << false;
    QTest::newRow("no result") << u"login_no_result.xml"_s << int(SoapError::Malformed) << false;
    QTest::newRow("status not a number") << u"bad_integer.xml"_s << int(SoapError::Malformed) << false;
}

void TestSoap::resultFieldsThroughService()
{
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(bool, hasHead);
    // Going through the Login wrapper instead of parseAnswer also tests how the result's fields
    // are read.
    QVERIFY(m_sim.setCannedAnswer(u"Login"_s, soapFile(file)));
    try {
        const LoginResult r = GetWebInfoSoap(false, m_sim.webInfoUrl())->Login(u"demo"_s, u"x"_s);
        QCOMPARE(kind, -1);
        QCOMPARE(r.head.has_value(), hasHead);
    } catch (const SoapError &e) {
        QCOMPARE(int(e.kind()), kind);
        // An answer that came but cannot be read may still mean the service acted.
        QVERIFY(e.outcomeUnknown());
    }
    QVERIFY(m_sim.reset());
}

// What a submission answer says: accepted with an id, refused with a text, or nothing usable.
// An answer that does not say what became of the package is never read as accepted (a missing
// State used to read as 0) nor as refused: the service may have taken the package.
void TestSoap::submissionAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    // The columns: state and msgId are checked only when problem is empty, that is when the answer
    // must be read.
    QTest::addColumn<int>("state");     // the State read; unused when the answer is unusable
    QTest::addColumn<QString>("msgId");
    QTest::addColumn<QString>("problem");  // part of the error text; empty: the answer is read

    // Fixtures of this test live in the submit subfolder.
    auto file = [](const char *name) { return soapFile(u"submit/"_s + QString::fromLatin1(name)); };
    // An id of 50 characters is accepted, and the "MsgID of 51" row is refused: 50 is the longest
    // id taken.
    QTest::newRow("accepted, id of the column's length") << file("accepted_id_50.xml") << 0 << QString(50, u'9')
                                                         << QString();
    QTest::newRow("refused without an id") << file("refused_no_msgid.xml") << -6 << QString() << QString();
    QTest::newRow("no State, a refusal text") << file("no_state.xml") << 0 << QString() << u"State"_s;
    QTest::newRow("empty result") << file("empty_result.xml") << 0 << QString() << u"State"_s;
    QTest::newRow("nil State") << file("nil_state.xml") << 0 << QString() << u"State"_s;
    QTest::newRow("State no number") << file("state_not_integer.xml") << 0 << QString() << u"State"_s;
    QTest::newRow("accepted without MsgID") << file("no_msgid.xml") << 0 << QString() << u"MsgID"_s;
    QTest::newRow("accepted, empty MsgID") << file("empty_msgid.xml") << 0 << QString() << u"MsgID"_s;
    QTest::newRow("accepted, nil MsgID") << file("nil_msgid.xml") << 0 << QString() << u"MsgID"_s;
    QTest::newRow("accepted, MsgID of 51") << file("msgid_51.xml") << 0 << QString() << u"MsgID"_s;
    QTest::newRow("accepted, blank in MsgID") << file("msgid_blank.xml") << 0 << QString() << u"MsgID"_s;
    QTest::newRow("accepted, tab in MsgID") << file("msgid_tab.xml") << 0 << QString() << u"MsgID"_s;
    QTest::newRow("accepted, MsgID not ASCII") << file("msgid_not_ascii.xml") << 0 << QString() << u"MsgID"_s;
    // Ten million characters of id: refused without being copied into the text.
    QByteArray huge = file("accepted_id_50.xml");
    // Replaces the 50-character id with 10 000 000 characters; the length check on the message
    // shows the id was not copied into it.
    huge.replace(QByteArray(50, '9'), QByteArray(10'000'000, '7'));
    QTest::newRow("accepted, MsgID of 10 MB") << huge << 0 << QString() << u"MsgID"_s;
    // SOAP allows no document type in an envelope: its entity, used in the id a thousand times,
    // would stand for four million characters.
    QByteArray entity = file("accepted_id_50.xml");
    // Inserts the document type just before the envelope's start tag; this relies on the fixture
    // having "<soap:Envelope" at the start of a line.
    entity.replace("\n<soap:Envelope", QByteArray("\n" + HostileXml::doctype("soap:Envelope") + "<soap:Envelope"));
    entity.replace(QByteArray(50, '9'), HostileXml::entityUses());
    QTest::newRow("document type with an entity") << entity << 0 << QString() << XmlLimits::doctypeText();
    // Checking each attribute against all before it costs the square of their number.
    const auto withAttributes = [&file](int count) {
        return file("accepted_id_50.xml")
            .replace("<g_SubmitResult>", QByteArray("<g_SubmitResult" + HostileXml::attributes(count) + ">"));
    };
    QTest::newRow("as many attributes as an element may have")
        << withAttributes(XmlLimits::MaxAttributesPerElement) << 0 << QString(50, u'9') << QString();
    QTest::newRow("a hundred thousand attributes on the result")
        << withAttributes(100000) << 0 << QString() << XmlLimits::tooManyAttributesText();
    // Past a bound of size or scope an answer is refused, with the same words whichever reader
    // met it: the quick one and the stream reader it falls back on share their limits.
    const auto withResultTag = [&file](const QByteArray &inTag, const QByteArray &inResult = QByteArray()) -> QByteArray {
        return file("accepted_id_50.xml").replace("<g_SubmitResult>", QByteArray("<g_SubmitResult" + inTag + '>' + inResult));
    };
    // A self-closing element whose name is nameLength letters 'n'.
    const auto element = [](qsizetype nameLength) -> QByteArray { return '<' + QByteArray(nameLength, 'n') + "/>"; };
    QTest::newRow("a name as long as allowed")
        << withResultTag(QByteArray(), element(XmlLimits::MaxNameLength)) << 0 << QString(50, u'9') << QString();
    // One past MaxNameLength is refused, so the bound is inclusive.
    QTest::newRow("a name one longer")
        << withResultTag(QByteArray(), element(XmlLimits::MaxNameLength + 1)) << 0 << QString()
        << XmlLimits::nameTooLongText();
    // A name of 5000 letters has to be refused with the same text as the name just over the bound.
    QTest::newRow("a name past the stream reader's own bound")
        << withResultTag(QByteArray(), element(5000)) << 0 << QString() << XmlLimits::nameTooLongText();
    QTest::newRow("an attribute past the bound")
        << withResultTag(" v=\"" + QByteArray(XmlLimits::MaxAttributeValueLength + 1, 'x') + '"') << 0 << QString()
        << XmlLimits::valueTooLongText();
    // The envelope declares two prefixes and the answer its default namespace.
    constexpr int declaredAbove = 3;
    // With the three declarations above, MaxNamespacesInScope - 3 on the result fills the scope
    // exactly, which is still allowed; the next row adds one more.
    QTest::newRow("as many declarations in scope as allowed")
        << withResultTag(HostileXml::declarations(XmlLimits::MaxNamespacesInScope - declaredAbove)) << 0
        << QString(50, u'9') << QString();
    QTest::newRow("one declaration more")
        << withResultTag(HostileXml::declarations(XmlLimits::MaxNamespacesInScope - declaredAbove + 1)) << 0
        << QString() << XmlLimits::tooManyNamespacesText();
    // MaxAnswerElements copies of <x/> together with the envelope, body, response and result
    // elements around them go past the limit on elements.
    QTest::newRow("a million and one empty elements")
        << withResultTag(QByteArray(), QByteArray("<x/>").repeated(SoapClient::MaxAnswerElements)) << 0 << QString()
        << SoapClient::tooManyElementsText();
}

void TestSoap::submissionAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, state);
    QFETCH(QString, msgId);
    QFETCH(QString, problem);
    try {
        // Status 200 throughout, so each refusal here comes from the answer's content, not from
        // HTTP.
        const SoapNode node = SoapClient::parseAnswer(answer, 200, u"g_Submit"_s);
        const SoapNode *result = soapResult(node, u"g_Submit"_s);
        QVERIFY(result);
        const CSubmitState read = readSubmitState(*result);
        QVERIFY2(problem.isEmpty(), "an answer that says nothing was read");
        QCOMPARE(read.State, state);
        QCOMPARE(read.MsgID, msgId);
    } catch (const SoapError &e) {
        QVERIFY2(!problem.isEmpty(), qPrintable(e.message()));
        QCOMPARE(e.kind(), SoapError::Malformed);
        QVERIFY(e.outcomeUnknown());
        QVERIFY2(e.message().contains(problem), qPrintable(e.message()));
        // No refusal text may exceed ShownText::MaxLength, however long the value it complains
        // about.
        QVERIFY(e.message().size() <= ShownText::MaxLength);
    }
}

void TestSoap::shownTextCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // MaxLength copies of a character from the basic plane, one UTF-16 unit each, so the length
    // counts characters here.
    const QString full(ShownText::MaxLength, u'字');
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("just fits") << full << full;
    // One too many keeps MaxLength - 1 characters and adds the ellipsis, so the shown text is
    // again exactly MaxLength long.
    QTest::newRow("one too many") << full + u'x' << full.left(ShownText::MaxLength - 1) + u'…';
    // A pair of surrogates (one character) stays whole or goes whole.
    const QString pairAtCut = QString(ShownText::MaxLength - 2, u'a') + u"😀😀"_s;
    QTest::newRow("surrogate pair at the cut") << pairAtCut << QString(ShownText::MaxLength - 2, u'a') + u'…';
}

void TestSoap::shownTextCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ShownText::cut(text), shown);
}

// A service text of any length reaches the caller at a readable length: a fault, the refusal
// text of a login or of a submission.
void TestSoap::serviceTextsReachTheCallerCut_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    // The same 20 000 000 'x' serve all rows; the two refusal rows take the first 10 000 000 of
    // them.
    const QByteArray huge(20'000'000, 'x');
    QTest::newRow("fault of 20 MB") << u"Login"_s
                                    << "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                       "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>"
                                           + huge + "</faultstring></soap:Fault></soap:Body></soap:Envelope>"
                                    << 500;
    QTest::newRow("login refusal of 10 million characters")
        << u"Login"_s
        << "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<LoginResponse xmlns=\"http://tempuri.org/\"><LoginResult><head><ProcessStatus>1</ProcessStatus>"
           "<ErrorType>1</ErrorType><ErrorMessage>"
               + huge.left(10'000'000) + "</ErrorMessage></head><body/></LoginResult></LoginResponse></soap:Body></soap:Envelope>"
        << 200;
    QByteArray refusal = soapFile(u"submit/refused_no_msgid.xml"_s);
    // Replaces the fixture's text with ten million 'x', keeping the rest of the refusal answer.
    refusal.replace("账户余额不足", huge.left(10'000'000));
    QTest::newRow("submission refusal of 10 million characters") << u"g_Submit"_s << refusal << 200;
}

void TestSoap::serviceTextsReachTheCallerCut()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    // g_Submit goes through the SMS service; every other operation goes through Login. A fault
    // arrives as a thrown SoapError.
    const bool sms = operation == u"g_Submit"_s;
    QVERIFY(m_sim.setCannedAnswer(operation, answer, status));
    QString text;
    try {
        if (sms) {
            const CSubmitState s = GetService1Soap(false, m_sim.smsUrl())
                                       ->g_Submit(u"demo"_s, u"demo123"_s, QString(), u"1001"_s, u"13800138000"_s,
                                                  u"x"_s);
            // The refusal fixture reads as State -6, and its text comes back in MsgState.
            QCOMPARE(s.State, -6);
            text = s.MsgState;
        } else {
            const LoginResult r = GetWebInfoSoap(false, m_sim.webInfoUrl())->Login(u"demo"_s, u"x"_s);
            QVERIFY(r.head.has_value());
            QCOMPARE(r.head->ProcessStatus, 1);
            text = r.head->ErrorMessage;
        }
    } catch (const SoapError &e) {
        QCOMPARE(e.kind(), SoapError::Fault);
        text = e.message();
        // what() is bytes, not UTF-16 units; the bound allows three bytes for each unit of the cut
        // message.
        QVERIFY(QByteArray(e.what()).size() <= ShownText::MaxLength * 3);
    }
    QVERIFY(m_sim.reset());
    // Whichever way the text came, it is cut to exactly MaxLength, with the last 'x' kept before
    // the ellipsis.
    QCOMPARE(text.size(), ShownText::MaxLength);
    QVERIFY(text.endsWith(u"x…"_s));
}

void TestSoap::refusedConnection()
{
    // A port that was just free: nothing listens there.
    const int port = OperatorSim::freePort();

    SoapClient client;
    client.setEndpoint(QUrl(u"http://127.0.0.1:%1/Service.asmx"_s.arg(port)));
    try {
        client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
        QFAIL("a refused connection was taken as an answer");
    } catch (const SoapError &e) {
        QCOMPARE(e.kind(), SoapError::Transport);
        // A refused connection means nothing was sent, so the outcome is known; the message names
        // the address it tried.
        QVERIFY(!e.outcomeUnknown());
        QVERIFY2(e.message().contains(u"127.0.0.1:%1"_s.arg(port)), qPrintable(e.message()));
    }
}

void TestSoap::answerThatNeverComes()
{
    // With "hang" the sim takes the call and never answers it.
    QVERIFY(m_sim.setFailure(u"VersionInfo"_s, u"hang"_s));
    SoapClient client;
    client.setEndpoint(QUrl(m_sim.smsUrl()));
    // 300 ms without a byte ends the call, keeping the test short.
    client.setStallTimeout(300);
    try {
        client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
        QFAIL("a stalled answer was taken as an answer");
    } catch (const SoapError &e) {
        QCOMPARE(e.kind(), SoapError::Timeout);
        // The request was sent before the wait began, so the service may have acted; the outcome
        // is unknown.
        QVERIFY(e.outcomeUnknown());
        QVERIFY2(e.message().contains(u"超时"_s), qPrintable(e.message()));
    }
    QVERIFY(m_sim.reset());
}

// A header line longer than the HTTP layer holds is told as such, with the limit, not as the
// layer running out of memory.
void TestSoap::headerLineTooLong()
{
    // With "longheader" the sim answers with a header line past the 100 KB bound named in the
    // expected text.
    QVERIFY(m_sim.setFailure(u"VersionInfo"_s, u"longheader"_s));
    SoapClient client;
    client.setEndpoint(QUrl(m_sim.smsUrl()));
    try {
        client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
        QFAIL("an answer with an overlong header line was taken");
    } catch (const SoapError &e) {
        // endsWith, not contains: the message must end with the text naming the bound.
        QVERIFY2(e.message().endsWith(u"应答头中有一行超过 100 KB"_s), qPrintable(e.message()));
    }
    QVERIFY(m_sim.reset());
}

// A service that sends its answer one byte at a time never stalls; the whole-call limit ends
// the call, and since the request had left, the outcome is unknown.
void TestSoap::answerThatTricklesEndsAtTheCallLimit()
{
    // With "trickle" the sim sends its answer one byte at a time.
    QVERIFY(m_sim.setFailure(u"VersionInfo"_s, u"trickle"_s));
    SoapClient client;
    client.setEndpoint(QUrl(m_sim.smsUrl()));
    // The stall limit of 1.5 s is longer than the 1 s call limit, so only the call limit can end
    // this call.
    client.setStallTimeout(1500);
    client.setCallTimeout(1000);
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
        QFAIL("an answer cut off by the call limit was taken as an answer");
    } catch (const SoapError &e) {
        QCOMPARE(e.kind(), SoapError::Timeout);
        QVERIFY(e.outcomeUnknown());
        QVERIFY2(e.message().contains(u"超时"_s), qPrintable(e.message()));
    }
    // The answer alone would take well over a minute at that pace; the bound sits far from both
    // that and the 1 s limit, so a loaded machine cannot fail it and a call that runs on still does.
    QVERIFY2(elapsed.elapsed() < 45000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(m_sim.reset());
}

// Calls one after another on a thread go over one connection, as long as the service keeps it
// open; a service that closes it after each answer still gets every call.
void TestSoap::callsOfARunShareOneConnection_data()
{
    QTest::addColumn<bool>("closeEach");
    QTest::addColumn<int>("connections");
    // Three calls on a kept connection use one connection; when each answer closes it, each call
    // opens its own.
    QTest::newRow("kept open") << false << 1;
    QTest::newRow("closed after each answer") << true << 3;
}

void TestSoap::callsOfARunShareOneConnection()
{
    QFETCH(bool, closeEach);
    QFETCH(int, connections);
    CountingServer server(closeEach);
    SoapClient client;
    client.setEndpoint(QUrl(server.url()));
    // Three calls in turn on one client, each checked for the server's "3.0".
    for (int i = 0; i < 3; ++i) {
        const SoapNode answer = client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
        QCOMPARE(soapResult(answer, u"VersionInfo"_s)->text, u"3.0"_s);
    }
    QCOMPARE(server.requests(), 3);
    QCOMPARE(server.connections(), connections);
}

// A connection kept from an earlier call was connected before the call began: an answer that
// then never comes still ends at the stall time-out, as a call whose request had left.
void TestSoap::stalledAnswerOnAKeptConnection()
{
    SoapClient client;
    client.setEndpoint(QUrl(m_sim.smsUrl()));
    client.setStallTimeout(300);
    // A first call that succeeds leaves the connection open for the next one.
    client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
    QVERIFY(m_sim.setFailure(u"VersionInfo"_s, u"hang"_s));
    try {
        client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
        QFAIL("a stalled answer was taken as an answer");
    } catch (const SoapError &e) {
        QCOMPARE(e.kind(), SoapError::Timeout);
        QVERIFY(e.outcomeUnknown());
    }
    QVERIFY(m_sim.reset());
    // The stalled connection is not used again.
    const SoapNode answer = client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
    // After the time-out the client connects anew, and this call must get a real answer.
    QVERIFY(!soapResult(answer, u"VersionInfo"_s)->text.isEmpty());
}

// Calls take the system's proxy as libcurl reads it: http_proxy for http addresses, unless
// no_proxy names the host.
void TestSoap::systemProxyIsFollowed_data()
{
    // A row's variables are space-separated name=value pairs; PROXY is replaced by the fake
    // proxy's URL before they are set.
    QTest::addColumn<QString>("variables");  // name=value pairs, "PROXY" standing for the proxy
    QTest::addColumn<QString>("host");       // "operator" (unknown to the resolver) or "sim"
    QTest::addColumn<bool>("throughProxy");
    // "operator.invalid" uses a top-level name that never resolves, so this call can only succeed
    // through the proxy.
    QTest::newRow("http_proxy") << u"http_proxy=PROXY"_s << u"operator"_s << true;
    QTest::newRow("no_proxy names the host") << u"http_proxy=PROXY no_proxy=127.0.0.1"_s << u"sim"_s << false;
    QTest::newRow("no_proxy for every host") << u"http_proxy=PROXY no_proxy=*"_s << u"sim"_s << false;
    QTest::newRow("https_proxy is for https only") << u"https_proxy=PROXY"_s << u"sim"_s << false;
    QTest::newRow("no proxy variables") << QString() << u"sim"_s << false;
}

void TestSoap::systemProxyIsFollowed()
{
    QFETCH(QString, variables);
    QFETCH(QString, host);
    QFETCH(bool, throughProxy);
    FakeProxy proxy;
    QHash<QByteArray, QByteArray> values;
    for (const QString &pair : variables.split(u' ', Qt::SkipEmptyParts)) {
        QString value = pair.section(u'=', 1);
        value.replace(u"PROXY"_s, u"http://127.0.0.1:%1"_s.arg(proxy.port()));
        values.insert(pair.section(u'=', 0, 0).toLatin1(), value.toLatin1());
    }
    // Declared after the proxy, so it is destroyed first: the variables are put back before the
    // proxy thread stops.
    const ProxyEnvironment environment(values);
    const QString endpoint = host == u"sim"_s ? m_sim.smsUrl() : u"http://operator.invalid:8080/Service.asmx"_s;
    SoapClient client;
    client.setEndpoint(QUrl(endpoint));
    client.setConnectTimeout(3000);
    const SoapNode answer = client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
    const QString result = soapResult(answer, u"VersionInfo"_s)->text;
    if (throughProxy) {
        QCOMPARE(result, u"from the proxy"_s);
        // Exactly one request reached the proxy, and in absolute form, the full endpoint URL after
        // POST, as a forward proxy receives it.
        QCOMPARE(proxy.requestLines(), QList<QByteArray>{"POST " + endpoint.toLatin1() + " HTTP/1.1"});
    } else {
        QVERIFY(result != u"from the proxy"_s);
        QVERIFY(proxy.requestLines().isEmpty());
    }
}

// What XML cannot carry is refused before anything is sent, with the place and the character;
// everything XML can carry arrives as it was written.
void TestSoap::unsendableCharactersAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");  // empty: sent as it is
    QTest::newRow("bell") << u"a\u0007b"_s << u"第 2 个字符（U+0007）"_s;
    QTest::newRow("NUL first") << QString(QChar(0)) + u"x"_s << u"第 1 个字符（U+0000）"_s;
    QTest::newRow("vertical tab after Chinese") << u"短信\u000b"_s << u"第 3 个字符（U+000B）"_s;
    QTest::newRow("U+FFFE") << u"x\ufffe"_s << u"第 2 个字符（U+FFFE）"_s;
    QTest::newRow("U+FFFF after an emoji") << u"😀\uffff"_s << u"第 2 个字符（U+FFFF）"_s;
    // A high surrogate with no low one after it is refused like any character XML cannot carry.
    QTest::newRow("half a surrogate pair") << u"ab"_s + QChar(0xD83D) << u"第 3 个字符（U+D83D）"_s;
    // Tab, CR, LF, a surrogate pair and U+FFFD are all allowed, so this row must reach the sim
    // unchanged.
    QTest::newRow("tab, line breaks, emoji, U+FFFD") << u"a\tb\r\nc\n😀\ufffd"_s << QString();
}

void TestSoap::unsendableCharactersAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    SoapClient client;
    client.setEndpoint(QUrl(m_sim.smsUrl()));
    SoapRequest request(u"http://tempuri.org/"_s, u"g_Submit"_s);
    request.addString(u"sname"_s, u"demo"_s).addString(u"spwd"_s, u"demo123"_s).addString(u"scorpid"_s, QString());
    request.addString(u"sprdid"_s, u"1001"_s).addString(u"sdst"_s, u"13800138000"_s).addString(u"smsg"_s, text);
    // The sim's request count before the call; an unchanged count afterwards shows that nothing
    // was sent.
    const qsizetype before = m_sim.requests().size();
    try {
        client.call(request);
        QVERIFY2(refusal.isEmpty(), "a text XML cannot carry was sent");
        // The sim logs each call's arguments; the last g_Submit must carry the text unchanged.
        QCOMPARE(m_sim.requests(u"g_Submit"_s).constLast().value(u"args"_s).toObject().value(u"smsg"_s).toString(), text);
    } catch (const SoapError &e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
        QCOMPARE(e.kind(), SoapError::Unsendable);
        // Refused before sending, so the outcome is known: the service cannot have received
        // anything.
        QVERIFY(!e.outcomeUnknown());
        QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        QCOMPARE(m_sim.requests().size(), before);
    }
}

void TestSoap::headersAndActionOnTheWire()
{
    SoapClient client;
    client.setEndpoint(QUrl(m_sim.smsUrl()));
    const SoapNode answer = client.call(SoapRequest(u"http://tempuri.org/"_s, u"VersionInfo"_s));
    QVERIFY(!soapResult(answer, u"VersionInfo"_s)->text.isEmpty());
    const QJsonObject logged = m_sim.requests(u"VersionInfo"_s).constLast();
    // On the wire the SOAPAction header holds the action in double quotes, and the content type is
    // text/xml in UTF-8.
    QCOMPARE(logged.value(u"soapAction"_s).toString(), u"\"http://tempuri.org/VersionInfo\""_s);
    QCOMPARE(logged.value(u"contentType"_s).toString(), u"text/xml; charset=utf-8"_s);
    // The sim logged no problem entry for this request.
    QVERIFY(!logged.contains(u"problem"_s));
}

// Builds main with a QCoreApplication and no GUI; the tests need no windows.
QTEST_GUILESS_MAIN(TestSoap)
#include "tst_soap.moc"
