#pragma once
// Reading SOAP requests and writing SOAP answers for the simulated services, as an ASP.NET
// service would: parameters are matched by local name and namespace, answers are written
// document/literal with the service namespace as the default namespace.

#include <QByteArray>
#include <QList>
#include <QString>

struct SimParam
{
    QString name;
    QString namespaceUri;
    QString text;
};

struct SimRequest
{
    bool ok = false;
    QString problem;        // why the envelope could not be read
    QString operation;      // local name of the wrapper element
    QString namespaceUri;   // its namespace
    QList<SimParam> params; // child elements in document order
};

SimRequest parseSimRequest(const QByteArray &body);

// An element of an answer; an element without text and children is written empty.
struct SimNode
{
    QString name;
    QString text;
    QList<SimNode> children;

    SimNode() = default;
    explicit SimNode(const QString &n, const QString &t = QString()) : name(n), text(t) {}
    SimNode &add(const SimNode &child)
    {
        children.append(child);
        return children.last();
    }
    SimNode &add(const QString &n, const QString &t) { return add(SimNode(n, t)); }
    SimNode &add(const QString &n, qint64 v) { return add(SimNode(n, QString::number(v))); }
};

// <operation>Response with the given children, in the service namespace.
QByteArray writeSimAnswer(const QString &namespaceUri, const QString &operation, const QList<SimNode> &content);
QByteArray writeSimFault(const QString &code, const QString &text);
// Children written as a fragment without a root (the history service's answer text).
QString writeSimFragment(const QList<SimNode> &nodes);
