#pragma once
// The member groups (table LinkGrp) as the member manager changes them. A group's subtree is
// the group with every group below it, followed through ParentID in the database; a chain of
// parents that loops is followed once. Deleting a subtree deletes its groups and their members
// in one transaction: all of it or nothing.

#include <QString>

#include <optional>

class GroupRepository
{
public:
    // The parent of a top-level group.
    static constexpr int TopLevel = -1;

    explicit GroupRepository(const QString &connectionName);

    // The new group's ID; nothing on failure.
    std::optional<int> add(const QString &name, int parentId);
    bool rename(int id, const QString &name);
    // Members of the subtree of groupId.
    std::optional<qint64> subtreeMemberCount(int groupId);
    bool deleteSubtree(int groupId);

    QString lastError() const { return m_error; }

private:
    QString m_connectionName;
    QString m_error;
};
