#include "ForegroundUpdate.h"

#include "Ansi.h"
#include "Dialogs.h"
#include "HttpClient.h"
#include "IniFile.h"
#include "SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace ForegroundUpdate {

namespace {

QString folderOf(const QString &programFolder)
{
    return programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
}

// The sections of an INI text; false when a line is neither a section, a key, a comment nor
// blank (an error page is not a list) or a section names an unsafe file.
bool parseList(const QByteArray &bytes, QList<ListedFile> *files)
{
    const QString text = Ansi::fromAnsi(bytes);
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            if (end < 0)
                return false;
            ListedFile file;
            file.section = line.mid(1, end - 1).trimmed();
            if (!UpdateList::safeName(file.section, &file.relative))
                return false;
            files->append(file);
        } else if (!line.contains(u'=')) {
            return false;
        }
    }
    return true;
}

} // namespace

QString failureText(ListFetch result)
{
    switch (result) {
    case ListFetch::ConnectFailed:
        return u"连接升级服务器失败..."_s;
    case ListFetch::WriteFailed:
        return u"创建升级文件失败..."_s;
    case ListFetch::ReadFailed:
        return u"读取升级配置文件失败..."_s;
    case ListFetch::Ok:
        break;
    }
    return {};
}

ListFetch fetchList(const QString &programFolder, const UpdateList::Server &server, QList<ListedFile> *files,
                    const std::atomic_bool *abort)
{
    const QString folder = folderOf(programFolder);
    files->clear();
    QString base = server.baseUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    QDir().mkpath(folder + u"update"_s);

    HttpClient http;
    http.setFollowRedirects(false);
    http.setMaxBodySize(UpdateList::MaxListBytes);
    if (abort)
        http.setAbortFlag(abort);
    UpdateList::limitListCall(http);
    if (!UpdateList::applyProxy(http))
        return ListFetch::ConnectFailed;
    const HttpResponse response = http.get(QUrl(base + server.subSystem + u".html"_s));
    // An error page or a redirect is no list.
    if (!response.ok() || response.status != 200)
        return ListFetch::ConnectFailed;

    QList<ListedFile> parsed;
    if (!parseList(response.body, &parsed))
        return ListFetch::ReadFailed;
    QStringList names;
    for (const ListedFile &file : std::as_const(parsed))
        names.append(file.relative);
    // A name that cannot become a file there damages the list, before anything is stored.
    if (names.size() > UpdateList::MaxListedFiles || !UpdateList::placementProblem(folder, names).isEmpty())
        return ListFetch::ReadFailed;

    if (!saveFileWhole(folder + u"update/update.ini"_s, response.body))
        return ListFetch::WriteFailed;

    // The stored file is read back the way every later look-up reads it.
    const IniFile ini(folder + u"update/update.ini"_s);
    for (const QString &section : ini.sections()) {
        ListedFile file{section, {}, ini.readString(section, QString::fromUtf16(UpdateList::VersionKey))};
        if (!UpdateList::safeName(section, &file.relative)) {
            files->clear();
            return ListFetch::ReadFailed;
        }
        files->append(file);
    }
    return ListFetch::Ok;
}

bool fileNeedsUpdate(const QString &programFolder, const ListedFile &file, const QString &release,
                     const UpdateList::HandedOver &handedOver)
{
    // A version already handed over to the updater, installed or refused, is never fetched and
    // handed over again: that would end every start before the login. A file listed without a
    // version counts too, until the list gives it a newer one.
    if (handedOver.covers(file.section, file.version))
        return false;
    if (!QFileInfo::exists(folderOf(programFolder) + file.relative))
        return true;
    return UpdateList::isNewer(file.version, release);
}

int checkUpdateFiles(const QString &programFolder, const QString &release)
{
    const UpdateList::Server server = UpdateList::readServer(programFolder);
    if (!server.hasEntries)
        return 0;
    if (server.subSystem.isEmpty() && server.baseUrl.isEmpty()) {
        Dialogs::messageBox(nullptr, u"升级配置文件Gsys.ini参数配置错误!"_s, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        return 0;
    }
    QList<ListedFile> files;
    const ListFetch fetched = fetchList(programFolder, server, &files);
    if (fetched != ListFetch::Ok) {
        Dialogs::messageBox(nullptr, failureText(fetched), u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        Dialogs::messageBox(nullptr, u"获取升级列表出错！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        return 0;
    }
    const UpdateList::HandedOver handedOver(folderOf(programFolder));
    // Every list would count as handed over: said at each start until the record is mended.
    if (const QString why = handedOver.unreadableText(); !why.isEmpty()) {
        Dialogs::messageBox(nullptr, why, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        return 0;
    }
    for (const ListedFile &file : std::as_const(files)) {
        if (fileNeedsUpdate(programFolder, file, release, handedOver))
            return -1;
    }
    return 0;
}

}
