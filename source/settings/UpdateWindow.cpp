#include "UpdateWindow.h"
#include "ui_UpdateWindow.h"

#include "ConfigFiles.h"
#include "Launcher.h"
#include "Log.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "UpdateInstall.h"
#include "UpdateList.h"

using namespace Qt::StringLiterals;

UpdateWindow *g_updateWindow = nullptr;

namespace {
// The release the downloaded list must be newer than.
const QString RunningRelease = u"3.0.2.9"_s;
}

UpdateWindow::UpdateWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::UpdateWindow)
{
    m_ui->setupUi(this);
    LoadUpdateSettings();
}

UpdateWindow::~UpdateWindow()
{
    delete m_ui;
}

QLabel *UpdateWindow::statusLabel() const
{
    return m_ui->statusMessage;
}

QProgressBar *UpdateWindow::progressBar() const
{
    return m_ui->progressBar;
}

int UpdateWindow::canRunUpdater()
{
    QString why;
    switch (UpdateList::completeUpdate(AppPath, RunningRelease, &why)) {
    case UpdateList::Readiness::Ready: {
        // A program or library this system cannot run is refused before the hand-over: the
        // login follows, and says why.
        const QString list = AppPath + QString::fromUtf16(UpdateList::ListFile);
        const QStringList names = UpdateList::read(list).names;
        QString problem = UpdateInstall::formatProblem(AppPath, names);
        if (problem.isEmpty())
            problem = UpdateInstall::updaterProblem(AppPath, names);
        if (problem.isEmpty())
            return -1;
        LogError(u"Code:30401,执行[TFrmUpdate.IsCanDoRelaylift]时发生错误,"_s + problem);
        UpdateInstall::refuse(AppPath, problem, list);
        return 0;
    }
    case UpdateList::Readiness::Damaged:
    case UpdateList::Readiness::NoUpdater:
        LogError(u"Code:30401,执行[TFrmUpdate.IsCanDoRelaylift]时发生错误,"_s + why);
        return 0;
    default:
        return 0;
    }
}

bool UpdateWindow::runUpdater()
{
    // The list leaves update/update.ini before the updater starts: whatever becomes of the
    // install, this start-up never hands the same list over again.
    QString why;
    if (!UpdateList::handOver(AppPath, &why)) {
        LogError(u"Code:30402,执行[TFrmUpdate.RunRelaylift]时发生错误,"_s + why);
        return false;
    }
    const QString updater = AppPath + QString::fromUtf16(UpdateList::UpdaterFileName);
    if (!Launcher::startProgram(updater, {u"1"_s}, AppPath)) {
        UpdateList::handBack(AppPath);
        LogError(u"Code:30402,执行[TFrmUpdate.RunRelaylift]时发生错误,cannot start "_s + updater);
        return false;
    }
    QuitRequest::request();
    return true;
}
