#pragma once
// The files the service host publishes for plain GET: under the update base the update list
// (<SubSys>.html, an INI text in GBK) and the files it names, further lists under their own names
// (update.lists: the earlier release's list, one "版本号" per file), and under the holiday base the
// provided holiday list. Content comes from the fixture; the update files may come from a
// folder instead. Nothing changes after loading, so lookups need no lock.

#include "SimResource.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

class SimDownloads
{
public:
    // updateDir: when not empty, its files (sub-folders included) are the update files, and
    // its <SubSys>.html, when present, the list.
    bool load(const QJsonObject &fixture, const QString &updateDir, QString *error);

    // The download at this (percent-decoded) path; not found() when there is none.
    SimResource find(const QString &path) const;

    QString updatePath() const { return m_updatePath; }
    QString holidayPath() const { return m_holidayPath; }

private:
    bool loadUpdateDir(const QString &dir, const QString &version, QString *error);

    QString m_updatePath;  // "/update/": lower case, with the slashes around it
    QString m_subSys;
    QByteArray m_updateList;
    QHash<QString, QByteArray> m_otherLists;  // further lists by "<subsys>.html" in lower case
    QHash<QString, SimBody> m_updateFiles;  // by name in lower case, "/" between folders
    QString m_holidayPath;
    QString m_holidayFile;
    QByteArray m_holidayList;
};

// "/a//b\c" -> "/a/b/c": the update list names sub-folders with "\", and a base address
// written with a trailing "/" gives "//" before the file name.
QString normalisedPath(const QString &path);

// GB18030 bytes: GBK for every GBK character, nothing lost beyond.
QByteArray toGbk(const QString &text);
