#pragma once
// The compose window's address book apart from its controls: the group tree read from
// LinkGrp, the search over LinkMan with every value bound, and the paging of the contacts.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Dataset;

namespace AddressBook {

// One group of the tree, its sub-groups in query order.
struct GroupNode
{
    int id = -1;
    QString name;
    QList<GroupNode> children;
};

// The sub-groups of parentId, recursively, read through the LinkGrp query (":ParentID").
// A group that names itself or an ancestor as parent is not followed again.
QList<GroupNode> loadGroups(Dataset *linkGrp, int parentId);

// The statement of a group's contacts (the root -1 stands for the whole book).
struct Query
{
    QString sql;
    QVariantMap params;
};
Query groupQuery(int groupId);

struct SearchInput
{
    int groupId = -1;
    bool exact = false;  // "完全匹配"; otherwise the field begins with the value
    bool byName = false;
    QString name;
    bool byMobile = false;
    QString mobile;
    bool byCompany = false;
    QString company;
    bool byRemark = false;
    QString remark;
    bool byBirthday = false;
    QDate birthdayFrom;
    QDate birthdayTo;
};
// Empty sql when no condition was chosen. Values are trimmed and bound; "%", "_" and the
// escape character in a value match themselves.
Query searchQuery(const SearchInput &input);
// A value as a "begins with" LIKE pattern with '\' as the escape character.
QString likePrefix(const QString &value);

// Pages of pageSize rows, at least one.
int pageCount(int rows, int pageSize);
// The page actually shown for a wanted page: 0 becomes 1, above the count the last one.
int clampPage(int page, int pages);

} // namespace AddressBook
