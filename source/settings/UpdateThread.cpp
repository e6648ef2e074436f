#include "UpdateThread.h"

#include "HttpClient.h"
#include "IniFile.h"
#include "Log.h"
#include "ProgramState.h"
#include "SaveFile.h"
#include "UpdateDownload.h"
#include "UpdateList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Where a file is streamed before it is complete; never a name a list can give (the name check
// refuses a listed name that ends in it).
const QString PartSuffix = QString::fromUtf16(UpdateDownload::PartSuffix);

} // namespace

UpdateThread::UpdateThread(const QString &programFolder, const QString &runningRelease, QObject *parent)
    : QThread(parent)
    , m_folder(programFolder)
    , m_release(runningRelease)
{
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
    const UpdateList::Server server = UpdateList::readServer(m_folder);
    m_subSystem = server.subSystem;
    m_baseUrl = server.baseUrl;
    m_hasServer = server.hasEntries;
}

UpdateThread::~UpdateThread()
{
    m_abort = true;
    wait();
}

QString UpdateThread::path(const QString &relative) const
{
    return m_folder + relative;
}

void UpdateThread::status(const QString &text)
{
    LogInfo(u"Code:44901,执行[TUpdateThread.ShowUpgradeTxt],"_s + text);
    emit statusChanged(text);
}

bool UpdateThread::clearDirectory(const QString &folder, bool subFolders, const QStringList &keep)
{
    QDir dir(folder);
    if (!dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::AllDirs
                                                    | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (keep.contains(entry.fileName()))
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            if (subFolders)
                QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
    dir.rmdir(dir.absolutePath());
    return true;
}

UpdateThread::ListCheck UpdateThread::needDownload()
{
    if (!m_baseUrl.endsWith(u'/'))
        m_baseUrl += u'/';
    QDir().mkpath(path(u"update"_s));
    status(u"正在获取升级信息文件..."_s);

    HttpClient http;
    http.setFollowRedirects(true);
    http.setMaxBodySize(UpdateList::MaxListBytes);
    http.setAbortFlag(&m_abort);
    UpdateList::limitListCall(http);
    const HttpResponse response = http.get(QUrl(m_baseUrl + m_subSystem + u".html"_s));
    if (!response.ok() || response.status != 200) {
        const QString why = response.ok() ? u"HTTP "_s + QString::number(response.status) : response.errorText;
        LogError(u"Code:53001,执行[TUpdateThread.NeedDownLoadEx]时发生错误,连接到升级服务器失败,"_s + why);
        status(u"连接升级服务器失败."_s);
        return ListCheck::Failed;
    }
    m_listBytes = response.body;
    QDir().mkpath(path(u"temp"_s));
    QString error;
    if (!saveFileWhole(path(u"temp/update.ini"_s), m_listBytes, &error)) {
        LogError(u"Code:55001,执行[TUpdateThread.NeedDownLoadEx]时发生错误,保存临时升级文件失败"_s + error);
        status(u"保存临时升级文件失败."_s);
        return ListCheck::Failed;
    }
    // What came must be a list before it may replace anything: an error page never wipes a
    // downloaded update.
    const UpdateList::List server = UpdateList::read(path(u"temp/update.ini"_s));
    const QString problem = server.ok() ? UpdateList::placementProblem(m_folder, server.names) : server.error;
    if (!problem.isEmpty()) {
        LogError(u"Code:58401,执行[TUpdateThread.NeedDownLoadEx]时发生错误,读取升级配置文件失败,"_s + problem);
        status(u"读取升级配置文件失败..."_s);
        return ListCheck::Failed;
    }
    if (!QFileInfo::exists(path(u"update/update.ini"_s))) {
        // A list already handed over to the updater is not fetched again, installed or not.
        const UpdateList::HandedOver handedOver(m_folder);
        if (!handedOver.unreadable().isEmpty()) {
            LogError(u"Code:58401,执行[TUpdateThread.NeedDownLoadEx]时发生错误,读取升级记录失败,"_s +
                     handedOver.unreadable());
            status(handedOver.unreadableText());
            return ListCheck::Failed;
        }
        return handedOver.covers(QString::fromUtf16(UpdateList::ProgramSection), server.version)
                   ? ListCheck::HandedOver
                   : ListCheck::Newer;
    }
    const UpdateList::List local = UpdateList::read(path(u"update/update.ini"_s));
    if (!local.ok()) {
        // A damaged stored list is replaced by the server's.
        LogError(u"Code:58401,执行[TUpdateThread.NeedDownLoadEx]时发生错误,读取升级配置文件失败,"_s + local.error);
        return ListCheck::Newer;
    }
    return UpdateList::isNewer(server.version, local.version) ? ListCheck::Newer : ListCheck::NotNewer;
}

bool UpdateThread::download(const QString &url, const QString &target)
{
    status(u"正在下载文件【"_s + QFileInfo(target).fileName() + u"】"_s);
    emit progressChanged(0, 0);
    UpdateDownload::Options options;
    options.followRedirects = true;
    options.syncToDisk = false;
    options.abort = &m_abort;
    options.progress = [this](qint64 done, qint64 total) { emit progressChanged(done, total); };
    const UpdateDownload::Result result = UpdateDownload::toFile(url, target, options);
    switch (result.outcome) {
    case UpdateDownload::Outcome::Done:
        return true;
    case UpdateDownload::Outcome::ProxyRefused:
        // Without a usable port nothing can go through the proxy: the run ends here.
        LogError(u"Code:25301,执行[TUpdateThread.Download]时发生错误,'"_s + LoginSettings.updateProxyPort
                 + u"' is not a valid integer value"_s);
        m_abort = true;
        return false;
    case UpdateDownload::Outcome::NothingCame:
        return false;
    case UpdateDownload::Outcome::CannotWrite:
    case UpdateDownload::Outcome::TransferFailed:
    case UpdateDownload::Outcome::CannotCommit:
        break;
    }
    LogError(u"Code:25301,执行[TUpdateThread.Download]时发生错误,"_s + result.error);
    status(u"下载文件失败..."_s);
    return false;
}

void UpdateThread::run()
{
    if (!m_hasServer)
        return;
    if (m_subSystem.isEmpty() && m_baseUrl.trimmed().isEmpty()) {
        status(u"升级配置文件Gsys.ini参数配置错误!"_s);
        return;
    }
    // Pieces of an interrupted run are never a file.
    for (QDirIterator it(path(u"update"_s), {u"*"_s + PartSuffix}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        QFile::remove(it.next());

    const ListCheck check = needDownload();
    // A failed check ends the run and leaves update/ as it was.
    if (check == ListCheck::Failed || check == ListCheck::HandedOver)
        return;
    if (check == ListCheck::Newer) {
        // A file left from an older list would count as present: empty the folder whole.
        clearDirectory(path(u"update"_s), true, {QFileInfo(QString::fromUtf16(UpdateList::UpdaterLogFile)).fileName()});
        QDir().mkpath(path(u"update"_s));
        QString error;
        if (!saveFileWhole(path(u"update/update.ini"_s), m_listBytes, &error)) {
            LogError(u"Code:11101,执行[TUpdateThread.DoWorking]时发生错误,替换升级文件失败,"_s + error);
            status(u"替换升级文件失败..."_s);
            return;
        }
    }
    if (m_abort)
        return;
    const UpdateList::List list = UpdateList::read(path(u"update/update.ini"_s));
    const QString problem = list.ok() ? UpdateList::placementProblem(m_folder, list.names) : list.error;
    if (!problem.isEmpty()) {
        LogError(u"Code:34201,执行[TUpdateThread.ExistNewFile]时发生错误,"_s + problem);
        status(u"读取升级配置文件失败..."_s);
        return;
    }
    int present = 0;
    for (const QString &name : list.names) {
        if (m_abort)
            return;
        const QString target = path(u"update/"_s + name);
        if (QFileInfo(target).isFile()) {
            ++present;
            continue;
        }
        const QString url = m_baseUrl + name;
        if (download(url, target))
            ++present;
        else if (!m_abort)
            status(u"升级文件["_s + url + u"]下载失败,没能更新到最新版本!"_s);
    }
    if (m_abort || present != list.names.size())
        return;
    // A new updater among the files is put in place by the install, with them and like them: a
    // refused install leaves the old one, and a new one that does not start is refused.
    if (UpdateList::isNewer(list.version, m_release))
        status(u"程序已经下载完毕，等待更新..."_s);
    else
        status(u"所有升级文件已下载完毕."_s);
}
