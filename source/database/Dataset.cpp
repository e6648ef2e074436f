/*
 * Runs SQL on the Qt SQLite connections. When the engine library the Qt driver loaded can be found
 * and matches its build, it calls the engine's C interface directly; otherwise it falls back to
 * QSqlQuery. SqlCommand prepares one statement and runs it again with positional or named values,
 * and SqlTransaction brackets writes with BEGIN IMMEDIATE. Dataset keeps a whole result in memory
 * with a current row, lookup indexes and cached writer commands, DatasetModel shows a Dataset in
 * Qt views by following its signals, and SqlRows steps through rows one at a time. On the window
 * thread, writes that meet a lock wait on a separate probe connection, bounded by
 * databaseWriteWait(). Natively prepared statements are recorded per connection handle so that
 * closeConnection can finalize them before the handle closes.
 */
#include "Dataset.h"

#include "DbDates.h"
#include "InputHold.h"
#include "SqlRows.h"
#include "VectorState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <sqlite3.h>  // types and constants only; the functions come from the driver's library

using namespace Qt::StringLiterals;

// Doubles every embedded double quote and wraps the result in double quotes, so any table or
// column name becomes a single identifier in the generated statements: my"tab becomes "my""tab".
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

// Adds the leading colon when it is missing, so "ParentID" and ":ParentID" name the same
// placeholder; SqlCommand::bind and Dataset::setParam both store names in this form.
static QString placeholderName(const QString &name)
{
    return name.startsWith(u':') ? name : u':' + name;
}

// Finds the connection and says plainly why it cannot be used.
static bool usableConnection(const QString &name, QSqlDatabase *db, QString *error)
{
    *db = QSqlDatabase::database(name, false);
    // database(name, false) never opens the connection, so a closed connection is reported here
    // rather than opened behind the caller's back.
    if (!db->isValid()) {
        *error = u"no database connection named \"%1\""_s.arg(name);
        return false;
    }
    if (!db->isOpen()) {
        *error = u"database connection \"%1\" is not open"_s.arg(name);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

SqlTransaction::SqlTransaction(const QSqlDatabase &db)
    : m_db(db)
{
    // m_active records whether the begin succeeded; commit and rollback do nothing while it is
    // false, so a failed begin never rolls back a transaction this object did not start.
    m_active = begin();
}

SqlTransaction::~SqlTransaction()
{
    // Destroying the object without a commit rolls the work back; after a successful commit
    // m_active is already false and this call does nothing.
    rollback();
}

bool SqlTransaction::commit()
{
    if (!m_active)
        return false;
    // A failed commit keeps its reason, with busy codes turned into the shared busy text so
    // callers can compare against it, and then rolls back; either way m_active ends false.
    if (!m_db.commit()) {
        const QSqlError why = m_db.lastError();
        m_busy = isBusyErrorCode(why.nativeErrorCode());
        m_error = m_busy ? databaseBusyText() : why.text();
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void SqlTransaction::rollback()
{
    if (!m_active)
        return;
    // Cleared before the rollback call, so a second rollback or the destructor never repeats it.
    m_active = false;
    m_db.rollback();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The engine's interface, taken from the library the Qt driver itself loaded, so that the
// handle and the functions belong to one copy of the engine.
struct Engine
{
    // Each pointer has the exact type of the engine function it is resolved to, taken with
    // decltype from the header's declaration, so calls through it are type-checked even though
    // those functions are only reached through the loaded library.
    decltype(&sqlite3_prepare_v2) prepare = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_clear_bindings) clearBindings = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_bind_null) bindNull = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_double) bindDouble = nullptr;
    decltype(&sqlite3_bind_text16) bindText16 = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_bind_blob) bindBlob = nullptr;
    decltype(&sqlite3_bind_parameter_index) parameterIndex = nullptr;
    decltype(&sqlite3_changes) changes = nullptr;
    decltype(&sqlite3_last_insert_rowid) lastInsertRowid = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_sourceid) sourceId = nullptr;
    // The online backup, for copies of a whole database.
    decltype(&sqlite3_open_v2) openV2 = nullptr;
    decltype(&sqlite3_close) close = nullptr;
    decltype(&sqlite3_backup_init) backupInit = nullptr;
    decltype(&sqlite3_backup_step) backupStep = nullptr;
    decltype(&sqlite3_backup_finish) backupFinish = nullptr;
    decltype(&sqlite3_system_errno) systemErrno = nullptr;
    // Reading rows.
    decltype(&sqlite3_column_type) columnType = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_double) columnDouble = nullptr;
    decltype(&sqlite3_column_text16) columnText16 = nullptr;
    decltype(&sqlite3_column_bytes16) columnBytes16 = nullptr;
    decltype(&sqlite3_column_blob) columnBlob = nullptr;
    decltype(&sqlite3_column_bytes) columnBytes = nullptr;
    // Waiting for another program's write lock.
    decltype(&sqlite3_busy_timeout) busyTimeout = nullptr;
    decltype(&sqlite3_get_autocommit) autocommit = nullptr;
    decltype(&sqlite3_stmt_readonly) statementReadOnly = nullptr;
    decltype(&sqlite3_db_filename) fileName = nullptr;
    decltype(&sqlite3_exec) execute = nullptr;
    decltype(&sqlite3_db_readonly) dbReadOnly = nullptr;
    // Set only once, by nativeHandle; -1 is kept for the life of the process, so a failed lookup
    // is never tried again.
    int state = 0;  // 0 not looked at, 1 usable, -1 not usable
};

Engine &engine()
{
    // One process-wide table shared by every connection, filled the first time nativeHandle sees
    // an open SQLite connection.
    static Engine e;
    return e;
}

// The statements prepared natively, by connection handle, so that closing drops them first.
QHash<void *, QList<SqlCommand *>> &liveStatements()
{
    // Keyed by sqlite3 handle. SqlCommand::prepareStatement appends to it, SqlCommand::release
    // removes its entry and drops lists that become empty, and closeConnection reads it.
    static QHash<void *, QList<SqlCommand *>> map;
    return map;
}

// Returns null for a closed connection, for a driver that is not SQLite, and whenever the engine
// lookup failed; every caller then takes the QSqlQuery path instead.
sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The SQLite driver exposes its handle as a QVariant whose type name is "sqlite3*"; any other
    // type name means some other driver.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    Engine &e = engine();
    if (e.state == 0) {
        // Marked unusable before the attempt starts, so a lookup that stops partway leaves the
        // state at -1.
        e.state = -1;
        QLibrary lib(u"sqlite3"_s, 0);
        if (lib.load()) {
            // Casts each resolved symbol to the pointer's own type and reports whether it was
            // found; the && chain below stops at the first missing symbol.
            auto get = [&lib](auto &fn, const char *name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
                return fn != nullptr;
            };
            const bool all = get(e.prepare, "sqlite3_prepare_v2") && get(e.finalize, "sqlite3_finalize") &&
                get(e.reset, "sqlite3_reset") && get(e.clearBindings, "sqlite3_clear_bindings") &&
                get(e.step, "sqlite3_step") && get(e.bindNull, "sqlite3_bind_null") &&
                get(e.bindInt64, "sqlite3_bind_int64") && get(e.bindDouble, "sqlite3_bind_double") &&
                get(e.bindText16, "sqlite3_bind_text16") && get(e.bindText, "sqlite3_bind_text") &&
                get(e.bindBlob, "sqlite3_bind_blob") && get(e.parameterIndex, "sqlite3_bind_parameter_index") &&
                get(e.changes, "sqlite3_changes") && get(e.lastInsertRowid, "sqlite3_last_insert_rowid") &&
                get(e.errmsg, "sqlite3_errmsg") && get(e.sourceId, "sqlite3_sourceid") &&
                get(e.openV2, "sqlite3_open_v2") && get(e.close, "sqlite3_close") &&
                get(e.backupInit, "sqlite3_backup_init") && get(e.backupStep, "sqlite3_backup_step") &&
                get(e.backupFinish, "sqlite3_backup_finish") && get(e.systemErrno, "sqlite3_system_errno") &&
                get(e.columnType, "sqlite3_column_type") && get(e.columnInt64, "sqlite3_column_int64") &&
                get(e.columnDouble, "sqlite3_column_double") && get(e.columnText16, "sqlite3_column_text16") &&
                get(e.columnBytes16, "sqlite3_column_bytes16") && get(e.columnBlob, "sqlite3_column_blob") &&
                get(e.columnBytes, "sqlite3_column_bytes") && get(e.busyTimeout, "sqlite3_busy_timeout") &&
                get(e.autocommit, "sqlite3_get_autocommit") && get(e.statementReadOnly, "sqlite3_stmt_readonly") &&
                get(e.fileName, "sqlite3_db_filename") && get(e.execute, "sqlite3_exec") &&
                get(e.dbReadOnly, "sqlite3_db_readonly");
            // Only the very engine the driver runs: the same build, answering on this handle.
            if (all) {
                QSqlQuery q(db);
                // The driver's connection reports its engine build through sqlite_source_id(), and
                // the resolved library reports its own. If they differ, the state stays -1, so a
                // handle from one copy of the engine is never passed to another copy's functions.
                if (q.exec(u"SELECT sqlite_source_id()"_s) && q.next()
                    && q.value(0).toString() == QString::fromLatin1(e.sourceId())) {
                    e.state = 1;
                }
                q.finish();
            }
        }
    }
    // The handle is read straight out of the QVariant's storage as a sqlite3 pointer.
    return e.state == 1 ? *static_cast<sqlite3 *const *>(h.constData()) : nullptr;
}

// Values as the database stores them: dates in the stored text form.
QVariant storedValue(const QVariant &v)
{
    // Dates and date-times are bound in the DbDates::toDb text form, so a QDateTime parameter
    // compares with dates as they are stored; every other value passes through unchanged.
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return DbDates::toDb(v.toDateTime());
    case QMetaType::QDate:
        return DbDates::toDb(v.toDate());
    default:
        return v;
    }
}

bool isText(const QVariant &value)
{
    // A null QString is not counted as text, so it binds as SQL NULL and never as empty text.
    return value.typeId() == QMetaType::QString && !value.isNull();
}

// Text is bound without a copy: the value lives in the caller's bound values until the
// statement has run.
int bindNative(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    const Engine &e = engine();
    // qlonglong values and text take fast paths that skip storedValue's conversion and the type
    // switch.
    if (value.typeId() == QMetaType::LongLong && !value.isNull())
        return e.bindInt64(stmt, index, *static_cast<const qlonglong *>(value.constData()));
    if (isText(value)) {
        const QString &text = *static_cast<const QString *>(value.constData());
        // SQLITE_STATIC lets the engine read the QString's own UTF-16 buffer, so the value must
        // stay alive and unchanged until the statement is reset. The length is in bytes: 5
        // characters give 10.
        return e.bindText16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
    }
    const QVariant v = storedValue(value);
    // An invalid QVariant, such as a gap left by bind(position), binds as NULL here, just like a
    // null one.
    if (v.isNull() || !v.isValid())
        return e.bindNull(stmt, index);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Booleans and every integer type go in as 64-bit integers; true becomes 1.
        return e.bindInt64(stmt, index, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return e.bindDouble(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT because b is a local copy that dies when the function returns; the
        // engine takes its own copy.
        return e.bindBlob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(v.constData());
        // v is local here (for example a date converted to text), so the engine must copy the text
        // instead of pointing into it.
        return e.bindText16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    default: {
        // Any other type is bound as its toString() text; a type without a text form binds as
        // empty text, not NULL.
        const QString text = v.toString();
        return e.bindText16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

// Text goes to the engine in UTF-8, its own encoding, converted by Qt into a buffer the command
// keeps until the statement has run: the engine's own conversion of UTF-16 text, with a copy of
// every value, costs several times more. textOut is where the next text is written.
int bindNativeUtf8(sqlite3_stmt *stmt, int index, const QVariant &value, char *&textOut, QStringEncoder &utf8)
{
    // Values that are not text go through bindNative and write nothing into the buffer.
    if (!isText(value))
        return bindNative(stmt, index, value);
    const QString &text = *static_cast<const QString *>(value.constData());
    char *const start = textOut;
    // appendToBuffer writes the UTF-8 bytes at textOut and returns the end, which becomes the
    // start of the next value. For "ab中" that is 1 + 1 + 3 = 5 bytes, inside the 3 bytes per
    // UTF-16 unit that execNative reserved.
    textOut = utf8.appendToBuffer(textOut, text);
    return engine().bindText(stmt, index, start, int(textOut - start), SQLITE_STATIC);
}

std::atomic<int> &writeWait()
{
    // Starts at DatabaseWriteWaitMs. It is atomic because any thread that writes may read it.
    static std::atomic<int> milliseconds{DatabaseWriteWaitMs};
    return milliseconds;
}

std::function<void()> &waitHook()
{
    // Run on the waiting thread before each probe, which lets a caller act at the moment a wait
    // begins.
    static std::function<void()> hook;
    return hook;
}

bool onWindowThread()
{
    // Without an application object nothing counts as the window thread, so the held-input wait is
    // never used there.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool isBusy(int rc)
{
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 5 +
    // 2·256 = 517, and 517 & 0xff = 5 = SQLITE_BUSY.
    return (rc & 0xff) == SQLITE_BUSY;
}

// The connection's own wait for a lock, as it was set when it was opened.
int busyTimeoutOf(sqlite3 *h)
{
    int milliseconds = 0;
    const auto take = [](void *out, int columns, char **values, char **) {
        if (columns > 0 && values[0])
            *static_cast<int *>(out) = std::atoi(values[0]);
        return 0;
    };
    engine().execute(h, "PRAGMA busy_timeout", take, &milliseconds, nullptr);
    return milliseconds;
}

// Waits, on a thread of its own with the user's input held, until the database of h would take a
// writer or `milliseconds` have passed: a connection of its own takes the write lock and lets go.
bool waitForWriter(sqlite3 *h, int milliseconds)
{
    const Engine &e = engine();
    // The main database's file path. It is empty for in-memory or temporary databases, where no
    // second connection can probe, so no wait happens.
    const char *name = e.fileName(h, "main");
    if (!name || !*name || milliseconds <= 0)
        return false;
    const QByteArray file(name);
    // Copied on the calling thread, so the probe never reads the shared std::function while
    // setDatabaseWaitHook may be replacing it.
    const std::function<void()> hook = waitHook();
    return InputHold::runLocalAndWait([&e, file, milliseconds, hook] {
        if (hook)
            hook();
        sqlite3 *probe = nullptr;
        // A connection of its own, so its busy timeout and its lock never touch h. Without
        // SQLITE_OPEN_CREATE it cannot create a file where the database was removed.
        int rc = e.openV2(file.constData(), &probe, SQLITE_OPEN_READWRITE, nullptr);
        // Opened read-only, it could never take the lock: the database is not free for a writer.
        if (rc == SQLITE_OK && e.dbReadOnly(probe, "main") != 0)
            rc = SQLITE_READONLY;
        if (rc == SQLITE_OK) {
            // This probe waits inside the engine for at most the time still left.
            e.busyTimeout(probe, milliseconds);
            // BEGIN IMMEDIATE succeeds only once the write lock is free; the ROLLBACK that follows
            // releases it at once so the real connection can take it.
            rc = e.execute(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                e.execute(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        // Closes the probe on every path; sqlite3_close does nothing with a null handle.
        e.close(probe);
        return rc == SQLITE_OK;
    });
}

// Runs attempt, the step of a write that needs the write lock, on connection h. On the window
// thread the connection's own wait is set aside: a lock another program holds is waited for by
// waitForWriter, and attempt runs again once it would pass, for databaseWriteWait() in all.
int writeStep(sqlite3 *h, const std::function<int()> &attempt)
{
    // Off the window thread the connection's own busy timeout is the wait, left as it is.
    if (!onWindowThread())
        return attempt();
    const Engine &e = engine();
    const int own = busyTimeoutOf(h);
    // A timeout of 0 makes a busy attempt return at once instead of blocking the window thread
    // inside the engine. The connection's own value is restored after the loop, whatever the
    // outcome.
    e.busyTimeout(h, 0);
    QElapsedTimer waited;
    waited.start();
    int rc = attempt();
    while (isBusy(rc)) {
        // One budget shared across retries. With a wait of 5000 ms, if the first probe succeeds
        // after 1200 ms and another writer takes the lock first again, the next probe gets 3800
        // ms.
        const qint64 left = databaseWriteWait() - waited.elapsed();
        // Stops when the time is spent or the probe never got the lock; rc then keeps the busy
        // code.
        if (left <= 0 || !waitForWriter(h, int(left)))
            break;
        rc = attempt();
    }
    e.busyTimeout(h, own);
    return rc;
}

} // namespace

int databaseWriteWait()
{
    return writeWait().load();
}

void setDatabaseWriteWait(int milliseconds)
{
    // A negative value restores the default. With 0, writes on the window thread fail at the first
    // busy answer, because no time is left for waitForWriter.
    writeWait() = milliseconds < 0 ? DatabaseWriteWaitMs : milliseconds;
}

void setDatabaseWaitHook(std::function<void()> hook)
{
    waitHook() = std::move(hook);
}

QString databaseBusyText()
{
    return u"本地数据库正被另一个程序使用（database is locked），请关闭使用它的程序或稍后再试。"_s;
}

QString withBusyReason(const QString &text, const QString &error)
{
    // The busy text is added on its own line only when the error is exactly that text, so a
    // caller's message gains the lock reason but never a raw engine message.
    return error == databaseBusyText() ? text + u'\n' + error : text;
}

bool isBusyErrorCode(const QString &nativeCode)
{
    // A code that is not a number, such as an empty one, never counts as busy.
    bool number = false;
    const int code = nativeCode.toInt(&number);
    return number && isBusy(code);
}

bool SqlTransaction::begin()
{
    if (!m_db.isOpen()) {
        m_error = u"database connection is not open"_s;
        return false;
    }
    // Taken for writing at once: a transaction that read first could not write after another
    // program's commit, and the wait for the lock is at one known point.
    sqlite3 *h = nativeHandle(m_db);
    // Without the native handle, Qt's own transaction() is used, without the writeStep wait.
    if (!h) {
        if (m_db.transaction())
            return true;
        m_error = m_db.lastError().text();
        return false;
    }
    const Engine &e = engine();
    // writeStep runs the lambda again while the answer is busy, so BEGIN IMMEDIATE is retried
    // until the lock is free or the wait is spent.
    const int rc = writeStep(h, [&e, h] { return e.execute(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); });
    if (rc == SQLITE_OK)
        return true;
    m_busy = isBusy(rc);
    m_error = m_busy ? databaseBusyText() : QString::fromUtf8(e.errmsg(h));
    return false;
}

void closeConnection(const QString &connectionName)
{
    // An unknown name has nothing to close.
    if (!QSqlDatabase::contains(connectionName))
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isOpen() && db.driver()) {
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            // The list is copied first, because each release() removes its command from
            // liveStatements while the loop runs.
            const QList<SqlCommand *> commands = liveStatements().value(*static_cast<sqlite3 *const *>(h.constData()));
            for (SqlCommand *cmd : commands)
                cmd->release();
        }
    }
    // Every statement prepared here on this handle has been finalized by this point, so none is
    // left on it when Qt closes the connection.
    db.close();
}

QString readWriteRefusal(const QString &fileName, int openErrno)
{
    // Prefers the system's current reason for lacking write access, then the errno the open left
    // behind; with neither, the generic read-only text is used.
    int reason = 0;
#ifdef Q_OS_UNIX
    // A look, not an open: a descriptor of our own closed on the file would drop the locks the
    // connections of this process hold on it.
    if (::access(QFile::encodeName(fileName).constData(), W_OK) != 0)
        reason = errno;
#endif
    if (reason == 0)
        reason = openErrno;
    const QString why = reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : u"只能以只读方式打开"_s;
    return u"无法以读写方式打开数据库文件 %1：%2"_s.arg(
        QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), why);
}

namespace {

bool openedReadOnly(QSqlDatabase &db)
{
    // With the native interface, the engine itself says whether the main database was opened
    // read-only.
    if (sqlite3 *h = nativeHandle(db))
        return engine().dbReadOnly(h, "main") != 0;
    // Without the engine's own interface: a write transaction on a read-only connection is
    // refused at once, before any lock is asked for; one another program's lock holds back
    // (busy) is on a connection that can write.
    QSqlQuery q(db);
    int own = 0;
    if (q.exec(u"PRAGMA busy_timeout"_s) && q.next())
        own = q.value(0).toInt();
    // A timeout of 0 makes a busy lock answer at once instead of waiting; the saved value is
    // restored afterwards.
    q.exec(u"PRAGMA busy_timeout = 0"_s);
    bool readOnly = false;
    if (q.exec(u"BEGIN IMMEDIATE"_s)) {
        q.exec(u"ROLLBACK"_s);
    } else {
        constexpr int PrimaryCodeBits = 0xff;
        // Only a primary READONLY code counts. Busy or any other failure counts as writable, so a
        // lock held by another program never refuses the open.
        readOnly = (q.lastError().nativeErrorCode().toInt() & PrimaryCodeBits) == SQLITE_READONLY;
    }
    q.exec(u"PRAGMA busy_timeout = %1"_s.arg(own));
    q.finish();
    return readOnly;
}

} // namespace

bool openReadWrite(QSqlDatabase &db, const QString &fileName, QString *errorText)
{
    // The engine leaves the error of its failed read-write open behind when it falls back.
    errno = 0;
    // errno was cleared just before, so the value read next belongs to this open: the engine
    // leaves the error of its failed read-write attempt when it falls back to read-only.
    const bool opened = db.open();
    const int openErrno = errno;
    if (!opened) {
        // The engine says "unable to open database file"; the system's reason is what the user
        // can act on.
        *errorText = db.lastError().text();
        if (openErrno != 0)
            *errorText += u"（"_s + QString::fromLocal8Bit(std::strerror(openErrno)) + u"）"_s;
        return false;
    }
    if (!openedReadOnly(db))
        return true;
    // A connection that could only open read-only is closed again, so callers never work on a
    // database they cannot write.
    db.close();
    *errorText = readWriteRefusal(fileName, openErrno);
    return false;
}

// Copies the whole database of the named connection into targetFile with the engine's online
// backup. This needs the native interface; there is no QSqlQuery fallback.
bool copyDatabaseFile(const QString &connectionName, const QString &targetFile, QString *errorText)
{
    QString error;
    QSqlDatabase db;
    if (!usableConnection(connectionName, &db, &error)) {
        *errorText = error;
        return false;
    }
    sqlite3 *source = nativeHandle(db);
    if (!source) {
        *errorText = u"the engine's backup interface is not at hand"_s;
        return false;
    }
    const Engine &e = engine();
    sqlite3 *target = nullptr;
    const QByteArray path = QFile::encodeName(targetFile);
    errno = 0;
    // SQLITE_OPEN_CREATE lets the target be a new file; an existing target is overwritten page by
    // page by the backup.
    int rc = e.openV2(path.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A read-only target means the medium or its permissions forbid writing; the reason is built
    // from this open's errno.
    if (rc == SQLITE_OK && e.dbReadOnly(target, "main") != 0) {
        *errorText = readWriteRefusal(targetFile, errno);
        e.close(target);
        return false;
    }
    if (rc == SQLITE_OK) {
        // One step copies every page from one read snapshot, with what the WAL holds.
        if (sqlite3_backup *backup = e.backupInit(target, "main", source, "main")) {
            // -1 copies every remaining page in one step. On SQLITE_DONE the result of
            // backup_finish decides success; a failed step keeps its own error code.
            rc = e.backupStep(backup, -1);
            const int finished = e.backupFinish(backup);
            if (rc == SQLITE_DONE)
                rc = finished;
        } else {
            // A null backup object leaves its reason in the target connection's error message,
            // which is read below.
            rc = SQLITE_ERROR;
        }
    }
    if (rc != SQLITE_OK) {
        *errorText = QString::fromUtf8(target ? e.errmsg(target) : "out of memory");
        // The engine says "disk I/O error" or "unable to open database file"; the system's reason
        // (a full disk, a read-only medium, no permission) is what the user can act on.
        const int systemError = target ? e.systemErrno(target) : 0;
        if (systemError != 0)
            *errorText += u"（"_s + QString::fromLocal8Bit(std::strerror(systemError)) + u"）"_s;
    }
    e.close(target);
    return rc == SQLITE_OK;
}

SqlCommand::SqlCommand(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

SqlCommand::~SqlCommand()
{
    release();
}

// Finalizes the native statement, removes it from liveStatements and drops the Qt query. A second
// call does nothing more, which closeConnection and the destructor rely on.
void SqlCommand::release()
{
    if (m_stmt) {
        engine().finalize(static_cast<sqlite3_stmt *>(m_stmt));
        liveStatements()[m_handle].removeOne(this);
        if (liveStatements()[m_handle].isEmpty())
            liveStatements().remove(m_handle);
        m_stmt = nullptr;
        m_handle = nullptr;
    }
    m_query.reset();
}

// m_prepared becomes false, so exec refuses to run until prepare is called again on the new
// connection.
void SqlCommand::setConnectionName(const QString &name)
{
    release();
    m_connectionName = name;
    m_prepared = false;
}

QSqlDatabase SqlCommand::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool SqlCommand::prepareStatement()
{
    release();
    QSqlDatabase db;
    if (!usableConnection(m_connectionName, &db, &m_error))
        return false;
    if (sqlite3 *h = nativeHandle(db)) {
        sqlite3_stmt *stmt = nullptr;
        // The tail pointer is not asked for, so only the first statement of a text holding several
        // is prepared and run.
        const QByteArray utf8 = m_sql.toUtf8();
        if (engine().prepare(h, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(engine().errmsg(h));
            // stmt may be null after a failed prepare; finalize does nothing with a null
            // statement.
            engine().finalize(stmt);
            return false;
        }
        // Prepare succeeds but gives no statement when the text has nothing to run.
        if (!stmt) {  // only blanks or a comment: nothing to run
            m_error = u"no statement in: %1"_s.arg(m_sql);
            return false;
        }
        m_stmt = stmt;
        m_handle = h;
        liveStatements()[h].append(this);
        return true;
    }
    m_query = std::make_unique<QSqlQuery>(db);
    if (!m_query->prepare(m_sql)) {
        m_error = m_query->lastError().text();
        m_query.reset();
        return false;
    }
    return true;
}

bool SqlCommand::prepare(const QString &sql)
{
    // Positional and named values are cleared, so values from an earlier statement never carry
    // over; m_prepared records whether this prepare succeeded.
    m_sql = sql;
    m_values.clear();
    m_named.clear();
    m_error.clear();
    m_prepared = prepareStatement();
    return m_prepared;
}

void SqlCommand::bind(const QString &placeholder, const QVariant &value)
{
    const QString key = placeholderName(placeholder);
    // A later bind under the same name replaces the earlier value. Names compare case-sensitively
    // here, unlike in Dataset::setParam.
    for (auto &p : m_named) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    m_named.append({key, value});
}

void SqlCommand::bind(int position, const QVariant &value)
{
    // Copies into a temporary and hands it to the moving overload.
    bind(position, QVariant(value));
}

void SqlCommand::bind(int position, QVariant &&value)
{
    // Negative positions are ignored.
    if (position < 0)
        return;
    // Gaps are filled with invalid QVariants: bind(2, x) on an empty list gives three values, and
    // positions 0 and 1 bind as NULL on the native path.
    if (m_values.size() <= position)
        m_values.resize(position + 1);
    // The swap moves the value in without copying; the caller's object receives whatever was there
    // before.
    m_values[position].swap(value);
}

bool SqlCommand::execNative()
{
    const Engine &e = engine();
    auto *stmt = static_cast<sqlite3_stmt *>(m_stmt);
    auto *h = static_cast<sqlite3 *>(m_handle);
    e.reset(stmt);
    // reset followed by clearBindings, so no placeholder keeps a value from a previous run when it
    // is not bound this time.
    e.clearBindings(stmt);
    // Room for every text value first, so that the buffer does not move while values are bound.
    const auto room = [](const QVariant &v) {
        // 3 bytes per UTF-16 unit always suffice: a character in the basic plane takes at most 3
        // bytes in UTF-8, and a surrogate pair (two units, room for 6) takes 4.
        return v.typeId() == QMetaType::QString ? 3 * static_cast<const QString *>(v.constData())->size() : 0;
    };
    qsizetype textRoom = 0;
    for (const QVariant &v : std::as_const(m_values))
        textRoom += room(v);
    for (const auto &p : std::as_const(m_named))
        textRoom += room(p.second);
    // The buffer only grows and is kept across runs, so repeated executions rarely allocate.
    if (m_textBytes.size() < textRoom)
        m_textBytes.resize(textRoom);
    char *textOut = m_textBytes.data();
    // Stateless: half a surrogate pair at the end of one value never joins the next value.
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    int rc = SQLITE_OK;
    // Positional values go to parameters 1..n: m_values[0] binds to ?1.
    for (int i = 0; i < m_values.size() && rc == SQLITE_OK; ++i)
        rc = bindNativeUtf8(stmt, i + 1, m_values.at(i), textOut, utf8);
    for (const auto &[name, value] : std::as_const(m_named)) {
        if (rc != SQLITE_OK)
            break;
        // The name carries its colon. An index of 0 means the statement has no such placeholder,
        // and the value is skipped without an error.
        const int index = e.parameterIndex(stmt, name.toUtf8().constData());
        if (index > 0)
            rc = bindNativeUtf8(stmt, index, value, textOut, utf8);
    }
    if (rc == SQLITE_OK) {
        // Steps until the answer is no longer a row, so a SELECT run as a command finishes with
        // its rows thrown away.
        const auto run = [&e, stmt] {
            int step;
            do
                step = e.step(stmt);
            while (step == SQLITE_ROW);
            return step;
        };
        // A write outside a transaction takes the write lock itself.
        if (e.autocommit(h) && !e.statementReadOnly(stmt)) {
            rc = writeStep(h, [&e, stmt, &run] {
                // A busy step leaves the statement needing a reset before it can step again; reset
                // keeps the bindings.
                e.reset(stmt);
                return run();
            });
        } else {
            rc = run();
        }
    }
    if (rc != SQLITE_DONE) {
        m_busy = isBusy(rc);
        // Busy errors get the shared busy text so callers can recognize them; anything else is the
        // engine's message.
        m_error = m_busy ? databaseBusyText() : QString::fromUtf8(e.errmsg(h));
        e.reset(stmt);
        return false;
    }
    // changes() counts the rows of the last write on this connection. last_insert_rowid() is the
    // connection's most recent insert, so it can come from an earlier statement when this one
    // inserted nothing.
    m_rowsAffected = e.changes(h);
    m_lastInsertId = qlonglong(e.lastInsertRowid(h));
    // Done with it: a statement left running would keep a read open on this connection.
    e.reset(stmt);
    return true;
}

bool SqlCommand::execQt()
{
    // Every value is bound again on each run, converted through storedValue as on the native path.
    for (int i = 0; i < m_values.size(); ++i)
        m_query->bindValue(i, storedValue(m_values.at(i)));
    for (const auto &[name, value] : std::as_const(m_named))
        m_query->bindValue(name, storedValue(value));
    bool ok = m_query->exec();
    // Retried only once and only while the connection is open, with a query prepared anew on the
    // same text.
    if (!ok && QSqlDatabase::database(m_connectionName, false).isOpen()) {
        // A connection closed and opened again has dropped Qt's statement too.
        m_query->finish();
        auto fresh = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connectionName, false));
        if (fresh->prepare(m_sql)) {
            m_query = std::move(fresh);
            for (int i = 0; i < m_values.size(); ++i)
                m_query->bindValue(i, storedValue(m_values.at(i)));
            for (const auto &[name, value] : std::as_const(m_named))
                m_query->bindValue(name, storedValue(value));
            ok = m_query->exec();
        }
    }
    if (!ok) {
        m_busy = isBusyErrorCode(m_query->lastError().nativeErrorCode());
        m_error = m_busy ? databaseBusyText() : m_query->lastError().text();
    } else {
        m_rowsAffected = m_query->numRowsAffected();
        m_lastInsertId = m_query->lastInsertId();
    }
    m_query->finish();
    return ok;
}

bool SqlCommand::exec()
{
    // Result fields are cleared first, so a failure never leaves the previous run's counts or id
    // behind.
    m_busy = false;
    m_rowsAffected = -1;
    m_lastInsertId.clear();
    if (!m_prepared) {
        if (m_error.isEmpty())
            m_error = u"no statement prepared"_s;
        return false;
    }
    // A connection closed and opened again has dropped the statement: prepare it anew.
    QSqlDatabase db;
    if (!usableConnection(m_connectionName, &db, &m_error))
        return false;
    // Prepares again when the native statement belongs to a handle other than the connection's
    // current one, or when no Qt query exists. Bound values survive, because prepareStatement does
    // not touch them.
    if (m_stmt ? nativeHandle(db) != m_handle : !m_query) {
        if (!prepareStatement())
            return false;
    }
    VectorState::clearUpperHalves();
    const bool ok = m_stmt ? execNative() : execQt();
    if (ok)
        m_error.clear();
    return ok;
}

bool SqlCommand::exec(const QString &sql, const QVariantList &params)
{
    if (!prepare(sql))
        return false;
    // The list replaces the values prepare cleared; m_values[i] binds to parameter i + 1.
    m_values = params;
    return exec();
}

bool SqlCommand::exec(const QString &sql, const QVariantMap &params)
{
    if (!prepare(sql))
        return false;
    // QVariantMap walks its keys in sorted order, and each key becomes a named placeholder with
    // its colon added.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        bind(it.key(), it.value());
    return exec();
}

// ---------------------------------------------------------------------------------------------

Dataset::Dataset(const QString &connectionName, QObject *parent)
    : QObject(parent)
    , m_connectionName(connectionName)
{
}

Dataset::~Dataset()
{
    // Only the cached writer commands are owned by the dataset; its rows are plain values.
    qDeleteAll(m_writers);
}

void Dataset::setConnectionName(const QString &name)
{
    // Closes the dataset and drops the cached writers, because each was prepared on the old
    // connection.
    close();
    m_connectionName = name;
    qDeleteAll(m_writers);
    m_writers.clear();
}

QSqlDatabase Dataset::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void Dataset::setSql(const QString &sql)
{
    // Closes the dataset and forgets the parameters; the new text runs at the next open or
    // refresh.
    close();
    m_sql = sql;
    m_params.clear();
}

void Dataset::setParam(const QString &name, const QVariant &value)
{
    const QString key = placeholderName(name);
    for (auto &p : m_params) {
        // Parameter names compare case-insensitively: setParam("parentid") replaces the value of
        // ":ParentID".
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    m_params.append({key, value});
}

QVariant Dataset::param(const QString &name) const
{
    const QString key = placeholderName(name);
    for (const auto &p : m_params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return {};
}

// const so that const readers such as value() can record an error in m_error. It always returns
// false, so callers can write return noteError(...).
bool Dataset::noteError(const QString &text) const
{
    m_error = text;
    return false;
}

// Fills the caller's lists, so load replaces the dataset's data only after a complete success.
bool Dataset::run(QList<QVariantList> *rows, QStringList *fields)
{
    QSqlDatabase db;
    if (!usableConnection(m_connectionName, &db, &m_error))
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(m_sql))
        return noteError(q.lastError().text());
    for (const auto &p : m_params)
        q.bindValue(p.first, p.second);
    // A statement over many rows runs at half speed when the vector state was left dirty.
    VectorState::clearUpperHalves();
    if (!q.exec())
        return noteError(q.lastError().text());
    // Field names are taken even when there are no rows, so an empty result still has its columns.
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 0; i < n; ++i)
        fields->append(rec.fieldName(i));
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        rows->append(std::move(row));
    }
    // A damaged file can fail half-way through the rows: that is an error, not a short list.
    if (q.lastError().isValid())
        return noteError(q.lastError().text());
    q.finish();
    return true;
}

bool Dataset::open()
{
    // An open dataset is not run again; refresh() does that.
    return m_open || load(0);
}

bool Dataset::refresh()
{
    // Keeps the current row number across the rerun; a closed dataset loads with row 0 current.
    return load(m_row);
}

// Runs the statement and takes its rows; the given row becomes current where it exists.
bool Dataset::load(int keepRow)
{
    const bool wasOpen = m_open;
    QList<QVariantList> rows;
    QStringList fields;
    m_error.clear();
    // On failure nothing changes: rows, current row and signals stay as they were, with the reason
    // in m_error.
    if (!run(&rows, &fields))
        return false;
    // Sent before any data changes, so DatasetModel can begin its reset while the old rows still
    // stand.
    emit aboutToReload();
    m_rows = std::move(rows);
    m_fields = std::move(fields);
    // Every locate index is dropped, because the rows they point at have all been replaced.
    m_indexes.clear();
    m_open = true;
    // keepRow is clamped to the new rows: with 10 rows, 12 becomes 9 and -3 becomes 0; with no
    // rows the row is 0 and eof is set.
    m_row = m_rows.isEmpty() ? 0 : qBound(0, keepRow, int(m_rows.size()) - 1);
    m_bof = m_row == 0;
    m_eof = m_rows.isEmpty();
    emit reloaded();
    if (!wasOpen)
        emit opened();
    // Sent after every load, even when the row number is unchanged, so listeners read the current
    // row again.
    emit currentRowChanged(recNo());
    return true;
}

void Dataset::close()
{
    // Closing an already closed dataset sends no signals.
    if (!m_open)
        return;
    emit aboutToReload();
    m_open = false;
    m_rows.clear();
    m_fields.clear();
    m_indexes.clear();
    m_row = 0;
    m_bof = m_eof = true;
    emit reloaded();
    emit closed();
}

bool Dataset::setCurrent(int row)
{
    // Out-of-range rows leave the dataset and its flags untouched.
    if (row < 0 || row >= m_rows.size())
        return false;
    m_row = row;
    // Both flags are cleared here; first() and last() set theirs again afterwards.
    m_bof = m_eof = false;
    emit currentRowChanged(row);
    return true;
}

bool Dataset::first()
{
    // On an empty dataset the call fails and leaves bof and eof as they are.
    if (m_rows.isEmpty())
        return false;
    setCurrent(0);
    m_bof = true;
    return true;
}

bool Dataset::last()
{
    if (m_rows.isEmpty())
        return false;
    setCurrent(int(m_rows.size()) - 1);
    m_eof = true;
    return true;
}

bool Dataset::next()
{
    if (m_rows.isEmpty())
        return false;
    // At the last row the position stays and eof is set: with 3 rows at row 2, next() returns
    // false, eof is true and row 2 stays current.
    if (m_row + 1 >= m_rows.size()) {
        m_eof = true;
        return false;
    }
    return setCurrent(m_row + 1);
}

bool Dataset::prior()
{
    if (m_rows.isEmpty())
        return false;
    // At row 0 the position stays and bof is set.
    if (m_row == 0) {
        m_bof = true;
        return false;
    }
    return setCurrent(m_row - 1);
}

bool Dataset::moveTo(int row)
{
    return setCurrent(row);
}

int Dataset::fieldIndex(const QString &name) const
{
    // A case-insensitive linear search in which the first match wins when several columns share a
    // name, as two id columns of a join would.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Dataset::valueAt(int row, int column) const
{
    // Records why it failed but returns an invalid QVariant, which updateCurrent and deleteCurrent
    // use to tell a missing row from a NULL value.
    if (row < 0 || row >= m_rows.size()) {
        noteError(m_open ? u"no current row"_s : u"dataset is not open"_s);
        return {};
    }
    if (column < 0 || column >= m_fields.size()) {
        noteError(u"no column at position %1"_s.arg(column));
        return {};
    }
    return m_rows.at(row).at(column);
}

QVariant Dataset::value(int column) const
{
    // An empty result passes row -1, so the read fails with its reason recorded.
    return valueAt(m_rows.isEmpty() ? -1 : m_row, column);
}

QVariant Dataset::value(const QString &field) const
{
    const int column = fieldIndex(field);
    if (column < 0) {
        noteError(m_open ? u"no such column: %1"_s.arg(field) : u"dataset is not open"_s);
        return {};
    }
    return value(column);
}

QString Dataset::asString(const QString &field) const
{
    const QVariant v = value(field);
    // NULL reads as a null QString, never as the text of some default value.
    return v.isNull() ? QString() : v.toString();
}

QString Dataset::asString(int column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

qint64 Dataset::asInteger(const QString &field) const
{
    // toLongLong gives 0 for NULL, for a missing field and for text that is not a number.
    return value(field).toLongLong();
}

QDateTime Dataset::asDateTime(const QString &field) const
{
    return DbDates::fromDb(value(field));
}

// The key under which a value is found: NULL matches only NULL, and a number matches the same
// number written as text, as the old engine's locate converted.
static QString locateKey(const QVariant &value, Qt::CaseSensitivity cs)
{
    // The N and V prefixes keep NULL apart from every value. The integer 42 and the text "42" both
    // give "V42" and match, and case-insensitive keys are folded, so "Abc" gives "Vabc".
    if (value.isNull() || !value.isValid())
        return u"N"_s;
    const QString text = value.toString();
    return u'V' + (cs == Qt::CaseInsensitive ? text.toCaseFolded() : text);
}

// Rows are indexed in order, so the first row holding a value keeps it.
static void addFirst(QHash<QString, int> *index, const QString &key, int row)
{
    // Later rows with the same key are ignored, so locate always lands on the earliest row holding
    // the value.
    auto it = index->find(key);
    if (it == index->end())
        index->insert(key, row);
}

QString Dataset::indexKey(int column, Qt::CaseSensitivity cs) const
{
    // The column number plus a case letter: column 3 searched case-insensitively gives "3i".
    // insertRecord and updateCurrent read it back with chopped(1).
    return QString::number(column) + (cs == Qt::CaseInsensitive ? u"i"_s : u"s"_s);
}

bool Dataset::locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs)
{
    const int column = fieldIndex(field);
    if (column < 0)
        return noteError(m_open ? u"no such column: %1"_s.arg(field) : u"dataset is not open"_s);
    const QString key = indexKey(column, cs);
    auto it = m_indexes.find(key);
    // The index for this column and case is built once, in one pass over the rows, and reused
    // until the rows change.
    if (it == m_indexes.end()) {
        QHash<QString, int> index;
        index.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r)
            addFirst(&index, locateKey(m_rows.at(r).at(column), cs), r);
        it = m_indexes.insert(key, std::move(index));
    }
    const auto found = it->constFind(locateKey(value, cs));
    // When nothing matches, the current row stays where it was.
    if (found == it->cend())
        return false;
    return setCurrent(found.value());
}

SqlCommand *Dataset::writer(const QString &sql)
{
    // Cached by the exact SQL text, so repeated writes with the same column list reuse one
    // prepared statement. A failed prepare is not cached and leaves its reason in m_error.
    SqlCommand *cmd = m_writers.value(sql);
    if (!cmd) {
        cmd = new SqlCommand(m_connectionName);
        if (!cmd->prepare(sql)) {
            m_error = cmd->lastError();
            delete cmd;
            return nullptr;
        }
        m_writers.insert(sql, cmd);
    }
    return cmd;
}

// The stored row as the dataset's fields see it: columns of the table by name, the fields the
// table does not have (computed ones) from fallback.
static QVariantList readBack(const QSqlDatabase &db, const QString &table, const QString &keyField,
                             const QVariant &key, const QStringList &fields, const QVariantList &fallback)
{
    // The fallback supplies the fields the table lacks and the whole row when the read fails or
    // finds nothing.
    QVariantList row = fallback;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.prepare(u"SELECT * FROM %1 WHERE %2 = ?"_s.arg(quoteIdentifier(table), quoteIdentifier(keyField)))) {
        q.addBindValue(key);
        if (q.exec() && q.next()) {
            const QSqlRecord rec = q.record();
            for (int i = 0; i < fields.size(); ++i) {
                const int c = rec.indexOf(fields.at(i));
                if (c >= 0)
                    row[i] = q.value(c);
            }
        }
    }
    q.finish();
    return row;
}

QVariant Dataset::insertRecord(const QString &table, const FieldValues &values)
{
    QStringList columns;
    QStringList marks;
    for (const auto &v : values) {
        columns.append(quoteIdentifier(v.first));
        marks.append(u"?"_s);
    }
    // With no values, the statement becomes INSERT ... DEFAULT VALUES.
    const QString sql = values.isEmpty()
        ? u"INSERT INTO %1 DEFAULT VALUES"_s.arg(quoteIdentifier(table))
        : u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoteIdentifier(table), columns.join(u','), marks.join(u','));
    SqlCommand *cmd = writer(sql);
    if (!cmd)
        return {};
    // Values are bound in the order of the list, which is also the order of the column list.
    for (int i = 0; i < values.size(); ++i)
        cmd->bind(i, values.at(i).second);
    if (!cmd->exec()) {
        m_error = cmd->lastError();
        return {};
    }
    const QVariant id = cmd->lastInsertId();
    // A closed dataset only reports the new id; it has no rows to add to.
    if (!m_open)
        return id;

    // Fields named in values take the given values; all others stay null unless the read-back
    // finds them.
    QVariantList fallback(m_fields.size());
    for (const auto &v : values) {
        const int c = fieldIndex(v.first);
        if (c >= 0)
            fallback[c] = v.second;
    }
    // The row is read again by rowid, so defaults and any values the database filled in appear as
    // stored.
    const QVariantList row = readBack(database(), table, u"rowid"_s, id, m_fields, fallback);
    const int r = int(m_rows.size());
    emit aboutToInsertRow(r);
    m_rows.append(row);
    // The new row comes last, so it is the first holder of its value only if none came before.
    for (auto it = m_indexes.begin(); it != m_indexes.end(); ++it) {
        // The column comes out of the index key: "3i" gives 3.
        const int column = it.key().chopped(1).toInt();
        const Qt::CaseSensitivity cs = it.key().endsWith(u'i') ? Qt::CaseInsensitive : Qt::CaseSensitive;
        addFirst(&*it, locateKey(row.at(column), cs), r);
    }
    emit rowInserted(r);
    // The new row becomes current.
    setCurrent(r);
    return id;
}

bool Dataset::updateCurrent(const QString &table, const QString &keyField, const FieldValues &values)
{
    // With nothing to write, the call succeeds without touching the database.
    if (values.isEmpty())
        return true;
    const QVariant key = value(keyField);
    // An invalid key means there is no current row or no such field, and value() has already
    // recorded why.
    if (!key.isValid())
        return false;
    if (key.isNull())
        return noteError(u"the current row has no %1"_s.arg(keyField));
    QStringList sets;
    for (const auto &v : values)
        sets.append(quoteIdentifier(v.first) + u" = ?"_s);
    SqlCommand *cmd = writer(u"UPDATE %1 SET %2 WHERE %3 = ?"_s.arg(quoteIdentifier(table), sets.join(u", "_s),
                                                                  quoteIdentifier(keyField)));
    if (!cmd)
        return false;
    int i = 0;
    for (const auto &v : values)
        cmd->bind(i++, v.second);
    // The key binds after the SET values: with n values it takes position n.
    cmd->bind(i, key);
    if (!cmd->exec())
        return noteError(cmd->lastError());
    // When no row changed, the stored row is gone or its key changed elsewhere; the local row is
    // left as it was.
    if (cmd->rowsAffected() == 0)
        return noteError(u"the row is no longer in %1"_s.arg(table));

    const int r = m_row;
    // The fallback is the current row with the written values laid over it.
    QVariantList fallback = m_rows.at(r);
    for (const auto &v : values) {
        const int c = fieldIndex(v.first);
        if (c >= 0)
            fallback[c] = v.second;
    }
    // The read uses the old key, so when values change keyField itself the read finds nothing and
    // the fallback becomes the row.
    const QVariantList row = readBack(database(), table, keyField, key, m_fields, fallback);
    // An index stays right unless this row's value under it changed.
    for (auto it = m_indexes.begin(); it != m_indexes.end();) {
        const int column = it.key().chopped(1).toInt();
        const Qt::CaseSensitivity cs = it.key().endsWith(u'i') ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // An index whose key for this row changed is dropped and rebuilt by the next locate; the
        // other indexes stay.
        if (locateKey(row.at(column), cs) != locateKey(m_rows.at(r).at(column), cs))
            it = m_indexes.erase(it);
        else
            ++it;
    }
    m_rows[r] = row;
    emit rowChanged(r);
    return true;
}

bool Dataset::deleteCurrent(const QString &table, const QString &keyField)
{
    const QVariant key = value(keyField);
    if (!key.isValid())
        return false;
    if (key.isNull())
        return noteError(u"the current row has no %1"_s.arg(keyField));
    SqlCommand *cmd = writer(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(quoteIdentifier(table), quoteIdentifier(keyField)));
    if (!cmd)
        return false;
    cmd->bind(0, key);
    if (!cmd->exec())
        return noteError(cmd->lastError());
    const int r = m_row;
    emit aboutToRemoveRow(r);
    // The local row is removed only after the DELETE statement has run.
    m_rows.removeAt(r);
    // Every index is dropped, because each later row moves up by one position.
    m_indexes.clear();
    emit rowRemoved(r);
    if (m_rows.isEmpty()) {
        m_row = 0;
        m_bof = m_eof = true;
        // -1 tells listeners that there is no current row.
        emit currentRowChanged(-1);
    } else {
        // The following row takes the deleted row's place. Deleting the last of 5 rows makes row 3
        // current.
        setCurrent(qMin(r, int(m_rows.size()) - 1));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
{
    // Each dataset signal is paired with the matching begin/end call of the model; between a
    // reload's two signals, reset() recomputes the column map.
    connect(dataset, &Dataset::aboutToReload, this, [this] { beginResetModel(); });
    connect(dataset, &Dataset::reloaded, this, [this] {
        reset();
        endResetModel();
    });
    connect(dataset, &Dataset::aboutToInsertRow, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(dataset, &Dataset::aboutToRemoveRow, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // Builds the first column map from the dataset's fields as they stand now.
    reset();
}

void DatasetModel::setColumns(const QList<Column> &columns)
{
    // The column list replaces the dataset's own field order; an empty list shows every field in
    // that order.
    beginResetModel();
    m_columns = columns;
    reset();
    endResetModel();
}

void DatasetModel::setFormatter(const QString &field, Formatter formatter)
{
    // Keys are lower-cased, and data() lower-cases the field name the same way, so the match
    // ignores case.
    m_formatters.insert(field.toLower(), std::move(formatter));
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DatasetModel::reset()
{
    m_fieldOfColumn.clear();
    if (m_columns.isEmpty()) {
        for (int i = 0; i < m_dataset->fieldCount(); ++i)
            m_fieldOfColumn.append(i);
    } else {
        for (const Column &c : std::as_const(m_columns))
            m_fieldOfColumn.append(m_dataset->fieldIndex(c.field));
    }
}

int DatasetModel::fieldColumn(int section) const
{
    return section >= 0 && section < m_fieldOfColumn.size() ? m_fieldOfColumn.at(section) : -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: an item under another item has no rows.
    return parent.isValid() ? 0 : m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fieldOfColumn.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole) {
        // Alignment comes only from configured columns; columns taken from the field list have
        // none.
        if (index.column() < m_columns.size())
            return QVariant::fromValue(m_columns.at(index.column()).alignment);
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const int column = fieldColumn(index.column());
    if (column < 0)
        return {};
    const QVariant v = m_dataset->valueAt(index.row(), column);
    // A formatter for the field shapes both the display text and the tooltip.
    const auto f = m_formatters.constFind(m_dataset->fieldNames().at(column).toLower());
    if (f != m_formatters.cend())
        return f.value()(v);
    return v.isNull() ? QString() : v.toString();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < m_columns.size())
        return m_columns.at(section).caption.isEmpty() ? m_columns.at(section).field : m_columns.at(section).caption;
    const int column = fieldColumn(section);
    return column >= 0 ? QVariant(m_dataset->fieldNames().at(column)) : QVariant();
}

// ---------------------------------------------------------------------------------------------

SqlRows::SqlRows(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

SqlRows::~SqlRows()
{
    // SqlRows statements are not recorded in liveStatements, so only this destructor finalizes
    // them.
    if (m_stmt)
        engine().finalize(static_cast<sqlite3_stmt *>(m_stmt));
}

bool SqlRows::exec(const QString &sql, const QVariantMap &params)
{
    m_error.clear();
    QSqlDatabase db;
    if (!usableConnection(m_connectionName, &db, &m_error))
        return false;
    sqlite3 *h = nativeHandle(db);
    if (!h) {
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        // The prepare result is not checked here; a failed prepare shows up as a failed exec
        // below.
        m_query->prepare(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            m_query->bindValue(u':' + it.key(), it.value());
        if (!m_query->exec()) {
            m_error = m_query->lastError().text();
            return false;
        }
        return true;
    }
    const Engine &e = engine();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (e.prepare(h, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(e.errmsg(h));
        e.finalize(stmt);
        return false;
    }
    if (!stmt) {
        m_error = u"no statement in: %1"_s.arg(sql);
        return false;
    }
    m_stmt = stmt;
    m_handle = h;
    m_bound.clear();
    // m_bound keeps the values alive for as long as the statement runs, because text binds with
    // SQLITE_STATIC; all of them are appended before the first one is bound.
    m_bound.reserve(params.size());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        m_bound.append(it.value());
    int i = 0;
    // m_bound was filled in the same key order, so position i holds this key's value.
    for (auto it = params.cbegin(); it != params.cend(); ++it, ++i) {
        // Keys without a matching placeholder in the statement are skipped.
        const int index = e.parameterIndex(stmt, QByteArray(':' + it.key().toUtf8()).constData());
        if (index > 0 && bindNative(stmt, index, m_bound.at(i)) != SQLITE_OK) {
            m_error = QString::fromUtf8(e.errmsg(h));
            return false;
        }
    }
    return true;
}

bool SqlRows::next()
{
    if (m_query) {
        if (m_query->next())
            return true;
        if (m_query->lastError().isValid())
            m_error = m_query->lastError().text();
        return false;
    }
    if (!m_stmt)
        return false;
    VectorState::clearUpperHalves();
    // Each step gives one row. m_error is set only on a real failure, so false with an empty error
    // means the rows have ended.
    const int rc = engine().step(static_cast<sqlite3_stmt *>(m_stmt));
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_error = QString::fromUtf8(engine().errmsg(static_cast<sqlite3 *>(m_handle)));
    return false;
}

QVariant SqlRows::value(int column) const
{
    if (m_query)
        return m_query->value(column);
    const Engine &e = engine();
    auto *stmt = static_cast<sqlite3_stmt *>(m_stmt);
    switch (e.columnType(stmt, column)) {
    case SQLITE_NULL:
        // NULL becomes a null QVariant of type QString: isNull() is true and toString() gives
        // empty text.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_INTEGER:
        // Integers always come back as qint64.
        return qint64(e.columnInt64(stmt, column));
    case SQLITE_FLOAT:
        return e.columnDouble(stmt, column);
    case SQLITE_BLOB: {
        const void *data = e.columnBlob(stmt, column);
        return QByteArray(static_cast<const char *>(data), e.columnBytes(stmt, column));
    }
    default: {
        const void *text = e.columnText16(stmt, column);
        // Text and any other type are read as UTF-16; the byte count divided by 2 gives the number
        // of QChars, so 10 bytes give 5.
        return QString(static_cast<const QChar *>(text), e.columnBytes16(stmt, column) / int(sizeof(QChar)));
    }
    }
}
