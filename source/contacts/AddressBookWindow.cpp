/*
 * Runs the borderless address book window: a group tree whose current node decides which contacts
 * the list beside it shows, plus buttons and a tree menu that act on the current group or on the
 * ticked contacts. Contact reads and writes, and group deletion, go through m_book; adding and
 * renaming groups go through m_groups. Both are opened on the member database connection. The
 * widgets are changed only after a write reports success. Selecting a node calls groupSelected,
 * which refills the list through loadContacts. The card dialog is shared, so prepareCard rewires
 * its callbacks to this window each time, and appendCard and saveCard keep the list in step with
 * what was stored.
 */
#include "AddressBookWindow.h"
#include "ui_AddressBookWindow.h"

#include "AddressBook.h"
#include "ContactSearchDialog.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "GroupNameDialog.h"
#include "GroupTreeItems.h"
#include "MemberDatabase.h"
#include "MemberExportDialog.h"
#include "MemberImportWizard.h"
#include "RepeatedQuestion.h"
#include "ThreeWayChoiceDialog.h"
#include "TickedDeletion.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>

using namespace Qt::StringLiterals;

// A QPointer, so it becomes null by itself once the window is destroyed; holders must check it
// before use.
QPointer<AddressBookWindow> g_addressBookWindow;

namespace {

const QString Hint = u"提示"_s;
const QString RootCaption = u"名片薄"_s;

// Column order of the contact list. setRowTexts and the header sizes in the constructor index by
// these values. Column 0 also carries each row's tick box and its contact ID.
enum Column { MobileColumn, NameColumn, BirthdayColumn, CompanyColumn, CompanyPhoneColumn };

// Used for group tree nodes and contact rows alike. loadContacts and appendCard store a row's
// contact ID as column 0's UserRole data, and contactItem, editCard and deleteTickedContacts read
// it back through this helper.
int idOf(const QTreeWidgetItem *item)
{
    return GroupTreeItems::idOf(item, ContactBook::Root);
}

} // namespace

// Both stores get the member database's connection name, the same one the fallback dataset in
// loadGroupTree uses.
AddressBookWindow::AddressBookWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::AddressBookWindow)
    , m_book(MemberDatabase::connectionName())
    , m_groups(MemberDatabase::connectionName())
    , m_treeMenu(new QMenu(this))
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The tree starts at 180 pixels and the list at 600, and only the list (index 1) grows when
    // the window is widened.
    m_ui->splitter->setSizes({180, 600});
    m_ui->splitter->setStretchFactor(1, 1);
    QHeaderView *header = m_ui->contactList->header();
    header->resizeSection(MobileColumn, 120);
    header->resizeSection(NameColumn, 80);
    header->resizeSection(BirthdayColumn, 80);
    header->resizeSection(CompanyPhoneColumn, 100);
    // The company column takes the spare width. The company phone column is last, but it keeps its
    // 100 pixels because last-section stretching is switched off.
    header->setSectionResizeMode(CompanyColumn, QHeaderView::Stretch);
    header->setStretchLastSection(false);

    m_treeMenu->addAction(m_ui->newCardAction);
    m_treeMenu->addAction(m_ui->newRootGroupAction);
    m_treeMenu->addAction(m_ui->newSubgroupAction);
    m_treeMenu->addAction(m_ui->renameGroupAction);
    m_treeMenu->addAction(m_ui->deleteGroupAction);
    m_treeMenu->addSeparator();
    m_treeMenu->addAction(m_ui->expandAllAction);
    m_treeMenu->addAction(m_ui->collapseAllAction);

    // Every change of the current node reloads the list, so showEvent blocks these signals while
    // the tree is rebuilt.
    connect(m_ui->groupTree, &QTreeWidget::currentItemChanged, this, &AddressBookWindow::groupSelected);
    connect(m_ui->groupTree, &QWidget::customContextMenuRequested, this, &AddressBookWindow::showTreeMenu);
    // The menu's enabled states are worked out again just before each popup, from the node that is
    // current at that moment.
    connect(m_treeMenu, &QMenu::aboutToShow, this, &AddressBookWindow::prepareTreeMenu);
    connect(m_ui->newCardAction, &QAction::triggered, this, &AddressBookWindow::newCard);
    connect(m_ui->newSubgroupAction, &QAction::triggered, this, &AddressBookWindow::newGroup);
    connect(m_ui->renameGroupAction, &QAction::triggered, this, &AddressBookWindow::renameGroup);
    connect(m_ui->deleteGroupAction, &QAction::triggered, this, &AddressBookWindow::deleteGroup);
    connect(m_ui->expandAllAction, &QAction::triggered, this, &AddressBookWindow::expandAll);
    connect(m_ui->collapseAllAction, &QAction::triggered, this, &AddressBookWindow::collapseAll);

    connect(m_ui->newGroupButton, &QPushButton::clicked, this, &AddressBookWindow::newGroup);
    connect(m_ui->searchButton, &QPushButton::clicked, this, &AddressBookWindow::search);
    // clicked(bool) passes the box's new state, so ticking it ticks every row and unticking it
    // unticks every row.
    connect(m_ui->selectAllCheck, &QCheckBox::clicked, this, &AddressBookWindow::selectAllToggled);
    connect(m_ui->invertSelectionCheck, &QCheckBox::clicked, this, &AddressBookWindow::invertSelection);
    connect(m_ui->newContactButton, &QPushButton::clicked, this, &AddressBookWindow::newCard);
    connect(m_ui->editContactButton, &QPushButton::clicked, this, &AddressBookWindow::editCard);
    // itemDoubleClicked's item and column are dropped; editCard works on the list's current item.
    connect(m_ui->contactList, &QTreeWidget::itemDoubleClicked, this, &AddressBookWindow::editCard);
    connect(m_ui->deleteContactsButton, &QPushButton::clicked, this, &AddressBookWindow::deleteTickedContacts);
    connect(m_ui->importButton, &QPushButton::clicked, this, &AddressBookWindow::importContacts);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &AddressBookWindow::exportContacts);
}

AddressBookWindow::~AddressBookWindow()
{
    delete m_ui;
}

// The int is cast to Dialogs::Icon. The caption is always "提示".
void AddressBookWindow::hint(const QString &text, int icon)
{
    Dialogs::messageBox(this, text, Hint, Dialogs::Ok, Dialogs::Icon(icon));
}

void AddressBookWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list stays empty until a group is chosen.
    if (!event->spontaneous()) {
        // The blocker lifts itself at the end of this scope, after the rebuild has set the tree's
        // current node.
        const QSignalBlocker blocker(m_ui->groupTree);
        loadGroupTree();
    }
}

// ---- Group tree ----

QTreeWidgetItem *AddressBookWindow::rootItem() const
{
    return GroupTreeItems::rootOf(m_ui->groupTree);
}

void AddressBookWindow::loadGroupTree()
{
    Dataset own(MemberDatabase::connectionName());
    // The data module's shared linkGrp dataset is used when it exists, with whatever SQL it
    // already has. Otherwise a local dataset gets the ParentID query, and that dataset lives only
    // for this call.
    Dataset *groups = g_dataModule && g_dataModule->t_LinkGrp ? g_dataModule->t_LinkGrp : &own;
    if (groups == &own)
        own.setSql(u"select * from linkGrp where ParentID=:ParentID"_s);
    GroupTreeItems::rebuild(m_ui->groupTree, RootCaption, ContactBook::Root,
                            style()->standardIcon(QStyle::SP_DriveNetIcon),
                            AddressBook::loadGroups(groups, GroupRepository::TopLevel),
                            style()->standardIcon(QStyle::SP_DirIcon));
}

ContactGroup AddressBookWindow::selectedGroup() const
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    if (!item)
        return ContactGroup{ContactBook::Root, QString()};
    return ContactGroup{idOf(item), item->text(0)};
}

QString AddressBookWindow::groupNameOf(int groupId) const
{
    // Empty when no node carries the ID, for example a group deleted after the tree was built.
    const QTreeWidgetItem *found = GroupTreeItems::find(rootItem(), groupId);
    return found ? found->text(0) : QString();
}

QList<ContactCardDialog::GroupEntry> AddressBookWindow::groupEntries() const
{
    return MemberCardDialog::groupEntriesOf(rootItem());
}

void AddressBookWindow::groupSelected()
{
    QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    // With no current node the list is left exactly as it is.
    if (!item)
        return;
    loadContacts(ContactBook::groupList(idOf(item)));
}

void AddressBookWindow::showTreeMenu(const QPoint &pos)
{
    GroupTreeItems::popupMenu(m_ui->groupTree, m_treeMenu, pos);
}

void AddressBookWindow::prepareTreeMenu()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    const bool group = item && item != rootItem();
    // The root is the whole book: deleting it would wipe every group and contact unasked.
    m_ui->deleteGroupAction->setEnabled(group);
    // Renaming is refused on the root too, and on everything when no node is current.
    m_ui->renameGroupAction->setEnabled(group);
}

void AddressBookWindow::expandAll()
{
    m_ui->groupTree->expandAll();
}

void AddressBookWindow::collapseAll()
{
    m_ui->groupTree->collapseAll();
}

void AddressBookWindow::newGroup()
{
    QTreeWidgetItem *parent = m_ui->groupTree->currentItem();
    // With no current node nothing is added. Otherwise the group goes under the current node, and
    // that includes the root, whose own ID is then passed as the parent.
    if (!parent)
        return;
    GroupTreeItems::askAndAddGroup(this, m_ui->groupTree, m_groups, parent, idOf(parent),
                                   style()->standardIcon(QStyle::SP_DirIcon));
}

void AddressBookWindow::renameGroup()
{
    GroupTreeItems::renameCurrent(this, m_ui->groupTree, m_groups);
}

void AddressBookWindow::deleteGroup()
{
    QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    // The root is refused here as well as in the menu.
    if (!item || item == rootItem())
        return;
    // Cleared before the delete, so rows of a group that is going away never stay listed. On
    // success, groupSelected lists whatever node the tree has made current after the removal.
    clearContactList();
    if (!m_book.deleteGroup(idOf(item))) {
        // Nothing was deleted: the group's list comes back.
        MemberDatabase::showError(this, m_book.lastError());
        groupSelected();
        return;
    }
    GroupTreeItems::removeNode(m_ui->groupTree, item);
    groupSelected();
}

// ---- Contact list ----

void AddressBookWindow::clearContactList()
{
    m_ui->contactList->clear();
}

void AddressBookWindow::setRowTexts(QTreeWidgetItem *item, const ContactRow &row)
{
    item->setText(MobileColumn, row.mobile);
    item->setText(NameColumn, row.name);
    item->setText(BirthdayColumn, row.birthday);
    item->setText(CompanyColumn, row.company);
    item->setText(CompanyPhoneColumn, row.companyPhone);
}

void AddressBookWindow::loadContacts(const AddressBook::Query &query)
{
    // Cleared first, so a failed load leaves an empty list behind its error box.
    clearContactList();
    QList<ContactRow> rows;
    if (!m_book.load(query, &rows)) {
        MemberDatabase::showError(this, m_book.lastError());
        return;
    }
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    // The rows are built off-screen and added in one call. Each starts unticked, with the file
    // icon and its contact ID.
    for (const ContactRow &row : std::as_const(rows)) {
        auto *item = new QTreeWidgetItem;
        setRowTexts(item, row);
        item->setData(0, Qt::UserRole, row.id);
        item->setCheckState(0, Qt::Unchecked);
        item->setIcon(0, icon);
        items.append(item);
    }
    m_ui->contactList->addTopLevelItems(items);
    if (!items.isEmpty())
        m_ui->contactList->setCurrentItem(items.first());
}

QTreeWidgetItem *AddressBookWindow::contactItem(int id) const
{
    // A linear scan of the rows shown. It returns null when the contact is not listed, for example
    // when it belongs to a group that is not shown.
    for (int i = 0; i < m_ui->contactList->topLevelItemCount(); ++i) {
        if (idOf(m_ui->contactList->topLevelItem(i)) == id)
            return m_ui->contactList->topLevelItem(i);
    }
    return nullptr;
}

void AddressBookWindow::selectAllToggled(bool on)
{
    for (int i = 0; i < m_ui->contactList->topLevelItemCount(); ++i)
        m_ui->contactList->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void AddressBookWindow::invertSelection()
{
    for (int i = 0; i < m_ui->contactList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_ui->contactList->topLevelItem(i);
        // A partly checked state counts as unticked and so becomes ticked.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// ---- Cards ----

ContactCardDialog *AddressBookWindow::prepareCard(ContactCardDialog::Mode mode)
{
    // contactCardDialog() hands out a shared dialog, so its mode and both callbacks are set anew
    // on every opening.
    ContactCardDialog *card = contactCardDialog();
    card->mode = mode;
    // If this window is destroyed while the dialog is open, groupEntries gives an empty list and
    // storeContact returns false, so neither touches a dead window.
    QPointer<AddressBookWindow> self(this);
    card->groupEntries = [self] { return self ? self->groupEntries() : QList<ContactCardDialog::GroupEntry>(); };
    card->storeContact = [self](const ContactCard &c, bool asNew) {
        return self && (asNew ? self->appendCard(c) : self->saveCard(c));
    };
    return card;
}

void AddressBookWindow::newCard()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    // A new card needs a real group, so the root and "no node" are both refused.
    if (!item || item == rootItem()) {
        hint(u"请先选择对应的名片目录,在新建用户卡片!"_s, Dialogs::Information);
        return;
    }
    ContactCardDialog *card = prepareCard(ContactCardDialog::Mode::New);
    card->card = ContactCard();
    // Old and new group start equal. appendCard therefore lists the contact only if the user keeps
    // this group in the dialog.
    card->card.oldGroupId = card->card.groupId = idOf(item);
    card->card.groupName = item->text(0);
    card->exec();
}

bool AddressBookWindow::appendCard(const ContactCard &card)
{
    // Stored first. The contact is listed only once the store returns its new ID.
    const std::optional<int> id = m_book.appendContact(card);
    if (!id) {
        MemberDatabase::showError(this, m_book.lastError());
        return false;
    }
    // A contact put in another group than the one shown does not show here.
    if (card.oldGroupId != card.groupId)
        return true;
    // The birthday text comes from the date part only, formatted by
    // MemberRepository::birthdayText. The row is appended at the bottom and is not made current.
    ContactRow row{*id, card.mobile, card.name, MemberRepository::birthdayText(card.birthday.date()), card.company,
                   card.companyPhone};
    auto *item = new QTreeWidgetItem;
    setRowTexts(item, row);
    item->setData(0, Qt::UserRole, *id);
    item->setCheckState(0, Qt::Unchecked);
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    m_ui->contactList->addTopLevelItem(item);
    return true;
}

void AddressBookWindow::editCard()
{
    QTreeWidgetItem *item = m_ui->contactList->currentItem();
    if (!item)
        return;
    ContactCard contact;
    // The contact is read afresh from the store, not from the row's texts. A false result with an
    // empty error means no contact has that ID.
    if (!m_book.findContact(idOf(item), &contact)) {
        if (!m_book.lastError().isEmpty())
            MemberDatabase::showError(this, m_book.lastError());
        else
            delete item;  // deleted meanwhile: no card for another contact
        return;
    }
    // Empty when the contact's group has no node in the tree.
    contact.groupName = groupNameOf(contact.groupId);
    ContactCardDialog *card = prepareCard(ContactCardDialog::Mode::Edit);
    card->card = contact;
    card->exec();
}

bool AddressBookWindow::saveCard(const ContactCard &card)
{
    // Looked up before the save. It is null when the contact is not listed, and then only the
    // store changes.
    QTreeWidgetItem *item = contactItem(card.id);
    if (!m_book.saveContact(card)) {
        if (!m_book.lastError().isEmpty()) {
            MemberDatabase::showError(this, m_book.lastError());
            return false;
        }
        delete item; // gone meanwhile: nothing is left to store the card into
        return true;
    }
    if (!item)
        return true;
    // The contact was moved to another group, so it no longer belongs in this list.
    if (card.oldGroupId != card.groupId) {
        delete item;
        return true;
    }
    setRowTexts(item, ContactRow{card.id, card.mobile, card.name, MemberRepository::birthdayText(card.birthday.date()),
                                 card.company, card.companyPhone});
    m_ui->contactList->setCurrentItem(item);
    return true;
}

void AddressBookWindow::deleteTickedContacts()
{
    // TickedDeletion::confirm asks about the ticked rows. It names them by their mobile column and
    // by the selected group's name, uses the three-way dialog's asker, and returns the rows to
    // delete.
    const QList<QTreeWidgetItem *> doomed = TickedDeletion::confirm(
        m_ui->contactList, MobileColumn, selectedGroup().name, threeWayChoiceDialog()->asker());
    QList<int> ids;
    for (const QTreeWidgetItem *item : doomed)
        ids.append(idOf(item));
    if (ids.isEmpty())
        return;
    if (!m_book.deleteContacts(ids)) {
        MemberDatabase::showError(this, m_book.lastError());
        return;
    }
    // Rows leave the list only after the store reports success. On failure the list stays as it
    // was.
    qDeleteAll(doomed);
}

// ---- Search, import, export ----

void AddressBookWindow::search()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    if (!item)
        return;
    ContactSearchDialog *dialog = contactSearchDialog();
    // A cancelled search leaves the list unchanged. The current node's ID is handed to the
    // criteria.
    if (dialog->exec() != QDialog::Accepted)
        return;
    dialog->searchGroupName = item->text(0);
    loadContacts(ContactBook::searchList(dialog->criteria(idOf(item))));
}

void AddressBookWindow::importContacts()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    if (!item || item == rootItem()) {
        hint(u"请先选择一个联系人组！"_s, Dialogs::Information);
        return;
    }
    const int groupId = idOf(item);
    MemberImportMapping mapping;
    {
        MemberImportWizard wizard(this);
        if (wizard.exec() != QDialog::Accepted)
            return;
        mapping = wizard.mapping();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor covers only the import. The group's list is then reloaded whether or not an
    // error was reported.
    const ContactBook::ImportOutcome out = m_book.importRows(mapping, groupId, threeWayChoiceDialog()->asker());
    QApplication::restoreOverrideCursor();
    if (!out.error.isEmpty())
        MemberDatabase::showError(this, out.error);
    loadContacts(ContactBook::groupList(groupId));
}

void AddressBookWindow::exportContacts()
{
    // Only the list's row count is checked here. exportList itself is given the fields and the
    // file name, not the listed rows.
    if (m_ui->contactList->topLevelItemCount() == 0) {
        hint(u"没有可以导出的数据!"_s, Dialogs::Information);
        return;
    }
    QString fileName;
    QList<MemberField> fields;
    {
        MemberExportDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        fileName = dialog.fileName().trimmed();
        fields = dialog.chosenFields();
    }
    qint64 rows = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_book.exportList(fields, fileName, &rows);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // A refused export is told as a warning hint with the book's message. Every other failure
        // goes through the database error box.
        if (m_book.exportRefused())
            hint(m_book.lastError(), Dialogs::Warning);
        else
            MemberDatabase::showError(this, m_book.lastError());
        return;
    }
    // The count exportList wrote into rows is shown; for example, 12 rows gives "已经成功导出12行数据到"
    // followed by the trimmed file name.
    Dialogs::messageBox(this, u"已经成功导出"_s + QString::number(rows) + u"行数据到"_s + fileName, u"系统提示"_s,
                        Dialogs::Ok, Dialogs::Information);
}
