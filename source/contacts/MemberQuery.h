#pragma once
// Which members the member manager lists: the whole book or one group's own members, narrowed
// by a name and a mobile number that must be contained (literally: quotes, "%" and "_" find
// themselves) and by a birthday range that takes both of its days. The manager's current query
// is what other member windows work on: the import looks for duplicates under it, the export
// writes its rows.

#include <QDate>
#include <QString>
#include <QVariantMap>

class MemberQuery
{
public:
    // The root of the tree, -1, stands for the whole book (members of vanished groups too).
    static constexpr int WholeBook = -1;

    MemberQuery() = default;
    static MemberQuery group(int groupId);

    int groupId() const { return m_groupId; }
    QString name() const { return m_name; }
    QString mobile() const { return m_mobile; }
    bool hasBirthdayRange() const { return m_from.isValid() && m_to.isValid(); }
    QDate birthdayFrom() const { return m_from; }
    QDate birthdayTo() const { return m_to; }

    // Empty texts set no condition; they are taken trimmed.
    void setName(const QString &name) { m_name = name.trimmed(); }
    void setMobile(const QString &mobile) { m_mobile = mobile.trimmed(); }
    void setBirthdayRange(const QDate &from, const QDate &to);
    void clearBirthdayRange();

    // " WHERE ..." with named placeholders, or empty when every member is wanted, and the
    // values to bind to them.
    QString whereClause() const;
    QVariantMap values() const;
    // "SELECT <columns> FROM LinkMan<where><tail>".
    QString select(const QString &columns, const QString &tail = QString()) const;

    bool operator==(const MemberQuery &other) const = default;

private:
    int m_groupId = WholeBook;
    QString m_name;
    QString m_mobile;
    QDate m_from;
    QDate m_to;
};

// The search bar's texts turned into a query, with the refusals the manager shows.
struct MemberSearchInput
{
    QString name;
    QString mobile;
    QString birthdayFrom;  // the range boxes' texts; both empty: no range
    QString birthdayTo;
};

struct MemberSearchRefusal
{
    QString message;  // shown in a box captioned "提示"
    QString logText;  // logged at error level when not empty
};

// False with the refusal when the texts do not make a search; otherwise *query is the group's
// query narrowed by them.
bool buildMemberSearch(int groupId, const MemberSearchInput &input, MemberQuery *query,
                       MemberSearchRefusal *refusal);
