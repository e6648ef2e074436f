#pragma once
// The editor of one phrase's text. A confirmed text goes to store, set by the caller; the editor
// closes only once it is stored, so cancelling or closing leaves the stored phrase as it was, and
// a text that could not be stored stays in the editor for another try.

#include <QDialog>

#include <functional>

namespace Ui { class PhraseEditorDialog; }

class PhraseEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PhraseEditorDialog(QWidget *parent = nullptr);
    ~PhraseEditorDialog() override;

    Ui::PhraseEditorDialog *m_ui;

    void setText(const QString &text);
    QString text() const;

    // Writes the confirmed text; false when it could not (the user has been told why).
    std::function<bool(const QString &text)> store;

public slots:
    // An empty text (blanks only) is refused and the editor stays open, as it does when the text
    // could not be stored.
    void confirm();
};
