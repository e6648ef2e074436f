#include "SoapClient.h"

#include "ShownText.h"

#include "HttpClient.h"
#include "PlainXmlReader.h"
#include "XmlLimits.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

const QString EnvelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/"_s;
const QString XsiNs = u"http://www.w3.org/2001/XMLSchema-instance"_s;
const QString XsdNs = u"http://www.w3.org/2001/XMLSchema"_s;

// An answer nested deeper than this is no answer of these services; the limit keeps a
// hostile one from exhausting the stack.
constexpr int MaxDepth = 64;
constexpr qint64 MaxAnswerBytes = qint64(64) * 1024 * 1024;
constexpr int MaxAnswerElements = SoapClient::MaxAnswerElements;

int initialTimeout(const char *variable, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value > 0 ? value : fallback;
}

std::atomic_int g_defaultConnectMs{initialTimeout("BRISVANE_SOAP_CONNECT_TIMEOUT_MS", 15000)};
std::atomic_int g_defaultStallMs{initialTimeout("BRISVANE_SOAP_STALL_TIMEOUT_MS", 120000)};
std::atomic_int g_defaultCallMs{initialTimeout("BRISVANE_SOAP_CALL_TIMEOUT_MS", 300000)};

QString statusText(int status)
{
    switch (status) {
    case 400: return u"Bad Request"_s;
    case 401: return u"Unauthorized"_s;
    case 403: return u"Forbidden"_s;
    case 404: return u"Not Found"_s;
    case 405: return u"Method Not Allowed"_s;
    case 408: return u"Request Timeout"_s;
    case 413: return u"Payload Too Large"_s;
    case 415: return u"Unsupported Media Type"_s;
    case 500: return u"Internal Server Error"_s;
    case 502: return u"Bad Gateway"_s;
    case 503: return u"Service Unavailable"_s;
    case 504: return u"Gateway Timeout"_s;
    default: return QString();
    }
}

QString hostText(const QString &endpointText)
{
    return endpointText.isEmpty() ? u"服务器"_s : u"服务器 "_s + endpointText;
}

[[noreturn]] void throwMalformed(const QString &endpointText, const QString &detail, int status = 0)
{
    throw SoapError(SoapError::Malformed, hostText(endpointText) + u" 的应答无法识别："_s + detail, true, status);
}

[[noreturn]] void throwHttp(const QString &endpointText, int status, std::shared_ptr<const SoapNode> answer = nullptr)
{
    QString text = hostText(endpointText) + u" 返回 HTTP 错误 "_s + QString::number(status);
    if (const QString reason = statusText(status); !reason.isEmpty())
        text += u" ("_s + reason + u')';
    SoapError error(SoapError::Http, text, true, status);
    error.setAnswer(std::move(answer));
    throw error;
}

bool isServerError(int status)
{
    return status >= 500 && status < 600;
}

bool isNilAttribute(const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.name() == u"nil")
            return a.value() == u"true" || a.value() == u"1";
    }
    return false;
}

bool isNil(const QXmlStreamReader &reader)
{
    return isNilAttribute(reader.attributes());
}

bool isNil(const PlainXmlReader &reader)
{
    return reader.isNil();
}

// Reads the element the reader stands on, up to and including its end tag. *elements counts
// the nodes made for the answer so far.
template <class Reader>
bool readElement(Reader &reader, SoapNode &node, int depth, int *elements)
{
    if (depth > MaxDepth) {
        reader.raiseError(u"elements nested too deeply"_s);
        return false;
    }
    if (++*elements > MaxAnswerElements) {
        reader.raiseError(SoapClient::tooManyElementsText());
        return false;
    }
    node.name = reader.name().toString();
    node.nil = isNil(reader);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            node.children.append(SoapNode());
            if (!readElement(reader, node.children.last(), depth + 1, elements))
                return false;
            break;
        }
        case QXmlStreamReader::Characters:
            node.text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    return false;
}

// What an answer holds: whether its root is an Envelope, and the first element of its first Body.
struct EnvelopeRead
{
    bool envelope = false;
    bool haveBody = false;
    bool haveContent = false;
    bool tooManyElements = false;
    SoapNode content;
};

template <class Reader>
EnvelopeRead readEnvelope(Reader &reader)
{
    EnvelopeRead read;
    if (!reader.readNextStartElement() || reader.name() != u"Envelope")
        return read;
    read.envelope = true;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"Body" || read.haveBody) {
            reader.skipCurrentElement();
            continue;
        }
        read.haveBody = true;
        while (reader.readNextStartElement()) {
            if (read.haveContent) {
                reader.skipCurrentElement();
                continue;
            }
            int elements = 0;
            read.haveContent = readElement(reader, read.content, 0, &elements);
            read.tooManyElements = elements > MaxAnswerElements;
            if (!read.haveContent)
                break;
        }
    }
    // Read to the end so that an answer cut off after the part we need is still caught.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    return read;
}

QString readerProblem(const QXmlStreamReader &reader)
{
    return u"%1 (line %2, column %3)"_s.arg(reader.errorString()).arg(reader.lineNumber()).arg(reader.columnNumber());
}

QString faultText(const SoapNode &fault, QString *code)
{
    // SOAP 1.1 first; the 1.2 shape (Code/Value, Reason/Text) is read as well.
    QString text = fault.childText(u"faultstring");
    *code = fault.childText(u"faultcode");
    if (const SoapNode *reason = fault.child(u"Reason"); text.isEmpty() && reason)
        text = reason->childText(u"Text");
    if (const SoapNode *c = fault.child(u"Code"); code->isEmpty() && c)
        *code = c->childText(u"Value");
    return text.trimmed();
}

// A parameter's text as the writer would escape it, in UTF-8. A raw carriage return would reach
// the service as a line feed (XML normalises line ends), so it travels as a character reference.
// Done here in one pass: the stream writer appends a large text character by character, which
// made a list of 100,000 numbers or a package of a megabyte the slowest part of a submission.
QByteArray escapedText(const QString &text)
{
    const QStringView view(text);
    QByteArray out;
    out.reserve(text.size() + text.size() / 8 + 16);
    qsizetype from = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char *entity = nullptr;
        switch (view.at(i).unicode()) {
        case u'<': entity = "&lt;"; break;
        case u'>': entity = "&gt;"; break;
        case u'&': entity = "&amp;"; break;
        case u'"': entity = "&quot;"; break;
        case u'\r': entity = "&#13;"; break;
        default: continue;
        }
        if (i > from)
            out += view.mid(from, i - from).toUtf8();
        out += entity;
        from = i + 1;
    }
    out += from == 0 ? text.toUtf8() : view.mid(from).toUtf8();
    return out;
}

} // namespace

// A fault text is the service's own and may be of any length: it is cut before any box or log
// line sees it.
SoapError::SoapError(Kind kind, const QString &message, bool requestSent, int httpStatus, const QString &faultCode)
    : m_kind(kind), m_message(ShownText::cut(message)), m_requestSent(requestSent), m_httpStatus(httpStatus),
      m_faultCode(ShownText::cut(faultCode)), m_what(m_message.toUtf8())
{
}

bool SoapError::outcomeUnknown() const
{
    if (m_markedUnknown)
        return true;
    switch (m_kind) {
    case Timeout:
        return true;
    case Transport:
        return m_requestSent;
    case Malformed:
        return (m_httpStatus >= 200 && m_httpStatus < 300) || isServerError(m_httpStatus);
    case Http:
        // A server error without a fault says nothing of the request: the service, or a
        // gateway in front of it (502, 504), may have acted on it before something broke, and
        // servers are known to send an acceptance under a 500. Only a fault is a refusal.
        return isServerError(m_httpStatus);
    case Fault:
    case Unsendable:
        return false;
    }
    return true;
}

const SoapNode *SoapNode::child(QStringView localName) const
{
    for (const SoapNode &c : children) {
        if (c.name == localName)
            return c.nil ? nullptr : &c;
    }
    return nullptr;
}

QList<const SoapNode *> SoapNode::childrenNamed(QStringView localName) const
{
    QList<const SoapNode *> result;
    for (const SoapNode &c : children) {
        if (c.name == localName && !c.nil)
            result.append(&c);
    }
    return result;
}

QString SoapNode::childText(QStringView localName) const
{
    const SoapNode *c = child(localName);
    return c ? c->text : QString();
}

int SoapNode::toInt() const
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throwMalformed(QString(), u"%1 的值“%2”不是整数"_s.arg(name, text.left(40)), 200);
    return value;
}

int SoapNode::childInt(QStringView localName) const
{
    const SoapNode *c = child(localName);
    return c ? c->toInt() : 0;
}

quint8 SoapNode::childByte(QStringView localName) const
{
    const SoapNode *c = child(localName);
    if (!c)
        return 0;
    bool ok = false;
    const uint value = c->text.trimmed().toUInt(&ok);
    if (!ok || value > 255)
        throwMalformed(QString(), u"%1 的值“%2”不是 0 到 255 的整数"_s.arg(c->name, c->text.left(40)), 200);
    return quint8(value);
}

QDateTime SoapNode::childDateTime(QStringView localName) const
{
    const SoapNode *c = child(localName);
    if (!c || c->text.trimmed().isEmpty())
        return QDateTime();
    const QString text = c->text.trimmed();
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        throwMalformed(QString(), u"%1 的值“%2”不是日期时间"_s.arg(c->name, text.left(40)), 200);
    if (value.timeSpec() != Qt::LocalTime)
        value = value.toLocalTime();
    return value;
}

SoapRequest::SoapRequest(const QString &namespaceUri, const QString &operation)
    : m_namespace(namespaceUri), m_operation(operation)
{
}

SoapRequest &SoapRequest::addString(const QString &name, const QString &value)
{
    m_params.append({name, value});
    return *this;
}

SoapRequest &SoapRequest::addInt(const QString &name, qint64 value)
{
    m_params.append({name, QString::number(value)});
    return *this;
}

SoapRequest &SoapRequest::addBase64(const QString &name, const QByteArray &bytes)
{
    m_params.append({name, QString::fromLatin1(bytes.toBase64())});
    return *this;
}

SoapRequest &SoapRequest::addDateTime(const QString &name, const QDateTime &value)
{
    m_params.append({name, value.toOffsetFromUtc(value.offsetFromUtc()).toString(Qt::ISODate)});
    return *this;
}

bool SoapRequest::findUnsendable(QString *parameter, qsizetype *position, char32_t *code) const
{
    for (const Param &p : m_params) {
        const QStringView text(p.text);
        qsizetype character = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            ++character;
            const char16_t u = text.at(i).unicode();
            char32_t c = u;
            bool bad = false;
            if (QChar::isHighSurrogate(u)) {
                if (i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                    ++i;
                    continue;
                }
                bad = true;
            } else if (QChar::isLowSurrogate(u)) {
                bad = true;
            } else {
                bad = (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
            }
            if (bad) {
                *parameter = p.name;
                *position = character;
                *code = c;
                return true;
            }
        }
    }
    return false;
}

QByteArray SoapRequest::envelope() const
{
    qsizetype size = 512 + m_operation.size() * 2;
    for (const Param &p : m_params)
        size += p.text.size() + p.name.size() * 2 + m_namespace.size() + 8;
    QByteArray out;
    out.reserve(size + size / 8);
    // The writer lays out the elements and their namespaces; each parameter's text is escaped
    // apart and put in afterwards at the place its element's content starts.
    QList<std::pair<qsizetype, QByteArray>> texts;
    texts.reserve(m_params.size());
    {
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        w.writeNamespace(XsiNs, u"xsi"_s);
        w.writeNamespace(XsdNs, u"xsd"_s);
        w.writeNamespace(EnvelopeNs, u"soap"_s);
        w.writeStartElement(EnvelopeNs, u"Envelope"_s);
        w.writeStartElement(EnvelopeNs, u"Body"_s);
        w.writeDefaultNamespace(m_namespace);
        w.writeStartElement(m_namespace, m_operation);
        for (const Param &p : m_params) {
            w.writeStartElement(m_namespace, p.name);
            w.writeCharacters(QString());  // closes the start tag: the content starts here
            texts.append({out.size(), escapedText(p.text)});
            w.writeEndElement();
        }
        w.writeEndDocument();
    }
    qsizetype total = out.size();
    for (const auto &t : std::as_const(texts))
        total += t.second.size();
    QByteArray envelope;
    envelope.reserve(total);
    qsizetype from = 0;
    for (const auto &t : std::as_const(texts)) {
        envelope.append(out.constData() + from, t.first - from);
        envelope += t.second;
        from = t.first;
    }
    envelope.append(out.constData() + from, out.size() - from);
    return envelope;
}

SoapClient::SoapClient()
    : m_connectTimeoutMs(g_defaultConnectMs.load()), m_stallTimeoutMs(g_defaultStallMs.load()),
      m_callTimeoutMs(g_defaultCallMs.load())
{
}

void SoapClient::setDefaultTimeouts(int connectMs, int stallMs, int callMs)
{
    g_defaultConnectMs = connectMs;
    g_defaultStallMs = stallMs;
    if (callMs > 0)
        g_defaultCallMs = callMs;
}

SoapNode SoapClient::call(const SoapRequest &request) const
{
    const QString where = m_endpoint.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    QString parameter;
    qsizetype position = 0;
    char32_t code = 0;
    if (request.findUnsendable(&parameter, &position, &code)) {
        throw SoapError(SoapError::Unsendable,
                        u"内容的第 %1 个字符（U+%2）是无法发送的控制字符，请删除后再提交；未发送任何内容（%3）"_s
                            .arg(QString::number(position),
                                 QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'), parameter),
                        false);
    }
    HttpClient http;
    http.setConnectTimeout(m_connectTimeoutMs);
    http.setStallTimeout(m_stallTimeoutMs);
    http.setCallTimeout(m_callTimeoutMs);
    http.setMaxBodySize(MaxAnswerBytes);
    // A run of calls (an Excel SMS run, a history walk) goes over one connection.
    http.setReuseConnection(true);
    const QByteArray body = request.envelope();
    const QList<HttpHeader> headers{
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/xml; charset=utf-8")},
        {QByteArrayLiteral("SOAPAction"), '"' + request.soapAction().toUtf8() + '"'},
    };
    const HttpResponse response = http.post(m_endpoint, body, headers);
    switch (response.error) {
    case HttpResponse::NoError:
        break;
    case HttpResponse::ConnectFailed:
        throw SoapError(SoapError::Transport,
                        u"无法连接到服务器 %1：%2"_s.arg(where, response.errorText), false);
    case HttpResponse::Timeout:
    case HttpResponse::Deadline: {
        const QString why = response.error == HttpResponse::Timeout
            ? u"%1 秒无响应"_s.arg((m_stallTimeoutMs + 999) / 1000)
            : u"%1 秒内未完成应答"_s.arg((response.limitMs + 999) / 1000);
        // Once the whole request has left, the service may have acted on it: the outcome is
        // unknown. Before that it cannot have.
        if (!response.requestSent)
            throw SoapError(SoapError::Transport, u"向服务器 %1 发送请求超时（%2）"_s.arg(where, why), false,
                            response.status);
        throw SoapError(SoapError::Timeout, u"等待服务器 %1 应答超时（%2）"_s.arg(where, why), true, response.status);
    }
    case HttpResponse::TooLarge:
        throwMalformed(where, response.errorText, response.status ? response.status : 200);
    case HttpResponse::Aborted:
    case HttpResponse::TransferFailed:
    case HttpResponse::SinkFailed:
        throw SoapError(SoapError::Transport,
                        u"与服务器 %1 的连接中断：%2"_s.arg(where, response.errorText), response.requestSent,
                        response.status);
    }
    return parseAnswer(response.body, response.status, request.operation(), where);
}

SoapNode SoapClient::parseAnswer(const QByteArray &body, int httpStatus, const QString &operation,
                                 const QString &endpointText)
{
    const bool statusOk = httpStatus >= 200 && httpStatus < 300;
    // Plain answers (nearly all of them) are read by the quick reader; anything else, and every
    // broken answer, by QXmlStreamReader, which also words the problem.
    EnvelopeRead read;
    bool quick = false;
    if (const std::optional<QString> text = PlainXmlReader::documentText(body)) {
        PlainXmlReader reader(*text);
        read = readEnvelope(reader);
        quick = read.envelope && !reader.hasError();
        // Read again by the stream reader it would only come to the same bound.
        if (read.tooManyElements) {
            if (!statusOk)
                throwHttp(endpointText, httpStatus);
            throwMalformed(endpointText, SoapClient::tooManyElementsText(), httpStatus);
        }
    }
    if (!quick) {
        // SOAP forbids a document type in an envelope; it and an element of countless attributes
        // are refused before the stream reader spends its time on them.
        if (const QString problem = XmlLimits::documentProblem(body); !problem.isEmpty()) {
            if (!statusOk)
                throwHttp(endpointText, httpStatus);
            throwMalformed(endpointText, problem, httpStatus);
        }
        QXmlStreamReader reader(body);
        read = readEnvelope(reader);
        if (!read.envelope) {
            if (!statusOk)
                throwHttp(endpointText, httpStatus);
            throwMalformed(endpointText,
                           body.trimmed().isEmpty() ? u"应答为空"_s
                           : reader.hasError()      ? readerProblem(reader)
                                                    : u"不是 SOAP 信封（根元素 %1）"_s.arg(reader.name().toString()),
                           httpStatus);
        }
        if (reader.hasError()) {
            if (!statusOk)
                throwHttp(endpointText, httpStatus);
            throwMalformed(endpointText, readerProblem(reader), httpStatus);
        }
    }
    const bool haveBody = read.haveBody;
    const bool haveContent = read.haveContent;
    SoapNode &content = read.content;
    if (haveContent && content.name == u"Fault") {
        QString code;
        QString text = faultText(content, &code);
        if (text.isEmpty())
            text = u"（无说明）"_s;
        throw SoapError(SoapError::Fault, u"服务器返回错误：%1"_s.arg(text), true, httpStatus, code);
    }
    const QString expected = operation + u"Response"_s;
    if (!statusOk) {
        // The answer beside the error goes with it: what it says is the caller's to weigh.
        if (haveBody && haveContent && content.name == expected)
            throwHttp(endpointText, httpStatus, std::make_shared<const SoapNode>(std::move(content)));
        throwHttp(endpointText, httpStatus);
    }
    if (!haveBody)
        throwMalformed(endpointText, u"SOAP 信封中没有 Body"_s, httpStatus);
    if (!haveContent || content.name != expected)
        throwMalformed(endpointText, u"应答中没有 %1"_s.arg(expected), httpStatus);
    return std::move(content);
}

QString SoapClient::tooManyElementsText()
{
    return u"应答的元素超过 %1 个"_s.arg(MaxAnswerElements);
}

const SoapNode *soapResult(const SoapNode &answer, const QString &operation)
{
    return answer.child(QString(operation + u"Result"_s));
}
