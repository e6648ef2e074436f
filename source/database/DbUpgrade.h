#pragma once
// The schema upgrade the login window runs at every start: the same ordered steps as ever,
// in SQLite's terms. Each step runs on its own; a step that fails (the column or table is
// already there, or the table it changes is missing) is passed over and the next one runs,
// so the upgrade can run on any database any number of times.

#include <QSqlDatabase>
#include <QString>

void UpgradeLocalDatabase(const QSqlDatabase &db);

// SQLite cannot change a column's declared type in place; this rebuilds the table with the
// new type, keeping the column order, the rows, the other columns' definitions, the indexes
// and triggers, and the autonumber's position, in one transaction. Nothing changes when the
// column already has the type.
bool ChangeColumnType(const QSqlDatabase &db, const QString &table, const QString &column,
                      const QString &newType, QString *error = nullptr);

// The declared type of a column as the table's definition gives it; empty when there is no
// such table or column.
QString DeclaredColumnType(const QSqlDatabase &db, const QString &table, const QString &column);
