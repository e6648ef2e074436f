/*
 * Edits one phrase text. confirm refuses a blank text, hands the text to store when one is set,
 * and accepts the dialog only after that has succeeded.
 */
#include "PhraseEditorDialog.h"
#include "ui_PhraseEditorDialog.h"

#include "Dialogs.h"

using namespace Qt::StringLiterals;

PhraseEditorDialog::PhraseEditorDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::PhraseEditorDialog)
{
    m_ui->setupUi(this);
    connect(m_ui->okButton, &QPushButton::clicked, this, &PhraseEditorDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

PhraseEditorDialog::~PhraseEditorDialog()
{
    delete m_ui;
}

void PhraseEditorDialog::setText(const QString &text)
{
    m_ui->phraseText->setPlainText(text);
    // Puts the caret after the text so that typing continues at its end.
    m_ui->phraseText->moveCursor(QTextCursor::End);
}

QString PhraseEditorDialog::text() const
{
    return m_ui->phraseText->toPlainText();
}

void PhraseEditorDialog::confirm()
{
    if (text().trimmed().isEmpty()) {
        Dialogs::messageBox(this, u"短语内容不能为空！"_s, u"提示"_s);
        m_ui->phraseText->setFocus();
        return;
    }
    // Without a store, the blank check is the only condition for closing.
    if (store && !store(text())) {
        m_ui->phraseText->setFocus();
        return;
    }
    accept();
}
