#include "SimServer.h"

#include "SimHttpServer.h"
#include "SimXml.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// One declared SOAP operation. Parameters must arrive with exactly these names in this order, and
// those in intParams must also parse as integers.
struct Operation
{
    QString service;
    QString name;
    QStringList params;
    QStringList intParams;
};

const QStringList Credentials = {u"userName"_s, u"password"_s};
const QStringList SmsHead = {u"sname"_s, u"spwd"_s, u"scorpid"_s, u"sprdid"_s};
const QStringList MmsHead = {u"UserID"_s, u"Password"_s, u"CorpID"_s, u"PrdID"_s};
const QStringList HisHead = {u"username"_s, u"password"_s, u"msgid"_s};
const QStringList PasswordChange = {u"account"_s, u"oldPassword"_s, u"newPassword"_s};

// Every operation the services declare, with its parameters in their declared order.
const QList<Operation> &operations()
{
    // Built on first use and never changed afterwards, so the pointers findOperation returns stay
    // valid.
    static const QList<Operation> list = {
        {u"WebInfo"_s, u"Login"_s, Credentials, {}},
        {u"WebInfo"_s, u"GetNumRule"_s, Credentials, {}},
        {u"WebInfo"_s, u"GetPackageStatusReport"_s, Credentials + QStringList{u"packageId"_s}, {}},
        {u"WebInfo"_s, u"CltAllIdNameType"_s, Credentials, {}},
        {u"WebInfo"_s, u"CltAllMmsInfo"_s, Credentials, {}},
        {u"WebInfo"_s, u"GetAccountInfo"_s, Credentials, {}},
        {u"Service1"_s, u"g_Submit"_s, SmsHead + QStringList{u"sdst"_s, u"smsg"_s}, {}},
        {u"Service1"_s, u"g_SchedulerSubmit"_s, SmsHead + QStringList{u"sbegindate"_s, u"sdst"_s, u"smsg"_s}, {}},
        {u"Service1"_s, u"g_SubmitWithKey"_s, SmsHead + QStringList{u"sdst"_s, u"smsg"_s, u"key"_s}, {}},
        {u"Service1"_s, u"g_SchedulerSubmitWithKey"_s,
         SmsHead + QStringList{u"sbegindate"_s, u"sdst"_s, u"smsg"_s, u"key"_s}, {}},
        {u"Service1"_s, u"VersionInfo"_s, {}, {}},
        {u"Service1"_s, u"Sm_GetRemain"_s, SmsHead, {}},
        {u"Service1"_s, u"ChangePassword"_s, PasswordChange, {}},
        {u"Service1"_s, u"SingleInfoQuery"_s,
         {u"userName"_s, u"passWord"_s, u"accountId"_s, u"accountPassWord"_s, u"productextendId"_s, u"mobilePhone"_s,
          u"msgcontent"_s, u"startTime"_s, u"endTime"_s, u"pageSize"_s, u"curPage"_s},
         {}},
        {u"MmsWebInterface"_s, u"SubmitMmsWithEms"_s,
         MmsHead + QStringList{u"DstID"_s, u"MmsSubject"_s, u"EmsBuffer"_s}, {}},
        {u"MmsWebInterface"_s, u"SubmitMmsWithEmsAndKey"_s,
         MmsHead + QStringList{u"DstID"_s, u"MmsSubject"_s, u"EmsBuffer"_s, u"Key"_s}, {}},
        {u"MmsWebInterface"_s, u"SubmitMms"_s, MmsHead + QStringList{u"DstID"_s, u"MmsSubject"_s, u"TmsBuffer"_s}, {}},
        {u"MmsWebInterface"_s, u"SubmitMmsWithKey"_s,
         MmsHead + QStringList{u"DstID"_s, u"MmsSubject"_s, u"TmsBuffer"_s, u"Key"_s}, {}},
        {u"MmsWebInterface"_s, u"SchedulerSubmitMms"_s,
         MmsHead + QStringList{u"BeginDate"_s, u"DstID"_s, u"MmsSubject"_s, u"TmsBuffer"_s}, {}},
        {u"MmsWebInterface"_s, u"SchedulerSubmitMmsWithEmsAndKey"_s,
         MmsHead + QStringList{u"BeginDate"_s, u"DstID"_s, u"MmsSubject"_s, u"EmsBuffer"_s, u"Key"_s}, {}},
        {u"MmsWebInterface"_s, u"ChangePassword"_s, PasswordChange, {}},
        {u"HisSearch"_s, u"CountQuery"_s, HisHead, {}},
        {u"HisSearch"_s, u"SingleQuery"_s, HisHead + QStringList{u"phone"_s}, {}},
        {u"HisSearch"_s, u"BatchQuery"_s, HisHead + QStringList{u"state"_s, u"minid"_s}, {u"state"_s, u"minid"_s}},
    };
    return list;
}

const Operation *findOperation(const QString &service, const QString &name)
{
    // A linear search; a name declared by two services, such as ChangePassword, is told apart by
    // the service.
    for (const Operation &op : operations()) {
        if (op.service == service && op.name == name)
            return &op;
    }
    return nullptr;
}

// Paths as the service host publishes them; IIS compares paths without case.
QString serviceOfPath(const std::string &path)
{
    // Matches exactly after lowercasing, so a trailing "/" gives no service.
    const QString p = QString::fromStdString(path).toLower();
    if (p == u"/webservice/webinfo.asmx")
        return u"WebInfo"_s;
    if (p == u"/service.asmx")
        return u"Service1"_s;
    if (p == u"/mmswebinterface.asmx")
        return u"MmsWebInterface"_s;
    if (p == u"/hissearch/hissearch.asmx")
        return u"HisSearch"_s;
    return QString();
}

std::string toStd(const QByteArray &bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The ways a SOAP operation can be told to fail; "none" clears a failure.
const QStringList SoapFailureModes = {u"http500"_s, u"fault"_s,   u"malformed"_s,
                                      u"hang"_s,    u"trickle"_s, u"longheader"_s};
// The ways a GET resource (download or page) can be told to fail.
const QStringList GetFailureModes = {u"http404"_s, u"http500"_s,  u"empty"_s,     u"truncated"_s, u"stall"_s,
                                     u"hang"_s,    u"html"_s,     u"oversized"_s, u"redirect"_s,  u"redirect-loop"_s};
// An oversized answer is the body followed by line ends up to this size.
constexpr qint64 OversizedBytes = (qint64(2) << 20) + 2;
// The most bytes one content-provider call sends.
constexpr qint64 SendChunk = 256 * 1024;

// A name anywhere in the table counts as SOAP whatever its service, and "*" stands for every SOAP
// operation; every other name takes the GET modes.
bool isSoapOperation(const QString &name)
{
    if (name == u"*")
        return true;
    for (const Operation &op : operations()) {
        if (op.name == name)
            return true;
    }
    return false;
}

// Empty when the mode fits what is named; otherwise why not.
QString failureProblem(const QString &name, const QString &mode)
{
    if (name.isEmpty())
        return u"op required"_s;
    // The allowed list depends on the name, so "fault" for a path is refused, as is "http404" for
    // a SOAP operation.
    const QStringList &modes = isSoapOperation(name) ? SoapFailureModes : GetFailureModes;
    if (mode == u"none" || modes.contains(mode))
        return QString();
    return u"unknown failure %1=%2 (modes for it: %3)"_s.arg(name, mode, modes.join(u'|'));
}

// Paths name failures and canned answers in lower case, as IIS compares them, with "\" as "/".
QString controlKey(const QString &name)
{
    // Only names starting with "/" are treated as paths; operation and service names keep their
    // case, so "login" does not match Login.
    return name.startsWith(u'/') ? normalisedPath(name).toLower() : name;
}

QByteArray contentTypeOfPath(const QString &path)
{
    const QString p = path.toLower();
    if (p.endsWith(u".html") || p.endsWith(u".htm"))
        return "text/html";
    if (p.endsWith(u".xml"))
        return "text/xml";
    return "application/octet-stream";
}

// Works on a copy of entry; keys in more overwrite keys of the same name.
QJsonObject mergedInto(QJsonObject entry, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

void answerXml(httplib::Response &res, int status, const QByteArray &body)
{
    res.status = status;
    res.set_content(toStd(body), "text/xml; charset=utf-8");
}

} // namespace

SimServer::SimServer() = default;

SimServer::~SimServer()
{
    // Joins the listener thread before the members go, since destroying a still-joinable
    // std::thread ends the program.
    stop();
}

bool SimServer::start(const Options &options, QString *error)
{
    QFile fixtureFile(options.fixture);
    if (!fixtureFile.open(QIODevice::ReadOnly)) {
        *error = u"cannot read fixture %1: %2"_s.arg(options.fixture, fixtureFile.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(fixtureFile.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = u"fixture %1 is not a JSON object: %2"_s.arg(options.fixture, parseError.errorString());
        return false;
    }
    const QJsonObject fixture = doc.object();
    // Either load failing stops the start, with its message in error and nothing listening.
    if (!m_state.load(fixture, error) || !m_downloads.load(fixture, options.updateDir, error))
        return false;
    m_web.load(fixture);
    // An empty proxy user turns proxy authentication off; requests in proxy form are then only
    // logged.
    const QJsonObject proxy = fixture.value(u"proxyCredential"_s).toObject();
    m_proxyUser = proxy.value(u"user"_s).toString();
    m_proxyPassword = proxy.value(u"password"_s).toString();

    // A misspelt mode would otherwise be taken silently and the operation would not fail.
    for (auto it = options.failures.cbegin(); it != options.failures.cend(); ++it) {
        const QString problem = failureProblem(it.key(), it.value());
        // At start-up "none" is refused as well, since there is no failure yet to clear.
        if (!problem.isEmpty() || it.value() == u"none") {
            *error = problem.isEmpty() ? u"failure %1=none sets nothing"_s.arg(it.key()) : problem;
            return false;
        }
        // Keys are stored as controlKey gives them, so path failures later match without case.
        m_failures.insert(controlKey(it.key()), it.value());
    }
    if (!options.logFile.isEmpty()) {
        m_log.setFileName(options.logFile);
        // The log is truncated on each start, with one JSON object per line.
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            *error = u"cannot write log %1: %2"_s.arg(options.logFile, m_log.errorString());
            return false;
        }
    }

    m_server = std::make_unique<SimHttpServer>();
    // Hanging requests each hold a worker; keep enough for the others.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // These read timeouts are also the ones RewritingStream waits with.
    m_server->set_read_timeout(30, 0);
    m_server->set_keep_alive_max_count(100);
    // Answers leave at once: a kept-alive client otherwise waits on its delayed ACK per request.
    m_server->set_tcp_nodelay(true);
    registerControlRoutes();
    registerSoapRoutes();
    registerGetRoutes();

    // A port of 0 or less means any free port, which is then kept in m_port.
    if (options.port > 0) {
        if (!m_server->bind_to_port("127.0.0.1", options.port)) {
            *error = u"cannot listen on 127.0.0.1:%1"_s.arg(options.port);
            return false;
        }
        m_port = options.port;
    } else {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            *error = u"cannot listen on 127.0.0.1"_s;
            return false;
        }
    }
    // listen_after_bind blocks until stop(), so it runs on its own thread and start can return.
    m_listener = std::thread([this] { m_server->listen_after_bind(); });
    // httplib's stop() does nothing before the listener runs: a stop right after the start
    // would otherwise leave the listener waiting for ever.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returns true even if the listener is still not running after about 5 s of polling.
    return true;
}

void SimServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex before notifying, so a waiter cannot miss it between its
        // check and its wait.
        m_stopping = true;
    }
    m_wake.notify_all();
    // Can run twice or before start, because the server and thread are checked first.
    if (m_server)
        m_server->stop();
    if (m_listener.joinable())
        m_listener.join();
}

void SimServer::registerSoapRoutes()
{
    // Any POST path reaches handleSoap, which answers 404 where no service sits.
    m_server->Post(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) { handleSoap(req, res); });
}

void SimServer::registerGetRoutes()
{
    // Any GET path reaches handleGet.
    m_server->Get(R"(.*)", [this](const httplib::Request &req, httplib::Response &res) { handleGet(req, res); });
}

void SimServer::registerControlRoutes()
{
    // httplib tries the handlers in the order of registration: these come before the services.
    auto control = [this](const httplib::Request &req, httplib::Response &res) {
        const QString op = QString::fromStdString(req.get_param_value("op"));
        // op may name an operation, "*", a service, a page or a path. The mode is checked by
        // failureProblem, and "none" removes the entry.
        if (req.path == "/control/fail") {
            const QString mode = QString::fromStdString(req.get_param_value("mode"));
            const QString problem = failureProblem(op, mode);
            if (!problem.isEmpty()) {
                res.status = 400;
                res.set_content(problem.toStdString(), "text/plain; charset=utf-8");
                return;
            }
            std::lock_guard lock(m_mutex);
            if (mode == u"none")
                m_failures.remove(controlKey(op));
            else
                m_failures.insert(controlKey(op), mode);
        } else if (req.path == "/control/answer") {
            if (op.isEmpty()) {
                res.status = 400;
                res.set_content("op required", "text/plain");
                return;
            }
            CannedAnswer canned;
            // A missing, non-numeric or out-of-range status becomes 200 (a non-numeric one parses
            // as 0), and the request body is stored as the answer.
            canned.status = req.has_param("status") ? QString::fromStdString(req.get_param_value("status")).toInt() : 200;
            if (canned.status < 100 || canned.status > 599)
                canned.status = 200;
            canned.body = QByteArray::fromStdString(req.body);
            std::lock_guard lock(m_mutex);
            // A later canned answer under the same key replaces the earlier one.
            m_canned.insert(controlKey(op), canned);
        } else if (req.path == "/control/remain") {
            bool productOk = false;
            bool remainOk = false;
            const int product = QString::fromStdString(req.get_param_value("product")).toInt(&productOk);
            const qint64 remain = QString::fromStdString(req.get_param_value("remain")).toLongLong(&remainOk);
            // setRemain decides which users and products exist and which amounts it takes; any
            // refusal, or a number that does not parse, gives 400.
            if (!productOk || !remainOk
                || !m_state.setRemain(QString::fromStdString(req.get_param_value("user")), product, remain)) {
                res.status = 400;
                res.set_content("user with the product, and remain >= 0 required", "text/plain");
                return;
            }
        } else if (req.path == "/control/reset") {
            {
                std::lock_guard lock(m_mutex);
                m_failures.clear();
                m_canned.clear();
                // Bumping the count is what releases hung requests, since hang() waits for it to
                // change.
                ++m_resets;
            }
            m_wake.notify_all();
        } else if (req.path != "/control/ping") {
            res.status = 404;
            res.set_content("unknown control", "text/plain");
            return;
        }
        res.set_content("ok", "text/plain");
    };
    m_server->Post(R"(/control/.*)", control);
}

// Keys are tried in order, so the first key that has an entry wins; empty keys are skipped.
QString SimServer::failureFor(const QStringList &keys)
{
    std::lock_guard lock(m_mutex);
    for (const QString &key : keys) {
        if (!key.isEmpty() && m_failures.contains(key))
            return m_failures.value(key);
    }
    return QString();
}

// Same order as failureFor; the answer is copied out under the lock.
bool SimServer::cannedFor(const QStringList &keys, CannedAnswer *answer)
{
    std::lock_guard lock(m_mutex);
    for (const QString &key : keys) {
        if (!key.isEmpty() && m_canned.contains(key)) {
            *answer = m_canned.value(key);
            return true;
        }
    }
    return false;
}

// Waits at most ten minutes and returns early on a stop or on a reset made after the wait began; a
// reset made before the call does not release it.
void SimServer::hang()
{
    std::unique_lock lock(m_mutex);
    const quint64 resets = m_resets;
    m_wake.wait_for(lock, std::chrono::minutes(10), [&] { return m_stopping || m_resets != resets; });
}

void SimServer::log(const QJsonObject &entry)
{
    std::lock_guard lock(m_mutex);
    // Without a log file nothing is written and the sequence counter stays put.
    if (!m_log.isOpen())
        return;
    QJsonObject line = entry;
    // Numbering and writing share one lock, so lines appear in seq order.
    line.insert(u"seq"_s, qint64(++m_sequence));
    line.insert(u"time"_s, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    m_log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_log.flush();
}

void SimServer::handleSoap(const httplib::Request &req, httplib::Response &res)
{
    const QString service = serviceOfPath(req.path);
    QJsonObject entry{{u"path"_s, QString::fromStdString(req.path)},
                      {u"service"_s, service},
                      {u"soapAction"_s, QString::fromStdString(req.get_header_value("SOAPAction"))},
                      {u"contentType"_s, QString::fromStdString(req.get_header_value("Content-Type"))}};
    // The proxy check comes first, so a refused proxy request is logged without service checks.
    if (!proxyAllowed(req, entry, res))
        return;
    if (service.isEmpty()) {
        entry.insert(u"problem"_s, u"no service at this path"_s);
        log(entry);
        res.status = 404;
        res.set_content("no service at this path", "text/plain");
        return;
    }
    const QString ns = m_state.namespaceUri(service);

    auto refuse = [&](const QString &problem) {
        entry.insert(u"problem"_s, problem);
        entry.insert(u"outcome"_s, u"fault"_s);
        log(entry);
        answerXml(res, 500, writeSimFault(u"soap:Client"_s, problem));
    };

    // Only the media type is required; a missing utf-8 charset is logged as a problem, but the
    // request goes on.
    const QString contentType = entry.value(u"contentType"_s).toString().toLower();
    if (!contentType.startsWith(u"text/xml")) {
        entry.insert(u"problem"_s, u"content type is not text/xml"_s);
        log(entry);
        res.status = 415;
        res.set_content("content type must be text/xml", "text/plain");
        return;
    }
    if (!contentType.contains(u"charset=utf-8"))
        entry.insert(u"problem"_s, u"content type names no utf-8 charset"_s);

    const SimRequest request = parseSimRequest(QByteArray::fromStdString(req.body));
    // A body that cannot be read gets a soap:Client fault with HTTP 500, as does every refusal
    // below.
    if (!request.ok)
        return refuse(u"无法读取请求：%1"_s.arg(request.problem));
    entry.insert(u"operation"_s, request.operation);
    entry.insert(u"namespace"_s, request.namespaceUri);

    QJsonObject args;
    QJsonArray order;
    QJsonObject binary;
    QHash<QString, QString> values;
    for (const SimParam &p : request.params) {
        args.insert(p.name, p.text);
        order.append(p.name);
        values.insert(p.name, p.text);
        // Binary buffers are also logged by decoded size and MD5, next to their base64 text.
        if (p.name == u"EmsBuffer" || p.name == u"TmsBuffer") {
            const QByteArray bytes = QByteArray::fromBase64(p.text.toLatin1());
            binary.insert(p.name, QJsonObject{{u"bytes"_s, bytes.size()},
                                              {u"md5"_s, QString::fromLatin1(QCryptographicHash::hash(
                                                             bytes, QCryptographicHash::Md5).toHex())}});
        }
    }
    entry.insert(u"args"_s, args);
    entry.insert(u"argOrder"_s, order);
    if (!binary.isEmpty())
        entry.insert(u"binary"_s, binary);

    QString action = entry.value(u"soapAction"_s).toString();
    if (action.size() >= 2 && action.startsWith(u'"') && action.endsWith(u'"'))
        action = action.mid(1, action.size() - 2);
    if (action != ns + request.operation)
        return refuse(u"Server did not recognize the value of HTTP Header SOAPAction: %1."_s.arg(action));
    if (request.namespaceUri != ns)
        return refuse(u"元素 %1 的命名空间应为 %2，收到 %3"_s.arg(request.operation, ns, request.namespaceUri));
    const Operation *operation = findOperation(service, request.operation);
    if (!operation)
        return refuse(u"服务 %1 没有操作 %2"_s.arg(service, request.operation));
    QStringList received;
    for (const SimParam &p : request.params) {
        received.append(p.name);
        if (p.namespaceUri != ns)
            return refuse(u"参数 %1 的命名空间应为 %2，收到 %3"_s.arg(p.name, ns, p.namespaceUri));
    }
    // Names, order and count must all match the table, so a missing, extra or reordered parameter
    // is refused.
    if (received != operation->params)
        return refuse(u"参数不符：应为 (%1)，收到 (%2)"_s.arg(operation->params.join(u", "_s), received.join(u", "_s)));
    for (const QString &name : operation->intParams) {
        bool ok = false;
        // Only whether it parses matters, and surrounding whitespace is allowed.
        values.value(name).trimmed().toInt(&ok);
        if (!ok)
            return refuse(u"参数 %1 的值“%2”不是整数"_s.arg(name, values.value(name)));
    }

    CannedAnswer canned;
    // A canned answer, looked up by operation name only, wins over failures and skips the state,
    // so nothing changes.
    if (cannedFor({request.operation}, &canned)) {
        entry.insert(u"outcome"_s, u"canned"_s);
        log(entry);
        answerXml(res, canned.status, canned.body);
        return;
    }

    // The operation's own mode is tried before the "*" mode.
    const QString failure = failureFor({request.operation, u"*"_s});
    if (failure == u"http500") {
        entry.insert(u"outcome"_s, u"http500"_s);
        log(entry);
        res.status = 500;
        res.set_content("<html><body><h1>Server Error</h1></body></html>", "text/html");
        return;
    }
    if (failure == u"fault") {
        entry.insert(u"outcome"_s, u"fault"_s);
        log(entry);
        answerXml(res, 500, writeSimFault(u"soap:Server"_s, u"服务器内部错误，请稍后再试"_s));
        return;
    }

    // In the two remaining failure modes the service has acted; only the answer is lost.
    const SimAnswer answer = m_state.handle(service, request.operation, values);
    const QByteArray xml = writeSimAnswer(ns, request.operation, answer.content);
    // A failure wraps the state's outcome, so state outcome X under hang is logged as "hang(X)".
    entry.insert(u"outcome"_s, failure.isEmpty() ? answer.outcome : failure + u"("_s + answer.outcome + u")"_s);
    log(entry);
    if (failure == u"hang") {
        hang();
        std::lock_guard lock(m_mutex);
        // On a stop the hung request ends with 503; after a reset the normal answer goes out.
        if (m_stopping) {
            res.status = 503;
            return;
        }
    }
    if (failure == u"malformed") {
        // Half the XML by byte count, so the document is left unterminated.
        answerXml(res, 200, xml.left(xml.size() / 2));
        return;
    }
    if (failure == u"longheader") {
        // One header line longer than any HTTP client holds.
        res.set_header("X-Padding", std::string(200 * 1024, 'a'));
        answerXml(res, 200, xml);
        return;
    }
    if (failure == u"trickle") {
        // The whole answer, one byte every 200 ms: never a stall, never done in time.
        res.status = 200;
        const std::string body = toStd(xml);
        res.set_content_provider(body.size(), "text/xml; charset=utf-8",
                                 [this, body](size_t offset, size_t, httplib::DataSink &sink) {
                                     std::unique_lock lock(m_mutex);
                                     if (m_wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return m_stopping; }))
                                         return false;
                                     lock.unlock();
                                     return sink.write(body.data() + offset, 1);
                                 });
        return;
    }
    answerXml(res, 200, xml);
}

bool SimServer::proxyAllowed(const httplib::Request &req, QJsonObject &entry, httplib::Response &res)
{
    // Only requests sent in absolute form carry this header, so origin-form requests pass
    // untouched.
    const std::string proxyTarget = req.get_header_value(SimHttpServer::ProxyTargetHeader);
    if (proxyTarget.empty())
        return true;
    entry.insert(u"proxyTarget"_s, QString::fromStdString(proxyTarget));
    const QByteArray authorization = QByteArray::fromStdString(req.get_header_value("Proxy-Authorization"));
    if (!authorization.isEmpty())
        entry.insert(u"proxyAuthorization"_s, QString::fromLatin1(authorization));
    if (m_proxyUser.isEmpty())
        return true;
    // The header must equal "Basic " plus base64 of the UTF-8 "user:password", byte for byte; any
    // other scheme spelling or spacing is refused.
    const QByteArray expected = "Basic " + (m_proxyUser + u':' + m_proxyPassword).toUtf8().toBase64();
    if (authorization == expected)
        return true;
    entry.insert(u"outcome"_s, u"proxy refused"_s);
    entry.insert(u"problem"_s, authorization.isEmpty() ? u"no Proxy-Authorization"_s : u"wrong proxy credentials"_s);
    log(entry);
    res.status = 407;
    res.set_header("Proxy-Authenticate", "Basic realm=\"operator-sim\"");
    res.set_content("proxy authentication required", "text/plain");
    return false;
}

void SimServer::handleGet(const httplib::Request &req, httplib::Response &res)
{
    const QByteArray target = QByteArray::fromStdString(req.get_header_value(SimHttpServer::TargetHeader));
    // The query comes from the target as sent, before its extra "?" were escaped, and is parsed
    // leniently.
    const qsizetype mark = target.indexOf('?');
    const QByteArray rawQuery = mark < 0 ? QByteArray() : target.mid(mark + 1);
    const SimQuery query = parseLenientQuery(rawQuery);
    QString host = QString::fromStdString(req.get_header_value("Host"));
    // Without a Host header, the origin uses the listening address, and redirects then point
    // there.
    if (host.isEmpty())
        host = u"127.0.0.1:%1"_s.arg(m_port);
    const QString origin = u"http://"_s + host;

    QJsonObject args;
    QJsonArray order;
    // args keeps the first value of a repeated name, while argOrder lists every occurrence.
    for (const auto &p : query) {
        if (!args.contains(p.first))
            args.insert(p.first, p.second);
        order.append(p.first);
    }
    QJsonObject entry{{u"method"_s, QString::fromStdString(req.method)},
                      {u"path"_s, QString::fromStdString(req.path)},
                      {u"target"_s, QString::fromUtf8(target)},
                      {u"query"_s, QString::fromUtf8(rawQuery)},
                      {u"host"_s, host},
                      {u"args"_s, args},
                      {u"argOrder"_s, order}};
    if (!proxyAllowed(req, entry, res))
        return;

    // A redirect in the "redirect" mode points under /moved, where the same resource answers
    // without its failure mode.
    QString path = QString::fromStdString(req.path);
    const bool moved = path.startsWith(u"/moved/"_s, Qt::CaseInsensitive);
    if (moved) {
        // mid(6) keeps the slash after "/moved", so "/moved/update/a" becomes "/update/a".
        path = path.mid(6);
        entry.insert(u"moved"_s, true);
    }

    // Downloads are tried before web pages, and service paths come last with a plain hint text.
    SimResource resource = m_downloads.find(path);
    if (!resource.found())
        resource = m_web.find(path, rawQuery, origin);
    if (!resource.found() && !serviceOfPath(path.toStdString()).isEmpty()) {
        resource.service = serviceOfPath(path.toStdString());
        resource.operation = u"GET"_s;
        resource.contentType = "text/plain";
        resource.body.bytes = "operator-sim: post SOAP 1.1 requests here";
    }
    if (!resource.found()) {
        resource.status = 404;
        resource.outcome = u"not found"_s;
        resource.contentType = "text/plain";
        resource.body.bytes = "not found";
    }
    entry = mergedInto(entry, resource.details);
    entry.insert(u"service"_s, resource.service);
    entry.insert(u"operation"_s, resource.operation);
    if (!resource.problem.isEmpty())
        entry.insert(u"problem"_s, resource.problem);

    // Both lookups try the path, then the operation, then the service, so a path setting beats a
    // broader one.
    const QStringList keys{controlKey(path), resource.operation, resource.service};
    CannedAnswer canned;
    // Under /moved no canned answer or failure applies, which is what ends a "redirect" after one
    // hop.
    if (!moved && cannedFor(keys, &canned)) {
        SimResource answer;
        answer.status = canned.status;
        // A canned answer keeps the resource's type only for a found 200 resource; otherwise the
        // type comes from the path's extension.
        answer.contentType = resource.found() && resource.status == 200 ? resource.contentType : contentTypeOfPath(path);
        answer.body.bytes = canned.body;
        entry.insert(u"outcome"_s, u"canned"_s);
        entry.insert(u"status"_s, canned.status);
        entry.insert(u"bytes"_s, canned.body.size());
        log(entry);
        sendBody(res, answer, BodyCut::None);
        return;
    }

    const QString failure = moved ? QString() : failureFor(keys);
    auto logAs = [&](const QString &outcome, const SimResource &sent) {
        entry.insert(u"outcome"_s, outcome);
        entry.insert(u"status"_s, sent.status);
        entry.insert(u"bytes"_s, sent.body.size());
        // MD5 is computed only for in-memory bodies; file bodies are logged by size alone.
        if (sent.body.filePath.isEmpty())
            entry.insert(u"md5"_s, QString::fromLatin1(QCryptographicHash::hash(sent.body.bytes, QCryptographicHash::Md5).toHex()));
        log(entry);
    };

    // A hang is logged before waiting, and then the full resource goes out unless the server is
    // stopping.
    if (failure.isEmpty() || failure == u"hang") {
        logAs(failure.isEmpty() ? resource.outcome : u"hang("_s + resource.outcome + u')', resource);
        if (!failure.isEmpty()) {
            hang();
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                res.status = 503;
                return;
            }
        }
        sendBody(res, resource, BodyCut::None);
        return;
    }
    if (failure == u"truncated" || failure == u"stall") {
        logAs(failure + u'(' + resource.outcome + u')', resource);
        sendBody(res, resource, failure == u"stall" ? BodyCut::Stalled : BodyCut::Truncated);
        return;
    }

    SimResource answer;
    answer.contentType = "text/html; charset=utf-8";
    if (failure == u"http404") {
        answer.status = 404;
        answer.body.bytes = u"<html><body><h1>404 - 找不到文件或目录。</h1></body></html>\n"_s.toUtf8();
    } else if (failure == u"http500") {
        answer.status = 500;
        answer.body.bytes = "<html><body><h1>Server Error</h1></body></html>\n";
    } else if (failure == u"empty") {
        // The empty mode sends status 200 with no body under the resource's own type.
        answer.contentType = resource.contentType;
    } else if (failure == u"html") {
        answer.body.bytes = u"<!DOCTYPE html>\n<html><head><title>系统维护</title></head>"
                            "<body><h1>系统维护中，请稍后再试。</h1></body></html>\n"_s.toUtf8();
    } else if (failure == u"oversized") {
        answer.contentType = resource.contentType;
        // A file body is read whole into memory. CRLF pairs are then appended until the body
        // reaches OversizedBytes (2097154), so a 4-byte body ends at 2097154 bytes and a 5-byte
        // one at 2097155.
        if (resource.body.filePath.isEmpty()) {
            answer.body.bytes = resource.body.bytes;
        } else {
            QFile file(resource.body.filePath);
            if (file.open(QIODevice::ReadOnly))
                answer.body.bytes = file.readAll();
        }
        while (answer.body.bytes.size() < OversizedBytes)
            answer.body.bytes.append("\r\n");
    } else if (failure == u"redirect" || failure == u"redirect-loop") {
        answer.status = 302;
        // redirect points under /moved at the same target, where it answers normally;
        // redirect-loop points back at the same target, which fails the same way again.
        answer.location = failure == u"redirect"
                              ? (origin + u"/moved"_s + QString::fromUtf8(target)).toUtf8()
                              : (origin + QString::fromUtf8(target)).toUtf8();
        entry.insert(u"location"_s, QString::fromUtf8(answer.location));
        // The link is percent-encoded except for ":/?&=%".
        answer.body.bytes = "<html><body>Object moved to <a href=\"" + answer.location.toPercentEncoding(":/?&=%") + "\">here</a>.</body></html>\n";
    }
    logAs(failure, answer);
    sendBody(res, answer, BodyCut::None);
}

void SimServer::sendBody(httplib::Response &res, const SimResource &resource, BodyCut cut)
{
    res.status = resource.status;
    if (!resource.location.isEmpty())
        res.set_header("Location", resource.location.toStdString());
    const std::string contentType = resource.contentType.toStdString();
    const qint64 size = resource.body.size();
    // Empty bodies and uncut in-memory bodies go out in one piece; file bodies and cut bodies go
    // through a content provider.
    if (size == 0 || (cut == BodyCut::None && resource.body.filePath.isEmpty())) {
        res.set_content(toStd(resource.body.bytes), contentType);
        return;
    }

    // Cut answers announce the whole length and send the first half; the connection then closes
    // (truncated) or goes quiet until the failure modes are reset (stalled).
    const qint64 limit = cut == BodyCut::None ? size : size / 2;
    std::shared_ptr<QFile> file;
    if (!resource.body.filePath.isEmpty()) {
        // Opened once here and shared with the provider lambda, which outlives this call.
        file = std::make_shared<QFile>(resource.body.filePath);
        if (!file->open(QIODevice::ReadOnly)) {
            res.status = 500;
            res.set_content("cannot read " + resource.body.filePath.toStdString(), "text/plain");
            return;
        }
    }
    const QByteArray bytes = resource.body.bytes;
    res.set_content_provider(size_t(size), contentType,
                             [this, bytes, file, limit, cut](size_t offset, size_t length, httplib::DataSink &sink) {
                                 const qint64 at = qint64(offset);
                                 // Reaching the limit ends the stream. A stalled answer first
                                 // hangs until a reset or stop, while a truncated one ends at
                                 // once.
                                 if (at >= limit) {
                                     if (cut == BodyCut::Stalled)
                                         hang();
                                     return false;
                                 }
                                 // At most SendChunk per call, so a 1 MiB file goes out in four
                                 // 256 KiB reads.
                                 const qint64 n = qMin(qMin(qint64(length), limit - at), SendChunk);
                                 if (!file)
                                     return sink.write(bytes.constData() + at, size_t(n));
                                 if (!file->seek(at))
                                     return false;
                                 const QByteArray chunk = file->read(n);
                                 // A short read from the file ends the answer rather than sending
                                 // fewer bytes than counted.
                                 return chunk.size() == n && sink.write(chunk.constData(), size_t(n));
                             });
}
