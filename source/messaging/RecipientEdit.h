#pragma once
// The recipient memo: one number per line. It takes digits, Backspace and Enter as typed
// characters and refuses every other character, whether typed or committed by an input method;
// every way of pasting (keys, context menu, dropping) passes the window's paste check first. Undo is off and lines never wrap, so that a
// list of a million lines stays light and quick.

#include <QPlainTextEdit>

#include <functional>

class RecipientEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit RecipientEdit(QWidget *parent = nullptr);

    // Asked before a line break is typed; false refuses the key.
    std::function<bool()> enterGuard;
    // Asked with the text before it is pasted or dropped; false refuses it.
    std::function<bool(const QString &text)> pasteGuard;

    // Lines as the list counts them: a final empty line after the last break is not counted.
    qsizetype lineCount() const;
    // The lines of the list, by the same rule.
    QStringList lines() const;
    // The lines the list would hold if text replaced the selection at the caret.
    qsizetype lineCountAfterInsert(const QString &text) const;
    // Removes the last line when it is blank after trimming; true when one was removed.
    bool removeBlankLastLine();
    // The load flag of the loader threads ("tag" property): 1 once a load has finished.
    int tag() const;
    // Adds lines after the existing ones in one step.
    void appendLines(const QStringList &lines);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
};
