/*
 * Keeps a QTreeWidget of groups in step with the database. Each item's group ID sits in column 0
 * under Qt::UserRole, and the first top-level item is the root under which all groups hang.
 * rebuild fills the tree from AddressBook::GroupNode lists. addGroup, askAndAddGroup and
 * renameCurrent go through the shared GroupNameDialog and GroupRepository and then mirror the
 * change on the items; removeNode only drops the item.
 */
#include "GroupTreeItems.h"

#include "GroupNameDialog.h"
#include "GroupRepository.h"
#include "MemberDatabase.h"

#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace GroupTreeItems {

int idOf(const QTreeWidgetItem *item, int none)
{
    // none is returned only for a null item; an item without stored data gives 0.
    return item ? item->data(0, Qt::UserRole).toInt() : none;
}

QTreeWidgetItem *add(QTreeWidgetItem *parent, const QString &name, int id, const QIcon &icon)
{
    // Constructing with a parent item attaches the new item to it, and the parent owns it.
    auto *item = new QTreeWidgetItem(parent, QStringList{name});
    item->setData(0, Qt::UserRole, id);
    item->setIcon(0, icon);
    return item;
}

void addAll(QTreeWidgetItem *parent, const QList<AddressBook::GroupNode> &groups, const QIcon &icon)
{
    // Recursive and depth-first: each group's children hang under its own new item.
    for (const AddressBook::GroupNode &group : groups)
        addAll(add(parent, group.name, group.id, icon), group.children, icon);
}

// Pre-order search that checks the item itself first and returns the first match, or null.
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

QTreeWidgetItem *rootOf(const QTreeWidget *tree)
{
    // The root is the first top-level item; an empty tree gives null.
    return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
}

void rebuild(QTreeWidget *tree, const QString &rootCaption, int rootId, const QIcon &rootIcon,
             const QList<AddressBook::GroupNode> &groups, const QIcon &groupIcon)
{
    tree->clear();
    // The root item carries rootId like any group item, so idOf works on it too.
    QTreeWidgetItem *root = add(tree->invisibleRootItem(), rootCaption, rootId, rootIcon);
    addAll(root, groups, groupIcon);
    tree->setCurrentItem(root);
    tree->expandAll();
}

void popupMenu(QTreeWidget *tree, QMenu *menu, const QPoint &pos)
{
    // A right-click on an item makes it current so the menu acts on it; on empty space the current
    // item stays. pos is in viewport coordinates, as itemAt expects.
    if (QTreeWidgetItem *item = tree->itemAt(pos))
        tree->setCurrentItem(item);
    menu->popup(tree->viewport()->mapToGlobal(pos));
}

bool addGroup(QWidget *owner, QTreeWidget *tree, GroupRepository &groups, QTreeWidgetItem *parent, const QString &name,
              int parentId, const QIcon &icon)
{
    // The database row comes first, and the item is added only with the new ID. Returning false on
    // failure keeps the name dialog open.
    const std::optional<int> id = groups.add(name, parentId);
    if (!id) {
        MemberDatabase::showError(owner, groups.lastError());
        return false;
    }
    // A null parent places the group under the root.
    if (!parent)
        parent = rootOf(tree);
    QTreeWidgetItem *item = add(parent, name, *id, icon);
    parent->setExpanded(true);
    tree->setCurrentItem(item);
    return true;
}

void askAndAddGroup(QWidget *owner, QTreeWidget *tree, GroupRepository &groups, QTreeWidgetItem *parent, int parentId,
                    const QIcon &icon)
{
    // Capturing by reference works because askNew returns only after the dialog closes and drops
    // the callback.
    groupNameDialog()->askNew(
        [&](const QString &name) { return addGroup(owner, tree, groups, parent, name, parentId, icon); });
}

void renameCurrent(QWidget *owner, QTreeWidget *tree, GroupRepository &groups)
{
    QTreeWidgetItem *item = tree->currentItem();
    // Nothing happens without a current item or when the root is current; the root cannot be
    // renamed.
    if (!item || item == rootOf(tree))
        return;
    groupNameDialog()->askRename(item->text(0), [&](const QString &name) {
        if (!groups.rename(idOf(item), name)) {
            MemberDatabase::showError(owner, groups.lastError());
            return false;
        }
        // The item's text changes only after the database accepted the rename.
        item->setText(0, name);
        return true;
    });
}

void removeNode(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QTreeWidgetItem *parent = item->parent();
    // Signals are blocked while the item is deleted and the selection moves, so listeners on the
    // current item get no notice. The selection lands on the parent, or on the root for a
    // top-level item.
    const QSignalBlocker blocker(tree);
    delete item;
    tree->setCurrentItem(parent ? parent : rootOf(tree));
}

}
