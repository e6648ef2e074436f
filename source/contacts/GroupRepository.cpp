/*
 * Changes and queries the LinkGrp group table and the LinkMan members on one named connection.
 * Each call clears lastError first and fills it on failure. The subtree queries share one
 * recursive CTE, seeded with the GroupId parameter, that collects the group and every descendant
 * through ParentID. The count and both deletes prepend it to their own statement.
 */
#include "GroupRepository.h"

#include "Dataset.h"

using namespace Qt::StringLiterals;

namespace {

// UNION (not UNION ALL) keeps each group once, so a loop of parents ends.
const QString Subtree = u"WITH RECURSIVE subtree(id) AS (SELECT :GroupId UNION "
                        u"SELECT g.ID FROM LinkGrp g JOIN subtree s ON g.ParentID = s.id) "_s;

} // namespace

GroupRepository::GroupRepository(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

std::optional<int> GroupRepository::add(const QString &name, int parentId)
{
    m_error.clear();
    SqlCommand cmd(m_connectionName);
    if (!cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, ?)"_s, QVariantList{name, parentId})) {
        m_error = cmd.lastError();
        return std::nullopt;
    }
    // The database's ID for the inserted row; parentId is stored as given, without a check that it
    // exists.
    return cmd.lastInsertId().toInt();
}

bool GroupRepository::rename(int id, const QString &name)
{
    m_error.clear();
    SqlCommand cmd(m_connectionName);
    // An id that matches no row still returns true.
    if (!cmd.exec(u"UPDATE LinkGrp SET GroupName = ? WHERE ID = ?"_s, QVariantList{name, id})) {
        m_error = cmd.lastError();
        return false;
    }
    return true;
}

std::optional<qint64> GroupRepository::subtreeMemberCount(int groupId)
{
    m_error.clear();
    Dataset ds(m_connectionName);
    ds.setSql(Subtree + u"SELECT count(*) FROM LinkMan WHERE GroupId IN (SELECT id FROM subtree)"_s);
    ds.setParam(u"GroupId"_s, groupId);
    if (!ds.open()) {
        m_error = ds.lastError();
        return std::nullopt;
    }
    // The single count column of the single result row.
    return ds.value(0).toLongLong();
}

bool GroupRepository::deleteSubtree(int groupId)
{
    m_error.clear();
    SqlCommand cmd(m_connectionName);
    // The transaction is on the same database as cmd, so both deletes commit together.
    SqlTransaction tx(cmd.database());
    if (!tx.isActive()) {
        m_error = tx.lastError();
        return false;
    }
    // Members first: the groups still tell which members belong to the subtree.
    const QVariantMap id{{u"GroupId"_s, groupId}};
    if (!cmd.exec(Subtree + u"DELETE FROM LinkMan WHERE GroupId IN (SELECT id FROM subtree)"_s, id)
        || !cmd.exec(Subtree + u"DELETE FROM LinkGrp WHERE ID IN (SELECT id FROM subtree)"_s, id)) {
        m_error = cmd.lastError();
        return false;
    }
    if (!tx.commit()) {
        m_error = tx.lastError();
        return false;
    }
    return true;
}
