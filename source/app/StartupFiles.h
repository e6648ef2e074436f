#pragma once
// The start-up files as the login and main windows load them: the lower layers say what went
// wrong, and here it is shown to the user, after which the program is asked to quit. The quit is
// asked for after the box, so that the box's own loop is not ended by it.

#include "ConfigFiles.h"

class QPixmap;
class QWidget;

namespace StartupFiles {

// Shows text in a "提示" box (with the warning icon when warning) and asks the program to quit.
void failAndQuit(QWidget *owner, const QString &text, bool warning);

// LoadOemFiles; every failure is shown in its order ("缺少程序配置原安装文件！" without an icon,
// the last one with the warning icon) and a quit requested.
bool loadOemFiles(QWidget *owner = nullptr);
// LoadOemLoginPicture; a failure is shown with the warning icon and a quit requested.
bool loadOemLoginPicture(QPixmap *picture, QWidget *owner = nullptr);
// LoadWebParams; a read error is shown with the warning icon and a quit requested.
bool loadWebParams(QWidget *owner = nullptr);
// DecodeLoginHistory; a damaged line is shown without an icon and a quit requested.
bool decodeLoginHistory(QList<LoginHistoryEntry> *entries, QWidget *owner = nullptr);
// ReadApplicationFlags; a failure is shown without an icon and a quit requested.
bool readApplicationFlags(QWidget *owner = nullptr);
// LoadSystemSettings; a missing file is shown with the warning icon and a quit requested.
bool loadSystemSettings(QWidget *owner = nullptr);
// OpenADOConnection1; a failure is shown as "连接本地数据库失败：" and the reason (caption
// "数据库-提示"), logged as Code:69901 and a quit requested. True when open.
bool connectLocalDatabase(QWidget *owner = nullptr);

// From here on a number rule that cannot be used is told in a "提示" box with the warning icon.
void showNumberRuleNotices();

} // namespace StartupFiles
