#pragma once
// The old address book apart from its windows. It keeps its own contact list and the query that
// loaded it (a group's contacts, the whole book, or a search), never the member manager's: the
// duplicate lookup of its import and the rows of its export are those of this list. Every value
// is bound; contacts are addressed by Id. A group delete, an import and a contact delete each run
// in one transaction.

#include "AddressBook.h"
#include "MemberImport.h"
#include "MemberRepository.h"
#include "RepeatedQuestion.h"

#include <QList>
#include <QString>
#include <QStringList>

// One row of the list: the contact's Id and the texts of its five columns.
struct ContactRow
{
    int id = 0;
    QString mobile;
    QString name;
    QString birthday;  // "yyyy-MM-dd"; empty for none, for day 0 and for text that is no date
    QString company;
    QString companyPhone;
};

class ContactBook
{
public:
    // The root of the tree, the whole book.
    static constexpr int Root = -1;

    explicit ContactBook(const QString &connectionName);

    // The plain list of a group, or of the whole book for the root.
    static AddressBook::Query groupList(int groupId);
    // The search's statement; without a ticked criterion the plain list of the group.
    static AddressBook::Query searchList(const AddressBook::SearchInput &input);
    static bool hasCriterion(const AddressBook::SearchInput &input);
    // The statement of a query with its "*" replaced by columns (names from this code only).
    static QString withColumns(const AddressBook::Query &query, const QString &columns);

    // Runs the query in one pass and makes it the list's query. On failure the list's query
    // stays what it was.
    bool load(const AddressBook::Query &query, QList<ContactRow> *rows);
    AddressBook::Query listQuery() const { return m_query; }
    bool hasList() const { return !m_query.sql.isEmpty(); }

    // The groups to delete for groupId: the deepest first, every group after all of its
    // descendants, groupId last. A parent chain that loops is followed once.
    bool subtreeDeepestFirst(int groupId, QList<int> *groups);
    // Deletes the group, every group below it and their contacts, deepest first, each group's
    // row and then its contacts, all in one transaction. The root is refused.
    bool deleteGroup(int groupId);

    // The contact and the group rename go through the member book's own repositories.
    bool findContact(int id, ContactCard *card) { return keep(m_members.find(id, card), m_members.lastError()); }
    std::optional<int> appendContact(const ContactCard &card);
    // False with an empty lastError() when the contact is gone.
    bool saveContact(const ContactCard &card) { return keep(m_members.save(card), m_members.lastError()); }
    bool deleteContacts(const QList<int> &ids) { return keep(m_members.remove(ids), m_members.lastError()); }

    struct ImportOutcome
    {
        int added = 0;
        int replaced = 0;
        int skipped = 0;  // invalid or missing numbers, and duplicates not replaced
        QString error;    // set when the import was undone
    };
    // Imports the mapped rows into groupId. A row whose mobile is no valid number is skipped
    // without a report. A number already in the list (without case; rows added by this import
    // count too) is put to the asker; "是" copies the row's non-empty mapped values and the
    // group over the contact. Otherwise a contact is added with them. All rows or none.
    ImportOutcome importRows(const MemberImportMapping &mapping, int groupId, RepeatedQuestion::Asker asker);

    // Writes the list's rows to fileName: .txt, .csv or any other name as text, .xls and .xlsx as
    // a workbook with the sheet "sheet"; fields are the chosen columns with their captions; the
    // birthday goes as stored. The refusals (an existing file, no list) come first and leave
    // every file as it was.
    bool exportList(const QList<MemberField> &fields, const QString &fileName, qint64 *rows);

    QString lastError() const { return m_error; }
    // The last export was refused for its file name (not failed): lastError() is the message.
    bool exportRefused() const { return m_refused; }

    // The text the old book shows for a refused export.
    static QString existingFileRefusal(const QString &fileName);

private:
    bool keep(bool ok, const QString &error)
    {
        m_error = error;
        return ok;
    }
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    QString m_connectionName;
    MemberRepository m_members;
    AddressBook::Query m_query;
    QString m_error;
    bool m_refused = false;
};
