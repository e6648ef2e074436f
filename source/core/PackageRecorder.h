#pragma once
// The local rows of packages the service accepted ("Message", and an MMS moved to the sent box in
// "MmsFiles"), written on a thread of the recorder's own with a connection of its own: the window
// waits for the write (with the user's input held, so it goes on painting) only as long as a
// database write may wait for another program's lock. A row the database does not take then
// (another program keeps it locked, the disk is full) is kept, in order with those after it, and
// written again every retryInterval() and at each new row until it goes in: the service has the
// package, so its row is never dropped.
//
// Before the window hears that a row was kept, the row is appended to keptFile() beside the
// database and synced, so a quit, a kill or the end of the desktop session loses nothing: the next
// start records what the file holds (recordKept) and removes the file once every row of it is
// committed. A row found in the database already (written just before a kill) is not written twice.

#include "Dataset.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class QThread;
class PackageRecorderWorker;

class PackageRecorder : public QObject
{
    Q_OBJECT
public:
    // The program's recorder, made on the window thread at first use.
    static PackageRecorder *instance();

    explicit PackageRecorder(QObject *parent = nullptr);
    // Makes one last bounded attempt at what is still kept, then ends its thread. What is still
    // kept then is named in the log and stays in keptFile() for the next start.
    ~PackageRecorder() override;

    // Writes the row of package packageId to the database file databaseFile, after the rows kept
    // before it. Empty when it is in; otherwise why it is not, and the row is kept.
    QString record(const QString &databaseFile, const QString &packageId, const FieldValues &row);
    // Moves the stored MMS autoId to the sent box (package file fileName, sent at timeSend), kept
    // like a package row when the database does not take it at once.
    QString recordMmsSent(const QString &databaseFile, qint64 autoId, const QString &fileName,
                          const QDateTime &timeSend);
    // Queues what keptFile(databaseFile) holds, as rows kept before, and writes them. Empty when
    // the file is missing or was read whole; otherwise why it cannot be used: it is then left as
    // it is and nothing of it is written.
    QString recordKept(const QString &databaseFile);
    // Rows queued and not yet written.
    int pendingCount() const { return m_pending; }

    // The file of rows kept for databaseFile.
    static QString keptFile(const QString &databaseFile);

    // How often a kept row is tried again.
    static int retryInterval();
    // Test seam: the interval (a negative value restores the program's own).
    static void setRetryInterval(int milliseconds);

signals:
    // A row kept before is in the database now.
    void recorded(const QString &packageId);

private:
    QString keep(const QString &databaseFile, const QString &kind, const QString &id, const FieldValues &values);

    QThread *m_thread;
    PackageRecorderWorker *m_worker;
    int m_pending = 0;
};
