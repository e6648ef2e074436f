/*
 * Holds the address book's logic with no controls. loadGroups walks the group tree depth-first
 * through one shared LinkGrp dataset, which is reopened with ":ParentID" bound for each level. The
 * query builders return a statement with its named values for the caller to run. pageCount and
 * clampPage turn a row count and a wanted page into the page actually shown.
 */
#include "AddressBook.h"

#include "Dataset.h"
#include "DbDates.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace AddressBook {

namespace {

// path holds the ids from the root down to this level. A node already on it keeps no children. For
// example, a group 5 whose parent is 5 is listed under 5 but not opened again.
QList<GroupNode> loadLevel(Dataset *linkGrp, int parentId, QSet<int> &path)
{
    QList<GroupNode> nodes;
    linkGrp->close();
    linkGrp->setParam(u"ParentID"_s, parentId);
    // A failed open ends this branch with no rows; no error is passed up.
    if (!linkGrp->open())
        return nodes;
    // The dataset is reopened by every level below, so this level's rows are read first.
    for (bool more = linkGrp->first(); more && !linkGrp->eof(); more = linkGrp->next())
        nodes.append(GroupNode{int(linkGrp->asInteger(u"ID"_s)), linkGrp->asString(u"GroupName"_s), {}});
    for (GroupNode &node : nodes) {
        if (path.contains(node.id))
            continue;
        path.insert(node.id);
        node.children = loadLevel(linkGrp, node.id, path);
        // Removed again after its branch, so the same id under another branch is still followed.
        path.remove(node.id);
    }
    return nodes;
}

} // namespace

QList<GroupNode> loadGroups(Dataset *linkGrp, int parentId)
{
    QSet<int> path{parentId};
    return loadLevel(linkGrp, parentId, path);
}

Query groupQuery(int groupId)
{
    // The whole book binds nothing.
    if (groupId == -1)
        return Query{u"Select * From LinkMan order by id"_s, {}};
    return Query{u"select * from LinkMan where GroupId=:GroupId order by id"_s, {{u"GroupId"_s, groupId}}};
}

QString likePrefix(const QString &value)
{
    QString escaped = value;
    // Backslashes are doubled first, so the escapes added for '%' and '_' are not doubled too. For
    // example, a\b_5% becomes a\\b\_5\%%.
    escaped.replace(u"\\"_s, u"\\\\"_s);
    escaped.replace(u"%"_s, u"\\%"_s);
    escaped.replace(u"_"_s, u"\\_"_s);
    return escaped + u'%';
}

Query searchQuery(const SearchInput &input)
{
    QStringList conditions;
    QVariantMap params;
    if (input.groupId != -1) {
        conditions << u"GroupId=:GroupId"_s;
        params.insert(u"GroupId"_s, input.groupId);
    }
    auto addText = [&](bool on, const QString &column, const QString &value) {
        if (!on)
            return;
        // The column also names its parameter, so Lname binds ":Lname".
        const QString name = column;
        if (input.exact) {
            conditions << column + u"=:"_s + name;
            params.insert(name, value.trimmed());
        } else {
            // The escape character matches the one that likePrefix uses.
            conditions << column + u" like :"_s + name + u" escape '\\'"_s;
            params.insert(name, likePrefix(value.trimmed()));
        }
    };
    addText(input.byName, u"Lname"_s, input.name);
    addText(input.byMobile, u"Mobile"_s, input.mobile);
    addText(input.byCompany, u"Coname"_s, input.company);
    addText(input.byRemark, u"Remark"_s, input.remark);
    if (input.byBirthday) {
        // Birthdays are stored as dates, some with a midnight time: the day part is compared.
        conditions << u"substr(Birthday,1,10)>=:Birthday0 and substr(Birthday,1,10)<=:Birthday1"_s;
        // Both ends are bound as date text and compared as text with the first ten characters of
        // Birthday.
        params.insert(u"Birthday0"_s, input.birthdayFrom.toString(QString::fromUtf16(DbDates::DateFormat)));
        params.insert(u"Birthday1"_s, input.birthdayTo.toString(QString::fromUtf16(DbDates::DateFormat)));
    }
    // A query with empty sql; the caller must not run it.
    if (conditions.isEmpty())
        return Query{};
    return Query{u"Select * From LinkMan Where "_s + conditions.join(u" and "_s) + u" order by id "_s, params};
}

int pageCount(int rows, int pageSize)
{
    if (rows <= 0 || pageSize <= 0)
        return 1;
    // Rounds up. For example, 45 rows at 20 a page gives (45 + 19) / 20 = 3; no rows still gives
    // 1.
    return (rows + pageSize - 1) / pageSize;
}

int clampPage(int page, int pages)
{
    if (page < 1)
        page = 1;
    // With 3 pages, page 0 becomes 1 and page 5 becomes 3.
    return page > pages ? pages : page;
}

} // namespace AddressBook
