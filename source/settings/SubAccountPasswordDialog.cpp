/*
 * Checks a sub-account password change before accepting it. OK runs confirm, which checks the four
 * fields in order and then whether the new and verify passwords match; Cancel rejects. Each
 * showing empties the three password fields but keeps the sub-account the caller filled in.
 */
#include "SubAccountPasswordDialog.h"
#include "ui_SubAccountPasswordDialog.h"

#include "Dialogs.h"

using namespace Qt::StringLiterals;

QPointer<SubAccountPasswordDialog> g_subAccountPasswordDialog;

SubAccountPasswordDialog::SubAccountPasswordDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::SubAccountPasswordDialog)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(313, 184);
    connect(m_ui->okButton, &QPushButton::clicked, this, &SubAccountPasswordDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

SubAccountPasswordDialog::~SubAccountPasswordDialog()
{
    delete m_ui;
}

void SubAccountPasswordDialog::showEvent(QShowEvent *event)
{
    m_ui->oldPasswordEdit->clear();
    m_ui->newPasswordEdit->clear();
    m_ui->confirmPasswordEdit->clear();
    QDialog::showEvent(event);
}

void SubAccountPasswordDialog::confirm()
{
    // Checked in this order, so only the first empty field is reported and focused. A field
    // holding only spaces counts as empty.
    const struct
    {
        QLineEdit *field;
        const char16_t *message;
    } required[] = {
        {m_ui->subAccountEdit, u"子账号不能为空！"},
        {m_ui->oldPasswordEdit, u"原密码不能为空！"},
        {m_ui->newPasswordEdit, u"新密码不能为空！"},
        {m_ui->confirmPasswordEdit, u"验证密码不能为空！"},
    };
    auto refuse = [this](QLineEdit *field, const QString &message) {
        Dialogs::messageBox(this, message, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        field->setFocus();
    };
    for (const auto &r : required) {
        if (r.field->text().trimmed().isEmpty()) {
            refuse(r.field, QString::fromUtf16(r.message));
            return;
        }
    }
    // Compared trimmed, so "abc " and "abc" pass as equal. On a mismatch the focus goes back to
    // the new password.
    if (m_ui->newPasswordEdit->text().trimmed() != m_ui->confirmPasswordEdit->text().trimmed()) {
        refuse(m_ui->newPasswordEdit, u"新密码和验证密码不一致！"_s);
        return;
    }
    accept();
}
