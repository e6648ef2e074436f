/*
 * Wraps the start's file loads so that each failure shows a message box and requests a quit, and
 * checks the files an updater hands over before they replace the installed ones. fileProblem maps
 * each kind of checked file to the reader the start uses and returns that reader's reason, or
 * empty when the file would load. stagedFilesProblem reads the hand-over list and checks each
 * listed file in its staged copy. It then checks the pictures named by the OEM text file the start
 * would read.
 */
#include "StartupFiles.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "HolidayFile.h"
#include "IniFile.h"
#include "Log.h"
#include "MainUiXml.h"
#include "QuitRequest.h"
#include "UpdateFileLayout.h"
#include "UpdateList.h"

#include <QFileInfo>
#include <QImage>
#include <QSet>

using namespace Qt::StringLiterals;

namespace StartupFiles {

void failAndQuit(QWidget *owner, const QString &text, bool warning)
{
    Dialogs::messageBox(owner, text, u"提示"_s, Dialogs::Ok, warning ? Dialogs::Warning : Dialogs::NoIcon);
    // The quit is only requested, not carried out, so the caller returns normally and the pending
    // request ends the run later.
    QuitRequest::request();
}

namespace {

// Runs a load that says why it failed; a failure is shown and a quit requested.
template <typename Load>
bool loadOrQuit(QWidget *owner, bool warning, Load load)
{
    QString error;
    // The load writes its own reason into error, and that reason is the whole text of the message
    // box.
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
    // LoadWebParams already has the shape the load needs, taking only the error text, so it is
    // passed without a wrapper.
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
    // Unlike loadOrQuit, this failure is also logged with its code and uses the database title for
    // the box.
    Dialogs::messageBox(owner, u"连接本地数据库失败："_s + error, u"数据库-提示"_s, Dialogs::Ok);
    LogError(u"Code:69901,连接本地数据库失败,"_s + error);
    QuitRequest::request();
    return false;
}

QString fileProblem(FileCheck check, const QString &path)
{
    QString why;
    switch (check) {
    case FileCheck::OemTexts: {
        OemTexts texts;
        if (!ReadOemTexts(path, &texts, &why))
            return why;
        // A text file that reads but names no login or about picture still fails, because the
        // start needs both pictures.
        if (texts.loginPicture.isEmpty() || texts.aboutPicture.isEmpty())
            return u"it names no login or about picture"_s;
        return {};
    }
    case FileCheck::Picture: {
        QImage image;
        return ReadPictureFile(path, &image, &why) ? QString() : why;
    }
    case FileCheck::Settings:
    case FileCheck::ServiceAddresses: {
        const IniFile ini(path, IniFile::Deferred);
        if (!ini.readable())
            return ini.errorString();
        // Settings only need to be readable; service addresses also need a non-blank PCService
        // entry.
        if (check == FileCheck::ServiceAddresses && ini.readString(u"PCService"_s, u"PCService"_s).trimmed().isEmpty())
            return u"it names no service to log in to ([PCService] PCService)"_s;
        return {};
    }
    case FileCheck::UpdateSource: {
        const IniFile ini(path, IniFile::Deferred);
        if (!ini.readable())
            return ini.errorString();
        const QStringList servers = ini.keys(u"update"_s);
        // An update source needs a non-blank SubSys, at least one key under [update], and a
        // non-blank value for the first of those keys.
        if (ini.readString(u"chis"_s, u"SubSys"_s).trimmed().isEmpty() || servers.isEmpty() ||
            ini.readString(u"update"_s, servers.first()).trimmed().isEmpty())
            return u"it names no update list and server ([chis] SubSys, [update])"_s;
        return {};
    }
    case FileCheck::MainUi: {
        MainUiDocument document;
        const MainUiReadResult read = ReadMainUiFile(path, &document);
        if (read.status == MainUiReadResult::Ok)
            return {};
        // A failed read that gives no reason gets a fixed one, so a failure never comes back as an
        // empty problem.
        return read.errorText.isEmpty() ? u"it does not describe the main window's bars"_s : read.errorText;
    }
    case FileCheck::Holidays:
        return HolidayFile::read(path).error;
    case FileCheck::Database:
        return CheckDatabaseFile(path, &why) ? QString() : why;
    case FileCheck::Program:
#ifdef Q_OS_WIN
        // The program file is checked as an executable in the running platform's own format.
        return UpdateFileLayout::peProblem(path);
#else
        return UpdateFileLayout::elfProblem(path);
#endif
    }
    // Reached only for a value outside the listed cases, which counts as no problem.
    return {};
}

QString stagedFilesProblem(const QString &folder)
{
    const UpdateList::List list = UpdateList::readFiles(folder + QString::fromUtf16(UpdateList::HandOverFile));
    // A list that cannot be read is itself the answer.
    if (!list.ok())
        return list.error;
    const QSet<QString> handedOver(list.names.cbegin(), list.names.cend());
    const auto pathOf = [&](const QString &name) -> QString {
        const QString installed = folder + name;
        // A handed-over name is checked in its staged copy, the name plus the staged suffix; any
        // other name is the installed file, which the start will still read after the install.
        return handedOver.contains(name) ? installed + QString::fromUtf16(UpdateList::StagedSuffix) : installed;
    };
    const auto failed = [](const QString &name, const QString &why) -> QString {
        return u"the downloaded "_s + name + u" would not load: "_s + why;
    };
    for (const CheckedFile &file : CheckedFiles) {
        const QString name = QString::fromUtf16(file.name);
        // Only files on the hand-over list are checked, and the first failure ends the whole
        // check.
        if (!handedOver.contains(name))
            continue;
        if (const QString why = fileProblem(file.check, pathOf(name)); !why.isEmpty())
            return failed(name, why);
    }
    // The pictures are those of the OEM file the start reads: the first of the table's OEM files
    // that is there once the install is done.
    for (const CheckedFile &file : CheckedFiles) {
        const QString oemFile = QString::fromUtf16(file.name);
        // The table's order picks the OEM file: the first one whose file exists, whether staged or
        // installed.
        if (file.check != FileCheck::OemTexts || !QFileInfo::exists(pathOf(oemFile)))
            continue;
        OemTexts texts;
        QString why;
        if (!ReadOemTexts(pathOf(oemFile), &texts, &why))
            return handedOver.contains(oemFile) ? failed(oemFile, why) : QString();
        for (const QString &picture : {texts.loginPicture, texts.aboutPicture}) {
            // A picture is checked when either the OEM file or the picture itself is handed over,
            // since either change can break the pair; an empty picture name is skipped.
            if (picture.isEmpty() || (!handedOver.contains(oemFile) && !handedOver.contains(picture)))
                continue;
            if (const QString problem = fileProblem(FileCheck::Picture, pathOf(picture)); !problem.isEmpty())
                return failed(picture, problem);
        }
        // Only the first OEM file found counts, just as at the start.
        break;
    }
    return {};
}

void showNumberRuleNotices()
{
    // Each number-rule notice is shown as a warning box with no owner window.
    setNumberRuleNotice([](const QString &text) {
        Dialogs::messageBox(nullptr, text, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
    });
}

} // namespace StartupFiles
