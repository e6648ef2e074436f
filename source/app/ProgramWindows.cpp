#include "ProgramEntry.h"

#include "Dialogs.h"
#include "Log.h"
#include "QuitRequest.h"
#include "SingleInstance.h"
#include "MainWindow.h"
#include "LoginWindow.h"
#include "ProgramState.h"
#include "ComposeWindow.h"
#include "DataModule.h"

using namespace Qt::StringLiterals;

int createWindowsAndRun()
{
    g_mainWindow = new MainWindow();

    // The main window is created before the lock is taken, so a second instance also runs its
    // creation handler (settings and skin) before it learns that it must end.
    QString lockError;
    const SingleInstance::Outcome lock = SingleInstance::acquire(QString::fromUtf16(MutexName), &lockError);
    if (lock != SingleInstance::Outcome::Acquired) {
        if (lock == SingleInstance::Outcome::HeldElsewhere) {
            Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, OemInfo.AppTitle, Dialogs::Ok);
        } else {
            // Not another instance: the lock itself could not be made, and the user is told so.
            const QString text = u"无法创建程序的单实例锁，程序不能启动："_s + lockError;
            LogError(text);
            Dialogs::messageBox(nullptr, text, OemInfo.AppTitle, Dialogs::Ok, Dialogs::Warning);
        }
        delete g_mainWindow;
        g_mainWindow = nullptr;
        return 0;
    }

    // The fixed creation order: each creation handler may rely on those before it (the data
    // module opens the database before any window that uses it is shown; the login window
    // comes last, after every window its handlers reach).
    g_dataModule = new DataModule();
    g_composeWindow = new ComposeWindow();
    g_loginWindow = new LoginWindow();

    // The login window's modal loop is the program's loop for as long as the program runs.
    QuitRequest::execModal(g_loginWindow);
    return 0;
}
