#pragma once
// The member manager: the tree of member groups on the left, one page of the selected group's
// members on the right with a search bar above, and the commands for groups, member cards,
// deleting members and handing their numbers to the compose window. Embedded in the main
// window's page "名片管理".
//
// What it lists is its current query (MemberQuery): a group's own members or the whole book,
// narrowed by the last search. The list holds one page of MemberPageSize rows at a time.

#include "GroupRepository.h"
#include "MemberCardDialog.h"
#include "MemberQuery.h"
#include "MemberRepository.h"
#include "ProgramState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace Ui { class MemberManagerWindow; }
namespace AddressBook { struct GroupNode; }

class QMenu;
class QTreeWidgetItem;

class MemberManagerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MemberManagerWindow(QWidget *parent = nullptr);
    ~MemberManagerWindow() override;

    Ui::MemberManagerWindow *m_ui;

    MemberQuery currentQuery() const { return m_query; }
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    int recordCount() const { return m_recordCount; }

    void buildGroupTree();
    // Lists the query from its first page; the labels and paging buttons follow.
    void openMemberQuery(const MemberQuery &query);
    // Shows page currentPage() (0 counts as 1, past the end as the last page).
    void showMemberPage();
    // Goes to a page as the paging buttons do: the page, its label and the buttons.
    void showPage(int page);
    void updatePageButtons();

    // The selected group: ID -1 and no name when nothing is selected.
    ContactGroup selectedGroup() const;
    // The caption of the first node, in tree order, that carries the group id.
    QString findGroupName(int groupId) const;
    // The groups of the tree for the card's picker, depth first, indented by level.
    QList<MemberCardDialog::GroupEntry> groupEntries() const;

    // The card operations. The writes answer false when the member could not be stored (the
    // user has been told why).
    bool appendMember(const ContactCard &card);
    // The member of the selected row; false when there is none (or it is gone).
    bool readMemberCard(ContactCard *card);
    bool saveMemberCard(const ContactCard &card);

public slots:
    void groupSelected();
    void previousPage();
    void nextPage();
    void search();
    void tickPage();
    void editMember();
    void deleteTickedMembers();
    void sendTicked();
    void sendPage();
    void sendGroup();
    void newMemberCard();
    void addSubgroup();
    void addTopLevelGroup();
    void renameGroup();
    void deleteGroup();
    void expandAll();
    void collapseAll();
    void importMembers();
    void exportMembers();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void showTreeMenu(const QPoint &pos);
    void prepareTreeMenu();

private:
    void prepareShow();
    // Asks for a new group's name and adds it under parent.
    void addGroup(QTreeWidgetItem *parent, int parentId);
    void clearMemberList();
    void updateMemberItem(QTreeWidgetItem *item, const ContactCard &card);
    QTreeWidgetItem *memberItem(int id) const;
    void showPageLabel();
    void reloadSelectedGroup();
    void handOver(const QStringList &numbers);
    MemberCardDialog *prepareCard(MemberCardDialog::Mode mode);
    QTreeWidgetItem *rootItem() const;

    MemberRepository m_members;
    GroupRepository m_groups;
    MemberQuery m_query;
    int m_currentPage = 0;
    int m_pageCount = 1;
    int m_recordCount = 0;
    QMenu *m_treeMenu;
    QMenu *m_sendMenu;
};

extern QPointer<MemberManagerWindow> g_memberManager;
