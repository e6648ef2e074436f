#include "PackageRecorder.h"

#include "DataModule.h"
#include "DbDates.h"
#include "InputHold.h"
#include "Log.h"
#include "SaveFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A database another program keeps is free again after its work; a row waits no longer than
// this after that.
constexpr int DefaultRetryMs = 3000;
// How long a retry waits for the lock: it only looks whether the database is free again.
constexpr int RetryWaitMs = 200;

// A kept row is a few short texts of one package (the longest is the message text); a line
// longer than this was not written by the program.
constexpr qsizetype MaxKeptLineBytes = 64 * 1024;
// Thousands of packages accepted while the database stays busy. A file beyond this was not
// written by the program; a row that would take it past this stays in memory only, and says so.
constexpr qint64 MaxKeptFileBytes = 8 * 1024 * 1024;
// Each line: the MD5 of its entry in hex, a blank, the entry as compact JSON.
constexpr qsizetype KeptHashChars = 32;

std::atomic<int> &retryMs()
{
    static std::atomic<int> milliseconds{DefaultRetryMs};
    return milliseconds;
}

const QString ConnectionName = u"package-recorder"_s;

// What a kept row does to the database.
const QString MessageKind = u"Message"_s;
const QString MmsSentKind = u"MmsSent"_s;

// The columns a kept row may name: those the program writes. Anything else in the file was not
// written by the program.
const QStringList MessageColumns = {u"ID"_s,        u"UD"_s,           u"PrdID"_s,    u"TelNum"_s,  u"SndNum"_s,
                                    u"SndErr"_s,    u"OutFailedNum"_s, u"SendSucc"_s, u"SndCov"_s,  u"MsgState"_s,
                                    u"LastQuery"_s, u"BgnDate"_s,      u"EndDate"_s,  u"MsgBody"_s, u"URLStr"_s};
const QStringList MmsSentColumns = {u"AutoID"_s, u"FileName"_s, u"TimeSend"_s};

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QJsonValue jsonValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(value.toDouble());
    default:
        return QJsonValue(value.toString());
    }
}

QByteArray lineHash(QByteArrayView entry)
{
    return QCryptographicHash::hash(entry, QCryptographicHash::Md5).toHex();
}

QByteArray keptLine(const QString &kind, const QString &id, const FieldValues &values)
{
    QJsonObject columns;
    for (const auto &[name, value] : values)
        columns.insert(name, jsonValue(value));
    const QJsonObject entry{{u"kind"_s, kind}, {u"id"_s, id}, {u"values"_s, columns}};
    const QByteArray json = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    return lineHash(json) + ' ' + json + '\n';
}

struct KeptEntry
{
    QString kind;
    QString id;
    FieldValues values;
};

// One line of the file, without its line end. Empty when it is sound; otherwise why not.
QString readKeptLine(QByteArrayView line, KeptEntry *entry)
{
    if (line.size() > MaxKeptLineBytes)
        return u"一行超过 %1 字节"_s.arg(MaxKeptLineBytes);
    if (line.size() <= KeptHashChars + 1 || line.at(KeptHashChars) != ' ')
        return u"格式不对"_s;
    const QByteArrayView json = line.sliced(KeptHashChars + 1);
    if (lineHash(json) != line.first(KeptHashChars))
        return u"校验和不符，内容已损坏"_s;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (!doc.isObject())
        return u"格式不对"_s;
    const QJsonObject object = doc.object();
    entry->kind = object.value(u"kind"_s).toString();
    entry->id = object.value(u"id"_s).toString();
    const QStringList *allowed = entry->kind == MessageKind ? &MessageColumns
        : entry->kind == MmsSentKind                        ? &MmsSentColumns
                                                            : nullptr;
    if (!allowed || entry->id.isEmpty() || !object.value(u"values"_s).isObject())
        return u"格式不对"_s;
    const QJsonObject columns = object.value(u"values"_s).toObject();
    entry->values.clear();
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
        if (!allowed->contains(it.key()))
            return u"含有未知的列 %1"_s.arg(it.key());
        const QJsonValue v = it.value();
        if (v.isNull())
            entry->values.append({it.key(), QVariant()});
        else if (v.isString() || v.isDouble())
            entry->values.append({it.key(), v.toVariant()});
        else
            return u"列 %1 的值格式不对"_s.arg(it.key());
    }
    const QString key = entry->kind == MessageKind ? u"ID"_s : u"AutoID"_s;
    const bool keyed = std::any_of(entry->values.cbegin(), entry->values.cend(),
                                   [&key](const auto &v) { return v.first == key && !v.second.isNull(); });
    return keyed ? QString() : u"缺少列 %1"_s.arg(key);
}

// A file made, renamed or removed is on the disk once the folder that holds it is synced.
void syncFolderOf(const QString &file)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(file)
#endif
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Appends line to path and syncs it: empty once it is on the disk, otherwise why not, and the
// file is as it was. sizeBefore receives the file's size before.
QString appendSynced(const QString &path, const QByteArray &line, qint64 *sizeBefore)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    const qint64 before = file.size();
    *sizeBefore = before;
    if (before + line.size() > MaxKeptFileBytes)
        return u"文件将超过 %1 字节"_s.arg(MaxKeptFileBytes);
#ifndef Q_OS_WIN
    const int fd = file.handle();
    qsizetype done = 0;
    int failure = 0;
    while (done < line.size() && failure == 0) {
        const ssize_t written = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (written > 0)
            done += written;
        else if (written < 0 && errno != EINTR)
            failure = errno;
        else if (written == 0)
            failure = EIO;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (failure != 0) {
        // A part of a line would spoil the file for the next start; a file this append made
        // holds nothing else.
        if (before == 0)
            file.remove();
        else if (::ftruncate(fd, before) == 0)
            ::fsync(fd);
        return systemReason(failure);
    }
#else
    if (file.write(line) != line.size() || !file.flush()) {
        const QString reason = file.errorString();
        if (before == 0)
            file.remove();
        else
            file.resize(before);
        return reason;
    }
#endif
    file.close();
    if (before == 0)
        syncFolderOf(path);
    return QString();
}

} // namespace

class PackageRecorderWorker : public QObject
{
    Q_OBJECT
public:
    struct Row
    {
        QString databaseFile;
        QString kind;
        QString packageId;
        FieldValues values;
        // The first attempt's outcome goes to the window waiting for it.
        std::shared_ptr<std::promise<QString>> firstAttempt;
        // Not taken at once: it may have gone in just before a kill, and is looked for first.
        bool kept = false;
        // In the file of kept rows.
        bool inFile = false;
    };

    PackageRecorderWorker()
    {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, &PackageRecorderWorker::writeKept);
    }

    void add(Row row)
    {
        if (row.inFile)
            m_keptFiles.insert(PackageRecorder::keptFile(row.databaseFile));
        m_rows.append(std::move(row));
        writeKept();
    }

    // A file of kept rows that could not be read stays as it is, whatever goes in.
    void keepFileAsItIs(const QString &file) { m_refusedFiles.insert(file); }

    // The last attempt before the thread ends; the connection goes with it.
    void finish()
    {
        m_retry.stop();
        writeKept();
        m_retry.stop();
        for (Row &row : m_rows) {
            const QString fileError = putInFile(row);
            const QString where = fileError.isEmpty()
                ? u"，已保存在 %1，下次启动时记入"_s.arg(shownPath(PackageRecorder::keptFile(row.databaseFile)))
                : u"，也未能保存：%1"_s.arg(fileError);
            LogError(
                row.kind == MessageKind
                    ? u"Code:289701,执行[Tfrm_sendmsg.InsertLocateDB]时发生错误,信息包 %1 未能记入本地数据库"_s.arg(
                          row.packageId) +
                        where
                    : u"Code:279401,提交彩信时发生错误,彩信 %1 未能移入已发送"_s.arg(row.packageId) + where);
            if (row.firstAttempt) {
                row.firstAttempt->set_value(u"程序退出"_s);
                row.firstAttempt.reset();
            }
        }
        closeDatabase();
    }

signals:
    // A row that waited is in.
    void recorded(const QString &packageId);

private:
    // Writes the rows kept, in order: a row the database does not take holds back those of its
    // kind after it (a sent-box move does not wait for a package row, nor the other way round).
    void writeKept()
    {
        m_retry.stop();
        // A window waiting for its row allows the whole wait; a retry only looks whether the
        // database is free again.
        const bool windowWaits = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                             [](const Row &r) { return bool(r.firstAttempt); });
        const int wait = windowWaits ? databaseWriteWait() : RetryWaitMs;
        QHash<QString, QString> heldBack; // kind: why its first row is not in
        QStringList waitedRows;
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            Row &row = *it;
            QString error = heldBack.value(row.kind);
            if (error.isEmpty() && !write(row, wait, &error)) {
                // The sent-box move logs its failure where it is made.
                if (row.firstAttempt && row.kind == MessageKind)
                    LogError(u"Code:289701,执行[Tfrm_sendmsg.InsertLocateDB]时发生错误,"_s + error);
                heldBack.insert(row.kind, error);
            }
            if (!error.isEmpty()) {
                keepRow(row, error);
                ++it;
                continue;
            }
            if (row.firstAttempt)
                row.firstAttempt->set_value(QString());
            else
                waitedRows.append(row.packageId);
            if (row.inFile)
                LogInfo(u"信息包 %1 已记入本地数据库"_s.arg(row.packageId));
            it = m_rows.erase(it);
        }
        // Whoever hears that the last row is in finds the kept file gone.
        if (m_rows.isEmpty())
            removeKeptFiles();
        else
            m_retry.start(PackageRecorder::retryInterval());
        for (const QString &id : std::as_const(waitedRows))
            emit recorded(id);
    }

    // A row the database did not take waits, on the disk before its window hears why.
    void keepRow(Row &row, const QString &error)
    {
        row.kept = true;
        const QString fileError = putInFile(row);
        if (!row.firstAttempt)
            return;
        row.firstAttempt->set_value(
            fileError.isEmpty() ? error
                                : u"%1；也未能保存到 %2：%3"_s.arg(
                                      error, shownPath(PackageRecorder::keptFile(row.databaseFile)), fileError));
        row.firstAttempt.reset();
    }

    // Appends a kept row to the file beside its database, once. Empty when it is there.
    QString putInFile(Row &row)
    {
        if (row.inFile)
            return QString();
        const QString file = PackageRecorder::keptFile(row.databaseFile);
        qint64 before = 0;
        const QString error = appendSynced(file, keptLine(row.kind, row.packageId, row.values), &before);
        if (!error.isEmpty()) {
            LogError(u"无法保存信息包 %1 的记录到 %2：%3"_s.arg(row.packageId, shownPath(file), error));
            return error;
        }
        // Rows of an earlier run this one has not read stay for the start that reads them.
        if (before > 0 && !m_keptFiles.contains(file))
            m_refusedFiles.insert(file);
        row.inFile = true;
        m_keptFiles.insert(file);
        return QString();
    }

    // Every row is in: the files of kept rows have done their work.
    void removeKeptFiles()
    {
        for (const QString &file : std::as_const(m_keptFiles)) {
            if (m_refusedFiles.contains(file))
                continue;
            QFile kept(file);
            if (!kept.remove() && kept.exists()) {
                LogError(u"无法删除 %1：%2"_s.arg(shownPath(file), kept.errorString()));
                continue;
            }
            syncFolderOf(file);
        }
        m_keptFiles.clear();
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
        if (row.kind == MmsSentKind)
            return markMmsSent(row, error);
        if (!row.kept) {
            Dataset table(ConnectionName);
            if (table.insertRecord(u"Message"_s, row.values).isValid())
                return true;
            *error = table.lastError();
            return false;
        }
        return insertMessageOnce(row, error);
    }

    // A kept row that is there already went in just before the program was ended.
    bool insertMessageOnce(const Row &row, QString *error)
    {
        QStringList columns;
        QStringList marks;
        QVariantList values;
        QVariant user;
        for (const auto &[name, value] : row.values) {
            columns.append(quoteIdentifier(name));
            marks.append(u"?"_s);
            values.append(value);
            if (name == u"UD"_s)
                user = value;
        }
        values << row.packageId << user;
        SqlCommand insert(ConnectionName);
        if (insert.exec(u"INSERT INTO Message (%1) SELECT %2 WHERE NOT EXISTS "
                        "(SELECT 1 FROM Message WHERE ID = ? AND UD IS ?)"_s.arg(columns.join(u','), marks.join(u',')),
                        values))
            return true;
        *error = insert.lastError();
        return false;
    }

    // A row of another box (the user moved it to the trash after it was sent) is left there.
    bool markMmsSent(const Row &row, QString *error)
    {
        QVariantList values;
        for (const QString &column : {u"FileName"_s, u"TimeSend"_s, u"AutoID"_s}) {
            const auto it = std::find_if(row.values.cbegin(), row.values.cend(),
                                         [&column](const auto &v) { return v.first == column; });
            values.append(it == row.values.cend() ? QVariant() : it->second);
        }
        SqlCommand update(ConnectionName);
        // "已发送" is the sent box.
        if (update.exec(u"UPDATE MmsFiles SET StateType = '已发送', State = 1, FileName = ?, TimeSend = ? "
                        "WHERE AutoID = ?"_s +
                            (row.kept ? u" AND State IN (0, 1)"_s : QString()),
                        values))
            return true;
        *error = update.lastError();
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
    QSet<QString> m_keptFiles;
    QSet<QString> m_refusedFiles;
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

QString PackageRecorder::keep(const QString &databaseFile, const QString &kind, const QString &id,
                              const FieldValues &values)
{
    ++m_pending;
    auto firstAttempt = std::make_shared<std::promise<QString>>();
    std::future<QString> outcome = firstAttempt->get_future();
    // A connection that never opened names no file: the program's database is meant.
    const QString file = databaseFile.isEmpty() ? LocalDatabaseFile() : databaseFile;
    PackageRecorderWorker::Row queued{file, kind, id, values, firstAttempt};
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, queued] { worker->add(queued); }, Qt::QueuedConnection);
    const QString error = InputHold::runLocalAndWait([&outcome] { return outcome.get(); });
    if (error.isEmpty())
        --m_pending;
    return error;
}

QString PackageRecorder::record(const QString &databaseFile, const QString &packageId, const FieldValues &row)
{
    return keep(databaseFile, MessageKind, packageId, row);
}

QString PackageRecorder::recordMmsSent(const QString &databaseFile, qint64 autoId, const QString &fileName,
                                       const QDateTime &timeSend)
{
    const FieldValues row{{u"AutoID"_s, autoId}, {u"FileName"_s, fileName}, {u"TimeSend"_s, DbDates::toDb(timeSend)}};
    return keep(databaseFile, MmsSentKind, QString::number(autoId), row);
}

QString PackageRecorder::recordKept(const QString &databaseFile)
{
    const QString file = keptFile(databaseFile);
    QByteArray bytes;
    QString error;
    const FileRead read = readFileWhole(file, MaxKeptFileBytes, &bytes, &error);
    if (read == FileRead::Missing)
        return QString();
    // An append that failed at its first line left the file it made empty: it holds nothing.
    if (read == FileRead::Read && bytes.isEmpty()) {
        QFile::remove(file);
        return QString();
    }
    QList<KeptEntry> entries;
    if (read == FileRead::Read && !bytes.endsWith('\n'))
        error = u"最后一行不完整"_s;
    if (error.isEmpty()) {
        qsizetype start = 0;
        for (int lineNumber = 1; start < bytes.size(); ++lineNumber) {
            const qsizetype end = bytes.indexOf('\n', start);
            KeptEntry entry;
            const QString why = readKeptLine(QByteArrayView(bytes).sliced(start, end - start), &entry);
            if (!why.isEmpty()) {
                error = u"第 %1 行%2"_s.arg(lineNumber).arg(why);
                break;
            }
            entries.append(entry);
            start = end + 1;
        }
    }
    if (!error.isEmpty()) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, file] { worker->keepFileAsItIs(file); }, Qt::QueuedConnection);
        const QString text = u"未记入本地数据库的记录文件 %1 不能使用：%2\n该文件已保留，未作任何改动。"_s.arg(
            shownPath(file), error);
        LogError(text);
        return text;
    }
    for (const KeptEntry &entry : std::as_const(entries)) {
        LogInfo(u"信息包 %1 的记录取自 %2，将记入本地数据库"_s.arg(entry.id, shownPath(file)));
        ++m_pending;
        PackageRecorderWorker::Row queued{databaseFile, entry.kind, entry.id, entry.values, nullptr, true, true};
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, queued] { worker->add(queued); }, Qt::QueuedConnection);
    }
    return QString();
}

QString PackageRecorder::keptFile(const QString &databaseFile)
{
    return databaseFile + u".kept"_s;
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
