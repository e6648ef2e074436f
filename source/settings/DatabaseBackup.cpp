/*
 * Backs up the local database to a file the user picks, or restores it from one, with a message
 * box and a coded log line for each outcome. Both paths create the backup folder first so the file
 * dialog can start there. A restore first checks the chosen file against a size limit and asks for
 * confirmation. After a successful restore the program requests a quit.
 */
#include "DatabaseBackup.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "Log.h"
#include "PickedFile.h"
#include "ProgramFolder.h"
#include "QuitRequest.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

const QString Hint = u"提示"_s;

QString code(const char16_t *number)
{
    // For example, the number u"123" gives "Code:123,", which is put in front of each log line.
    return u"Code:"_s + QString::fromUtf16(number) + u',';
}

// The box names the reason on a line of its own under the program's text.
QString failureText(const QString &text, const QString &reason)
{
    // An empty reason leaves the box with only the program's text and no blank second line.
    return reason.isEmpty() ? text : text + u'\n' + reason;
}

} // namespace

namespace DatabaseBackup {

QString backupFolder()
{
    return AppPath + u"db/"_s;
}

QString backupFileName(const QDateTime &when)
{
    // The wall-clock time of the desktop; Qt writes these fields with ASCII digits in every
    // locale.
    return when.toLocalTime().toString(u"yyyyMMddHHmmss"_s) + u"_bak.mdb"_s;
}

bool backup(QWidget *owner, LogCodes codes)
{
    QDir().mkpath(backupFolder());
    const QString proposed = backupFolder() + backupFileName(Clock::now());
    const QString target = Dialogs::getSaveFileName(owner, QString(), proposed, QString::fromUtf16(FileFilter));
    // An empty name means the user cancelled. This returns false with no box and no log line.
    if (target.isEmpty())
        return false;
    QString error;
    if (!BackupLocalDatabase(target, &error)) {
        Dialogs::messageBox(owner, failureText(u"数据库备份失败！"_s, error), Hint, Dialogs::Ok, Dialogs::Warning);
        LogInfo(code(codes.failure) + u"数据库备份失败."_s + error);
        return false;
    }
    Dialogs::messageBox(owner, u"数据库备份成功！"_s, Hint, Dialogs::Ok, Dialogs::Information);
    LogInfo(code(codes.success) + u"数据库备份成功."_s);
    return true;
}

bool restore(QWidget *owner, LogCodes codes, int questionDefault)
{
    QDir().mkpath(backupFolder());
    const QString source = Dialogs::getOpenFileName(owner, QString(), backupFolder(), QString::fromUtf16(FileFilter));
    if (source.isEmpty())
        return false;
    // The file is refused before any question is asked, for instance when it exceeds
    // MaxRestoreBytes, and nothing is overwritten.
    if (const QString refused = PickedFile::refusal(source, MaxRestoreBytes); !refused.isEmpty()) {
        Dialogs::messageBox(owner, refused, Hint, Dialogs::Ok, Dialogs::Warning);
        return false;
    }
    // questionDefault chooses the button the question box starts on. Only an explicit cancel stops
    // the restore.
    if (Dialogs::messageBox(owner, u"是否用这个数据库覆盖现有数据库?"_s, Hint, Dialogs::OkCancel, Dialogs::Question,
                            questionDefault)
        == Dialogs::IdCancel)
        return false;
    QString error;
    QString kept;
    if (!RestoreLocalDatabase(source, &error, &kept)) {
        Dialogs::messageBox(owner, failureText(u"数据库恢复失败！"_s, error), Hint, Dialogs::Ok, Dialogs::Warning);
        LogInfo(code(codes.failure) + u"数据库恢复失败."_s + error);
        return false;
    }
    Dialogs::messageBox(owner, u"数据库恢复成功,系统将关闭本系统,请您重新打开！"_s, Hint, Dialogs::Ok,
                        Dialogs::Information);
    LogInfo(code(codes.success) + u"数据库恢复成功."_s);
    // kept names where the replaced database was preserved, so it can be recovered by hand.
    LogInfo(u"原数据库已保留为 "_s + QDir::toNativeSeparators(kept));
    // A quit follows a successful restore, because the running program would otherwise go on with
    // the database it had before.
    QuitRequest::request();
    return true;
}

}
