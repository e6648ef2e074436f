/*
 * Implements ContactBook over the named SQL connection. load runs a list query with its "*"
 * replaced by named columns and keeps it as m_query. importRows uses that query for its duplicate
 * lookup and exportList for its rows, so a list must be loaded first. Group deletion walks the
 * LinkGrp parent links to order the subtree deepest first, then deletes group rows and their
 * LinkMan contacts inside one transaction. Contact edits go to MemberRepository, and each
 * operation leaves its message in m_error for lastError().
 */
#include "ContactBook.h"

#include "Dataset.h"
#include "MemberExport.h"
#include "ProgramState.h"
#include "SqlRows.h"
#include "TableSource.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// A NULL column becomes an empty string rather than the text of a null variant.
QString textOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// Prepares, binds each map key as a colon-prefixed placeholder and runs forward only; any failure
// stores the driver's text in error and returns false.
bool bindAndRun(QSqlQuery &query, const QString &sql, const QVariantMap &params, QString *error)
{
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        *error = query.lastError().text();
        return false;
    }
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bindValue(u':' + it.key(), it.value());
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

ContactBook::ContactBook(const QString &connectionName)
    : m_connectionName(connectionName)
    , m_members(connectionName)
{
}

// ---- Lists ----

AddressBook::Query ContactBook::groupList(int groupId)
{
    return AddressBook::groupQuery(groupId);
}

bool ContactBook::hasCriterion(const AddressBook::SearchInput &input)
{
    return input.byName || input.byMobile || input.byCompany || input.byRemark;
}

AddressBook::Query ContactBook::searchList(const AddressBook::SearchInput &input)
{
    // Without a ticked criterion the search is the group's plain list.
    if (!hasCriterion(input))
        return groupList(input.groupId);
    AddressBook::SearchInput criteria = input;
    criteria.byBirthday = false;  // this book's search has no birthday range
    return AddressBook::searchQuery(criteria);
}

QString ContactBook::withColumns(const AddressBook::Query &query, const QString &columns)
{
    static const QString AllColumns = u"select *"_s;
    // Returns empty unless the statement begins with "select *" in any case, and callers treat
    // empty as failure. Example: "select * from LinkMan where …" with "Id, Mobile" gives "Select
    // Id, Mobile from LinkMan where …".
    if (!query.sql.startsWith(AllColumns, Qt::CaseInsensitive))
        return QString();
    return u"Select "_s + columns + query.sql.mid(AllColumns.size());
}

bool ContactBook::load(const AddressBook::Query &query, QList<ContactRow> *rows)
{
    // rows is cleared first, so a failure returns no rows or only those read before it, while
    // m_query keeps the earlier query.
    m_error.clear();
    rows->clear();
    const QString sql = withColumns(query, u"Id, Mobile, Lname, Birthday, Coname, Cotel"_s);
    if (sql.isEmpty())
        return fail(u"no contact list statement"_s);
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    if (!bindAndRun(q, sql, query.params, &m_error))
        return false;
    while (q.next()) {
        ContactRow row;
        row.id = q.value(0).toInt();
        row.mobile = textOf(q.value(1));
        row.name = textOf(q.value(2));
        row.birthday = MemberRepository::birthdayText(q.value(3));
        row.company = textOf(q.value(4));
        row.companyPhone = textOf(q.value(5));
        rows->append(row);
    }
    if (q.lastError().isValid())
        return fail(q.lastError().text());
    // Only a query read to its end becomes the list's query.
    m_query = query;
    return true;
}

// ---- Groups ----

bool ContactBook::subtreeDeepestFirst(int groupId, QList<int> *groups)
{
    m_error.clear();
    groups->clear();
    QSqlQuery q(QSqlDatabase::database(m_connectionName));
    q.setForwardOnly(true);
    // In the order the tree shows its groups.
    if (!q.exec(u"SELECT ID, ParentID FROM LinkGrp ORDER BY ID"_s))
        return fail(q.lastError().text());
    QHash<int, QList<int>> children;
    // Maps each ParentID to its child IDs, in ID order.
    while (q.next())
        children[q.value(1).toInt()].append(q.value(0).toInt());
    if (q.lastError().isValid())
        return fail(q.lastError().text());

    // seen starts with groupId, so a loop back to it or a child reached twice is pushed only once
    // and the walk always ends.
    QSet<int> seen{groupId};
    // Depth first without recursion: a node goes out after all of its children.
    struct Frame
    {
        int id;
        qsizetype next;
    };
    QList<Frame> stack{{groupId, 0}};
    while (!stack.isEmpty()) {
        // Each frame holds a group and the index of its next child. A group goes out only after
        // its last child: for groupId 1 with child 2, whose child is 3, the order is 3, 2, 1.
        Frame &top = stack.last();
        const QList<int> &kids = children.value(top.id);
        if (top.next < kids.size()) {
            const int child = kids.at(top.next++);
            if (!seen.contains(child)) {
                seen.insert(child);
                // The append may move the stack's storage, so the loop continues without using top
                // again.
                stack.append({child, 0});
            }
            continue;
        }
        groups->append(top.id);
        stack.removeLast();
    }
    return true;
}

bool ContactBook::deleteGroup(int groupId)
{
    m_error.clear();
    // One click on the root would empty the whole book.
    if (groupId == Root)
        return fail(u"the root of the book is no group"_s);
    QList<int> groups;
    if (!subtreeDeepestFirst(groupId, &groups))
        return false;
    SqlCommand deleteGroupRow(m_connectionName);
    SqlCommand deleteContactsOf(m_connectionName);
    // The transaction runs on the commands' database; each early return leaves it uncommitted.
    SqlTransaction tx(deleteGroupRow.database());
    if (!tx.isActive())
        return fail(tx.lastError());
    if (!deleteGroupRow.prepare(u"DELETE FROM LinkGrp WHERE ID = ?"_s))
        return fail(deleteGroupRow.lastError());
    if (!deleteContactsOf.prepare(u"DELETE FROM LinkMan WHERE GroupId = ?"_s))
        return fail(deleteContactsOf.lastError());
    // Deepest group first, each group's row before its contacts.
    for (int id : std::as_const(groups)) {
        deleteGroupRow.bind(0, id);
        if (!deleteGroupRow.exec())
            return fail(deleteGroupRow.lastError());
        deleteContactsOf.bind(0, id);
        if (!deleteContactsOf.exec())
            return fail(deleteContactsOf.lastError());
    }
    if (!tx.commit())
        return fail(tx.lastError());
    return true;
}

// ---- Contacts ----

std::optional<int> ContactBook::appendContact(const ContactCard &card)
{
    // The repository's error is copied even on success, so lastError() always reflects this call.
    const std::optional<int> id = m_members.append(card);
    m_error = m_members.lastError();
    return id;
}

// ---- Import ----

ContactBook::ImportOutcome ContactBook::importRows(const MemberImportMapping &mapping, int groupId,
                                                   RepeatedQuestion::Asker asker)
{
    ImportOutcome out;
    m_error.clear();
    // Every failure zeroes added and replaced and records the error, reporting the import as
    // undone.
    const auto stop = [&](const QString &error) {
        m_error = error;
        out.error = error;
        out.added = out.replaced = 0;
        return out;
    };
    // A mapping without a MOBILE column is refused before any file is opened.
    if (mapping.column(u"MOBILE"_s) < 0)
        return stop(u"联系人中的移动号码域没有相应导入域！"_s);

    MemberRowImporter importer(m_connectionName, MemberImportPolicy::addressBook());
    importer.setAsker(std::move(asker));
    // Without a loaded list nothing is a duplicate.
    if (hasList()) {
        QString error;
        if (!importer.loadListed(withColumns(m_query, u"Id, Mobile"_s), m_query.params, &error))
            return stop(error);
    }
    TableSource table;
    if (!mapping.source.open(table))
        return stop(table.errorString().isEmpty() ? u"不能打开文件！"_s : table.errorString());

    const MemberRowImporter::Outcome rows = importer.run(table, mapping, groupId);
    out.added = rows.added;
    out.replaced = rows.replaced;
    // skipped counts both invalid mobiles and rows whose duplicate the asker declined to replace.
    out.skipped = int(rows.invalidMobiles.size()) + rows.declined;
    if (!rows.error.isEmpty())
        return stop(rows.error);
    return out;
}

// ---- Export ----

QString ContactBook::existingFileRefusal(const QString &fileName)
{
    return u"文件%1已经存在，请指定新的文件名！"_s.arg(fileName);
}

bool ContactBook::exportList(const QList<MemberField> &fields, const QString &fileName, qint64 *rows)
{
    m_error.clear();
    // m_refused is set only for an existing target file, so callers can tell a refusal from a
    // failure.
    m_refused = false;
    *rows = 0;
    const QString target = fileName.trimmed();
    // Never over a file of the user's: it may hold more than this export.
    if (QFileInfo::exists(target)) {
        m_refused = true;
        return fail(existingFileRefusal(target));
    }
    if (!hasList())
        return fail(u"no contact list to export"_s);
    QStringList columns, captions;
    int birthday = -1;
    for (const MemberField &field : fields) {
        // Field names map to columns through MemberFields after upper-casing; an unknown one fails
        // the export before any file is written.
        const QString column = MemberFields::columnOf(field.fieldName.toUpper());
        if (column.isEmpty())
            return fail(u"未知的字段：%1"_s.arg(field.fieldName));
        // The birthday column's place in the chosen order, or -1 when it is not exported;
        // writeSelection receives it.
        if (column == u"Birthday")
            birthday = int(columns.size());
        columns.append(column);
        captions.append(field.caption);
    }
    if (columns.isEmpty())
        return fail(u"no field to export"_s);
    SqlRows select(m_connectionName);
    // Selects only the chosen columns, with the list query's own parameters.
    if (!select.exec(withColumns(m_query, columns.join(u", "_s)), m_query.params)) {
        m_error = select.lastError();
        return false;
    }
    MemberExport::Layout layout;
    layout.sheetName = u"sheet"_s;
    layout.birthdayAsStored = true;
    return MemberExport::writeSelection(select, captions, birthday, layout, target, rows, &m_error);
}
