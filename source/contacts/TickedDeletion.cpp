/*
 * Collects the ticked top-level rows the user agrees to delete, asking through one
 * RepeatedQuestion per call; the rows are returned, not removed.
 */
#include "TickedDeletion.h"

#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace TickedDeletion {

QList<QTreeWidgetItem *> confirm(QTreeWidget *list, int mobileColumn, const QString &group,
                                 RepeatedQuestion::Asker asker)
{
    RepeatedQuestion question(std::move(asker));
    QList<QTreeWidgetItem *> agreed;
    // Going from the last index down returns rows last first. Unticked rows are never asked about.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked)
            continue;
        const ThreeWayAnswer answer = question.ask(
            u"删除号码"_s, u"真的要从[%1]里删除号码[%2]吗？"_s.arg(group, item->text(mobileColumn)));
        if (answer.yes())
            agreed.append(item);
    }
    return agreed;
}

}
