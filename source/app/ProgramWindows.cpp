#include "ProgramEntry.h"

#include "BuildInfo.h"
#include "Dialogs.h"
#include "UpdateWindow.h"
#include "UpdateInstall.h"
#include "Log.h"
#include "ForegroundUpdate.h"
#include "ForegroundUpdateRun.h"
#include "UnpagedReportListing.h"
#include "QuitRequest.h"
#include "ExcelWriter.h"
#include "MaterialFolder.h"
#include "SingleInstance.h"
#include "MainWindow.h"
#include "LoginWindow.h"
#include "ProgramState.h"
#include "BirthdayWindow.h"
#include "ComposeWindow.h"
#include "ExcelSmsWizard.h"
#include "FlagImportWizard.h"
#include "InsertFlagDialog.h"
#include "MmsEditor.h"
#include "NumberFilterDialog.h"
#include "NumberImportDialog.h"
#include "HolidayWindow.h"
#include "TipWindow.h"
#include "DeliveryReportWindow.h"
#include "ComposeMmsEditing.h"
#include "ComposeMmsViews.h"
#include "MmsPackageFormat.h"
#include "DataModule.h"
#include "KeptPackages.h"
#include "MemberManagerWindow.h"
#include "MemberCardDialog.h"
#include "CustomFieldCaptionDialog.h"
#include "GroupNameDialog.h"
#include "ThreeWayChoiceDialog.h"
#include "SentContentDialog.h"
#include "PhrasePickerDialog.h"
#include "NoticeWindow.h"
#include "SubAccountPasswordDialog.h"
#include "SubAccountQuantityDialog.h"
#include "SystemSettingsDialog.h"
#include "AboutDialog.h"
#include "Skin.h"
#include "AccountPagesWindow.h"
#include "HistoryWindow.h"
#include "MaterialLibraryWindow.h"
#include "MmsEditor.h"
#include "AddressBookWindow.h"
#include "ContactCardDialog.h"
#include "ContactExcelExportWindow.h"
#include "ContactSearchDialog.h"
#include "HolidayFile.h"
#include "ProgramFolder.h"
#include "ReportWorkbook.h"
#include "SaveFile.h"

using namespace Qt::StringLiterals;

void installWindowHooks()
{
    // The earlier release lists its reports without pages.
    static UnpagedReportListing unpagedReports;
    DeliveryReportWindow::unpagedListing = BuildInfo::isEarlierRelease() ? &unpagedReports : nullptr;
    ComposeWindow::phrasePicker = [](QWidget *, QString *phrase) {
        return g_phrasePicker && g_phrasePicker->pick(phrase);
    };
    ComposeWindow::sentContentDialog = [](QWidget *, QString *text) {
        return g_sentContentDialog && g_sentContentDialog->choose(text);
    };
    ComposeWindow::numberFilterDialog = [](QWidget *owner) {
        if (g_numberFilterDialog)
            g_numberFilterDialog->run(qobject_cast<ComposeWindow *>(owner));
    };
    ComposeWindow::importDialog = [](QWidget *, ComposeWindow::ImportChoice *choice) {
        int column = 0;
        if (!g_numberImportDialog || !g_numberImportDialog->choose(&choice->fileName, &choice->sheet, &column))
            return false;
        choice->column = column + 1;
        return true;
    };
    SystemSettingsDialog::skinNames = [] {
        QStringList names;
        for (int i = 0; i < Skin::count(); ++i)
            names.append(Skin::name(i));
        return names;
    };
    SystemSettingsDialog::settingsSaved = [] {
        if (g_loginWindow)
            g_loginWindow->settingsSaved();
    };
    // The editor's library buttons open a new library window for each use.
    MmsEditor::materialLibrary = &MaterialLibraryWindow::choose;
}

int createWindowsAndRun(SingleInstance::Outcome lock, const QString &lockError)
{
    g_mainWindow = new MainWindow();

    // The main window is created before a start without the lock ends, so a second instance
    // also runs its creation handler (settings and skin) before it learns that it must end.
    if (lock != SingleInstance::Outcome::Acquired) {
        if (lock == SingleInstance::Outcome::HeldElsewhere) {
            Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, OemInfo.appTitle, Dialogs::Ok);
        } else {
            // Not another instance: the lock itself could not be made, and the user is told so.
            const QString text = u"无法创建程序的单实例锁，程序不能启动："_s + lockError;
            LogError(text);
            Dialogs::messageBox(nullptr, text, OemInfo.appTitle, Dialogs::Ok, Dialogs::Warning);
        }
        delete g_mainWindow;
        g_mainWindow = nullptr;
        return 0;
    }
    // An update install that a kill or a power cut interrupted is finished, or undone, before
    // anything reads the program folder's files; only the one running instance may do it.
    UpdateInstall::recover(AppPath, true);

    // Only the one running instance may clear what an earlier run unpacked for showing.
    MmsPackageFormat::removeTempFiles(AppPath);

    // What an interrupted save, copy or export of an earlier run left behind; only now, when no
    // other instance can be writing them.
    RemoveInterruptedDatabaseCopies();
    removeSaveLeftoversIn(AppPath, {QString::fromUtf16(HolidayFile::UserFileName),
                                    QString::fromUtf16(HolidayFile::ProvidedFileName)});
    removeSaveLeftoversUnder(MaterialFolder::libraryRoot(AppPath));
    ReportWorkbook::removeOldExports();
    ExcelWriter::removeLeftoverScratch();

    // The fixed creation order: each creation handler may rely on those before it (the data
    // module opens the database before any window that uses it is shown; the login window
    // comes last, after every window its handlers reach).
    installWindowHooks();
    g_memberManager = new MemberManagerWindow();
    g_memberCardDialog = new MemberCardDialog();
    g_customFieldCaptionDialog = new CustomFieldCaptionDialog();
    g_sentContentDialog = new SentContentDialog();
    g_updateWindow = new UpdateWindow();
    g_noticeWindow = new NoticeWindow();
    g_accountPages = new AccountPagesWindow();
    g_dataModule = new DataModule();
    // Packages an earlier run could not record go in before this run sends any.
    KeptPackages::recordAtStart();
    g_groupNameDialog = new GroupNameDialog();
    g_contactCardDialog = new ContactCardDialog();
    g_threeWayChoiceDialog = new ThreeWayChoiceDialog();
    g_contactExcelExportWindow = new ContactExcelExportWindow();
    g_subAccountPasswordDialog = new SubAccountPasswordDialog();
    g_subAccountQuantityDialog = new SubAccountQuantityDialog();
    g_addressBookWindow = new AddressBookWindow();
    g_contactSearchDialog = new ContactSearchDialog();
    g_reportWindow = new DeliveryReportWindow();
    g_historyWindow = new HistoryWindow();
    ComposeWindow::mmsEditor = ComposeMmsEditing::openEditor;
    ComposeMmsViews::install();
    g_composeWindow = new ComposeWindow();
    g_numberFilterDialog = new NumberFilterDialog();
    g_numberImportDialog = new NumberImportDialog();
    g_excelSmsWizard = new ExcelSmsWizard();
    g_flagImportWizard = new FlagImportWizard();
    g_insertFlagDialog = new InsertFlagDialog();
    MmsEditor::importFlags = [](MmsEditor *editor) { g_flagImportWizard->run(editor); };
    MmsEditor::insertFlag = [](MmsEditor *editor) { g_insertFlagDialog->run(editor); };
    g_holidayWindow = new HolidayWindow();
    g_birthdayWindow = new BirthdayWindow();
    g_systemSettingsDialog = new SystemSettingsDialog();
    g_phrasePicker = new PhrasePickerDialog();
    g_tipsController = new TipsController();
    g_loginWindow = new LoginWindow();
    // Its picture failing ends the program here, before the login is used. When the login
    // window's files already failed, the program is ending and one report is enough.
    if (!QuitRequest::isPending())
        g_aboutDialog = new AboutDialog();

    // A complete download is handed to the updater, which needs the program gone.
    if (!BuildInfo::isEarlierRelease() && UpdateWindow::canRunUpdater() == -1 && UpdateWindow::runUpdater())
        return 0;

    // This release looks for an update before any window shows; its dialog ends the program
    // unless it closed after its run.
    if (BuildInfo::isEarlierRelease() && ForegroundUpdate::checkUpdateFiles(AppPath, BuildInfo::release()) != 0) {
        const int result = ForegroundUpdateRun::run({g_updateWindow, g_updateWindow->statusLabel(),
                                                     g_updateWindow->progressBar()},
                                                    AppPath, BuildInfo::release(),
                                                    OemInfo.appTitle + u"升级程序"_s);
        if (result != 1)
            return 0;
    }

    // An update the updater (or this start) refused is told once, with why; the same list is
    // not handed over again.
    if (!QuitRequest::isPending()) {
        if (const QString why = UpdateInstall::takeRefusal(AppPath); !why.isEmpty())
            Dialogs::messageBox(nullptr, u"升级文件安装失败,没能更新到最新版本!\r\n"_s + why, u"提示"_s, Dialogs::Ok,
                                Dialogs::Warning);
    }

    if (endsAtLogin())
        QuitRequest::request();
    // The login window's modal loop is the program's loop for as long as the program runs.
    QuitRequest::execModal(g_loginWindow);
    return 0;
}
