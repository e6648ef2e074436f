#include "UpdateList.h"

#include "HttpClient.h"
#include "IniFile.h"
#include "ProgramState.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace UpdateList {

Server readServer(const QString &programFolder)
{
    Server server;
    const IniFile gsys(QDir(programFolder).filePath(u"Gsys.ini"_s));
    server.subSystem = gsys.readString(u"chis"_s, u"SubSys"_s);
    const QStringList keys = gsys.keys(u"update"_s);
    if (!keys.isEmpty()) {
        server.hasEntries = true;
        server.baseUrl = gsys.readString(u"update"_s, keys.first());
    }
    return server;
}

bool applyProxy(HttpClient &http)
{
    if (LoginSettings.upUserUpProxy != u"1"_s)
        return true;
    bool numeric = false;
    const int port = LoginSettings.upProxyPort.trimmed().toInt(&numeric);
    if (!numeric)
        return false;
    http.setProxy({LoginSettings.upproxyServer, port, LoginSettings.upProxyUser, LoginSettings.upProxyPwd});
    return true;
}

List read(const QString &file)
{
    List list;
    const QFileInfo info(file);
    if (!info.isFile()) {
        list.error = u"the file "_s + file + u" is missing"_s;
        return list;
    }
    if (info.size() > MaxListBytes) {
        list.error = u"the list is larger than 1 MiB"_s;
        return list;
    }
    const IniFile ini(file);
    if (!ini.sectionExists(QString::fromUtf16(ProgramSection))) {
        list.error = u"the list has no section "_s + QString::fromUtf16(ProgramSection);
        return list;
    }
    list.version = ini.readString(QString::fromUtf16(ProgramSection), QString::fromUtf16(VersionKey)).trimmed();
    if (list.version.isEmpty()) {
        list.error = u"the list names no version"_s;
        return list;
    }
    for (const QString &section : ini.sections()) {
        QString relative;
        if (!safeName(section, &relative)) {
            list.error = u"unsafe file name in the list: "_s + section;
            list.names.clear();
            return list;
        }
        list.names.append(relative);
    }
    return list;
}

bool safeName(const QString &name, QString *relative)
{
    QString path = name.trimmed();
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.startsWith(u'/') || (path.size() >= 2 && path.at(1) == u':'))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u".."_s || part == u"."_s)
            return false;
        for (const QChar c : part) {
            // Control characters and the characters no file system takes never name a file.
            if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
                return false;
        }
    }
    if (relative)
        *relative = parts.join(u'/');
    return true;
}

bool isNewer(const QString &version, const QString &than)
{
    return QString::compare(version, than, Qt::CaseSensitive) > 0;
}

Readiness completeUpdate(const QString &programFolder, const QString &runningRelease, QString *why)
{
    const QDir folder(programFolder);
    if (!QFileInfo::exists(folder.filePath(u"update/update.ini"_s)))
        return Readiness::NoList;
    const List list = read(folder.filePath(u"update/update.ini"_s));
    if (!list.ok()) {
        *why = list.error;
        return Readiness::Damaged;
    }
    if (!isNewer(list.version, runningRelease)) {
        *why = u"the downloaded release "_s + list.version + u" is not newer than "_s + runningRelease;
        return Readiness::NotNewer;
    }
    for (const QString &name : list.names) {
        if (!QFileInfo(folder.filePath(u"update/"_s + name)).isFile()) {
            *why = u"the downloaded file "_s + name + u" is missing"_s;
            return Readiness::Incomplete;
        }
    }
    if (!QFileInfo(folder.filePath(QString::fromUtf16(UpdaterFileName))).isFile()) {
        *why = u"the updater "_s + QString::fromUtf16(UpdaterFileName) + u" is missing"_s;
        return Readiness::NoUpdater;
    }
    return Readiness::Ready;
}

}
