#pragma once
// Test helpers for the member book: statements on the data module's connection, members and
// groups written straight into the tables, and typing any character into a widget.

#include <QString>
#include <QVariant>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace MemberFixture {

// A NULL text value.
QVariant nullText();
QString connection();
bool exec(const QString &sql, const QVariantList &values = {});
// The first column of the first row; invalid when there is none or the statement fails.
QVariant scalar(const QString &sql, const QVariantList &values = {});
// The new member's id, -1 on failure.
int addMember(const QString &name, const QVariant &mobile, int group, const QVariant &birthday = nullText());
// count members named prefix + 0.. with mobiles 13000000000 + 0.., in one transaction.
bool addMembers(int count, int group, const QString &prefix = QStringLiteral("m"));
bool addGroup(int id, const QString &name, int parent);
// Types each character as a key press, Chinese ones included.
void typeText(QWidget *w, const QString &text);
// The node of a group tree that carries the group id, anywhere in the tree.
QTreeWidgetItem *groupItem(QTreeWidget *tree, int id);

}
