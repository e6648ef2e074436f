#include "ForegroundUpdateThread.h"

#include "IniFile.h"
#include "UpdateDownload.h"
#include "UpdateInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

ForegroundUpdateThread::ForegroundUpdateThread(const QString &programFolder, const QString &runningRelease,
                                               QObject *parent)
    : QThread(parent)
    , m_folder(programFolder.endsWith(u'/') ? programFolder : programFolder + u'/')
    , m_release(runningRelease)
    , m_server(UpdateList::readServer(m_folder))
{
}

ForegroundUpdateThread::~ForegroundUpdateThread()
{
    m_abort = true;
    wait();
}

void ForegroundUpdateThread::status(const QString &text)
{
    emit statusChanged(text);
}

bool ForegroundUpdateThread::download(const QString &url, const QString &target)
{
    status(u"正在下载文件【"_s + QFileInfo(target).fileName() + u"】"_s);
    UpdateDownload::Options options;
    options.followRedirects = false;
    options.syncToDisk = true;
    options.abort = &m_abort;
    options.progress = [this](qint64 done, qint64 total) { emit progressChanged(done, total); };
    switch (UpdateDownload::toFile(url, target, options).outcome) {
    case UpdateDownload::Outcome::Done:
        return true;
    case UpdateDownload::Outcome::ProxyRefused:
        // A proxy port that is no number ends the run without a further text.
        m_abort = true;
        return false;
    case UpdateDownload::Outcome::NothingCame:
        // An error status or an empty body writes nothing; the file stays as it was.
        return false;
    case UpdateDownload::Outcome::TransferFailed:
        if (!m_abort)
            status(u"下载文件失败..."_s);
        return false;
    case UpdateDownload::Outcome::CannotWrite:
    case UpdateDownload::Outcome::CannotCommit:
        break;
    }
    status(u"下载文件失败..."_s);
    return false;
}

bool ForegroundUpdateThread::writeHandOver(const QList<ForegroundUpdate::ListedFile> &downloaded) const
{
    const IniFile list(m_folder + QString::fromUtf16(UpdateList::ListFile));
    const QString recordPath = m_folder + QString::fromUtf16(UpdateList::HandOverFile);
    QFile::remove(recordPath);
    IniFile record(recordPath, IniFile::Deferred);
    const QString versionKey = QString::fromUtf16(UpdateList::VersionKey);
    for (const ForegroundUpdate::ListedFile &file : downloaded)
        record.writeString(file.section, versionKey, list.readString(file.section, versionKey));
    return record.flush();
}

void ForegroundUpdateThread::run()
{
    if (m_server.subSystem.isEmpty() && m_server.baseUrl.isEmpty()) {
        status(u"升级配置文件Gsys.ini参数配置错误!"_s);
        return;
    }
    status(u"正在获取升级信息文件..."_s);
    QList<ForegroundUpdate::ListedFile> files;
    const ForegroundUpdate::ListFetch fetched = ForegroundUpdate::fetchList(m_folder, m_server, &files, &m_abort);
    if (fetched != ForegroundUpdate::ListFetch::Ok) {
        if (!m_abort || fetched != ForegroundUpdate::ListFetch::ConnectFailed)
            status(ForegroundUpdate::failureText(fetched));
        return;
    }
    QString base = m_server.baseUrl;
    if (!base.endsWith(u'/'))
        base += u'/';

    int notNeeded = 0;
    const UpdateList::HandedOver handedOver(m_folder);
    if (const QString why = handedOver.unreadableText(); !why.isEmpty()) {
        status(why);
        return;
    }
    QList<ForegroundUpdate::ListedFile> downloaded;
    for (const ForegroundUpdate::ListedFile &file : std::as_const(files)) {
        if (m_abort)
            return;
        if (QFileInfo::exists(m_folder + file.relative))
            status(u"比对"_s + file.section + u"文件信息..."_s);
        const bool needed = ForegroundUpdate::fileNeedsUpdate(m_folder, file, m_release, handedOver);
        if (needed) {
            downloaded.append(file);
            if (!download(base + file.relative, m_folder + u"update/"_s + file.relative)) {
                if (!m_abort)
                    status(u"升级文件下载失败,没能更新到最新版本!"_s);
                return;
            }
        } else {
            ++notNeeded;
        }
    }
    if (notNeeded == files.size())
        return;

    // A program or library this system cannot run is never handed over: the old one would be
    // replaced by it and the program could not start again. Nor is a list to an updater that
    // does not start: it would be refused at every later start without its reason.
    QStringList names;
    for (const ForegroundUpdate::ListedFile &file : std::as_const(downloaded))
        names.append(file.relative);
    QString problem = UpdateInstall::formatProblem(m_folder, names);
    if (problem.isEmpty())
        problem = UpdateInstall::updaterProblem(m_folder, names);
    if (!problem.isEmpty()) {
        if (writeHandOver(downloaded))
            UpdateInstall::refuse(m_folder, problem);
        status(u"升级文件安装失败,没能更新到最新版本!"_s);
        return;
    }

    // The updater installs exactly what this run downloaded, a new updater among it with the
    // rest: a refused install leaves the old one, and a new one that does not start is refused.
    if (!writeHandOver(downloaded)) {
        status(u"创建升级文件失败..."_s);
        return;
    }
    status(u"程序已经下载完毕，等待更新..."_s);
    emit readyForUpdater();
}
