#pragma once
// The background update: fetches the update list, compares it with the one of the last run,
// and downloads every listed file into update/ while the program runs. Nothing is replaced
// here; a complete update is handed to the updater at the next start.
//
// The thread never touches a control: it reports status texts and progress through signals,
// which the main window receives queued on its own thread.

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

class UpdateThread : public QThread
{
    Q_OBJECT
public:
    // Reads Gsys.ini from programFolder. The run does nothing when Gsys.ini names no update
    // server (hasServer() false).
    UpdateThread(const QString &programFolder, const QString &runningRelease, QObject *parent = nullptr);
    ~UpdateThread() override;

    bool hasServer() const { return m_hasServer; }
    QString baseUrl() const { return m_baseUrl; }
    QString subSystem() const { return m_subSystem; }

    // Raised by the program's end; a transfer in progress stops at its next piece.
    void abort() { m_abort = true; }
    // Deletes every file of folder but those named in `keep`; with subFolders also their content
    // and the sub-folders; then removes folder itself when it is empty.
    static bool clearDirectory(const QString &folder, bool subFolders, const QStringList &keep = {});

signals:
    void statusChanged(const QString &text);
    void progressChanged(qint64 done, qint64 total);

protected:
    void run() override;

private:
    void status(const QString &text);
    // HandedOver: the server's list is the one last handed over to the updater.
    enum class ListCheck { Newer, NotNewer, HandedOver, Failed };
    ListCheck needDownload();
    bool download(const QString &url, const QString &target);
    QString path(const QString &relative) const;

    QString m_folder;
    QString m_release;
    QString m_subSystem;
    QString m_baseUrl;
    bool m_hasServer = false;
    QByteArray m_listBytes;
    std::atomic_bool m_abort = false;
};
