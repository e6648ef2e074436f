#pragma once
// The download run of the update dialog: fetches the list again, downloads every file that needs
// an update into update/, and says when the updater may take over. It never touches a control:
// status texts, progress and the hand-over reach the dialog as queued signals.

#include "ForegroundUpdate.h"

#include <QThread>

#include <atomic>

class ForegroundUpdateThread : public QThread
{
    Q_OBJECT
public:
    ForegroundUpdateThread(const QString &programFolder, const QString &runningRelease, QObject *parent = nullptr);
    ~ForegroundUpdateThread() override;

    void abort() { m_abort = true; }

signals:
    void statusChanged(const QString &text);
    void progressChanged(qint64 done, qint64 total);
    // Every needed file is under update/ and the updater is in the program folder.
    void readyForUpdater();

protected:
    void run() override;

private:
    void status(const QString &text);
    bool download(const QString &url, const QString &target);
    // Names what this run downloaded, with their versions, for the updater.
    bool writeHandOver(const QList<ForegroundUpdate::ListedFile> &downloaded) const;

    QString m_folder;
    QString m_release;
    UpdateList::Server m_server;
    std::atomic_bool m_abort = false;
};
