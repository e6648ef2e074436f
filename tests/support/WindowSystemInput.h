#pragma once
// Input as a desktop delivers it: queued by the window system and handed to the windows when
// the event loop takes it, so a loop that holds the user's input leaves it waiting. (QTest's key
// and mouse functions deliver at once, past any hold, and cannot show one.)

#include <QPoint>

class QWidget;

namespace WindowSystemInput {

// Queues a left click at `pos` (in the widget's coordinates) of the widget's window.
void queueClick(QWidget *widget, QPoint pos);
// Queues a press and release of the key with the given text to the window that has the focus
// (or else the widget's window).
void queueKey(QWidget *widget, int key, const QString &text);
// Queues the close the desktop sends when the user closes the widget's window.
void queueClose(QWidget *widget);

} // namespace WindowSystemInput
