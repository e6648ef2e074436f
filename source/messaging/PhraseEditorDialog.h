#pragma once
// The editor of one phrase's text. It only edits: the caller reads text() after the dialog was
// confirmed and writes it, so cancelling or closing leaves the stored phrase as it was.

#include <QDialog>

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

public slots:
    // An empty text (blanks only) is refused and the editor stays open.
    void confirm();
};
