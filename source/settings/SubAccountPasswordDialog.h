#pragma once
// Changing a sub-account's password: the caller fills in the sub-account, shows the dialog and,
// after "确定", reads the three password fields. No command of this release shows it.

#include <QDialog>
#include <QPointer>

namespace Ui { class SubAccountPasswordDialog; }

class SubAccountPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SubAccountPasswordDialog(QWidget *parent = nullptr);
    ~SubAccountPasswordDialog() override;

    Ui::SubAccountPasswordDialog *m_ui;

public slots:
    // Each empty field, then differing new passwords, is refused with its box in turn.
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;
};

extern QPointer<SubAccountPasswordDialog> g_subAccountPasswordDialog;
