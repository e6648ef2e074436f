#include "GroupTreeItems.h"

#include <QTreeWidgetItem>

namespace GroupTreeItems {

int idOf(const QTreeWidgetItem *item, int none)
{
    return item ? item->data(0, Qt::UserRole).toInt() : none;
}

QTreeWidgetItem *add(QTreeWidgetItem *parent, const QString &name, int id, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(parent, QStringList{name});
    item->setData(0, Qt::UserRole, id);
    item->setIcon(0, icon);
    return item;
}

void addAll(QTreeWidgetItem *parent, const QList<AddressBook::GroupNode> &groups, const QIcon &icon)
{
    for (const AddressBook::GroupNode &group : groups)
        addAll(add(parent, group.name, group.id, icon), group.children, icon);
}

QTreeWidgetItem *find(QTreeWidgetItem *root, int id)
{
    if (!root)
        return nullptr;
    if (idOf(root) == id)
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (QTreeWidgetItem *found = find(root->child(i), id))
            return found;
    }
    return nullptr;
}

}
