/*
 * Turns a member query into SQL text and the values to bind to it. whereClause and values test the
 * same conditions in the same order, so each placeholder the clause names gets exactly one value.
 * select puts the clause after "FROM LinkMan". buildMemberSearch checks the search bar's birthday
 * texts before it builds a group's query; when they make no range, it fills the refusal instead.
 */
#include "MemberQuery.h"

#include "AddressBook.h"
#include "DbDates.h"
#include "ShortDate.h"

#include <QStringList>

using namespace Qt::StringLiterals;

MemberQuery MemberQuery::group(int groupId)
{
    MemberQuery q;
    q.m_groupId = groupId;
    return q;
}

// The dates are stored as given; hasBirthdayRange needs both to be valid, so an invalid date on
// either side drops the whole range condition.
void MemberQuery::setBirthdayRange(const QDate &from, const QDate &to)
{
    m_from = from;
    m_to = to;
}

void MemberQuery::clearBirthdayRange()
{
    m_from = m_to = QDate();
}

// Bound dates use DbDates::DateFormat, the same text the range condition compares against the
// first ten characters of the stored column.
static QString dateValue(const QDate &date)
{
    return date.toString(QStringView(DbDates::DateFormat));
}

// Conditions are joined with AND. For example, group 5 with name "li" gives " WHERE GroupId =
// :GroupId AND Lname LIKE :Lname ESCAPE '\'".
QString MemberQuery::whereClause() const
{
    QStringList conditions;
    if (m_groupId != WholeBook)
        conditions << u"GroupId = :GroupId"_s;
    if (!m_name.isEmpty())
        conditions << u"Lname LIKE :Lname ESCAPE '\\'"_s;
    if (!m_mobile.isEmpty())
        conditions << u"Mobile LIKE :Mobile ESCAPE '\\'"_s;
    if (hasBirthdayRange()) {
        // Stored birthdays are dates, some with a time of day: their day is compared.
        conditions << u"substr(Birthday, 1, 10) BETWEEN :BirthdayFrom AND :BirthdayTo"_s;
        // The old engine's day 0 is "no birthday", never a birthday inside a range.
        if (m_from <= DbDates::zeroDate() && m_to >= DbDates::zeroDate())
            conditions << u"substr(Birthday, 1, 10) <> :NoBirthday"_s;
    }
    // With no conditions, select() yields a plain "SELECT ... FROM LinkMan" over every row.
    if (conditions.isEmpty())
        return QString();
    return u" WHERE "_s + conditions.join(u" AND "_s);
}

// Keys carry no leading colon; forEachMobile adds it when binding.
QVariantMap MemberQuery::values() const
{
    QVariantMap v;
    if (m_groupId != WholeBook)
        v.insert(u"GroupId"_s, m_groupId);
    // "Contains": the text between two wildcards, its own wildcards escaped.
    if (!m_name.isEmpty())
        v.insert(u"Lname"_s, QString(u'%' + AddressBook::likePrefix(m_name)));
    if (!m_mobile.isEmpty())
        v.insert(u"Mobile"_s, QString(u'%' + AddressBook::likePrefix(m_mobile)));
    if (hasBirthdayRange()) {
        v.insert(u"BirthdayFrom"_s, dateValue(m_from));
        v.insert(u"BirthdayTo"_s, dateValue(m_to));
        // This is the same test as in whereClause, so :NoBirthday is bound exactly when the clause
        // names it.
        if (m_from <= DbDates::zeroDate() && m_to >= DbDates::zeroDate())
            v.insert(u"NoBirthday"_s, dateValue(DbDates::zeroDate()));
    }
    return v;
}

QString MemberQuery::select(const QString &columns, const QString &tail) const
{
    return u"SELECT "_s + columns + u" FROM LinkMan"_s + whereClause() + tail;
}

// The range texts are trimmed. If either is non-empty, a range is wanted and both must be given
// and parse. For example, a start with a blank end is refused with the missing-end message. *query
// is written only on success.
bool buildMemberSearch(int groupId, const MemberSearchInput &input, MemberQuery *query, MemberSearchRefusal *refusal)
{
    const QString start = input.birthdayFrom.trimmed();
    const QString end = input.birthdayTo.trimmed();
    MemberQuery q = MemberQuery::group(groupId);
    if (!start.isEmpty() || !end.isEmpty()) {
        // Fills the refusal only when the caller passed one, and always yields false so each check
        // can return it directly.
        auto refuse = [refusal](const QString &message, const QString &logText = QString()) {
            if (refusal)
                *refusal = MemberSearchRefusal{message, logText};
            return false;
        };
        if (start.isEmpty())
            return refuse(u"请指定生日查询的起始日期！"_s);
        if (end.isEmpty())
            return refuse(u"请指定生日查询的截止日期！"_s);
        QString error;
        const std::optional<QDate> from = ShortDate::parse(start, &error);
        if (!from) {
            return refuse(u"所指定的生日查询起始日期格式不正确！"_s,
                          u"Code:70201,执行[TFrm_MemberManager.BtnSearchClick],指定生日查询起始日期时发生错误,"_s + error);
        }
        // The same error string is reused; the second parse's message goes into the end date's log
        // text.
        const std::optional<QDate> to = ShortDate::parse(end, &error);
        if (!to) {
            return refuse(u"所指定的生日查询截止日期格式不正确！"_s,
                          u"Code:71301,执行[TFrm_MemberManager.BtnSearchClick],指定生日查询截止日期时发生错误,"_s + error);
        }
        // Equal days pass, and BETWEEN then matches that single day.
        if (*from > *to)
            return refuse(u"生日查询的起始日期不能晚于截止日期！"_s);
        q.setBirthdayRange(*from, *to);
    }
    // The name and mobile are set last and are trimmed by their setters.
    q.setName(input.name);
    q.setMobile(input.mobile);
    *query = q;
    return true;
}
