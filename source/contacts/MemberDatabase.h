#pragma once
// What the member windows share about the database: the connection they work on and how a
// database error reaches the user (the message of the engine in an error box, as the
// program's general error handler shows it).

#include <QString>

class QWidget;

namespace MemberDatabase {

// The data module's main connection.
QString connectionName();
void showError(QWidget *owner, const QString &text);

}
