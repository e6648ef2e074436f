#pragma once
// The help command: the desktop opens the help file of the program folder. What the desktop
// makes of a missing file is its own affair; only an opener that cannot be started is reported.

#include <QString>

class QWidget;

namespace HelpFile {
// AppPath + "Help.chm".
QString path();
// False after the failure to start the opener was logged and shown.
bool open(QWidget *owner);
}
