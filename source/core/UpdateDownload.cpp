/*
 * Downloads one URL into a file with HttpClient and only puts the file at its target once the body
 * is complete and non-empty. Target hides the two ways of writing: a QSaveFile when syncing is
 * asked for, otherwise a plain QFile under the target name plus PartSuffix. toFile sets up the
 * client (redirects, abort flag, limits, one kept connection, proxy), opens the Target and gives
 * the client a sink that counts and writes each chunk. The Target must be open before get(),
 * because the sink writes into its device as data arrives. A failed or empty transfer discards the
 * Target; otherwise commit puts the file in place.
 */
#include "UpdateDownload.h"

#include "HttpClient.h"
#include "SaveFile.h"
#include "UpdateList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace UpdateDownload {

namespace {

// The file being written: a QSaveFile (synced on commit) or a plain file under the piece name.
class Target
{
public:
    Target(const QString &target, bool sync)
        : m_target(target)
        , m_part(target + QString::fromUtf16(PartSuffix))
    {
        if (sync) {
            removeSaveLeftovers(target);
            m_save = std::make_unique<QSaveFile>(target);
        } else {
            m_file = std::make_unique<QFile>(m_part);
        }
    }

    // The constructor makes exactly one of m_save and m_file, so this returns whichever one it
    // made.
    QFileDevice &device() { return m_save ? static_cast<QFileDevice &>(*m_save) : *m_file; }
    bool open()
    {
        return m_save ? openSaveFile(*m_save) : m_file->open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    void discard()
    {
        if (m_save) {
            m_save->cancelWriting();
            return;
        }
        m_file->close();
        QFile::remove(m_part);
    }
    bool commit(QString *error)
    {
        if (m_save)
            return commitSaveFile(*m_save, error);
        // The flush error is kept, but the file is still closed before anything else happens.
        const bool flushed = m_file->flush();
        if (!flushed)
            *error = m_file->errorString();
        m_file->close();
        if (flushed) {
            // The old target is removed first because QFile::rename does not replace an existing
            // file. If flushing or renaming fails, the part file is removed so that no partial
            // file is left beside the target.
            QFile::remove(m_target);
            if (QFile::rename(m_part, m_target))
                return true;
            *error = u"cannot rename "_s + m_part;
        }
        QFile::remove(m_part);
        return false;
    }

private:
    QString m_target;
    QString m_part;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QFile> m_file;
};

} // namespace

Result toFile(const QString &url, const QString &target, const Options &options)
{
    HttpClient http;
    http.setFollowRedirects(options.followRedirects);
    http.setAbortFlag(options.abort);
    UpdateList::limitFileCall(http);
    // The files of a run come from one server: one kept connection, not a new one for each file.
    http.setReuseConnection(true);
    if (!UpdateList::applyProxy(http))
        return {Outcome::ProxyRefused, QString()};
    if (options.progress) {
        http.setProgressHandler([&options](qint64 done, qint64 total) {
            options.progress(done, total);
            return true;
        });
    }

    // The result of mkpath is not checked. If the folder cannot be made, open() fails and the
    // caller gets CannotWrite.
    QDir().mkpath(QFileInfo(target).absolutePath());
    Target out(target, options.syncToDisk);
    if (!out.open())
        return {Outcome::CannotWrite, out.device().errorString()};
    qint64 written = 0;
    QFileDevice &device = out.device();
    // written counts the bytes received, not the bytes stored. The sink returns false as soon as
    // the device takes fewer bytes than it was given.
    http.setBodySink([&device, &written](const char *data, qsizetype size) {
        written += size;
        return device.write(data, size) == size;
    });
    const HttpResponse response = http.get(QUrl(url));
    // The (0, 0) call comes before the outcome is checked, so the progress display is reset
    // whether the transfer worked or not.
    if (options.progress)
        options.progress(0, 0);
    if (!response.ok()) {
        out.discard();
        return {Outcome::TransferFailed, response.errorText};
    }
    // An error status, an empty or a cut-short body leaves no file: a partial one would count as
    // present and be installed.
    if (response.status != 200 || written == 0) {
        out.discard();
        return {Outcome::NothingCame, QString()};
    }
    QString error;
    if (!out.commit(&error))
        return {Outcome::CannotCommit, error};
    return {};
}

}
