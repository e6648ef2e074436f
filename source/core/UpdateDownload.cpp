#include "UpdateDownload.h"

#include "HttpClient.h"
#include "SaveFile.h"
#include "UpdateList.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace UpdateDownload {

Result toFile(const QString &url, const QString &target, const Options &options)
{
    HttpClient http;
    http.setFollowRedirects(options.followRedirects);
    http.setAbortFlag(options.abort);
    UpdateList::limitFileCall(http);
    if (!UpdateList::applyProxy(http))
        return {Outcome::ProxyRefused, QString()};
    if (options.progress) {
        http.setProgressHandler([&options](qint64 done, qint64 total) {
            options.progress(done, total);
            return true;
        });
    }

    QDir().mkpath(QFileInfo(target).absolutePath());
    removeSaveLeftovers(target);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return {Outcome::CannotWrite, out.errorString()};
    qint64 written = 0;
    http.setBodySink([&out, &written](const char *data, qsizetype size) {
        written += size;
        return out.write(data, size) == size;
    });
    const HttpResponse response = http.get(QUrl(url));
    if (options.progress)
        options.progress(0, 0);
    if (!response.ok()) {
        out.cancelWriting();
        return {Outcome::TransferFailed, response.errorText};
    }
    // An error status, an empty or a cut-short body leaves no file: a partial one would count as
    // present and be installed.
    if (response.status != 200 || written == 0) {
        out.cancelWriting();
        return {Outcome::NothingCame, QString()};
    }
    QString reason;
    if (!commitSaveFile(out, &reason))
        return {Outcome::CannotCommit, reason};
    return {};
}

}
