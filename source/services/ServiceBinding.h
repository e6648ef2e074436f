#pragma once
// What the four service units share: the namespace URIs, the built-in default endpoints on
// the operator's host, and the making of one SOAP client per call.

#include "SoapClient.h"

#include <QString>

struct Head;

namespace ServiceBinding {

enum class Service { WebInfo, Service1, MmsWebInterface, HisSearch };

// Namespace URI of a service; the SOAP action of an operation is this URI followed by the
// operation name. The built-in values hold until the configuration sets others (an empty URI
// puts the built-in value back).
QString namespaceUri(Service service);
QString builtInNamespaceUri(Service service);
void setNamespaceUri(Service service, const QString &uri);

// Scheme, host and port of the built-in default endpoints. BRISVANE_OPERATOR_URL in the
// environment replaces the built-in host (so the fixed history address can be pointed at a
// local service too).
QString operatorUrl();
void setOperatorUrl(const QString &url);

// The built-in endpoint of a service: the operator URL and the service's path (release
// 3.0.1.8's account service listens on port 903 under another path), unless the configuration
// names one (an empty address puts the built-in one back).
QString defaultEndpoint(Service service);
void setConfiguredEndpoint(Service service, const QString &address);

// A client for one call: the address as given, or the built-in endpoint when it is empty. In
// WSDL mode the address names the service description, which the service publishes at its
// endpoint with "?WSDL" appended, so the query is dropped. The time-outs come from httpRio
// when one is given.
SoapClient makeClient(Service service, bool useWSDL, const QString &address, const SoapClient *httpRio);

// The "<operation>Result" child of an answer; Malformed when the service sent none.
const SoapNode &requiredResult(const SoapNode &answer, const QString &operation);

Head readHead(const SoapNode &node);

} // namespace ServiceBinding
