#pragma once
// The delete walk both contact lists share: every ticked row, from the last to the first, is
// put to the asker ("删除号码"); "以后都依次操作" answers the rest of the walk.

#include "RepeatedQuestion.h"

#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace TickedDeletion {

// The ticked rows answered "是", last row first; group names the list in the question.
QList<QTreeWidgetItem *> confirm(QTreeWidget *list, int mobileColumn, const QString &group,
                                 RepeatedQuestion::Asker asker);

}
