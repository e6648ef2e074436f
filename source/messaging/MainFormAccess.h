#pragma once
// What the compose window needs of the main window: the account's products, the status pane
// and the window's enabled state during a submission.

#include <QString>
#include <QStringList>

namespace MainFormAccess {

QStringList productList();
void setStatusText(const QString &text);
void setMainEnabled(bool enabled);

}
