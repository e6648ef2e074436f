#pragma once
// The local rows of packages the service accepted ("Message"), written on a thread of the
// recorder's own with a connection of its own: the window waits for the write (with the user's
// input held, so it goes on painting) only as long as a database write may wait for another
// program's lock. A row the database does not take then (another program keeps it locked, the
// disk is full) is kept, in order with those after it, and written again every retryInterval()
// and at each new row until it goes in: the service has the package, so its row is never dropped.

#include "Dataset.h"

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
    // Makes one last bounded attempt at what is still kept, then ends its thread.
    ~PackageRecorder() override;

    // Writes the row of package packageId to the database file databaseFile, after the rows kept
    // before it. Empty when it is in; otherwise why it is not, and the row is kept.
    QString record(const QString &databaseFile, const QString &packageId, const FieldValues &row);
    // Rows queued and not yet written.
    int pendingCount() const { return m_pending; }

    // How often a kept row is tried again.
    static int retryInterval();
    // Test seam: the interval (a negative value restores the program's own).
    static void setRetryInterval(int milliseconds);

signals:
    // A row kept before is in the database now.
    void recorded(const QString &packageId);

private:
    QThread *m_thread;
    PackageRecorderWorker *m_worker;
    int m_pending = 0;
};
