/*
 * Reads and writes the LinkMan table for the member windows. Reads go through Dataset with named
 * parameters taken from MemberQuery::values(). The exception is the mobile walk: it uses a
 * forward-only QSqlQuery on the named connection, so each row goes to the callback without the
 * rows being kept. Writes go through SqlCommand with positional values from CardColumns and
 * cardValues. Each public call first clears m_error and sets it through fail() on a database
 * error, so lastError() describes only the last call.
 */
#include "MemberRepository.h"

#include "Dataset.h"
#include "DbDates.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// The columns the card writes, in the order of the table.
const QStringList CardColumns = {u"Mobile"_s,   u"Lname"_s,    u"Email"_s,    u"Homeaddr"_s, u"Birthday"_s,
                                 u"Coname"_s,   u"Cofax"_s,    u"Cotel"_s,    u"Coaddr"_s,   u"Codept"_s,
                                 u"Headship"_s, u"Remark"_s,   u"GroupId"_s,  u"Telphone"_s, u"StandBy1"_s,
                                 u"StandBy2"_s, u"StandBy3"_s, u"StandBy4"_s};

// The values must follow CardColumns one for one (18 each), because append and save bind by
// position. An invalid birthday becomes a null string-typed value, so NULL is stored; otherwise
// only the date part goes through DbDates::toDb and any time of day is dropped.
QVariantList cardValues(const ContactCard &card)
{
    const QVariant birthday = card.birthday.isValid() ? DbDates::toDb(card.birthday.date())
                                                      : QVariant(QMetaType::fromType<QString>());
    return {card.mobile,   card.name,  card.email,   card.homeAddress, birthday,      card.company,
            card.companyFax,    card.companyPhone,  card.companyAddress,  card.department,   card.position, card.remark,
            card.groupId,  card.telephone, card.standBy1, card.standBy2, card.standBy3, card.standBy4};
}

// A NULL column reads as an empty string rather than a null-derived text.
QString textOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

MemberRepository::MemberRepository(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

// Records the error and returns false, so callers can write "return fail(...)".
bool MemberRepository::fail(const QString &error)
{
    m_error = error;
    return false;
}

QString MemberRepository::birthdayText(const QVariant &stored)
{
    const QDate date = DbDates::dateFromDb(stored);
    return DbDates::dateText(date);
}

// ORDER BY Id keeps page contents stable between calls; LIMIT and OFFSET come from page()'s size
// and start.
QString MemberRepository::pageStatement(const MemberQuery &query)
{
    return query.select(u"Id, Mobile, Lname, Birthday, Coname, Cotel, Telphone"_s,
                        u" ORDER BY Id LIMIT :PageSize OFFSET :PageStart"_s);
}

QString MemberRepository::mobilesStatement(const MemberQuery &query)
{
    return query.select(u"Mobile"_s, u" ORDER BY Id"_s);
}

// Counts with the same WHERE and values as the page query. The count is read as a 64-bit number
// and narrowed to int.
std::optional<int> MemberRepository::count(const MemberQuery &query)
{
    m_error.clear();
    Dataset ds(m_connectionName);
    ds.setSql(query.select(u"count(*)"_s));
    const QVariantMap values = query.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ds.setParam(it.key(), it.value());
    if (!ds.open()) {
        fail(ds.lastError());
        return std::nullopt;
    }
    return int(ds.value(0).toLongLong());
}

// rows is cleared first, so it is empty after any failure.
bool MemberRepository::page(const MemberQuery &query, int page, int pageSize, QList<MemberRow> *rows)
{
    m_error.clear();
    rows->clear();
    Dataset ds(m_connectionName);
    ds.setSql(pageStatement(query));
    const QVariantMap values = query.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ds.setParam(it.key(), it.value());
    ds.setParam(u"PageSize"_s, pageSize);
    // Page 3 of 20 rows gives OFFSET 40. Page 0 or a negative page counts as 1 and gives OFFSET 0.
    // The qint64 keeps the product from overflowing int.
    ds.setParam(u"PageStart"_s, qint64(qMax(page, 1) - 1) * pageSize);
    if (!ds.open())
        return fail(ds.lastError());
    rows->reserve(ds.recordCount());
    // Columns are read by position in pageStatement's list: 0 Id, 1 Mobile, 2 Lname, 3 Birthday, 4
    // Coname, 5 Cotel, 6 Telphone.
    for (int r = 0; r < ds.recordCount(); ++r) {
        MemberRow row;
        row.id = ds.valueAt(r, 0).toInt();
        row.mobile = textOf(ds.valueAt(r, 1));
        row.name = textOf(ds.valueAt(r, 2));
        row.birthday = birthdayText(ds.valueAt(r, 3));
        row.company = textOf(ds.valueAt(r, 4));
        row.companyPhone = textOf(ds.valueAt(r, 5));
        row.phone = textOf(ds.valueAt(r, 6));
        rows->append(row);
    }
    return true;
}

// The connection must already be open; it is looked up without opening it. Forward-only mode lets
// rows stream instead of being cached.
bool MemberRepository::forEachMobile(const MemberQuery &query, const std::function<void(const QString &)> &take)
{
    m_error.clear();
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return fail(u"database connection \"%1\" is not open"_s.arg(m_connectionName));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(mobilesStatement(query)))
        return fail(q.lastError().text());
    const QVariantMap values = query.values();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindValue(u':' + it.key(), it.value());
    if (!q.exec())
        return fail(q.lastError().text());
    while (q.next())
        take(textOf(q.value(0)));
    // The loop also ends on an error, so the error is checked afterwards to tell a failed read
    // from the end of the rows.
    if (q.lastError().isValid())
        return fail(q.lastError().text());
    return true;
}

// Clears the list, then appends each number in id order; on failure the list holds whatever was
// read before the error.
bool MemberRepository::mobiles(const MemberQuery &query, QStringList *numbers)
{
    numbers->clear();
    return forEachMobile(query, [numbers](const QString &mobile) { numbers->append(mobile); });
}

// An empty result returns false with m_error still cleared, which tells a missing member apart
// from a database failure.
bool MemberRepository::find(int id, ContactCard *card)
{
    m_error.clear();
    Dataset ds(m_connectionName);
    ds.setSql(u"SELECT * FROM LinkMan WHERE Id = :Id"_s);
    ds.setParam(u"Id"_s, id);
    if (!ds.open())
        return fail(ds.lastError());
    if (ds.isEmpty())
        return false;
    ContactCard c;
    c.id = int(ds.asInteger(u"Id"_s));
    c.mobile = ds.asString(u"Mobile"_s);
    c.name = ds.asString(u"Lname"_s);
    c.email = ds.asString(u"Email"_s);
    c.homeAddress = ds.asString(u"Homeaddr"_s);
    c.birthday = ds.asDateTime(u"Birthday"_s);
    c.company = ds.asString(u"Coname"_s);
    c.companyFax = ds.asString(u"Cofax"_s);
    c.companyPhone = ds.asString(u"Cotel"_s);
    c.companyAddress = ds.asString(u"Coaddr"_s);
    c.department = ds.asString(u"Codept"_s);
    c.position = ds.asString(u"Headship"_s);
    c.remark = ds.asString(u"Remark"_s);
    c.oldGroupId = c.groupId = int(ds.asInteger(u"GroupId"_s));
    c.telephone = ds.asString(u"Telphone"_s);
    c.standBy1 = ds.asString(u"StandBy1"_s);
    c.standBy2 = ds.asString(u"StandBy2"_s);
    c.standBy3 = ds.asString(u"StandBy3"_s);
    c.standBy4 = ds.asString(u"StandBy4"_s);
    *card = c;
    return true;
}

// Builds one '?' per column, and the new id comes from lastInsertId.
std::optional<int> MemberRepository::append(const ContactCard &card)
{
    m_error.clear();
    QStringList marks;
    for (qsizetype i = 0; i < CardColumns.size(); ++i)
        marks << u"?"_s;
    SqlCommand cmd(m_connectionName);
    if (!cmd.exec(u"INSERT INTO LinkMan (%1) VALUES (%2)"_s.arg(CardColumns.join(u", "_s), marks.join(u", "_s)),
                  cardValues(card))) {
        fail(cmd.lastError());
        return std::nullopt;
    }
    return cmd.lastInsertId().toInt();
}

// The id is appended after the card values to match the final "WHERE Id = ?". When no row is
// affected, the result is false with no error.
bool MemberRepository::save(const ContactCard &card)
{
    m_error.clear();
    QStringList sets;
    for (const QString &column : CardColumns)
        sets << column + u" = ?"_s;
    QVariantList values = cardValues(card);
    values << card.id;
    SqlCommand cmd(m_connectionName);
    if (!cmd.exec(u"UPDATE LinkMan SET %1 WHERE Id = ?"_s.arg(sets.join(u", "_s)), values))
        return fail(cmd.lastError());
    return cmd.rowsAffected() > 0;
}

// An empty list succeeds without touching the database. Otherwise one prepared DELETE runs per id
// inside a single transaction, and any failure returns before commit.
bool MemberRepository::remove(const QList<int> &ids)
{
    m_error.clear();
    if (ids.isEmpty())
        return true;
    SqlCommand cmd(m_connectionName);
    SqlTransaction tx(cmd.database());
    if (!tx.isActive())
        return fail(tx.lastError());
    if (!cmd.prepare(u"DELETE FROM LinkMan WHERE Id = ?"_s))
        return fail(cmd.lastError());
    for (int id : ids) {
        cmd.bind(0, id);
        if (!cmd.exec())
            return fail(cmd.lastError());
    }
    if (!tx.commit())
        return fail(tx.lastError());
    return true;
}
