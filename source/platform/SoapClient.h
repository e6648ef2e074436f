#pragma once
// SOAP 1.1, document/literal, over HttpClient: the binding that the four services share.
// Requests are written with QXmlStreamWriter; answers are read by local name into a small
// tree. Every failure raises SoapError with a text the caller can show as it is.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>

class SoapNode;

class SoapError : public std::exception
{
public:
    enum Kind {
        Transport,  // no connection, or it broke
        Timeout,    // connected and sent, but the answer stalled: the outcome is unknown
        Http,       // an HTTP error status without a SOAP fault
        Fault,      // the service answered with a SOAP fault
        Malformed,  // the answer is not the expected envelope (broken, truncated, wrong shape)
        Unsendable  // the request holds a character XML cannot carry; nothing was sent
    };

    SoapError(Kind kind, const QString &message, bool requestSent = false, int httpStatus = 0,
              const QString &faultCode = QString());

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    int httpStatus() const { return m_httpStatus; }
    QString faultCode() const { return m_faultCode; }
    // True when the service may have acted on the request although no usable answer came:
    // a stalled answer, a connection lost after the request left, an unreadable answer, a
    // server error (HTTP 5xx) without a SOAP fault, or an error marked so by the caller that
    // read the answer beside it.
    // A submission with this outcome must not be reported as refused.
    bool outcomeUnknown() const;
    // The caller read more than the status says (an acceptance beside an HTTP error).
    void markOutcomeUnknown() { m_markedUnknown = true; }
    // The operation's answer element that came with an HTTP error status, when it could be
    // read; nullptr otherwise. What it says is for the caller to weigh against the status.
    const SoapNode *answer() const { return m_answer.get(); }
    void setAnswer(std::shared_ptr<const SoapNode> answer) { m_answer = std::move(answer); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    bool m_requestSent;
    int m_httpStatus;
    QString m_faultCode;
    QByteArray m_what;
    bool m_markedUnknown = false;
    std::shared_ptr<const SoapNode> m_answer;
};

// One element of an answer: its local name, its own text and its child elements.
class SoapNode
{
public:
    QString name;
    QString text;
    bool nil = false;  // xsi:nil="true"
    QList<SoapNode> children;

    // The first child with this local name, or nullptr (also for a nil child).
    const SoapNode *child(QStringView localName) const;
    QList<const SoapNode *> childrenNamed(QStringView localName) const;
    // Text of a child; empty when the child is missing or nil.
    QString childText(QStringView localName) const;
    // Integer fields: a missing child reads 0; text that is no integer raises Malformed.
    int childInt(QStringView localName) const;
    quint8 childByte(QStringView localName) const;
    // xsd:dateTime; a missing child reads as an invalid date-time; other zones become local time.
    QDateTime childDateTime(QStringView localName) const;
    int toInt() const;
};

class SoapRequest
{
public:
    SoapRequest(const QString &namespaceUri, const QString &operation);

    SoapRequest &addString(const QString &name, const QString &value);
    SoapRequest &addInt(const QString &name, qint64 value);
    SoapRequest &addBase64(const QString &name, const QByteArray &bytes);
    SoapRequest &addDateTime(const QString &name, const QDateTime &value);

    QString namespaceUri() const { return m_namespace; }
    QString operation() const { return m_operation; }
    // The namespace URI followed directly by the operation name.
    QString soapAction() const { return m_namespace + m_operation; }
    QByteArray envelope() const;
    // The first parameter value holding a character XML cannot carry (a control character other
    // than tab, carriage return and line feed, U+FFFE, U+FFFF, half a surrogate pair): false when
    // there is none; otherwise its parameter, its 1-based character position and its code.
    bool findUnsendable(QString *parameter, qsizetype *position, char32_t *code) const;

private:
    struct Param
    {
        QString name;
        QString text;
    };
    QString m_namespace;
    QString m_operation;
    QList<Param> m_params;
};

class SoapClient
{
public:
    SoapClient();

    void setEndpoint(const QUrl &endpoint) { m_endpoint = endpoint; }
    QUrl endpoint() const { return m_endpoint; }
    void setConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }
    int connectTimeout() const { return m_connectTimeoutMs; }
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }
    int stallTimeout() const { return m_stallTimeoutMs; }
    // The longest a call may take once connected, whatever trickles in meanwhile.
    void setCallTimeout(int milliseconds) { m_callTimeoutMs = milliseconds; }
    int callTimeout() const { return m_callTimeoutMs; }

    // Time-outs of clients made from now on. Without a call, BRISVANE_SOAP_CONNECT_TIMEOUT_MS,
    // BRISVANE_SOAP_STALL_TIMEOUT_MS and BRISVANE_SOAP_CALL_TIMEOUT_MS in the environment, else
    // 15 s, 120 s and 300 s. A call therefore ends within the connect time-out plus the call limit.
    static void setDefaultTimeouts(int connectMs, int stallMs, int callMs = 0);

    // Posts the request and returns the operation's answer element ("<operation>Response").
    // A request that XML cannot carry whole is refused (Unsendable) before anything is sent:
    // nothing the user wrote is dropped on the way.
    SoapNode call(const SoapRequest &request) const;

    // Every element of an answer is kept as a node of about 170 bytes, so an answer within the
    // size limit (64 MB) of nothing but empty elements would take gigabytes. The longest lists
    // these services return (a page of query results, an account's products) hold thousands of
    // elements; with this bound the nodes of an answer take at most some 170 MB beside its text.
    static constexpr int MaxAnswerElements = 1'000'000;
    static QString tooManyElementsText();

    // Reads an answer as call() does once the HTTP exchange is done.
    static SoapNode parseAnswer(const QByteArray &body, int httpStatus, const QString &operation,
                                const QString &endpointText = QString());

private:
    QUrl m_endpoint;
    int m_connectTimeoutMs;
    int m_stallTimeoutMs;
    int m_callTimeoutMs;
};

// The "<operation>Result" child of an answer element, or nullptr when the service sent none.
const SoapNode *soapResult(const SoapNode &answer, const QString &operation);
