#pragma once
// The nodes of the member group trees (the member manager's and the old address book's): each
// node carries its group id as Qt::UserRole data, the root the id of the whole book.

#include "AddressBook.h"

#include <QIcon>
#include <QList>

class GroupRepository;
class QMenu;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace GroupTreeItems {

int idOf(const QTreeWidgetItem *item, int none = -1);
// A node for the group under parent.
QTreeWidgetItem *add(QTreeWidgetItem *parent, const QString &name, int id, const QIcon &icon);
// Nodes for the groups and, below each, for its sub-groups.
void addAll(QTreeWidgetItem *parent, const QList<AddressBook::GroupNode> &groups, const QIcon &icon);
// The first node, depth first in the order the tree shows them, that carries the id.
QTreeWidgetItem *find(QTreeWidgetItem *root, int id);


// The operations both group trees share; the first node of the tree is the root (the whole book).
QTreeWidgetItem *rootOf(const QTreeWidget *tree);
// The tree built afresh: the root, the groups below it, all expanded, the root selected.
void rebuild(QTreeWidget *tree, const QString &rootCaption, int rootId, const QIcon &rootIcon,
             const QList<AddressBook::GroupNode> &groups, const QIcon &groupIcon);
// The tree menu at a point of the tree, on the node there when there is one.
void popupMenu(QTreeWidget *tree, QMenu *menu, const QPoint &pos);
// Adds the group to the book under parentId and a node for it under parent, then selects it, which
// lists the new, empty group. A failure is shown, adds nothing and answers false.
bool addGroup(QWidget *owner, QTreeWidget *tree, GroupRepository &groups, QTreeWidgetItem *parent, const QString &name,
              int parentId, const QIcon &icon);
// Asks for a new group's name until it is stored under parent (addGroup) or the user cancels.
void askAndAddGroup(QWidget *owner, QTreeWidget *tree, GroupRepository &groups, QTreeWidgetItem *parent, int parentId,
                    const QIcon &icon);
// Asks for the current group's new name and renames it in the book and the tree; not the root.
void renameCurrent(QWidget *owner, QTreeWidget *tree, GroupRepository &groups);
// Removes a node whose group was deleted and selects its parent (or the root) without a signal.
void removeNode(QTreeWidget *tree, QTreeWidgetItem *item);

}
