/*
 * Reads a SOAP 1.1 request into its operation and a flat list of parameters, and writes answers,
 * faults and rootless fragments with QXmlStreamWriter. parseSimRequest checks the Envelope, skips
 * every element before Body, takes the first child of Body as the operation and each child of that
 * as a text parameter, then reads on to the end only so that malformed XML further on is still
 * reported. The writers share startEnvelope, which opens Envelope and Body with the soap, xsi and
 * xsd prefixes, and writeNode, which writes a SimNode tree in one namespace; writeEndDocument
 * closes whatever is still open.
 */
#include "SimXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace {

const QString EnvelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/"_s;

// Every element of the tree goes in ns; a leaf with text becomes a text element and one without an
// empty element, while the text of a node that has children is not written.
void writeNode(QXmlStreamWriter &w, const QString &ns, const SimNode &node)
{
    if (node.children.isEmpty()) {
        if (node.text.isEmpty())
            w.writeEmptyElement(ns, node.name);
        else
            w.writeTextElement(ns, node.name, node.text);
        return;
    }
    w.writeStartElement(ns, node.name);
    for (const SimNode &c : node.children)
        writeNode(w, ns, c);
    w.writeEndElement();
}

void startEnvelope(QXmlStreamWriter &w)
{
    w.writeStartDocument();
    w.writeNamespace(EnvelopeNs, u"soap"_s);
    w.writeNamespace(u"http://www.w3.org/2001/XMLSchema-instance"_s, u"xsi"_s);
    w.writeNamespace(u"http://www.w3.org/2001/XMLSchema"_s, u"xsd"_s);
    w.writeStartElement(EnvelopeNs, u"Envelope"_s);
    w.writeStartElement(EnvelopeNs, u"Body"_s);
}

} // namespace

SimRequest parseSimRequest(const QByteArray &body)
{
    SimRequest request;
    QXmlStreamReader r(body);
    // Only the root is checked here; an Envelope in another namespace, such as SOAP 1.2, is
    // refused as not SOAP 1.1.
    if (!r.readNextStartElement() || r.name() != u"Envelope" || r.namespaceUri() != EnvelopeNs) {
        request.problem = r.hasError() ? r.errorString() : u"root element is not a SOAP 1.1 Envelope"_s;
        return request;
    }
    bool inBody = false;
    while (r.readNextStartElement()) {
        if (r.name() == u"Body" && r.namespaceUri() == EnvelopeNs) {
            inBody = true;
            break;
        }
        // A Header, or any other element before Body, is skipped whole, children included.
        r.skipCurrentElement();
    }
    if (!inBody) {
        request.problem = u"no SOAP Body"_s;
        return request;
    }
    if (!r.readNextStartElement()) {
        request.problem = u"empty SOAP Body"_s;
        return request;
    }
    request.operation = r.name().toString();
    request.namespaceUri = r.namespaceUri().toString();
    while (r.readNextStartElement()) {
        SimParam p;
        p.name = r.name().toString();
        p.namespaceUri = r.namespaceUri().toString();
        // A parameter that holds child elements makes this raise a reader error, which ends the
        // loop and comes out below as the problem with its line.
        p.text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        request.params.append(p);
    }
    // Reading to the end catches faults after the parameters, such as an Envelope that is never
    // closed.
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    if (r.hasError()) {
        request.problem = u"%1 (line %2)"_s.arg(r.errorString()).arg(r.lineNumber());
        return request;
    }
    request.ok = true;
    return request;
}

QByteArray writeSimAnswer(const QString &namespaceUri, const QString &operation, const QList<SimNode> &content)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    // With the service namespace as default, the Response wrapper and all its children come out
    // without a prefix.
    w.writeDefaultNamespace(namespaceUri);
    w.writeStartElement(namespaceUri, operation + u"Response"_s);
    for (const SimNode &node : content)
        writeNode(w, namespaceUri, node);
    w.writeEndDocument();
    return out;
}

QByteArray writeSimFault(const QString &code, const QString &text)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(EnvelopeNs, u"Fault"_s);
    // faultcode and faultstring are unqualified, inside the prefixed soap:Fault.
    w.writeTextElement(u"faultcode"_s, code);
    w.writeTextElement(u"faultstring"_s, text);
    w.writeEmptyElement(u"detail"_s);
    w.writeEndDocument();
    return out;
}

QString writeSimFragment(const QList<SimNode> &nodes)
{
    QString out;
    // No writeStartDocument here, so the text has no XML declaration, and the empty namespace
    // leaves every element unqualified.
    QXmlStreamWriter w(&out);
    for (const SimNode &node : nodes)
        writeNode(w, QString(), node);
    // The writer closes an empty element with the next write; a last empty element (the
    // item list of the final, empty page) would otherwise stay open.
    w.writeCharacters(QString());
    return out;
}
