#pragma once
// The members (table LinkMan) as the member windows read and write them: counts and pages of a
// query in id order, a query's mobile numbers read one after the other, one member by id, and
// the writes of the card and of the delete. Every value is bound; a delete of many members is
// one transaction. Birthdays go through DbDates: no birthday is NULL.

#include "MemberQuery.h"
#include "ProgramState.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One row of the member list: the columns it shows.
struct MemberRow
{
    int id = 0;
    QString mobile;
    QString name;
    QString company;
    QString phone;          // Telphone
    QString companyPhone;   // Cotel
    QString birthday;       // "yyyy-MM-dd", empty for none (NULL, day 0 or no date at all)
};

class MemberRepository
{
public:
    explicit MemberRepository(const QString &connectionName);

    // Nothing on failure; lastError() says why.
    std::optional<int> count(const MemberQuery &query);
    // Page `page` (from 1) of pageSize rows in id order.
    bool page(const MemberQuery &query, int page, int pageSize, QList<MemberRow> *rows);
    // Every mobile number of the query in id order, empty ones included, handed over one at a
    // time without holding the rows.
    bool forEachMobile(const MemberQuery &query, const std::function<void(const QString &mobile)> &take);
    bool mobiles(const MemberQuery &query, QStringList *numbers);

    // The member with this id into *card (every column; oldGroupId and groupId both take its
    // group; groupName is left to the caller). False with an empty lastError() when there is
    // no such member.
    bool find(int id, ContactCard *card);
    // The new member's id.
    std::optional<int> append(const ContactCard &card);
    // Writes the card over the member card.id. False with an empty lastError() when that member
    // is gone.
    bool save(const ContactCard &card);
    // All of them or none.
    bool remove(const QList<int> &ids);

    QString lastError() const { return m_error; }

    static QString birthdayText(const QVariant &stored);
    // The statements behind page() (with :PageSize and :PageStart besides the query's values)
    // and forEachMobile().
    static QString pageStatement(const MemberQuery &query);
    static QString mobilesStatement(const MemberQuery &query);

private:
    bool fail(const QString &error);

    QString m_connectionName;
    QString m_error;
};
