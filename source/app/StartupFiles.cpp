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

namespace {

// Runs a load that says why it failed; a failure is shown and a quit requested.
template <typename Load>
bool loadOrQuit(QWidget *owner, bool warning, Load load)
{
    QString error;
    if (load(&error))
        return true;
    failAndQuit(owner, error, warning);
    return false;
}

} // namespace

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
    return loadOrQuit(owner, true, [picture](QString *error) { return LoadOemLoginPicture(picture, error); });
}

bool loadWebParams(QWidget *owner)
{
    return loadOrQuit(owner, true, LoadWebParams);
}

bool decodeLoginHistory(QList<LoginHistoryEntry> *entries, QWidget *owner)
{
    return loadOrQuit(owner, false, [entries](QString *error) { return DecodeLoginHistory(entries, error); });
}

bool readApplicationFlags(QWidget *owner)
{
    return loadOrQuit(owner, false, ReadApplicationFlags);
}

bool loadSystemSettings(QWidget *owner)
{
    return loadOrQuit(owner, true, LoadSystemSettings);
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
