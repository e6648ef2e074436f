#include "ProgramEntry.h"

#include "Dialogs.h"
#include "QuitRequest.h"
#include "SingleInstance.h"
#include "Unit_MainForm.h"
#include "unit_Login.h"
#include "unit_Public.h"
#include "unit_SendMsg.h"
#include "unit_datamod.h"

using namespace Qt::StringLiterals;

int createWindowsAndRun()
{
    Frm_MainForm = new TFrm_MainForm();

    // The main window is created before the lock is taken, so a second instance also runs its
    // creation handler (settings and skin) before it learns that it must end.
    if (!SingleInstance::acquire(QString::fromUtf16(MutexName))) {
        Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, OemInfo.AppTitle, Dialogs::Ok);
        delete Frm_MainForm;
        Frm_MainForm = nullptr;
        return 0;
    }

    // The fixed creation order: each creation handler may rely on those before it (the data
    // module opens the database before any window that uses it is shown; the login window
    // comes last, after every window its handlers reach).
    datamod = new Tdatamod();
    frm_sendmsg = new Tfrm_sendmsg();
    frm_login = new TFrm_Login();

    // The login window's modal loop is the program's loop for as long as the program runs.
    QuitRequest::execModal(frm_login);
    return 0;
}
