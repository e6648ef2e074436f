/*
 * Sets up the update dialog's fixed look, then runs ForegroundUpdateThread while the dialog is
 * shown modally. The thread's signals drive the status label, the progress bar and the updater
 * launch, and its finish ends the dialog with 1. A HoldOpen filter swallows close requests and
 * Escape, so only the thread's end or a quit request closes the dialog. The filter and the thread
 * both live on run's stack, so the thread is stopped and waited on before run returns.
 */
#include "ForegroundUpdateRun.h"

#include "ForegroundUpdateThread.h"
#include "Launcher.h"
#include "QuitRequest.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The dialog has no buttons and no close box: neither Escape nor a close request ends it
// before its run does.
class HoldOpen : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true keeps the event from the dialog; ignoring the Close event as well tells the
    // window system the close was refused.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace ForegroundUpdateRun {

int run(const Window &window, const QString &programFolder, const QString &release, const QString &title)
{
    QDialog *dialog = window.dialog;
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setFixedSize(452, 100);
    window.status->setAlignment(Qt::AlignCenter);
    window.progress->setRange(0, 100);
    window.progress->setValue(0);
    window.progress->setTextVisible(true);
    // When the program's end is already requested, no download starts and the dialog's modal
    // result is returned at once.
    if (QuitRequest::isPending())
        return QuitRequest::execModal(dialog);

    HoldOpen holdOpen;
    dialog->installEventFilter(&holdOpen);
    ForegroundUpdateThread thread(programFolder, release);
    QLabel *status = window.status;
    QProgressBar *progress = window.progress;
    QObject::connect(&thread, &ForegroundUpdateThread::statusChanged, status, &QLabel::setText);
    QObject::connect(&thread, &ForegroundUpdateThread::progressChanged, progress, [progress](qint64 done, qint64 total) {
        // Work-begin and work-end: the bar goes back to nothing.
        if (total <= 0) {
            progress->setValue(0);
            return;
        }
        // For example, 512 of 2048 bytes gives 25; a done above total is clamped to 100.
        progress->setValue(int(std::clamp<qint64>(done * 100 / total, 0, 100)));
    });
    const QString updater = programFolder + QString::fromUtf16(UpdateList::UpdaterFileName);
    // The dialog is the context object, so the launch and the quit request run in the dialog's
    // thread, not the worker's.
    QObject::connect(&thread, &ForegroundUpdateThread::readyForUpdater, dialog, [updater, programFolder] {
        if (Launcher::startProgram(updater, {u"1"_s}, programFolder))
            QuitRequest::request();
        else  // nothing was handed over: the next start downloads and tries again
            QFile::remove(QDir(programFolder).filePath(QString::fromUtf16(UpdateList::HandOverFile)));
    });
    // Queued to the dialog's thread; done(1) ends the modal loop below with result 1.
    QObject::connect(&thread, &QThread::finished, dialog, [dialog] { dialog->done(1); });
    thread.start();
    const int result = QuitRequest::execModal(dialog);
    // The modal loop may also end through a quit request while the thread still runs: abort it and
    // wait before the thread object and the filter leave scope.
    thread.abort();
    thread.wait();
    dialog->removeEventFilter(&holdOpen);
    return result;
}

}
