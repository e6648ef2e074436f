#include "StartupFiles.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "Log.h"
#include "QuitRequest.h"

using namespace Qt::StringLiterals;

namespace StartupFiles {

void failAndQuit(QWidget *owner, const QString &text, bool warning)
{
    Dialogs::messageBox(owner, text, u"提示"_s, Dialogs::Ok, warning ? Dialogs::Warning : Dialogs::NoIcon);
    QuitRequest::request();
}

bool loadOemFiles(QWidget *owner)
{
    QStringList errors;
    const bool ok = LoadOemFiles(&errors);
    // Only the last failure, the one that stops the load, warns.
    for (qsizetype i = 0; i < errors.size(); ++i)
        failAndQuit(owner, errors.at(i), i == errors.size() - 1 && !ok);
    return ok;
}

bool loadOemLoginPicture(QPixmap *picture, QWidget *owner)
{
    QString error;
    if (LoadOemLoginPicture(picture, &error))
        return true;
    failAndQuit(owner, error, true);
    return false;
}

bool loadWebParams(QWidget *owner)
{
    QString error;
    if (LoadWebParams(&error))
        return true;
    failAndQuit(owner, error, true);
    return false;
}

bool decodeLoginHistory(QList<LoginHistoryEntry> *entries, QWidget *owner)
{
    QString error;
    if (DecodeLoginHistory(entries, &error))
        return true;
    failAndQuit(owner, error, false);
    return false;
}

bool readApplicationFlags(QWidget *owner)
{
    QString error;
    if (ReadApplicationFlags(&error))
        return true;
    failAndQuit(owner, error, false);
    return false;
}

bool loadSystemSettings(QWidget *owner)
{
    QString error;
    if (LoadSystemSettings(&error))
        return true;
    failAndQuit(owner, error, true);
    return false;
}

bool connectLocalDatabase(QWidget *owner)
{
    QString error;
    if (OpenADOConnection1(&error))
        return true;
    Dialogs::messageBox(owner, u"连接本地数据库失败："_s + error, u"数据库-提示"_s, Dialogs::Ok);
    LogError(u"Code:69901,连接本地数据库失败,"_s + error);
    QuitRequest::request();
    return false;
}

void showNumberRuleNotices()
{
    setNumberRuleNotice([](const QString &text) {
        Dialogs::messageBox(nullptr, text, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
    });
}

} // namespace StartupFiles
