/*
 * Holds the process-wide binding of the four services: their namespace URIs, the operator URL, and
 * any configured endpoint. The setters and getters share these tables under one mutex.
 * defaultEndpoint picks a configured address first and otherwise builds one from the operator URL.
 * makeClient turns an address into a SoapClient for a single call, and requiredResult and readHead
 * read parts of the answers.
 */
#include "ServiceBinding.h"

#include "BuildInfo.h"
#include "AccountService.h"
#include "ShownText.h"

#include <QMutex>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace ServiceBinding {

namespace {

// The account, SMS and history services carry the namespace that ASP.NET services get when
// their authors set none; the MMS service has one of its own.
const QString BuiltInNamespaces[] = {
    u"http://tempuri.org/"_s,
    u"http://tempuri.org/"_s,
    u"http://mmswebinterface.org/"_s,
    u"http://tempuri.org/"_s,
};
// These start as copies of the built-in values, and only setNamespaceUri changes them. Both arrays
// are indexed by int(Service), so their order must follow the enum.
QString g_namespaces[] = {BuiltInNamespaces[0], BuiltInNamespaces[1], BuiltInNamespaces[2], BuiltInNamespaces[3]};
// An empty entry means no address is configured, so defaultEndpoint falls back to the operator
// URL.
QString g_configuredEndpoints[4];

QString builtInOperatorUrl()
{
    // An environment variable that is set but holds only whitespace counts as absent, so the
    // built-in host is used.
    const QString fromEnvironment = qEnvironmentVariable("BRISVANE_OPERATOR_URL").trimmed();
    return fromEnvironment.isEmpty() ? u"http://sms.brisvane.example"_s : fromEnvironment;
}

// One mutex guards g_namespaces, g_configuredEndpoints and g_operatorUrl. QMutex is not recursive,
// so no code may lock it twice on one thread.
QMutex g_mutex;
QString g_operatorUrl = builtInOperatorUrl();

QString withoutTrailingSlash(QString url)
{
    // Every trailing slash goes, not just one. For example, "h//" becomes "h", so the paths
    // appended later never produce a double slash.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

QString namespaceUri(Service service)
{
    QMutexLocker lock(&g_mutex);
    return g_namespaces[int(service)];
}

QString builtInNamespaceUri(Service service)
{
    return BuiltInNamespaces[int(service)];
}

void setNamespaceUri(Service service, const QString &uri)
{
    QMutexLocker lock(&g_mutex);
    const QString trimmed = uri.trimmed();
    g_namespaces[int(service)] = trimmed.isEmpty() ? BuiltInNamespaces[int(service)] : trimmed;
}

void setConfiguredEndpoint(Service service, const QString &address)
{
    QMutexLocker lock(&g_mutex);
    // The address is stored trimmed, so a blank address empties the slot and restores the built-in
    // endpoint.
    g_configuredEndpoints[int(service)] = address.trimmed();
}

QString operatorUrl()
{
    QMutexLocker lock(&g_mutex);
    return g_operatorUrl;
}

void setOperatorUrl(const QString &url)
{
    QMutexLocker lock(&g_mutex);
    // The URL is stored as given. Trailing slashes are removed only when defaultEndpoint uses it.
    g_operatorUrl = url;
}

QString defaultEndpoint(Service service)
{
    {
        // The inner block releases the lock before operatorUrl() takes it again, which a
        // non-recursive mutex requires.
        QMutexLocker lock(&g_mutex);
        if (!g_configuredEndpoints[int(service)].isEmpty())
            return g_configuredEndpoints[int(service)];
    }
    const QString base = withoutTrailingSlash(operatorUrl());
    switch (service) {
    case Service::WebInfo:
        if (BuildInfo::isEarlierRelease()) {
            QUrl url(base);
            // A negative port means the URL names none. For example, a base with no port becomes
            // that host on port 903 followed by the WebInfo path, while a base that names a port
            // keeps it.
            if (url.port() < 0)
                url.setPort(903);
            return url.toString() + u"/webservice/WebInfo.asmx"_s;
        }
        return base + u"/webservice/webinfo.asmx"_s;
    case Service::Service1:
        return base + u"/Service.asmx"_s;
    case Service::MmsWebInterface:
        return base + u"/MmsWebInterface.asmx"_s;
    case Service::HisSearch:
        return base + u"/HisSearch/HisSearch.asmx"_s;
    }
    // This is reached only for a value outside the four enumerators.
    return base;
}

SoapClient makeClient(Service service, bool useWSDL, const QString &address, const SoapClient *httpRio)
{
    SoapClient client;
    // Only the three time-outs are taken from httpRio, and its endpoint is ignored.
    if (httpRio) {
        client.setConnectTimeout(httpRio->connectTimeout());
        client.setStallTimeout(httpRio->stallTimeout());
        client.setCallTimeout(httpRio->callTimeout());
    }
    QString text = address.trimmed();
    if (text.isEmpty())
        text = defaultEndpoint(service);
    QUrl url(text);
    // Both spellings of the WSDL item are removed and any other query items stay. For example,
    // ".../Service.asmx?WSDL" posts to ".../Service.asmx".
    if (useWSDL) {
        QUrlQuery query(url);
        query.removeAllQueryItems(u"WSDL"_s);
        query.removeAllQueryItems(u"wsdl"_s);
        url.setQuery(query);
    }
    client.setEndpoint(url);
    return client;
}

const SoapNode &requiredResult(const SoapNode &answer, const QString &operation)
{
    const SoapNode *result = soapResult(answer, operation);
    if (!result)
        throw SoapError(SoapError::Malformed, u"服务器的应答无法识别：应答中没有 %1Result"_s.arg(operation), true, 200);
    return *result;
}

Head readHead(const SoapNode &node)
{
    Head head;
    head.ProcessStatus = node.childInt(u"ProcessStatus");
    head.ErrorType = node.childInt(u"ErrorType");
    // Only ErrorMessage is passed through ShownText::cut. The two numbers are read as they arrive.
    head.ErrorMessage = ShownText::cut(node.childText(u"ErrorMessage"));
    return head;
}

} // namespace ServiceBinding
