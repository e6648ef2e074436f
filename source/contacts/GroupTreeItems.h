#pragma once
// The nodes of the member group trees (the member manager's and the old address book's): each
// node carries its group id as Qt::UserRole data, the root the id of the whole book.

#include "AddressBook.h"

#include <QIcon>
#include <QList>

class QTreeWidgetItem;

namespace GroupTreeItems {

int idOf(const QTreeWidgetItem *item, int none = -1);
// A node for the group under parent.
QTreeWidgetItem *add(QTreeWidgetItem *parent, const QString &name, int id, const QIcon &icon);
// Nodes for the groups and, below each, for its sub-groups.
void addAll(QTreeWidgetItem *parent, const QList<AddressBook::GroupNode> &groups, const QIcon &icon);
// The first node, depth first in the order the tree shows them, that carries the id.
QTreeWidgetItem *find(QTreeWidgetItem *root, int id);

}
