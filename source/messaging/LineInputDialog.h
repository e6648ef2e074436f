#pragma once
// A small general dialog that asks for one line of text, or only for a confirmation. The caller
// sets the mode, the caption and the prompt, shows it modally and reads returnText(): the
// trimmed text (or "yes" for a confirmation), empty when the dialog was cancelled or closed.
// A caller that sets store has a confirmed text stored before the dialog closes: one that could
// not be stored stays in the dialog for another try.

#include <QDialog>

#include <functional>

namespace Ui { class LineInputDialog; }

class LineInputDialog : public QDialog
{
    Q_OBJECT
public:
    enum InputMode { TextInput = 1, Confirmation = 2 };

    explicit LineInputDialog(QWidget *parent = nullptr);
    ~LineInputDialog() override;

    Ui::LineInputDialog *m_ui;

    void setInputMode(InputMode mode) { m_mode = mode; }
    InputMode inputMode() const { return m_mode; }
    void setDialogTitle(const QString &title) { m_title = title; }
    void setDialogPrompt(const QString &prompt) { m_prompt = prompt; }
    QString returnText() const { return m_returnText; }
    // Stores a confirmed text; false when it could not (the user has been told why).
    std::function<bool(const QString &text)> store;

public slots:
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    InputMode m_mode = TextInput;
    QString m_title;
    QString m_prompt;
    QString m_returnText;
};
