#pragma once
// A plain update server for tests, on an ephemeral port of 127.0.0.1: answers the paths under
// /update/ from a table, counts the requests of each, and can drip a path (a byte every 50 ms,
// without an announced length or under a given one, until the caller goes away) or pace it (its announced body spread
// over a given time), as slow servers do.

#include <QByteArray>
#include <QString>

#include <memory>

class UpdateServer
{
public:
    UpdateServer();
    ~UpdateServer();
    UpdateServer(const UpdateServer &) = delete;
    UpdateServer &operator=(const UpdateServer &) = delete;

    // name: below /update/, with "/" between folders.
    void setFile(const QString &name, const QByteArray &bytes);
    void drip(const QString &name, qint64 announcedBytes = 0);
    void pace(const QString &name, int totalMs);
    int requests(const QString &name) const;

    QString baseUrl() const;  // http://127.0.0.1:PORT/update/
    // Gsys.ini naming this server and the list SubSys + ".html".
    QByteArray gsysIni(const QString &subSys = QStringLiteral("Tallowmere")) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
