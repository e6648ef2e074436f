/*
 * Hands AppPath's help file to Launcher::openFile; only when that call fails does it log the
 * native path, show an error box and return false.
 */
#include "HelpFile.h"

#include "Dialogs.h"
#include "Launcher.h"
#include "Log.h"
#include "ProgramFolder.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace HelpFile {

QString path()
{
    return AppPath + u"Help.chm"_s;
}

bool open(QWidget *owner)
{
    const QString file = path();
    // A true result ends here, with no log line.
    if (Launcher::openFile(file))
        return true;
    LogError(u"Code:184801,打开帮助文件时发生错误,"_s + u"no program could be started to open "_s
             + QDir::toNativeSeparators(file));
    Dialogs::messageBox(owner, u"帮助文件(Help.chm)正在建设中！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Error);
    return false;
}

}
