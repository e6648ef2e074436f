#include "PackageRecorder.h"

#include "DataModule.h"
#include "InputHold.h"
#include "Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A database another program keeps is free again after its work; a row waits no longer than
// this after that.
constexpr int DefaultRetryMs = 3000;
// How long a retry waits for the lock: it only looks whether the database is free again.
constexpr int RetryWaitMs = 200;

std::atomic<int> &retryMs()
{
    static std::atomic<int> milliseconds{DefaultRetryMs};
    return milliseconds;
}

const QString ConnectionName = u"package-recorder"_s;

} // namespace

class PackageRecorderWorker : public QObject
{
    Q_OBJECT
public:
    struct Row
    {
        QString databaseFile;
        QString packageId;
        FieldValues values;
        // The first attempt's outcome goes to the window waiting for it.
        std::shared_ptr<std::promise<QString>> firstAttempt;
    };

    PackageRecorderWorker()
    {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, &PackageRecorderWorker::writeKept);
    }

    void add(Row row)
    {
        m_rows.append(std::move(row));
        writeKept();
    }

    // The last attempt before the thread ends; the connection goes with it.
    void finish()
    {
        m_retry.stop();
        writeKept();
        m_retry.stop();
        for (const Row &row : std::as_const(m_rows))
            LogError(u"Code:289701,执行[Tfrm_sendmsg.InsertLocateDB]时发生错误,信息包 %1 未能记入本地数据库"_s.arg(
                row.packageId));
        closeDatabase();
    }

signals:
    // A row that waited is in.
    void recorded(const QString &packageId);

private:
    // Writes the rows kept, in order, up to the first the database does not take.
    void writeKept()
    {
        m_retry.stop();
        // A window waiting for its row allows the whole wait; a retry only looks whether the
        // database is free again.
        const bool windowWaits = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                             [](const Row &r) { return bool(r.firstAttempt); });
        const int wait = windowWaits ? databaseWriteWait() : RetryWaitMs;
        while (!m_rows.isEmpty()) {
            Row &row = m_rows.first();
            QString error;
            if (!write(row, wait, &error)) {
                if (row.firstAttempt) {
                    LogError(u"Code:289701,执行[Tfrm_sendmsg.InsertLocateDB]时发生错误,"_s + error);
                    row.firstAttempt->set_value(error);
                    row.firstAttempt.reset();
                }
                // Those behind it wait with it, and are told so.
                for (Row &later : m_rows) {
                    if (later.firstAttempt) {
                        later.firstAttempt->set_value(error);
                        later.firstAttempt.reset();
                    }
                }
                m_retry.start(PackageRecorder::retryInterval());
                return;
            }
            const QString id = row.packageId;
            const bool waited = !row.firstAttempt;
            if (row.firstAttempt)
                row.firstAttempt->set_value(QString());
            m_rows.removeFirst();
            if (waited)
                emit recorded(id);
        }
    }

    bool write(const Row &row, int wait, QString *error)
    {
        if (m_file != row.databaseFile || !QSqlDatabase::database(ConnectionName, false).isOpen()) {
            closeDatabase();
            if (!OpenLocalDatabase(ConnectionName, row.databaseFile, error))
                return false;
            m_file = row.databaseFile;
        }
        SqlCommand busyTimeout(ConnectionName);
        busyTimeout.exec(u"PRAGMA busy_timeout = %1"_s.arg(wait));
        Dataset table(ConnectionName);
        if (table.insertRecord(u"Message"_s, row.values).isValid())
            return true;
        *error = table.lastError();
        return false;
    }

    void closeDatabase()
    {
        if (QSqlDatabase::contains(ConnectionName)) {
            closeConnection(ConnectionName);
            QSqlDatabase::removeDatabase(ConnectionName);
        }
        m_file.clear();
    }

    QList<Row> m_rows;
    QTimer m_retry{this}; // a child, so that it moves to the recorder's thread with the worker
    QString m_file;
};

namespace {

QPointer<PackageRecorder> &programRecorder()
{
    static QPointer<PackageRecorder> recorder;
    return recorder;
}

// Ended while the application is still whole: its last attempt and the end of its thread need
// the event machinery.
void endProgramRecorder()
{
    delete programRecorder().data();
}

} // namespace

PackageRecorder *PackageRecorder::instance()
{
    QPointer<PackageRecorder> &recorder = programRecorder();
    if (!recorder) {
        recorder = new PackageRecorder;
        qAddPostRoutine(endProgramRecorder);
    }
    return recorder;
}

PackageRecorder::PackageRecorder(QObject *parent)
    : QObject(parent),
      m_thread(new QThread(this)),
      m_worker(new PackageRecorderWorker)
{
    m_thread->setObjectName(u"PackageRecorder"_s);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &PackageRecorderWorker::recorded, this, [this](const QString &id) {
        --m_pending;
        emit recorded(id);
    });
    m_thread->start();
}

PackageRecorder::~PackageRecorder()
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->finish(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

QString PackageRecorder::record(const QString &databaseFile, const QString &packageId, const FieldValues &row)
{
    ++m_pending;
    auto firstAttempt = std::make_shared<std::promise<QString>>();
    std::future<QString> outcome = firstAttempt->get_future();
    PackageRecorderWorker::Row queued{databaseFile, packageId, row, firstAttempt};
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, queued] { worker->add(queued); }, Qt::QueuedConnection);
    const QString error = InputHold::runLocalAndWait([&outcome] { return outcome.get(); });
    if (error.isEmpty())
        --m_pending;
    return error;
}

int PackageRecorder::retryInterval()
{
    return retryMs().load();
}

void PackageRecorder::setRetryInterval(int milliseconds)
{
    retryMs() = milliseconds < 0 ? DefaultRetryMs : milliseconds;
}

#include "PackageRecorder.moc"
