#pragma once
// A forward-only walk over the rows of one SELECT, read straight from the engine when it is at
// hand (else through Qt's driver), with the values Qt's driver would give. For long exports:
// the driver's work per row costs more than writing the row out.

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class SqlRows
{
public:
    explicit SqlRows(const QString &connectionName);
    ~SqlRows();
    SqlRows(const SqlRows &) = delete;
    SqlRows &operator=(const SqlRows &) = delete;

    // Runs the statement with its ":name" placeholders bound from params (names without ':').
    bool exec(const QString &sql, const QVariantMap &params);
    // The next row; false after the last one and on an error (lastError() then says which).
    bool next();
    // A value of the current row: NULL as a null text, whole numbers as qint64, others as double,
    // text as text, blobs as bytes.
    QVariant value(int column) const;
    QString lastError() const { return m_error; }

private:
    QString m_connectionName;
    void *m_stmt = nullptr;  // the engine's statement, when it is at hand
    void *m_handle = nullptr;
    QList<QVariant> m_bound;  // kept alive while the statement runs: text is bound in place
    std::unique_ptr<QSqlQuery> m_query;
    QString m_error;
};
