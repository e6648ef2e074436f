#include "ProgramEntry.h"

#include "Dialogs.h"
#include "QuitRequest.h"
#include "SingleInstance.h"
#include "MainWindow.h"
#include "LoginWindow.h"
#include "ProgramState.h"
#include "BirthdayWindow.h"
#include "ComposeWindow.h"
#include "HolidayWindow.h"
#include "TipWindow.h"
#include "DataModule.h"
#include "AccountPagesWindow.h"
#include "HistoryWindow.h"

using namespace Qt::StringLiterals;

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
    g_accountPages = new AccountPagesWindow();
    g_dataModule = new DataModule();
    g_historyWindow = new HistoryWindow();
    g_composeWindow = new ComposeWindow();
    g_holidayWindow = new HolidayWindow();
    g_birthdayWindow = new BirthdayWindow();
    g_tipsController = new TipsController();
    g_loginWindow = new LoginWindow();

    // The login window's modal loop is the program's loop for as long as the program runs.
    QuitRequest::execModal(g_loginWindow);
    return 0;
}
