/*
 * Supplies the compose window's MMS hooks. install points the window's static function slots at
 * the functions here and at the boxes window's opener. Marking a package sent and counting a box
 * each use a fresh MmsFileStore. The preview is a SlidePlayer child named previewFrame inside the
 * window's MMS panel; it is created on the first preview and found by name after that.
 */
#include "ComposeMmsViews.h"

#include "Clock.h"
#include "ComposeWindow.h"
#include "Dialogs.h"
#include "Log.h"
#include "MmsBoxesWindow.h"
#include "MmsFileStore.h"
#include "ProgramFolder.h"
#include "SlidePlayer.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString PreviewName = u"previewFrame"_s;

// With create false this returns null until a preview has been shown, so stopping before any
// preview does nothing.
SlidePlayer *previewFrame(ComposeWindow *compose, bool create)
{
    QWidget *panel = compose->mmsPanel();
    auto *frame = panel->findChild<SlidePlayer *>(PreviewName);
    if (!frame && create) {
        frame = new SlidePlayer(panel);
        frame->setObjectName(PreviewName);
        frame->setAccessibleName(u"彩信预览"_s);
        // The frame goes in before the layout's last item: with three items it lands at index 2. A
        // panel without a box layout keeps the frame unplaced.
        if (auto *layout = qobject_cast<QBoxLayout *>(panel->layout()))
            layout->insertWidget(layout->count() - 1, frame);
    }
    return frame;
}

} // namespace

namespace ComposeMmsViews {

void install()
{
    ComposeWindow::markMmsSent = markSent;
    ComposeWindow::mmsBoxCount = boxCount;
    ComposeWindow::mmsPreview = showPreview;
    ComposeWindow::mmsPreviewStop = stopPreview;
    ComposeWindow::mmsBoxes = MmsBoxesWindow::open;
}

bool markSent(const QString &autoId, const QString &fileName, QString *error)
{
    return MmsFileStore().markSent(autoId, fileName, Clock::now(), error);
}

qint64 boxCount(const QString &boxName)
{
    QString error;
    const qint64 count = MmsFileStore().countBox(boxName, &error);
    // A negative count means the store could not be read; it is still returned so callers can tell
    // it from an empty box.
    if (count < 0)
        LogError(u"执行[MmsBoxCount]时发生错误,"_s + error);
    return count;
}

void showPreview(ComposeWindow *compose, const QString &fileName, const QByteArray &text)
{
    SlidePlayer *frame = previewFrame(compose, true);
    QString error;
    // On failure the frame keeps whatever it showed before, and the first slide is not shown.
    if (!frame->loadPackage(AppPath, fileName, text, &error)) {
        Dialogs::messageBox(compose, error, u"提示"_s, Dialogs::Ok);
        return;
    }
    frame->showFirstSlide();
}

void stopPreview(ComposeWindow *compose)
{
    if (SlidePlayer *frame = previewFrame(compose, false))
        frame->pause();
}

} // namespace ComposeMmsViews
