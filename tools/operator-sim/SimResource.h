#pragma once
// What a GET request finds on the simulated service host: a download or a web page, with the
// names the request log and the failure controls use for it.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

struct SimBody
{
    QByteArray bytes;  // in memory, or
    QString filePath;  // a file on disk, read while it is sent
    qint64 fileSize = 0;

    qint64 size() const { return filePath.isEmpty() ? bytes.size() : fileSize; }
};

struct SimResource
{
    QString service;    // "Update", "Holiday" or "Web"; empty: nothing at this path
    QString operation;  // "UpdateList", "UpdateFile", "FeastDay" or the page's name
    int status = 200;
    QByteArray contentType;
    SimBody body;
    QByteArray location;  // where a redirect answer points
    QString outcome = QStringLiteral("ok");
    QString problem;      // what the request did wrong, for the log
    QJsonObject details;  // further fields for the log

    bool found() const { return !service.isEmpty(); }
};
