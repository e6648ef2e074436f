/*
 * Reports rows of packages the service accepted that the package recorder still keeps beside the
 * local database. At start the recorder is asked to take them in, and any refusal is shown; at a
 * confirmed quit, how many remain and where they are kept is logged and shown.
 */
#include "KeptPackages.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "Log.h"
#include "PackageRecorder.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace KeptPackages {

void recordAtStart()
{
    // An empty text means nothing was refused; any other text is the recorder's reason, shown as a
    // warning.
    const QString refused = PackageRecorder::instance()->recordKept(LocalDatabaseFile());
    if (!refused.isEmpty())
        Dialogs::messageBox(nullptr, refused, u"异常提示"_s, Dialogs::Ok, Dialogs::Warning);
}

void tellOnQuit(QWidget *owner)
{
    const int kept = PackageRecorder::instance()->pendingCount();
    // With nothing kept, nothing is logged or shown.
    if (kept == 0)
        return;
    const QString text = u"有 %1 个已提交成功的信息包尚未记入本地数据库，记录已保存在 %2，下次启动时将自动记入。"_s.arg(
        QString::number(kept), QDir::toNativeSeparators(PackageRecorder::keptFile(LocalDatabaseFile())));
    LogError(text);
    Dialogs::messageBox(owner, text, u"提示"_s, Dialogs::Ok, Dialogs::Information);
}

} // namespace KeptPackages
