/*
 * Runs a one-line prompt dialog. Its show event resets it from the caller's mode, title and
 * prompt. Its confirm sets the returned text only when the dialog is about to be accepted.
 */
#include "LineInputDialog.h"
#include "ui_LineInputDialog.h"

#include "Dialogs.h"

using namespace Qt::StringLiterals;

LineInputDialog::LineInputDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::LineInputDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(m_ui->okButton, &QPushButton::clicked, this, &LineInputDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

LineInputDialog::~LineInputDialog()
{
    delete m_ui;
}

void LineInputDialog::showEvent(QShowEvent *event)
{
    // Whatever way the dialog closes, only confirming leaves a text.
    m_returnText.clear();
    setWindowTitle(m_title);
    m_ui->promptLabel->setText(m_prompt);
    m_ui->inputEdit->clear();
    // In Confirmation mode the edit is hidden, leaving only the prompt and the buttons.
    m_ui->inputEdit->setVisible(m_mode == TextInput);
    QDialog::showEvent(event);
    if (m_mode == TextInput)
        m_ui->inputEdit->setFocus();
}

void LineInputDialog::confirm()
{
    // A confirmation needs no text: it answers "yes" and closes.
    if (m_mode == Confirmation) {
        m_returnText = u"yes"_s;
        accept();
        return;
    }
    const QString text = m_ui->inputEdit->text().trimmed();
    // Input that trims down to nothing keeps the dialog open with a notice.
    if (text.isEmpty()) {
        Dialogs::messageBox(this, u"内容不能为空！"_s, u"提示"_s, Dialogs::Ok, Dialogs::Information);
        return;
    }
    // If store fails, the dialog stays open with focus back in the edit, and returnText stays
    // empty.
    if (store && !store(text)) {
        m_ui->inputEdit->setFocus();
        return;
    }
    m_returnText = text;
    accept();
}
