#pragma once
// The phrase picker of the compose window's "插入短语": the phrase types, then the phrases of the
// chosen type (or all of them), read afresh each time it is shown.

#include <QDialog>
#include <QPointer>

namespace Ui { class PhrasePickerDialog; }

class PhraseBook;

class PhrasePickerDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PhrasePickerDialog(QWidget *parent = nullptr);
    ~PhrasePickerDialog() override;

    Ui::PhrasePickerDialog *m_ui;
    PhraseBook *book() const { return m_book; }

    // Shows the picker modally. True when "插入" closed it; *phrase is then the current
    // phrase's text, or a null text when the list had no phrase to choose.
    bool pick(QString *phrase);

public slots:
    void typeChosen(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    PhraseBook *m_book;
};

extern QPointer<PhrasePickerDialog> g_phrasePicker;
