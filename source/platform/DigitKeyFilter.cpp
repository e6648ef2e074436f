/*
 * Keeps a box to digit typing: install switches off input methods and gives the box a filter it
 * owns, whose eventFilter swallows each key press that passes turns down.
 */
#include "DigitKeyFilter.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

void DigitKeyFilter::install(QWidget *box)
{
    if (!box)
        return;
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->installEventFilter(new DigitKeyFilter(box));
}

bool DigitKeyFilter::passes(const QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste))
        return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    // Ctrl with a letter types a control character (Ctrl+X, Ctrl+A, Ctrl+Z...): dropped.
    if (mods & (Qt::ControlModifier | Qt::MetaModifier))
        return !(key >= Qt::Key_A && key <= Qt::Key_Z);
    // Alt combinations pass whatever their key.
    if (mods & Qt::AltModifier)
        return true;
    const QString text = event->text();
    if (text.isEmpty() || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
        || key == Qt::Key_Backtab || key == Qt::Key_Escape || key == Qt::Key_Delete) {
        return true;
    }
    // Every typed unit must be a digit: a text of "7" passes, while "7a" or "-" is dropped.
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool DigitKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are judged; every other event goes on to the base filter.
    if (event->type() == QEvent::KeyPress && !passes(static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}
