#pragma once
// The small files of the program folder: OEM branding, service addresses, the login memory
// (curlogin.dat, user.dat and its marker), Application.dll and SystemSet.ini.
// Every routine finds its files relative to AppPath; every file it writes is written whole
// under a temporary name and renamed into place.

#include "ProgramState.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QImage;
class QPixmap;

// Field widths (GBK bytes) of the login memory files. The password is the exception: both files
// keep it whole, so that a remembered password logs in again.
namespace LoginWidth {
constexpr int User = 20;
constexpr int Pwd = 20;
constexpr int SavePwd = 1;
constexpr int Server = 10;
constexpr int Port = 10;
constexpr int Proxy = 20;
constexpr int Ip = 40;
constexpr int AgentPort = 10;
constexpr int AgentUser = 20;
constexpr int AgentPwd = 20;
constexpr int UpUserUpProxy = 1;
constexpr int UpProxyServer = 40;
constexpr int UpProxyPort = 10;
constexpr int UpProxyUser = 20;
constexpr int UpProxyPwd = 20;
}

// A remembered password is kept whole in user.dat up to this many bytes; a longer one is not
// remembered there at all (the user types it), so that every record stays short.
constexpr int LongestRememberedPassword = 256;
// The longest user.dat line a record can give: every byte of user, flag and password written as
// "|" and up to three digits. A longer line is damaged, and it is refused before it is split.
constexpr qsizetype MaxLoginHistoryLine = 4 * (20 + 10 + LongestRememberedPassword);

// The OEM texts are titles, names of pictures and lines of the about box: a window's title
// holds no more than this, nor does a file name of the program folder.
constexpr qsizetype MaxOemTextLength = 255;

// A scrambled value of an INI file (OEM files, Application.dll, the saved password) as text.
QString ReadScrambledIniString(const QString &file, const QString &section, const QString &key);

// ---- OEM files ----

// The application title as the program entry reads it: System.dll, else MySystem.dat;
// empty when neither exists (the login window reports that). Cut to MaxOemTextLength.
QString ReadOemTitle();
// MySystem._ll: the scrambled copy of the OEM texts, in its fixed layout.
bool WriteOemScrambledFile(const QString &path, const OemTexts &info);
// The OEM texts into OemInfo (login window creation), each cut to MaxOemTextLength. Each failure
// is logged and its text appended to *errorTexts in the order they arose: a missing installed
// copy is told first, and the program cannot go on after any of them. False when the files could
// not be read.
bool LoadOemFiles(QStringList *errorTexts = nullptr);
// The OEM texts of one OEM file (System.dll or MySystem.dat) as the start reads them, each cut to
// MaxOemTextLength; false with why when the file cannot be read.
bool ReadOemTexts(const QString &path, OemTexts *info, QString *error);
// A picture file decoded as the start decodes the OEM pictures; false with why it did not decode,
// and *missing true when the file is not there (its open said so).
bool ReadPictureFile(const QString &path, QImage *image, QString *error, bool *missing = nullptr);
// A picture of the OEM files (fileName relative to AppPath). False after the failure has been
// logged as logText + the file and the reason; *errorText then says what the user is told.
bool LoadOemPicture(const QString &fileName, const QString &logText, QPixmap *picture, QString *errorText = nullptr);
// The login picture named by OemInfo, as above.
bool LoadOemLoginPicture(QPixmap *picture, QString *errorText = nullptr);

// ---- WebParams.ini ----

// WebParams from WebParams.ini; a missing file gives the defaults. False after a read error has
// been logged; *errorText then says what the user is told. The optional keys [HisSearch] HisSearch (the history
// service's address) and [ServiceNamespace] WebInfo, Service1, MmsWebInterface, HisSearch (the
// namespace URIs) are handed to the service binding; without them the built-in values hold.
bool LoadWebParams(QString *errorText = nullptr);

// ---- Login memory ----

struct LoginHistoryEntry
{
    QString user;
    QString saveFlag;
    QString password;
};

// The record of a user.dat line: user (20), save flag (10), password (20), blank-padded; a
// password longer than its 20 bytes is kept whole, since the next login needs all of it.
QString LoginRecordText(const QString &user, const QString &saveFlag, const QString &password);
// One user.dat line decoded; false for a damaged line of any shape, a line longer than
// MaxLoginHistoryLine among them.
bool DecodeLoginRecord(const QString &line, LoginHistoryEntry *entry);

// The update section of curlogin.dat (update window creation). False with the reason, logged, when
// the file could not be read: what the program holds stays, and SaveLoginSettings then leaves the
// file's section as it is.
bool LoadUpdateSettings(QString *errorText = nullptr);
// user.dat.flag, user.dat and the login section of curlogin.dat (login window creation). A
// user.dat line longer than MaxLoginHistoryLine is kept only as far as shows it is damaged. False
// with the reason, logged, when user.dat or curlogin.dat could not be read; what could not be read
// is not written back by SaveLoginSettings.
bool LoadLoginMemory(QString *errorText = nullptr);
// Decodes LoginSettings.history (login window show). On a damaged line the memory files are
// removed and the answer is false, with "应用程序需要重新启动!" in *errorText.
bool DecodeLoginHistory(QList<LoginHistoryEntry> *entries, QString *errorText = nullptr);
// curlogin.dat and user.dat from LoginSettings after a successful login; false (logged) when a
// write failed or a file was left alone because it could not be read at the start.
bool SaveLoginSettings();
// "清除历史": both memory files go (the marker stays), and so does the history in memory.
void ClearLoginHistory();

// ---- Application.dll ----

// AppIdText, TopUdText and AppFlagText; false after the error has been logged, with what the user
// is told in *errorText.
bool ReadApplicationFlags(QString *errorText = nullptr);

// ---- SystemSet.ini ----

// Main window creation: the seven settings, SecondNumber at least 120. False after the missing
// file has been logged, with what the user is told in *errorText; the settings then stay as they were.
bool LoadSystemSettings(QString *errorText = nullptr);
// Settings dialog creation: the seven settings as stored (missing keys and file read as 0). False
// with the reason when the file could not be read; the settings then stay as the program holds them.
bool ReadSystemSettings(QString *errorText = nullptr);
// The seven settings, in their order. False with the reason in *errorText when the file could
// not be read or written; it is then left as it was.
bool WriteSystemSettings(QString *errorText = nullptr);
