/*
 * Lets the user set one custom member field's caption through a shared tool-window dialog. OK runs
 * confirm, which checks the typed caption with MemberCardRules. If it passes, confirm saves it
 * trimmed for fieldName through CustomFieldCaptions::save on the member database connection.
 */
#include "CustomFieldCaptionDialog.h"
#include "ui_CustomFieldCaptionDialog.h"

#include "CustomFieldCaptions.h"
#include "Dialogs.h"
#include "MemberCardRules.h"
#include "MemberDatabase.h"

using namespace Qt::StringLiterals;

QPointer<CustomFieldCaptionDialog> g_customFieldCaptionDialog;

CustomFieldCaptionDialog *customFieldCaptionDialog()
{
    if (!g_customFieldCaptionDialog)
        g_customFieldCaptionDialog = new CustomFieldCaptionDialog();
    return g_customFieldCaptionDialog;
}

CustomFieldCaptionDialog::CustomFieldCaptionDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::CustomFieldCaptionDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(m_ui->okButton, &QPushButton::clicked, this, &CustomFieldCaptionDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CustomFieldCaptionDialog::~CustomFieldCaptionDialog()
{
    delete m_ui;
}

void CustomFieldCaptionDialog::confirm()
{
    // The rule check sees the untrimmed text, while the saved caption is trimmed.
    const QString refusal = MemberCardRules::customCaptionRefusal(m_ui->captionEdit->text());
    if (!refusal.isEmpty()) {
        // A refusal keeps the dialog open with the text as typed.
        Dialogs::messageBox(this, refusal, u"提示"_s, Dialogs::Ok);
        return;
    }
    QString error;
    // A save error is shown and the dialog stays. An update that matches no row still succeeds, so
    // the dialog then closes.
    if (!CustomFieldCaptions::save(MemberDatabase::connectionName(), fieldName, m_ui->captionEdit->text().trimmed(),
                                   &error)) {
        MemberDatabase::showError(this, error);
        return;
    }
    accept();
}
