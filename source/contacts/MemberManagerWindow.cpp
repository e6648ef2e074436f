/*
 * Shows the member address book as a group tree beside a paged member list, and acts on the shown
 * members. Selecting a group, searching, reloading and importing all go through openMemberQuery(),
 * which stores the query in m_query, counts its records and shows a page. Paging, send-group,
 * export and the import run reuse that stored query. Group edits go through m_groups and
 * GroupTreeItems, member reads and writes through m_members, and cards through MemberCardDialog
 * callbacks that store via appendMember() or saveMemberCard(). Each deliberate show rebuilds the
 * tree and reopens the whole book.
 */
#include "MemberManagerWindow.h"
#include "ui_MemberManagerWindow.h"

#include "AddressBook.h"
#include "Clock.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "DigitKeyFilter.h"
#include "Dialogs.h"
#include "GroupNameDialog.h"
#include "GroupTreeItems.h"
#include "Log.h"
#include "MainWindowAccess.h"
#include "MemberDatabase.h"
#include "MemberExport.h"
#include "MemberExportDialog.h"
#include "MemberImportWindow.h"
#include "MemberImportWizard.h"
#include "RepeatedQuestion.h"
#include "ThreeWayChoiceDialog.h"
#include "TickedDeletion.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>

using namespace Qt::StringLiterals;

// The QPointer turns null by itself once the window is destroyed.
QPointer<MemberManagerWindow> g_memberManager;

namespace {

// Title of the hint() boxes and of the group-delete question.
const QString Hint = u"提示"_s;
// Caption of the tree's root item, which stands for the whole book.
const QString RootCaption = u"全部用户"_s;

// The columns of the member list.
enum Column { NameColumn, MobileColumn, CompanyColumn, PhoneColumn, BirthdayColumn, CompanyPhoneColumn };

// Reads an item's id through GroupTreeItems, for tree and list items alike.
int idOf(const QTreeWidgetItem *item)
{
    return GroupTreeItems::idOf(item);
}

// A busy cursor that can be dropped early. release() restores it before a message box so the box
// does not appear under the wait cursor. m_on keeps the destructor from restoring it a second
// time, since override cursors stack.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    void release()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

void hint(QWidget *owner, const QString &text, Dialogs::Icon icon = Dialogs::Information)
{
    Dialogs::messageBox(owner, text, Hint, Dialogs::Ok, icon);
}

} // namespace

MemberManagerWindow::MemberManagerWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::MemberManagerWindow)
    , m_members(MemberDatabase::connectionName())
    , m_groups(MemberDatabase::connectionName())
    , m_treeMenu(new QMenu(this))
    , m_sendMenu(new QMenu(this))
{
    m_ui->setupUi(this);
    // The tree side starts narrow, and the list side takes the extra width when the window grows.
    m_ui->splitter->setSizes({177, 756});
    m_ui->splitter->setStretchFactor(1, 1);
    QHeaderView *header = m_ui->memberList->header();
    header->resizeSection(NameColumn, 100);
    header->resizeSection(MobileColumn, 90);
    header->resizeSection(CompanyColumn, 160);
    header->resizeSection(PhoneColumn, 100);
    header->resizeSection(BirthdayColumn, 80);
    header->resizeSection(CompanyPhoneColumn, 100);
    // Only the company column stretches; the last column keeps its set width.
    header->setSectionResizeMode(CompanyColumn, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    DigitKeyFilter::install(m_ui->mobileSearch);

    m_treeMenu->addAction(m_ui->newCardAction);
    m_treeMenu->addAction(m_ui->newTopGroupAction);
    m_treeMenu->addAction(m_ui->newSubgroupAction);
    m_treeMenu->addSeparator();
    m_treeMenu->addAction(m_ui->renameGroupAction);
    m_treeMenu->addAction(m_ui->deleteGroupAction);
    m_treeMenu->addSeparator();
    m_treeMenu->addAction(m_ui->expandAllAction);
    m_treeMenu->addAction(m_ui->collapseAllAction);
    m_sendMenu->addAction(m_ui->sendTickedAction);
    m_sendMenu->addAction(m_ui->sendPageAction);
    m_sendMenu->addAction(m_ui->sendGroupAction);
    m_ui->sendMenuButton->setMenu(m_sendMenu);

    connect(m_ui->groupTree, &QTreeWidget::currentItemChanged, this, &MemberManagerWindow::groupSelected);
    connect(m_ui->groupTree, &QWidget::customContextMenuRequested, this, &MemberManagerWindow::showTreeMenu);
    connect(m_treeMenu, &QMenu::aboutToShow, this, &MemberManagerWindow::prepareTreeMenu);
    connect(m_ui->newCardAction, &QAction::triggered, this, &MemberManagerWindow::newMemberCard);
    connect(m_ui->newTopGroupAction, &QAction::triggered, this, &MemberManagerWindow::addTopLevelGroup);
    connect(m_ui->newSubgroupAction, &QAction::triggered, this, &MemberManagerWindow::addSubgroup);
    connect(m_ui->renameGroupAction, &QAction::triggered, this, &MemberManagerWindow::renameGroup);
    connect(m_ui->deleteGroupAction, &QAction::triggered, this, &MemberManagerWindow::deleteGroup);
    connect(m_ui->expandAllAction, &QAction::triggered, this, &MemberManagerWindow::expandAll);
    connect(m_ui->collapseAllAction, &QAction::triggered, this, &MemberManagerWindow::collapseAll);

    connect(m_ui->searchButton, &QPushButton::clicked, this, &MemberManagerWindow::search);
    connect(m_ui->addMemberButton, &QPushButton::clicked, this, &MemberManagerWindow::newMemberCard);
    connect(m_ui->previousPageButton, &QPushButton::clicked, this, &MemberManagerWindow::previousPage);
    connect(m_ui->nextPageButton, &QPushButton::clicked, this, &MemberManagerWindow::nextPage);
    connect(m_ui->tickPageButton, &QPushButton::clicked, this, &MemberManagerWindow::tickPage);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &MemberManagerWindow::deleteTickedMembers);
    connect(m_ui->sendButton, &QPushButton::clicked, this, &MemberManagerWindow::sendTicked);
    connect(m_ui->sendTickedAction, &QAction::triggered, this, &MemberManagerWindow::sendTicked);
    connect(m_ui->sendPageAction, &QAction::triggered, this, &MemberManagerWindow::sendPage);
    connect(m_ui->sendGroupAction, &QAction::triggered, this, &MemberManagerWindow::sendGroup);
    connect(m_ui->memberList, &QTreeWidget::itemDoubleClicked, this, &MemberManagerWindow::editMember);
    connect(m_ui->importButton, &QPushButton::clicked, this, &MemberManagerWindow::importMembers);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &MemberManagerWindow::exportMembers);
}

MemberManagerWindow::~MemberManagerWindow()
{
    delete m_ui;
}

void MemberManagerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored by the system is no new visit.
    if (!event->spontaneous())
        prepareShow();
}

void MemberManagerWindow::prepareShow()
{
    // The tree is rebuilt on each visit, so it reflects the current group table.
    buildGroupTree();
    // The calendars start at today; the range boxes keep what they hold.
    m_ui->birthdayFrom->setPickerDate(Clock::today());
    m_ui->birthdayTo->setPickerDate(Clock::today());
    // Each visit starts at the whole book, whatever group was shown before.
    openMemberQuery(MemberQuery::group(MemberQuery::WholeBook));
}

// ---- Group tree ----

QTreeWidgetItem *MemberManagerWindow::rootItem() const
{
    return GroupTreeItems::rootOf(m_ui->groupTree);
}

void MemberManagerWindow::buildGroupTree()
{
    // Blocks currentItemChanged while items are replaced, so groupSelected() does not run queries
    // against a half-built tree.
    const QSignalBlocker blocker(m_ui->groupTree);
    // Without the data module or its group table, an empty group list goes to the rebuild.
    const QList<AddressBook::GroupNode> groups = g_dataModule && g_dataModule->t_LinkGrp
        ? AddressBook::loadGroups(g_dataModule->t_LinkGrp, GroupRepository::TopLevel)
        : QList<AddressBook::GroupNode>();
    GroupTreeItems::rebuild(m_ui->groupTree, RootCaption, MemberQuery::WholeBook,
                            style()->standardIcon(QStyle::SP_DriveNetIcon), groups,
                            style()->standardIcon(QStyle::SP_DirIcon));
}

void MemberManagerWindow::groupSelected()
{
    QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    // With the selection cleared, the list keeps what it shows.
    if (!item)
        return;
    openMemberQuery(MemberQuery::group(idOf(item)));
}

void MemberManagerWindow::reloadSelectedGroup()
{
    groupSelected();
}

// Without a current item this gives id -1 and an empty name.
ContactGroup MemberManagerWindow::selectedGroup() const
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    if (!item)
        return ContactGroup{-1, QString()};
    return ContactGroup{idOf(item), item->text(0)};
}

// Searches every top-level subtree; an unknown id gives an empty name.
QString MemberManagerWindow::findGroupName(int groupId) const
{
    for (int i = 0; i < m_ui->groupTree->topLevelItemCount(); ++i) {
        if (const QTreeWidgetItem *found = GroupTreeItems::find(m_ui->groupTree->topLevelItem(i), groupId))
            return found->text(0);
    }
    return QString();
}

QList<MemberCardDialog::GroupEntry> MemberManagerWindow::groupEntries() const
{
    return MemberCardDialog::groupEntriesOf(rootItem());
}

void MemberManagerWindow::showTreeMenu(const QPoint &pos)
{
    GroupTreeItems::popupMenu(m_ui->groupTree, m_treeMenu, pos);
}

void MemberManagerWindow::prepareTreeMenu()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    // Renaming, deleting and new cards need a real group; the root is the whole book.
    const bool group = item && item != rootItem();
    m_ui->renameGroupAction->setEnabled(group);
    m_ui->deleteGroupAction->setEnabled(group);
    m_ui->newCardAction->setEnabled(group);
}

void MemberManagerWindow::expandAll()
{
    m_ui->groupTree->expandAll();
}

void MemberManagerWindow::collapseAll()
{
    m_ui->groupTree->collapseAll();
}

void MemberManagerWindow::addGroup(QTreeWidgetItem *parent, int parentId)
{
    GroupTreeItems::askAndAddGroup(this, m_ui->groupTree, m_groups, parent, parentId,
                                   style()->standardIcon(QStyle::SP_DirIcon));
}

void MemberManagerWindow::addSubgroup()
{
    // With no current item, the parent is null and the id is the -1 from selectedGroup().
    addGroup(m_ui->groupTree->currentItem(), selectedGroup().id);
}

void MemberManagerWindow::addTopLevelGroup()
{
    // Top-level groups hang under the root with ParentID -1, where the next rebuild finds them.
    addGroup(rootItem(), GroupRepository::TopLevel);
}

void MemberManagerWindow::renameGroup()
{
    GroupTreeItems::renameCurrent(this, m_ui->groupTree, m_groups);
}

void MemberManagerWindow::deleteGroup()
{
    QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    // The root cannot be deleted.
    if (!item || item == rootItem())
        return;
    // Asked whenever the group or a group below it holds members, shown or not.
    const std::optional<qint64> members = m_groups.subtreeMemberCount(idOf(item));
    // No count means the query failed, so nothing is asked or deleted.
    if (!members) {
        MemberDatabase::showError(this, m_groups.lastError());
        return;
    }
    if (*members > 0
        && Dialogs::messageBox(this, u"删除该分组后，该分组下客户信息也会一并删除,是否继续？"_s, Hint,
                               Dialogs::OkCancel, Dialogs::Question) != Dialogs::IdOk) {
        return;
    }
    // The list is emptied before the delete, so no row of a member being deleted stays on screen.
    clearMemberList();
    if (!m_groups.deleteSubtree(idOf(item))) {
        MemberDatabase::showError(this, m_groups.lastError());
        // On failure the list is reloaded from the group still selected.
        reloadSelectedGroup();
        return;
    }
    // The node goes only after the database delete succeeded; the reload then shows whatever item
    // is current afterwards.
    GroupTreeItems::removeNode(m_ui->groupTree, item);
    reloadSelectedGroup();
}

// ---- Member list ----

void MemberManagerWindow::clearMemberList()
{
    m_ui->memberList->clear();
}

void MemberManagerWindow::showPageLabel()
{
    m_ui->pageLabel->setText(u"第"_s + QString::number(m_currentPage) + u"页 共"_s + QString::number(m_pageCount)
                             + u"页"_s);
}

void MemberManagerWindow::openMemberQuery(const MemberQuery &query)
{
    // Page 0 passes through AddressBook::clampPage() in showMemberPage() before any page is read.
    m_currentPage = 0;
    m_query = query;
    clearMemberList();
    const std::optional<int> count = m_members.count(query);
    // A failed count is reported and treated as no records.
    if (!count)
        MemberDatabase::showError(this, m_members.lastError());
    m_recordCount = count.value_or(0);
    if (m_recordCount > 0) {
        // The page buttons are set only after the page is shown, from the clamped current page.
        m_pageCount = AddressBook::pageCount(m_recordCount, MemberPageSize);
        showMemberPage();
        showPageLabel();
        updatePageButtons();
    } else {
        // An empty result still reads as one page, with both page buttons off.
        m_pageCount = 1;
        m_ui->pageLabel->setText(u"第1页 共1页"_s);
        m_ui->previousPageButton->setEnabled(false);
        m_ui->nextPageButton->setEnabled(false);
    }
    // Moves the selection to the first row, overriding the last-row selection made by
    // showMemberPage().
    if (m_ui->memberList->topLevelItemCount() > 0)
        m_ui->memberList->setCurrentItem(m_ui->memberList->topLevelItem(0));
    m_ui->countLabel->setText(u"共"_s + QString::number(m_recordCount) + u"条记录"_s);
}

void MemberManagerWindow::showMemberPage()
{
    clearMemberList();
    // Keeps m_currentPage between the first and last page however it was changed, for example by
    // nextPage() past the end.
    m_currentPage = AddressBook::clampPage(m_currentPage, AddressBook::pageCount(m_recordCount, MemberPageSize));
    QList<MemberRow> rows;
    // A failed read is reported and leaves an empty page.
    if (!m_members.page(m_query, m_currentPage, MemberPageSize, &rows))
        MemberDatabase::showError(this, m_members.lastError());
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const MemberRow &row : std::as_const(rows)) {
        auto *item = new QTreeWidgetItem(QStringList{row.name, row.mobile, row.company, row.phone, row.birthday,
                                                     row.companyPhone});
        // The member id rides in column 0's user data, where memberItem() and
        // deleteTickedMembers() find it through idOf().
        item->setData(0, Qt::UserRole, row.id);
        // Setting an unchecked state makes each row show a tick box.
        item->setCheckState(0, Qt::Unchecked);
        item->setIcon(0, icon);
        item->setTextAlignment(CompanyColumn, Qt::AlignCenter);
        item->setTextAlignment(BirthdayColumn, Qt::AlignCenter);
        item->setTextAlignment(CompanyPhoneColumn, Qt::AlignCenter);
        items.append(item);
    }
    // All items are added in one batch after they are built.
    m_ui->memberList->addTopLevelItems(items);
    // Each row is marked selected as it comes, so the last one stays selected.
    if (!items.isEmpty())
        m_ui->memberList->setCurrentItem(items.last());
    showPageLabel();
}

void MemberManagerWindow::updatePageButtons()
{
    // With 3 pages, page 1 turns Previous off and page 3 turns Next off.
    m_ui->previousPageButton->setEnabled(m_currentPage > 1);
    m_ui->nextPageButton->setEnabled(m_currentPage != m_pageCount);
}

void MemberManagerWindow::showPage(int page)
{
    // page may be out of range; showMemberPage() clamps it before the buttons read it.
    m_currentPage = page;
    showMemberPage();
    updatePageButtons();
    showPageLabel();
}

void MemberManagerWindow::previousPage()
{
    showPage(m_currentPage - 1);
}

void MemberManagerWindow::nextPage()
{
    showPage(m_currentPage + 1);
}

void MemberManagerWindow::tickPage()
{
    // Ticks only the rows of the shown page.
    for (int i = 0; i < m_ui->memberList->topLevelItemCount(); ++i)
        m_ui->memberList->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void MemberManagerWindow::search()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    MemberSearchInput input;
    input.name = m_ui->nameSearch->text();
    input.mobile = m_ui->mobileSearch->text();
    input.birthdayFrom = m_ui->birthdayFrom->text();
    input.birthdayTo = m_ui->birthdayTo->text();
    MemberQuery query;
    MemberSearchRefusal refusal;
    // buildMemberSearch() checks the input against the selected group. Its refusal carries the
    // message, plus a log text only when it has one.
    if (!buildMemberSearch(idOf(item), input, &query, &refusal)) {
        if (!refusal.logText.isEmpty())
            LogError(refusal.logText);
        Dialogs::messageBox(this, refusal.message, Hint, Dialogs::Ok);
        return;
    }
    // With no group selected, an accepted search opens nothing.
    if (!item)
        return;
    openMemberQuery(query);
}

QTreeWidgetItem *MemberManagerWindow::memberItem(int id) const
{
    // Searches only the shown page; a member on another page gives nullptr.
    for (int i = 0; i < m_ui->memberList->topLevelItemCount(); ++i) {
        if (idOf(m_ui->memberList->topLevelItem(i)) == id)
            return m_ui->memberList->topLevelItem(i);
    }
    return nullptr;
}

void MemberManagerWindow::updateMemberItem(QTreeWidgetItem *item, const ContactCard &card)
{
    item->setText(NameColumn, card.name);
    item->setText(MobileColumn, card.mobile);
    item->setText(CompanyColumn, card.company);
    item->setText(PhoneColumn, card.telephone);
    // An invalid birthday shows as an empty cell.
    item->setText(BirthdayColumn, card.birthday.isValid() ? MemberRepository::birthdayText(card.birthday.date()) : QString());
    item->setText(CompanyPhoneColumn, card.companyPhone);
    m_ui->memberList->setCurrentItem(item);
}

// ---- Member cards ----

MemberCardDialog *MemberManagerWindow::prepareCard(MemberCardDialog::Mode mode)
{
    MemberCardDialog *card = memberCardDialog();
    card->mode = mode;
    // The callbacks hold a QPointer, so if the window is destroyed while the dialog still holds
    // them, groupEntries gives an empty list and storeMember gives false.
    QPointer<MemberManagerWindow> self(this);
    card->groupEntries = [self] { return self ? self->groupEntries() : QList<MemberCardDialog::GroupEntry>(); };
    card->storeMember = [self](const ContactCard &c, bool asNew) {
        // asNew chooses appending a new member over saving an edited one.
        return self && (asNew ? self->appendMember(c) : self->saveMemberCard(c));
    };
    return card;
}

void MemberManagerWindow::newMemberCard()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    if (!item)
        return;
    // The root is the whole book, not a group a card can go into.
    if (item == rootItem()) {
        hint(this, u"请指定名片目录！"_s);
        return;
    }
    MemberCardDialog *card = prepareCard(MemberCardDialog::Mode::New);
    // Both ids start at the shown group; appendMember() compares them to tell whether the user
    // moved the card elsewhere.
    card->card.oldGroupId = card->card.groupId = idOf(item);
    card->card.groupName = item->text(0);
    // The card has no boxes for these; a new member starts without them.
    card->card.companyAddress.clear();
    card->card.department.clear();
    card->card.position.clear();
    card->exec();
}

bool MemberManagerWindow::appendMember(const ContactCard &card)
{
    if (!m_members.append(card)) {
        MemberDatabase::showError(this, m_members.lastError());
        return false;
    }
    // A member added to another group than the one shown does not show here.
    if (card.oldGroupId != card.groupId)
        return true;
    // Reloads the count, then jumps to the last page and selects and focuses its last row.
    reloadSelectedGroup();
    showPage(m_pageCount);
    // On an empty page the index is -1 and topLevelItem() gives null.
    if (QTreeWidgetItem *last = m_ui->memberList->topLevelItem(m_ui->memberList->topLevelItemCount() - 1)) {
        m_ui->memberList->setCurrentItem(last);
        m_ui->memberList->scrollToItem(last);
    }
    m_ui->memberList->setFocus();
    return true;
}

bool MemberManagerWindow::readMemberCard(ContactCard *card)
{
    const QTreeWidgetItem *item = m_ui->memberList->currentItem();
    if (!item)
        return false;
    // A miss with no error text means the member no longer exists.
    if (!m_members.find(idOf(item), card)) {
        if (!m_members.lastError().isEmpty())
            MemberDatabase::showError(this, m_members.lastError());
        return false;
    }
    // The group name comes from the tree, not from the database row.
    card->groupName = findGroupName(card->groupId);
    return true;
}

void MemberManagerWindow::editMember()
{
    if (!m_ui->memberList->currentItem())
        return;
    ContactCard member;
    if (!readMemberCard(&member)) {
        // Deleted meanwhile: no card for it, and the list shows what is there now.
        if (m_members.lastError().isEmpty())
            openMemberQuery(m_query);
        return;
    }
    MemberCardDialog *card = prepareCard(MemberCardDialog::Mode::Edit);
    card->card = member;
    card->exec();
}

bool MemberManagerWindow::saveMemberCard(const ContactCard &card)
{
    if (!m_members.save(card)) {
        if (!m_members.lastError().isEmpty()) {
            MemberDatabase::showError(this, m_members.lastError());
            return false;
        }
        // Deleted meanwhile: nothing is left to store the card into, and the list shows what
        // is there now.
        openMemberQuery(m_query);
        // Returns true, so the store counts as done although nothing was written.
        return true;
    }
    QTreeWidgetItem *item = memberItem(card.id);
    // A member not on the shown page needs no row update.
    if (!item)
        return true;
    // The whole book lists every group: a member moved elsewhere stays in it.
    if (card.oldGroupId == card.groupId || m_query.groupId() == MemberQuery::WholeBook)
        updateMemberItem(item, card);
    else
        delete item;
    return true;
}

void MemberManagerWindow::deleteTickedMembers()
{
    const QString group = m_ui->groupTree->currentItem() ? m_ui->groupTree->currentItem()->text(0) : QString();
    QList<int> doomed;
    // Passes MobileColumn and the group caption to TickedDeletion::confirm, which returns the rows
    // chosen for deletion. Their ids are collected before anything is removed.
    for (const QTreeWidgetItem *item :
         TickedDeletion::confirm(m_ui->memberList, MobileColumn, group, threeWayChoiceDialog()->asker()))
        doomed.append(idOf(item));
    // Nothing chosen means nothing is removed.
    if (doomed.isEmpty())
        return;
    if (!m_members.remove(doomed)) {
        MemberDatabase::showError(this, m_members.lastError());
        return;
    }
    // Reloading resets to the first page of the selected group.
    reloadSelectedGroup();
}

// ---- Numbers for the compose window ----

void MemberManagerWindow::handOver(const QStringList &numbers)
{
    // The compose page is shown first; recipients are replaced only if the compose window exists.
    MainWindowAccess::showComposePage();
    if (g_composeWindow)
        g_composeWindow->replaceRecipients(numbers);
}

void MemberManagerWindow::sendTicked()
{
    WaitCursor wait;
    QStringList numbers;
    for (int i = 0; i < m_ui->memberList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ui->memberList->topLevelItem(i);
        const QString mobile = item->text(MobileColumn);
        // Only ticked rows with a non-blank mobile count, so a ticked row with mobile "  " is
        // skipped.
        if (!mobile.trimmed().isEmpty() && item->checkState(0) == Qt::Checked)
            numbers.append(mobile);
    }
    if (numbers.isEmpty()) {
        // The cursor goes back before the hint box appears.
        wait.release();
        hint(this, u"请先选择号码！"_s);
        return;
    }
    handOver(numbers);
}

void MemberManagerWindow::sendPage()
{
    WaitCursor wait;
    if (m_ui->memberList->topLevelItemCount() == 0) {
        wait.release();
        hint(this, u"当前页没有号码！"_s);
        return;
    }
    QStringList numbers;
    for (int i = 0; i < m_ui->memberList->topLevelItemCount(); ++i) {
        const QString mobile = m_ui->memberList->topLevelItem(i)->text(MobileColumn);
        // Every row of the page counts, ticked or not. If all mobiles are blank, nothing is handed
        // over and no hint is shown.
        if (!mobile.trimmed().isEmpty())
            numbers.append(mobile);
    }
    if (!numbers.isEmpty())
        handOver(numbers);
}

void MemberManagerWindow::sendGroup()
{
    WaitCursor wait;
    // Judged by the count of the current query, which covers every page and any search filter, not
    // just the shown rows.
    if (m_recordCount == 0) {
        wait.release();
        hint(this, u"当前分组没有号码！"_s);
        return;
    }
    QStringList numbers;
    // Reads the mobiles of the whole query, across all pages.
    if (!m_members.mobiles(m_query, &numbers)) {
        wait.release();
        MemberDatabase::showError(this, m_members.lastError());
        return;
    }
    handOver(numbers);
}

// ---- Import and export ----

void MemberManagerWindow::importMembers()
{
    const QTreeWidgetItem *item = m_ui->groupTree->currentItem();
    // Imports go into a real group; the root is refused.
    if (!item || item == rootItem()) {
        hint(this, u"请先选择一个联系人组！"_s);
        return;
    }
    const int groupId = idOf(item);
    MemberImportMapping mapping;
    {
        // Scoped, so the wizard is destroyed before the import runs.
        MemberImportWizard wizard(this);
        if (wizard.exec() != QDialog::Accepted)
            return;
        mapping = wizard.mapping();
    }
    // Lets the closed wizard repaint away before the import window opens.
    QApplication::processEvents();
    {
        MemberImportWindow window(this);
        // The run gets the current query as well as the target group.
        window.runImport(mapping, groupId, m_query);
    }
    // The list then shows the target group with its page reset.
    openMemberQuery(MemberQuery::group(groupId));
}

void MemberManagerWindow::exportMembers()
{
    // Needs rows on the shown page, yet the export writes the whole current query.
    if (m_ui->memberList->topLevelItemCount() == 0) {
        hint(this, u"没有可以导出的数据!"_s);
        return;
    }
    QString fileName;
    QList<MemberField> fields;
    {
        MemberExportDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Trimmed before both the existence check and the write.
        fileName = dialog.fileName().trimmed();
        fields = dialog.chosenFields();
    }
    // Never over a file of the user's: it may hold more than this export.
    if (QFileInfo::exists(fileName)) {
        hint(this, u"文件%1已经存在，请指定新的文件名！"_s.arg(fileName), Dialogs::Warning);
        return;
    }
    qint64 rows = 0;
    QString error;
    {
        WaitCursor wait;
        // rows receives the count written, which the success message shows.
        if (!MemberExport::write(MemberDatabase::connectionName(), m_query, fields, fileName, &rows, &error)) {
            // Released before the error box.
            wait.release();
            MemberDatabase::showError(this, error);
            return;
        }
    }
    Dialogs::messageBox(this, u"已经成功导出%1行数据到%2"_s.arg(rows).arg(fileName), u"系统提示"_s, Dialogs::Ok,
                        Dialogs::Information);
}
