#pragma once
// The service's web site as the client shows it in its browser windows: the notice board, the
// account pages (details, bills, sub-accounts and password, received messages, the general
// account page) that take UserName and the MD5 hex of the password in the address, the
// certification pages, the report pages of a package, the log-on page the site sends a
// visitor with a bad or expired login to, and the plain-text data page.
//
// Every HTML page echoes its query and carries two buttons that call window.external
// (ExternalMethod: "the password was changed"; ExternalInvalidSession with the log-on
// address: "the login has expired"); the query argument auto=ExternalMethod or
// auto=ExternalInvalidSession makes the page call it as soon as it has loaded. The page shows
// whether window.external offers the two methods and what a call gave, and reports each call
// to /web/event, so the request log shows it.

#include "SimResource.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class SimState;

using SimQuery = QList<QPair<QString, QString>>;

// The arguments of a query as a browser sends it; "&" and also a second "?" separate them (a
// return address with its own query gets "?UserName=" appended). Percent escapes and "+" are
// decoded; the bytes are read as UTF-8 when they are valid UTF-8, else as GBK.
SimQuery parseLenientQuery(const QByteArray &rawQuery);

class SimWebSite
{
public:
    explicit SimWebSite(const SimState &state);

    void load(const QJsonObject &fixture);

    // The page at this (percent-decoded) path with this query as sent; not found() when the
    // site has none. origin: "http://host:port" as the request named the host, for the
    // addresses the page builds.
    SimResource find(const QString &path, const QByteArray &rawQuery, const QString &origin) const;

private:
    struct Notice
    {
        QString date;
        QString title;
        QString text;
    };
    struct Bill
    {
        QString user;
        QString month;
        int productId = 0;
        qint64 quantity = 0;
        QString amount;
    };
    struct Received
    {
        QString user;
        QString phone;
        QString text;
        QString time;
    };

    QString accountSection(const QString &page, const QString &user, const QString &digest) const;
    QString reportSection(const QString &user, const SimQuery &query) const;
    QByteArray textData(const QString &user) const;

    const SimState &m_state;
    QList<Notice> m_notices;
    QList<Bill> m_bills;
    QList<Received> m_received;
};
