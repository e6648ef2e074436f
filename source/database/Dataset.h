#pragma once
// The small data-access layer the windows share: a statement with bound parameters
// (SqlCommand), a transaction that rolls back unless committed (SqlTransaction), a read
// snapshot with a current row (Dataset) and a table model over it for the grids
// (DatasetModel).
//
// A Dataset reads all rows when it opens and keeps them; it holds no statement open
// afterwards, so the other connections to the file see their own and each other's commits at
// once. Writes never splice values into SQL: every value is a bound parameter, and the
// Dataset's write operations keep its rows in step with what they wrote.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class QSqlQuery;

// Column name and value of one write.
using FieldValues = QList<std::pair<QString, QVariant>>;

// A name from the program's own code (table, column) made safe to stand in a statement.
QString quoteIdentifier(const QString &name);

// Another program (a second session's backup, a user's database tool) may hold the database's
// write lock for a while. A write waits for it up to databaseWriteWait() milliseconds; on the
// window thread that wait runs on a thread of its own with the user's input held, so the window
// goes on painting, and the write itself never waits there. A write that gave up says so with
// databaseBusyText() as its error.
inline constexpr int DatabaseWriteWaitMs = 5000;
int databaseWriteWait();
// Test seams: the wait writes allow (a negative value restores DatabaseWriteWaitMs), and a call
// on the waiting thread as each wait for the lock begins.
void setDatabaseWriteWait(int milliseconds);
void setDatabaseWaitHook(std::function<void()> hook);
// What a window tells the user when a write gave up because the database stayed locked.
QString databaseBusyText();
// A window's failure text, with the reason on a line of its own when the reason is that another
// program kept the database (databaseBusyText()); other reasons go to the log only.
QString withBusyReason(const QString &text, const QString &error);
// Whether an engine error code (as QSqlError::nativeErrorCode() gives it) is that of a database
// another connection keeps locked.
bool isBusyErrorCode(const QString &nativeCode);

class SqlTransaction
{
public:
    explicit SqlTransaction(const QSqlDatabase &db);
    ~SqlTransaction();  // rolls back when not committed
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    bool isActive() const { return m_active; }
    // Whether the transaction could not begin because another program kept the database.
    bool wasBusy() const { return m_busy; }
    bool commit();
    void rollback();
    QString lastError() const { return m_error; }

private:
    bool begin();

    QSqlDatabase m_db;
    bool m_active = false;
    bool m_busy = false;
    QString m_error;
};

// A statement prepared once and run as often as needed. On SQLite it runs the statement
// through the engine's own interface on the connection's handle, because binding through Qt
// costs more than the insert itself; where that interface is not at hand it goes through Qt.
class SqlCommand
{
public:
    explicit SqlCommand(const QString &connectionName = QString());
    ~SqlCommand();
    SqlCommand(const SqlCommand &) = delete;
    SqlCommand &operator=(const SqlCommand &) = delete;

    void setConnectionName(const QString &name);
    QString connectionName() const { return m_connectionName; }
    QSqlDatabase database() const;

    // Prepares once; bind and exec() as often as needed. Placeholders are "?" or ":name".
    // Bound values stay until they are bound again or the statement is prepared anew.
    bool prepare(const QString &sql);
    void bind(const QString &placeholder, const QVariant &value);  // with or without ':'
    void bind(int position, const QVariant &value);                // from 0
    void bind(int position, QVariant &&value);                     // a row of many values: no copies
    bool exec();

    // Prepares and runs one statement with its values: positional ("?") or named (":name").
    bool exec(const QString &sql, const QVariantList &params);
    bool exec(const QString &sql, const QVariantMap &params);
    bool exec(const QString &sql) { return exec(sql, QVariantList()); }

    QString sql() const { return m_sql; }
    int rowsAffected() const { return m_rowsAffected; }
    QVariant lastInsertId() const { return m_lastInsertId; }
    QString lastError() const { return m_error; }
    // Whether the last exec() failed because another program kept the database locked.
    bool lastErrorWasBusy() const { return m_busy; }

    // Drops the engine's statement (prepared again at the next exec); see closeConnection().
    void release();

private:
    bool prepareStatement();
    bool execNative();
    bool execQt();

    QString m_connectionName;
    QString m_sql;
    bool m_prepared = false;
    QVariantList m_values;
    QList<std::pair<QString, QVariant>> m_named;
    void *m_stmt = nullptr;    // the engine's statement, when it runs natively
    void *m_handle = nullptr;  // the connection handle it belongs to
    QByteArray m_textBytes;    // the text values in UTF-8 while the statement runs
    std::unique_ptr<QSqlQuery> m_query;
    int m_rowsAffected = -1;
    QVariant m_lastInsertId;
    QString m_error;
    bool m_busy = false;
};

// A connection asked for read-write that the engine opened read-only is a failed open: when the
// read-write open of the file fails (no descriptor left, no permission, a read-only medium) the
// engine quietly opens it read-only, and every write of the session would then fail with "attempt
// to write a readonly database". Opens db (its name and options set) and checks it; on failure the
// connection is closed and errorText says why, with the system's reason.
bool openReadWrite(QSqlDatabase &db, const QString &fileName, QString *errorText);
// Why the engine opened fileName read-only: what the system says of writing the file, else the
// error of the failed open as the engine left it (openErrno), else that it was opened read-only.
QString readWriteRefusal(const QString &fileName, int openErrno);

// Closes a connection by name. Statements of SqlCommand held on it are dropped first (they are
// prepared again when used next); a connection closed under them would stay open in the engine.
void closeConnection(const QString &connectionName);

// Copies the whole database of an open connection into a new file through the engine's online
// backup: one consistent snapshot, with what the WAL holds. False with the reason when the copy
// fails or the engine's own interface is not at hand.
bool copyDatabaseFile(const QString &connectionName, const QString &targetFile, QString *errorText);

class Dataset : public QObject
{
    Q_OBJECT
public:
    explicit Dataset(const QString &connectionName = QString(), QObject *parent = nullptr);
    ~Dataset() override;

    void setConnectionName(const QString &name);  // closes the dataset
    QString connectionName() const { return m_connectionName; }
    QSqlDatabase database() const;

    // A new statement closes the dataset and forgets the parameter values.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    void setParam(const QString &name, const QVariant &value);  // with or without ':'
    QVariant param(const QString &name) const;

    bool open();
    void close();
    bool isOpen() const { return m_open; }
    // Runs the statement again and keeps the current row number where the rows allow it.
    bool refresh();
    QString lastError() const { return m_error; }

    // Rows, in the order the statement returned them; row numbers count from 0.
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recNo() const { return m_rows.isEmpty() ? -1 : m_row; }
    bool first();
    bool last();
    bool next();   // past the last row: eof() and the last row stays current
    bool prior();  // before the first row: bof() and the first row stays current
    bool moveTo(int row);
    bool eof() const { return m_eof || m_rows.isEmpty(); }
    bool bof() const { return m_bof || m_rows.isEmpty(); }

    // Field names compare without case.
    int fieldCount() const { return int(m_fields.size()); }
    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Values of the current row. An unknown field or no current row gives an invalid value
    // and says so in lastError().
    QVariant value(const QString &field) const;
    QVariant value(int column) const;
    QVariant valueAt(int row, int column) const;
    QString asString(const QString &field) const;  // NULL reads as ""
    QString asString(int column) const;
    qint64 asInteger(const QString &field) const;  // NULL and text that is no number read as 0
    QDateTime asDateTime(const QString &field) const;  // see DbDates::fromDb

    // Makes the first row whose field equals value current. The first call for a field builds
    // an index, so a walk that locates once per row stays linear.
    bool locate(const QString &field, const QVariant &value,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);

    // Writes, each one statement on this dataset's connection. When the dataset is open its
    // rows follow: an inserted row is appended and becomes current, an updated row takes its
    // new values, a deleted row leaves the rows.
    // insertRecord returns the new row's id (rowid), invalid on failure.
    QVariant insertRecord(const QString &table, const FieldValues &values);
    bool updateCurrent(const QString &table, const QString &keyField, const FieldValues &values);
    bool deleteCurrent(const QString &table, const QString &keyField);

signals:
    void opened();
    void closed();
    void currentRowChanged(int row);  // -1 when no row is current
    // For models: the rows are replaced (open, close, refresh), one row comes or goes, or one
    // row's values change.
    void aboutToReload();
    void reloaded();
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

private:
    bool run(QList<QVariantList> *rows, QStringList *fields);
    bool load(int keepRow);
    bool setCurrent(int row);
    bool noteError(const QString &text) const;
    QString indexKey(int column, Qt::CaseSensitivity cs) const;
    SqlCommand *writer(const QString &sql);

    QString m_connectionName;
    QString m_sql;
    QList<std::pair<QString, QVariant>> m_params;
    bool m_open = false;
    QStringList m_fields;
    QList<QVariantList> m_rows;
    int m_row = 0;
    bool m_eof = true;
    bool m_bof = true;
    mutable QString m_error;
    // Locate indexes: column and case rule -> value key -> first row holding it.
    QHash<QString, QHash<QString, int>> m_indexes;
    QHash<QString, SqlCommand *> m_writers;
};

// A read-only table model over a Dataset for the grids: one column per field, or the columns
// chosen with setColumns(). It follows the dataset as it opens, closes and changes rows.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString caption;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    using Formatter = std::function<QString(const QVariant &)>;

    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    void setColumns(const QList<Column> &columns);  // empty list: every field, named as it is
    QList<Column> columns() const { return m_columns; }
    // How a column's values are shown (for example a cut text or a date); the default shows
    // the value as text and NULL as nothing.
    void setFormatter(const QString &field, Formatter formatter);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int fieldColumn(int section) const;
    void reset();

    Dataset *m_dataset;
    QList<Column> m_columns;
    QHash<QString, Formatter> m_formatters;  // by lower-case field name
    QList<int> m_fieldOfColumn;
};
