#include "SimServer.h"

#include "SimXml.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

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
    for (const Operation &op : operations()) {
        if (op.service == service && op.name == name)
            return &op;
    }
    return nullptr;
}

// Paths as the service host publishes them; IIS compares paths without case.
QString serviceOfPath(const std::string &path)
{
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

// The ways an operation can be told to fail; "none" clears a failure.
const QStringList FailureModes = {u"http500"_s, u"fault"_s, u"malformed"_s, u"hang"_s, u"trickle"_s};

void answerXml(httplib::Response &res, int status, const QByteArray &body)
{
    res.status = status;
    res.set_content(toStd(body), "text/xml; charset=utf-8");
}

} // namespace

SimServer::SimServer() = default;

SimServer::~SimServer()
{
    stop();
}

bool SimServer::start(const Options &options, QString *error)
{
    if (!m_state.load(options.fixture, error))
        return false;
    // A misspelt mode would otherwise be taken silently and the operation would not fail.
    for (auto it = options.failures.cbegin(); it != options.failures.cend(); ++it) {
        if (it.key().isEmpty() || !FailureModes.contains(it.value())) {
            *error = u"unknown failure %1=%2 (modes: %3)"_s.arg(it.key(), it.value(), FailureModes.join(u'|'));
            return false;
        }
    }
    m_failures = options.failures;
    if (!options.logFile.isEmpty()) {
        m_log.setFileName(options.logFile);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            *error = u"cannot write log %1: %2"_s.arg(options.logFile, m_log.errorString());
            return false;
        }
    }

    m_server = std::make_unique<httplib::Server>();
    // Hanging requests each hold a worker; keep enough for the others.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    m_server->set_read_timeout(30, 0);
    m_server->set_keep_alive_max_count(100);
    registerControlRoutes();
    registerSoapRoutes();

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
    m_listener = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

void SimServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_server)
        m_server->stop();
    if (m_listener.joinable())
        m_listener.join();
}

void SimServer::registerSoapRoutes()
{
    m_server->Post(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) { handleSoap(req, res); });
    m_server->Get(R"(/.*)", [](const httplib::Request &req, httplib::Response &res) {
        if (serviceOfPath(req.path).isEmpty()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content("operator-sim: post SOAP 1.1 requests here", "text/plain");
    });
}

void SimServer::registerControlRoutes()
{
    // httplib tries the handlers in the order of registration: these come before the services.
    auto control = [this](const httplib::Request &req, httplib::Response &res) {
        const QString op = QString::fromStdString(req.get_param_value("op"));
        if (req.path == "/control/fail") {
            const QString mode = QString::fromStdString(req.get_param_value("mode"));
            if (op.isEmpty() || (mode != u"none" && !FailureModes.contains(mode))) {
                res.status = 400;
                res.set_content("op and mode=http500|fault|malformed|hang|trickle|none required", "text/plain");
                return;
            }
            std::lock_guard lock(m_mutex);
            if (mode == u"none")
                m_failures.remove(op);
            else
                m_failures.insert(op, mode);
        } else if (req.path == "/control/answer") {
            if (op.isEmpty()) {
                res.status = 400;
                res.set_content("op required", "text/plain");
                return;
            }
            CannedAnswer canned;
            canned.status = req.has_param("status") ? QString::fromStdString(req.get_param_value("status")).toInt() : 200;
            if (canned.status < 100 || canned.status > 599)
                canned.status = 200;
            canned.body = QByteArray::fromStdString(req.body);
            std::lock_guard lock(m_mutex);
            m_canned.insert(op, canned);
        } else if (req.path == "/control/reset") {
            {
                std::lock_guard lock(m_mutex);
                m_failures.clear();
                m_canned.clear();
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

QString SimServer::failureFor(const QString &operation)
{
    std::lock_guard lock(m_mutex);
    return m_failures.value(operation, m_failures.value(u"*"_s));
}

void SimServer::hang()
{
    std::unique_lock lock(m_mutex);
    const quint64 resets = m_resets;
    m_wake.wait_for(lock, std::chrono::minutes(10), [&] { return m_stopping || m_resets != resets; });
}

void SimServer::log(const QJsonObject &entry)
{
    std::lock_guard lock(m_mutex);
    if (!m_log.isOpen())
        return;
    QJsonObject line = entry;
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
    if (received != operation->params)
        return refuse(u"参数不符：应为 (%1)，收到 (%2)"_s.arg(operation->params.join(u", "_s), received.join(u", "_s)));
    for (const QString &name : operation->intParams) {
        bool ok = false;
        values.value(name).trimmed().toInt(&ok);
        if (!ok)
            return refuse(u"参数 %1 的值“%2”不是整数"_s.arg(name, values.value(name)));
    }

    CannedAnswer canned;
    bool haveCanned = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_canned.contains(request.operation)) {
            canned = m_canned.value(request.operation);
            haveCanned = true;
        }
    }
    if (haveCanned) {
        entry.insert(u"outcome"_s, u"canned"_s);
        log(entry);
        answerXml(res, canned.status, canned.body);
        return;
    }

    const QString failure = failureFor(request.operation);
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
    entry.insert(u"outcome"_s, failure.isEmpty() ? answer.outcome : failure + u"("_s + answer.outcome + u")"_s);
    log(entry);
    if (failure == u"hang") {
        hang();
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            res.status = 503;
            return;
        }
    }
    if (failure == u"malformed") {
        answerXml(res, 200, xml.left(xml.size() / 2));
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
