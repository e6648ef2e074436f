#pragma once
// The old address book ("会员管理"), borderless and made for embedding: the group tree under the
// root "名片薄" (-1, the whole book), the contacts of the chosen group or search with tick boxes,
// and the commands for groups, cards, search, delete, import and export. It works on its own
// list (ContactBook), never on the member manager's.

#include "ContactBook.h"
#include "ContactCardDialog.h"
#include "GroupRepository.h"

#include <QPointer>
#include <QWidget>

namespace Ui { class AddressBookWindow; }

class QMenu;
class QTreeWidgetItem;

class AddressBookWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AddressBookWindow(QWidget *parent = nullptr);
    ~AddressBookWindow() override;

    Ui::AddressBookWindow *m_ui;
    ContactBook &book() { return m_book; }

    void loadGroupTree();
    // Lists the query's contacts; the top row becomes current.
    void loadContacts(const AddressBook::Query &query);
    QTreeWidgetItem *rootItem() const;
    // The selected node's group: ID -1 and no name when nothing is selected.
    ContactGroup selectedGroup() const;
    QTreeWidgetItem *contactItem(int id) const;
    QList<ContactCardDialog::GroupEntry> groupEntries() const;
    // The first node, in tree order, of the group.
    QString groupNameOf(int groupId) const;

    // The card's writes: a new contact (listed when it stays in the shown group) and an edit.
    // False when the contact could not be stored (the user has been told why).
    bool appendCard(const ContactCard &card);
    bool saveCard(const ContactCard &card);

public slots:
    void groupSelected();
    void newGroup();
    void renameGroup();
    void deleteGroup();
    void expandAll();
    void collapseAll();
    void selectAllToggled(bool on);
    void invertSelection();
    void newCard();
    void editCard();
    void deleteTickedContacts();
    void search();
    void importContacts();
    void exportContacts();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void showTreeMenu(const QPoint &pos);
    void prepareTreeMenu();

private:
    void clearContactList();
    void setRowTexts(QTreeWidgetItem *item, const ContactRow &row);
    ContactCardDialog *prepareCard(ContactCardDialog::Mode mode);
    void hint(const QString &text, int icon);

    ContactBook m_book;
    GroupRepository m_groups;
    QMenu *m_treeMenu;
};

extern QPointer<AddressBookWindow> g_addressBookWindow;
