#include "ProgramEntry.h"

#include "Dialogs.h"
#include "QuitRequest.h"
#include "SingleInstance.h"
#include "unit_Public.h"
#include "unit_datamod.h"

using namespace Qt::StringLiterals;

int createWindowsAndRun()
{
    // The main window is created before the lock is taken, so a second instance also runs its
    // creation handler (settings and skin) before it learns that it must end.
    if (!SingleInstance::acquire(QString::fromUtf16(MutexName))) {
        Dialogs::messageBox(nullptr, u"应用程序已运行！"_s, OemInfo.AppTitle, Dialogs::Ok);
        return 0;
    }

    // The fixed creation order: each creation handler may rely on those before it (the data
    // module opens the database before any window that uses it is shown).
    datamod = new Tdatamod();
    return 0;
}
