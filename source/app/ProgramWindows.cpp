#include "ProgramEntry.h"

#include "BuildInfo.h"
#include "Dialogs.h"
#include "UpdateWindow.h"
#include "ForegroundUpdate.h"
#include "ForegroundUpdateRun.h"
#include "UnpagedReportListing.h"
#include "QuitRequest.h"
#include "SingleInstance.h"
#include "MainWindow.h"
#include "LoginWindow.h"
#include "ProgramState.h"
#include "BirthdayWindow.h"
#include "ComposeWindow.h"
#include "HolidayWindow.h"
#include "TipWindow.h"
#include "DeliveryReportWindow.h"
#include "DataModule.h"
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
}

int createWindowsAndRun()
{
    g_mainWindow = new MainWindow();

    // The main window is created before the lock is taken, so a second instance also runs its
    // creation handler (settings and skin) before it learns that it must end.
    if (!SingleInstance::acquire(QString::fromUtf16(MutexName))) {
        Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, OemInfo.AppTitle, Dialogs::Ok);
        delete g_mainWindow;
        g_mainWindow = nullptr;
        return 0;
    }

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
    g_dataModule = new DataModule();
    g_groupNameDialog = new GroupNameDialog();
    g_threeWayChoiceDialog = new ThreeWayChoiceDialog();
    g_subAccountPasswordDialog = new SubAccountPasswordDialog();
    g_subAccountQuantityDialog = new SubAccountQuantityDialog();
    g_reportWindow = new DeliveryReportWindow();
    g_composeWindow = new ComposeWindow();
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
                                                    OemInfo.AppTitle + u"升级程序"_s);
        if (result != 1)
            return 0;
    }

    // The login window's modal loop is the program's loop for as long as the program runs.
    QuitRequest::execModal(g_loginWindow);
    return 0;
}
