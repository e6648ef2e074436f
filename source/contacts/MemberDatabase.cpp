/*
 * Names the main database connection and shows database errors in an error box titled with the
 * program's name.
 */
#include "MemberDatabase.h"

#include "DataModule.h"
#include "Dialogs.h"

#include <QGuiApplication>

namespace MemberDatabase {

QString connectionName()
{
    return QString::fromUtf16(ConnConnectionName);
}

void showError(QWidget *owner, const QString &text)
{
    Dialogs::messageBox(owner, text, QGuiApplication::applicationDisplayName(), Dialogs::Ok, Dialogs::Error);
}

}
