#pragma once
// The key rule of the number boxes: digits, Backspace, Ctrl+C and Ctrl+V reach the box as typed
// characters; every other character is dropped. Keys that type nothing (arrows, Delete, Tab,
// Enter) keep their usual work, and so does pasting: the rule is about typing only. Input
// methods are switched off on the box, since they would type around the rule.

#include <QObject>

class QKeyEvent;
class QWidget;

class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Installs the rule on the box; the filter belongs to the box.
    static void install(QWidget *box);
    // True when the key may reach the box.
    static bool passes(const QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
