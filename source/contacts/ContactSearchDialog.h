#pragma once
// The old address book's search ("B"): name, mobile, company and remark, each taken only when
// its box is ticked, matched from the start ("模糊匹配") or whole ("完全匹配"). Every showing
// starts with the ticks cleared and the boxes empty.

#include "AddressBook.h"

#include <QDialog>
#include <QPointer>

namespace Ui { class ContactSearchDialog; }

class ContactSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ContactSearchDialog(QWidget *parent = nullptr);
    ~ContactSearchDialog() override;

    Ui::ContactSearchDialog *m_ui;
    // The group whose list was searched, for the caller.
    QString searchGroupName;

    // The criteria as the boxes hold them, for the group groupId (the root -1: the whole book).
    AddressBook::SearchInput criteria(int groupId) const;

public slots:
    void clearCriteria();

protected:
    void showEvent(QShowEvent *event) override;
};

extern QPointer<ContactSearchDialog> g_contactSearchDialog;
ContactSearchDialog *contactSearchDialog();
