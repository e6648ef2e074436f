#pragma once
// Backup and restore of the local database from the main window's commands: the file dialogs,
// the boxes and the log lines around DataModule's copy routines. A failure's box and log line
// carry the reason on from the routine (a full disk, a read-only medium, a database another
// program holds). The menu command and the
// popup item of each differ only in their log codes (and, for a restore, in the question's
// default button).

#include <QDateTime>
#include <QString>

class QWidget;

namespace DatabaseBackup {

// The codes of one command's log lines: "Code:<success>,..." and "Code:<failure>,...".
struct LogCodes
{
    const char16_t *success;
    const char16_t *failure;
};

inline constexpr LogCodes MenuBackup{u"158201", u"158701"};
inline constexpr LogCodes PopupBackup{u"117501", u"118001"};
inline constexpr LogCodes MenuRestore{u"161101", u"161701"};
inline constexpr LogCodes PopupRestore{u"120501", u"121101"};

// The filter of both file dialogs.
inline constexpr char16_t FileFilter[] = u"Access(*.mdb)|*.mdb";

// AppPath + "db/", where backups are proposed.
QString backupFolder();
// "yyyyMMddHHmmss_bak.mdb" of the given time, digits whatever the locale.
QString backupFileName(const QDateTime &when);

// Proposes backupFolder() + the name of Clock::now() and copies the database to the chosen
// file; a cancelled dialog does nothing. True when a copy was made.
bool backup(QWidget *owner, LogCodes codes);

// Asks for a backup file (from backupFolder()) and, after the question, puts it in place of
// the database; success ends the program (a quit request), failure leaves the old database
// open. questionDefault is the button Enter takes in the question (Dialogs::IdOk or IdCancel).
bool restore(QWidget *owner, LogCodes codes, int questionDefault);

}
