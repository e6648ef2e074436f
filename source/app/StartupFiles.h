#pragma once
// The start-up files as the login and main windows load them: the lower layers say what went
// wrong, and here it is shown to the user, after which the program is asked to quit. The quit is
// asked for after the box, so that the box's own loop is not ended by it.

#include "ConfigFiles.h"
#include "UpdateList.h"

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

// ---- The files of the start and the login ----

// How the start or the login checks a file it reads, so that a file which would fail there is
// refused by the install instead.
enum class FileCheck
{
    OemTexts, // the texts read, each picture they name given
    Picture, // decodes
    Settings, // reads as an INI file
    ServiceAddresses, // reads, and names the service the login calls
    UpdateSource, // reads, and names the update list and its server: without them no later update comes
    MainUi, // parses and builds the main window's bars
    Holidays, // reads whole
    Database, // opens as data.mdb opens: sound, with the program's tables
    Program, // its whole layout lies within the file
};

struct CheckedFile
{
    const char16_t *name;
    FileCheck check;
};

// Every file the programs read at their start and at the login, with the check each gets. The
// OEM pictures have no fixed names: they are the ones the OEM texts name, checked as Picture.
inline constexpr CheckedFile CheckedFiles[] = {
    {u"System.dll", FileCheck::OemTexts},
    {u"MySystem.dat", FileCheck::OemTexts},
    {u"WebParams.ini", FileCheck::ServiceAddresses},
    {u"SystemSet.ini", FileCheck::Settings},
    {u"Application.dll", FileCheck::Settings},
    {u"Gsys.ini", FileCheck::UpdateSource},
    {u"Main_UI.xml", FileCheck::MainUi},
    {u"VostanFeastDay.xml", FileCheck::Holidays},
    {u"UserDefinedFeastDay.xml", FileCheck::Holidays},
    {u"data.~db", FileCheck::Database},
    {UpdateList::ProgramSection, FileCheck::Program},
    {UpdateList::UpdaterFileName, FileCheck::Program},
    // The child program that reads .xls sheets, beside the program.
    {u"brisvane-xls-reader", FileCheck::Program},
};

// Why the file at path fails its check, or empty.
QString fileProblem(FileCheck check, const QString &path);

// Why the files handed over to the updater in folder (update/handover.ini), staged beside their
// targets, would keep the start or the login from the main window, or empty. Each file the table
// names is checked; the OEM pictures whenever the OEM file or a picture comes. A file that is not
// handed over is read where it is installed.
QString stagedFilesProblem(const QString &folder);

// From here on a number rule that cannot be used is told in a "提示" box with the warning icon.
void showNumberRuleNotices();

} // namespace StartupFiles
