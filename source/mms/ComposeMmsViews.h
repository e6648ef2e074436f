#pragma once
// What the compose window's MMS views need from the MMS layer: the stored packages (marking a
// submitted one sent, counting the boxes) and the preview frame beside the views.

#include <QByteArray>
#include <QString>

class ComposeWindow;

namespace ComposeMmsViews {
// Sets the compose window's MMS hooks to these functions.
void install();

bool markSent(const QString &autoId, const QString &fileName, QString *error);
// -1 when the table cannot be read (logged).
qint64 boxCount(const QString &boxName);
// Fills the frame with the slides of a package; a package that cannot be read is shown ("提示")
// and leaves the frame empty.
void showPreview(ComposeWindow *compose, const QString &fileName, const QByteArray &text);
void stopPreview(ComposeWindow *compose);
}
