// The member book apart from its windows: the member query with its search texts, the member
// and group repositories over a real database, the card's checks and the repeated question.

#include "CustomFieldCaptions.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "GroupRepository.h"
#include "MemberCardRules.h"
#include "MemberFixture.h"
#include "MemberQuery.h"
#include "MemberRepository.h"
#include "ProgramState.h"
#include "RepeatedQuestion.h"
#include "ShortDate.h"
#include "TestFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

// Lets ThreeWayChoice values be held in a QVariant, as Qt's test data and meta-type system need.
Q_DECLARE_METATYPE(ThreeWayChoice)

namespace {

using namespace MemberFixture;

// The fixture's connection name. Repositories and ad-hoc queries look the database up by this name
// through QSqlDatabase::database.
QString conn()
{
    return connection();
}

// The fixture's null value as a QVariant, so rows can bind it straight into a column, as
// rowsOfBadData does for a missing birthday.
const QVariant Null = nullText();

} // namespace

class TestMembers : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Created once, on the first init, and kept for the whole run. Every case goes through this
    // same connection.
    std::unique_ptr<DataModule> m_dm;

    // Names of the members a query lists, in its order.
    QStringList names(const MemberQuery &query)
    {
        QStringList result;
        QSqlQuery q(QSqlDatabase::database(conn()));
        // select builds the statement for the asked-for column with the given suffix, and values()
        // supplies its named parameters, each bound under ':' plus its key. A failed exec returns
        // a one-entry list holding the error, so QCOMPARE shows the SQL error instead of a bare
        // mismatch.
        q.prepare(query.select(u"Lname"_s, u" ORDER BY Id"_s));
        const QVariantMap values = query.values();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q.bindValue(u':' + it.key(), it.value());
        if (!q.exec())
            return {u"error: "_s + q.lastError().text()};
        while (q.next())
            result << q.value(0).toString();
        return result;
    }

private slots:
    void initTestCase()
    {
        // Program-wide patterns that cardChecks depends on. "13800138000" matches the first (1,
        // then 3 to 9, then nine digits) and "010123456789" the second (0, then eleven digits),
        // while "1380013800" has only ten digits and matches neither.
        MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
        XltRegExpr.setExpression(u"^0\\d{11}$"_s);
    }

    void init()
    {
        // One database for the whole run, emptied before each case.
        if (!m_dm) {
            m_folder = std::make_unique<TestFolder>();
            // The folder provides the file as data.~db. DataModule is built only after the rename,
            // so it finds the file as data.mdb.
            QVERIFY(QFile::rename(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
            m_dm = std::make_unique<DataModule>();
            QVERIFY2(m_dm->isConnected(), qPrintable(m_dm->connectError()));
            // The schema is upgraded once, before any case touches LinkMan, LinkGrp or
            // CustomerField.
            UpgradeLocalDatabase(m_dm->Conn());
        }
        // Cases create triggers such as refuse_c to inject failures, and one left behind would
        // refuse deletes in later cases. The names are collected first and dropped only after the
        // SELECT has finished, so the schema is not changed while sqlite_master is being read.
        QSqlQuery triggers(m_dm->Conn());
        QStringList names;
        QVERIFY(triggers.exec(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('LinkMan', 'LinkGrp')"_s));
        while (triggers.next())
            names << triggers.value(0).toString();
        for (const QString &name : std::as_const(names))
            QVERIFY(exec(u"DROP TRIGGER "_s + name));
        QVERIFY(exec(u"DELETE FROM LinkMan"_s));
        QVERIFY(exec(u"DELETE FROM LinkGrp"_s));
        // Resets every caption to a known text. 'StandBy' is seven characters, so substr from 8
        // keeps the number: 'StandBy2' becomes "自定义2", which customCaptions expects.
        QVERIFY(exec(u"UPDATE CustomerField SET FieldCustomerCaption = '自定义' || substr(FieldName, 8)"_s));
    }

    void cleanupTestCase()
    {
        m_dm.reset();
        m_folder.reset();
    }

    // ---- The query ----

    void queryFinds_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        // An invalid date stands for no birthday range. queryFinds sets a range only when the
        // start is valid.
        const QDate none;
        // Group -1 lists everyone, including "lost" in group 99. Group 10 lists only rows whose
        // GroupId is 10, so "sub" in group 11 is left out.
        QTest::newRow("whole book, vanished group included")
            << -1 << QString() << QString() << none << none
            << QStringList{u"O'Brien"_s, u"100%"_s, u"100x"_s, u"a_b"_s, u"axb"_s, u"sub"_s, u"lost"_s,
                           u"jan01"_s, u"jan31"_s, u"feb01"_s, u"old"_s, u"zero"_s};
        QTest::newRow("a group's own members only") << 10 << QString() << QString() << none << none
                                                    << QStringList{u"O'Brien"_s, u"100%"_s, u"100x"_s, u"a_b"_s, u"axb"_s};
        QTest::newRow("apostrophe") << 10 << u"O'Br"_s << QString() << none << none << QStringList{u"O'Brien"_s};
        // The search text is matched literally: "100%" does not also find "100x", and "a_b" does
        // not find "axb", as LIKE wildcards would.
        QTest::newRow("percent is literal") << -1 << u"100%"_s << QString() << none << none << QStringList{u"100%"_s};
        QTest::newRow("underscore is literal") << -1 << u"a_b"_s << QString() << none << none << QStringList{u"a_b"_s};
        // The blanks are trimmed and "x" is matched anywhere in the name.
        QTest::newRow("contains, trimmed") << -1 << u" x "_s << QString() << none << none
                                           << QStringList{u"100x"_s, u"axb"_s};
        // The mobile is matched as a substring too: "lost" has 138 in the middle of 15813800007,
        // while "100%" with 13900000002 is left out.
        QTest::newRow("mobile 138 at the root") << -1 << QString() << u"138"_s << none << none
                                                << QStringList{u"O'Brien"_s, u"100x"_s, u"sub"_s, u"lost"_s};
        // "jan31" is stored with a time of day and is still inside an end of 2000-01-31. "feb01"
        // is outside.
        QTest::newRow("range, both ends inclusive")
            << -1 << QString() << QString() << QDate(2000, 1, 1) << QDate(2000, 1, 31)
            << QStringList{u"jan01"_s, u"jan31"_s};
        // January 1990 returns only "old", not the January 2000 members, so the range is not
        // compared by month and day alone.
        QTest::newRow("range compares the year") << -1 << QString() << QString() << QDate(1990, 1, 1)
                                                 << QDate(1990, 1, 31) << QStringList{u"old"_s};
        // "zero" is stored as 1899-12-30, which this range covers, yet nothing is found, because
        // that value counts as no birthday.
        QTest::newRow("day 0 is no birthday") << -1 << QString() << QString() << QDate(1899, 1, 1)
                                              << QDate(1900, 1, 1) << QStringList();
        // Group 20 with "jan" leaves jan01 and jan31, and a start of 2 January drops jan01.
        QTest::newRow("group, name and range") << 20 << u"jan"_s << QString() << QDate(2000, 1, 2)
                                               << QDate(2000, 12, 31) << QStringList{u"jan31"_s};
    }

    void queryFinds()
    {
        QFETCH(int, group);
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        addMember(u"O'Brien"_s, u"13800000001"_s, 10);
        addMember(u"100%"_s, u"13900000002"_s, 10);
        addMember(u"100x"_s, u"13813800003"_s, 10);
        addMember(u"a_b"_s, u"13900000004"_s, 10);
        addMember(u"axb"_s, u"13900000005"_s, 10);
        addMember(u"sub"_s, u"13800000006"_s, 11);
        addMember(u"lost"_s, u"15813800007"_s, 99);
        addMember(u"jan01"_s, QString(), 20, u"2000-01-01"_s);
        addMember(u"jan31"_s, QString(), 20, u"2000-01-31 00:00:00"_s);
        addMember(u"feb01"_s, QString(), 20, u"2000-02-01"_s);
        addMember(u"old"_s, Null.toString(), 20, u"1990-01-15"_s);
        addMember(u"zero"_s, QString(), 20, u"1899-12-30 00:00:00"_s);
        MemberQuery q = MemberQuery::group(group);
        q.setName(name);
        q.setMobile(mobile);
        if (from.isValid())
            q.setBirthdayRange(from, to);
        QCOMPARE(names(q), expected);
        // The count agrees with the rows.
        MemberRepository members(conn());
        // count returns an optional, and it must equal the number of rows the same query lists.
        QCOMPARE(members.count(q), std::optional<int>(int(expected.size())));
    }

    void searchTexts_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logCode");
        QTest::addColumn<QDate>("rangeFrom");
        QTest::addColumn<QDate>("rangeTo");
        // Blanks alone count as an empty end, and two empty ends mean no range. When only one end
        // is given, the user gets a message and no log text.
        QTest::newRow("no range") << u"  "_s << QString() << QString() << QString() << QDate() << QDate();
        QTest::newRow("only the end") << QString() << u"2000-01-31"_s << u"请指定生日查询的起始日期！"_s << QString()
                                      << QDate() << QDate();
        QTest::newRow("only the start") << u"2000-01-01"_s << QString() << u"请指定生日查询的截止日期！"_s << QString()
                                        << QDate() << QDate();
        // Malformed ends produce both a message and a log text beginning with a code. A start
        // after the end produces only a message.
        QTest::newRow("start cut to no date") << u"2000-01-"_s << u"2000-01-31"_s
                                              << u"所指定的生日查询起始日期格式不正确！"_s << u"Code:70201,"_s
                                              << QDate() << QDate();
        QTest::newRow("end no date") << u"2000-01-01"_s << u"2000-1"_s << u"所指定的生日查询截止日期格式不正确！"_s
                                     << u"Code:71301,"_s << QDate() << QDate();
        QTest::newRow("start after end") << u"2000-02-01"_s << u"2000-01-31"_s
                                         << u"生日查询的起始日期不能晚于截止日期！"_s << QString() << QDate() << QDate();
        // A day written with one digit still parses, so "2000-01-1" is the first of January.
        QTest::newRow("start shortened by Backspace") << u"2000-01-1"_s << u"2000-01-31"_s << QString() << QString()
                                                      << QDate(2000, 1, 1) << QDate(2000, 1, 31);
        QTest::newRow("one day") << u"2000-01-31"_s << u" 2000-01-31 "_s << QString() << QString()
                                 << QDate(2000, 1, 31) << QDate(2000, 1, 31);
    }

    void searchTexts()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(QString, logCode);
        QFETCH(QDate, rangeFrom);
        QFETCH(QDate, rangeTo);
        MemberQuery q;
        MemberSearchRefusal refusal;
        // On refusal it returns false and fills refusal. On success it fills the query with group
        // 7 and the name "n", plus the range when one is given.
        const bool ok = buildMemberSearch(7, MemberSearchInput{u"n"_s, u"1"_s, from, to}, &q, &refusal);
        QCOMPARE(ok, message.isEmpty());
        if (!ok) {
            QCOMPARE(refusal.message, message);
            // Only a prefix as long as logCode is compared. For rows with no code, left(0) is
            // empty, so those rows leave the log text unchecked.
            QCOMPARE(refusal.logText.left(logCode.size()), logCode);
            if (!logCode.isEmpty())
                QVERIFY(refusal.logText.contains(u"执行[TFrm_MemberManager.BtnSearchClick]"_s));
            return;
        }
        QCOMPARE(q.groupId(), 7);
        QCOMPARE(q.name(), u"n"_s);
        QCOMPARE(q.birthdayFrom(), rangeFrom);
        QCOMPARE(q.birthdayTo(), rangeTo);
        QCOMPARE(q.hasBirthdayRange(), rangeFrom.isValid());
    }

    void shortDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("full") << u"2000-01-31"_s << QDate(2000, 1, 31);
        QTest::newRow("one-digit day") << u"2000-01-1"_s << QDate(2000, 1, 1);
        QTest::newRow("one-digit month") << u"2000-1-15"_s << QDate(2000, 1, 15);
        QTest::newRow("two-digit year") << u"24-05-06"_s << QDate(2024, 5, 6);
        QTest::newRow("two-digit year of the last century") << u"99-05-06"_s << QDate(1999, 5, 6);
        QTest::newRow("blanks around") << u" 2000-01-31 "_s << QDate(2000, 1, 31);
        QTest::newRow("no such day") << u"2000-02-30"_s << QDate();
        QTest::newRow("trailing separator") << u"2000-01-"_s << QDate();
        QTest::newRow("two parts") << u"2000-01"_s << QDate();
        QTest::newRow("slashes") << u"2000/01/31"_s << QDate();
        QTest::newRow("letters") << u"2000-O1-31"_s << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void shortDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // Pins "now" to 2026 so that two-digit years resolve the same way on every run: "24" gives
        // 2024 and "99" gives 1999. The clock is reset before any QCOMPARE, so a failing row
        // cannot leave it pinned for later cases.
        Clock::setNow([] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0)); });
        QString error;
        const std::optional<QDate> parsed = ShortDate::parse(text, &error);
        Clock::setNow({});
        QCOMPARE(parsed.value_or(QDate()), date);
        if (!date.isValid())
            QCOMPARE(error, u"'%1' is not a valid date"_s.arg(text));
        else
            QCOMPARE(ShortDate::parse(ShortDate::text(date)).value_or(QDate()), date);
    }

    // ---- The member repository ----

    void pagesInIdOrder()
    {
        // All 1001 inserts commit together, and the commit itself is checked. Mobiles are
        // "1380000" plus i padded to four digits, so m1000 gets 13800001000.
        SqlTransaction tx(m_dm->Conn());
        for (int i = 0; i < 1001; ++i)
            QVERIFY(addMember(u"m%1"_s.arg(i), u"1380000%1"_s.arg(i, 4, 10, QChar(u'0')), 5) > 0);
        QVERIFY(addMember(u"child"_s, u"13900000000"_s, 6) > 0);
        QVERIFY(tx.commit());
        MemberRepository members(conn());
        const MemberQuery group = MemberQuery::group(5);
        QCOMPARE(members.count(group), std::optional<int>(1001));
        QList<MemberRow> rows;
        // With 1001 members, pages 1 to 3 hold 500, 500 and 1 rows, which fixes MemberPageSize at
        // 500. Page 4 is empty yet still succeeds. "child" in group 6 is counted in no page.
        QVERIFY(members.page(group, 1, MemberPageSize, &rows));
        QCOMPARE(rows.size(), 500);
        QCOMPARE(rows.first().name, u"m0"_s);
        QVERIFY(members.page(group, 3, MemberPageSize, &rows));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().name, u"m1000"_s);
        QCOMPARE(rows.first().mobile, u"13800001000"_s);
        QVERIFY(members.page(group, 4, MemberPageSize, &rows));
        QVERIFY(rows.isEmpty());
    }

    void rowsOfBadData_data()
    {
        QTest::addColumn<QVariant>("birthday");
        QTest::addColumn<QString>("shown");
        QTest::newRow("NULL") << Null << QString();
        QTest::newRow("day 0") << QVariant(u"1899-12-30"_s) << QString();
        QTest::newRow("day 0 with time") << QVariant(u"1899-12-30 00:00:00"_s) << QString();
        QTest::newRow("date") << QVariant(u"1990-01-15"_s) << u"1990-01-15"_s;
        QTest::newRow("date with time") << QVariant(u"1990-01-15 08:30:00"_s) << u"1990-01-15"_s;
        QTest::newRow("not a date") << QVariant(u"生日"_s) << QString();
        QTest::newRow("a number") << QVariant(12345) << QString();
    }

    void rowsOfBadData()
    {
        QFETCH(QVariant, birthday);
        QFETCH(QString, shown);
        // Only Id and Birthday are set, so name and mobile come back as empty strings. The list
        // shows a birthday as yyyy-MM-dd, and as empty for NULL, the day-0 value, non-date text or
        // a number.
        QVERIFY(exec(u"INSERT INTO LinkMan (Id, Birthday) VALUES (1, ?)"_s, {birthday}));
        MemberRepository members(conn());
        QList<MemberRow> rows;
        QVERIFY(members.page(MemberQuery(), 1, 10, &rows));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().birthday, shown);
        QCOMPARE(rows.first().name, QString());
        QCOMPARE(rows.first().mobile, QString());
        ContactCard card;
        QVERIFY(members.find(1, &card));
        // The card's birthday is valid exactly when the list shows a date.
        QCOMPARE(card.birthday.isValid(), !shown.isEmpty());
        QCOMPARE(card.name, QString());
    }

    void mobilesStreamedWithBlanks()
    {
        addMember(u"a"_s, u"13800000001"_s, 1);
        addMember(u"b"_s, QString(), 1);
        // 'c' is inserted without a Mobile. Like 'b', it still yields an empty entry, so the list
        // keeps one entry per member of group 1 in order, while 'd' in group 2 is excluded.
        QVERIFY(exec(u"INSERT INTO LinkMan (Lname, GroupId) VALUES ('c', 1)"_s));
        addMember(u"d"_s, u"13800000004"_s, 2);
        addMember(u"e"_s, u"13800000005"_s, 1);
        MemberRepository members(conn());
        QStringList numbers;
        QVERIFY(members.mobiles(MemberQuery::group(1), &numbers));
        QCOMPARE(numbers, QStringList({u"13800000001"_s, QString(), QString(), u"13800000005"_s}));
        MemberQuery search = MemberQuery::group(1);
        // With a mobile search the blank entries drop out, since they do not contain "0000".
        search.setMobile(u"0000"_s);
        QVERIFY(members.mobiles(search, &numbers));
        QCOMPARE(numbers, QStringList({u"13800000001"_s, u"13800000005"_s}));
    }

    void cardRoundTrip()
    {
        MemberRepository members(conn());
        ContactCard card;
        card.mobile = u"13800000001"_s;
        card.name = u"O'Neil"_s;
        card.email = u"a@b.c"_s;
        card.companyAddress = u"地址"_s;
        card.groupId = 4;
        card.standBy3 = u"三"_s;
        // append gives the new id, or nothing on failure. The repository's last error is then
        // printed with the failure.
        const std::optional<int> id = members.append(card);
        QVERIFY2(id, qPrintable(members.lastError()));
        // No birthday is NULL, not day 0.
        QVERIFY(scalar(u"SELECT Birthday FROM LinkMan WHERE Id = ?"_s, {*id}).isNull());
        ContactCard read;
        QVERIFY(members.find(*id, &read));
        QCOMPARE(read.id, *id);
        QCOMPARE(read.name, u"O'Neil"_s);
        QCOMPARE(read.companyAddress, u"地址"_s);
        // oldGroupId is read from the stored group, just as groupId is.
        QCOMPARE(read.oldGroupId, 4);
        QCOMPARE(read.groupId, 4);
        QCOMPARE(read.standBy3, u"三"_s);
        QVERIFY(!read.birthday.isValid());
        // Saved unchanged: still NULL.
        QVERIFY(members.save(read));
        QVERIFY(scalar(u"SELECT Birthday FROM LinkMan WHERE Id = ?"_s, {*id}).isNull());
        read.birthday = QDateTime(QDate(1990, 1, 15), QTime(0, 0));
        QVERIFY(members.save(read));
        // The birthday is stored as date text, without the midnight time.
        QCOMPARE(scalar(u"SELECT Birthday FROM LinkMan WHERE Id = ?"_s, {*id}).toString(), u"1990-01-15"_s);
        // A member deleted meanwhile: no card and no write, and no error either.
        QVERIFY(members.remove({*id}));
        QVERIFY(!members.find(*id, &read));
        QVERIFY(members.lastError().isEmpty());
        QVERIFY(!members.save(read));
        QVERIFY(members.lastError().isEmpty());
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 0);
    }

    void deleteIsAllOrNothing()
    {
        // The trigger refuses only 'c', yet the three-member delete leaves all 3 rows, so 'a' and
        // 'b' are not deleted either. The trigger's text reaches lastError.
        const int a = addMember(u"a"_s, QString(), 1);
        const int b = addMember(u"b"_s, QString(), 1);
        const int c = addMember(u"c"_s, QString(), 1);
        QVERIFY(exec(u"CREATE TRIGGER refuse_c BEFORE DELETE ON LinkMan WHEN old.Lname = 'c' "
                     u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
        MemberRepository members(conn());
        QVERIFY(!members.remove({a, b, c}));
        QVERIFY(members.lastError().contains(u"refused"_s));
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 3);
        QVERIFY(members.remove({a, b}));
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 1);
    }

    // ---- The group repository ----

    void groups()
    {
        GroupRepository groups(conn());
        // TopLevel is stored as ParentID -1. Names with apostrophes check that the writes quote
        // their values.
        const std::optional<int> top = groups.add(u"O'Hara's"_s, GroupRepository::TopLevel);
        QVERIFY(top);
        QCOMPARE(scalar(u"SELECT ParentID FROM LinkGrp WHERE ID = ?"_s, {*top}).toInt(), -1);
        const std::optional<int> child = groups.add(u"子目录"_s, *top);
        const std::optional<int> grandchild = groups.add(u"孙目录"_s, *child);
        const std::optional<int> other = groups.add(u"其他"_s, GroupRepository::TopLevel);
        QVERIFY(child && grandchild && other);
        QVERIFY(groups.rename(*child, u"It's"_s));
        QCOMPARE(scalar(u"SELECT GroupName FROM LinkGrp WHERE ID = ?"_s, {*child}).toString(), u"It's"_s);

        // Members only below the top group's own level.
        addMember(u"c1"_s, QString(), *child);
        addMember(u"g1"_s, QString(), *grandchild);
        addMember(u"g2"_s, QString(), *grandchild);
        addMember(u"o1"_s, QString(), *other);
        // A group's count covers its whole subtree: top holds c1 through child and g1 and g2
        // through grandchild, so 3. "o1" under the other top group is not counted.
        QCOMPARE(groups.subtreeMemberCount(*top), std::optional<qint64>(3));
        QCOMPARE(groups.subtreeMemberCount(*grandchild), std::optional<qint64>(2));
        QCOMPARE(groups.subtreeMemberCount(*other), std::optional<qint64>(1));

        // A failure half-way changes nothing.
        QVERIFY(exec(u"CREATE TRIGGER refuse_group BEFORE DELETE ON LinkGrp WHEN old.ID = %1 "
                     u"BEGIN SELECT RAISE(ABORT, 'injected'); END"_s.arg(*grandchild)));
        // The trigger refuses only the grandchild, yet the whole delete fails and all 4 groups and
        // 4 members stay.
        QVERIFY(!groups.deleteSubtree(*top));
        QVERIFY(groups.lastError().contains(u"injected"_s));
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp"_s).toInt(), 4);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 4);
        QVERIFY(exec(u"DROP TRIGGER refuse_group"_s));

        // Deleting the subtree removes its groups and their members alike, leaving only the other
        // top group and o1.
        QVERIFY(groups.deleteSubtree(*top));
        QCOMPARE(scalar(u"SELECT group_concat(GroupName) FROM LinkGrp"_s).toString(), u"其他"_s);
        QCOMPARE(scalar(u"SELECT group_concat(Lname) FROM LinkMan"_s).toString(), u"o1"_s);
    }

    void loopedParentsEnd()
    {
        // Two groups naming each other as parent, one of them pointing at itself too.
        QVERIFY(exec(u"INSERT INTO LinkGrp (ID, GroupName, ParentID) VALUES (1, 'a', 2), (2, 'b', 1), (3, 'c', 3)"_s));
        addMember(u"a"_s, QString(), 1);
        addMember(u"b"_s, QString(), 2);
        addMember(u"c"_s, QString(), 3);
        GroupRepository groups(conn());
        QCOMPARE(groups.subtreeMemberCount(1), std::optional<qint64>(2));
        QCOMPARE(groups.subtreeMemberCount(3), std::optional<qint64>(1));
        QVERIFY(groups.deleteSubtree(3));
        // Group 2 goes with group 1's subtree, so both tables end empty.
        QVERIFY(groups.deleteSubtree(1));
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp"_s).toInt(), 0);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 0);
    }

    // ---- Custom field captions ----

    void customCaptions()
    {
        QMap<int, QString> captions;
        QString error;
        // Captions are keyed by the number in the field name, so key 1 holds the "自定义1" that init
        // wrote for StandBy1.
        QVERIFY(CustomFieldCaptions::load(conn(), &captions, &error));
        QCOMPARE(captions.value(1), u"自定义1"_s);
        QCOMPARE(captions.value(4), u"自定义4"_s);
        QVERIFY(CustomFieldCaptions::save(conn(), u"StandBy2"_s, u"生日礼物"_s, &error));
        // Only the row named with this very case; none is added.
        QVERIFY(CustomFieldCaptions::save(conn(), u"standby3"_s, u"不写"_s, &error));
        // A case mismatch or an unknown field still succeeds but writes nothing: caption 3 keeps
        // its text and the table keeps 4 rows.
        QVERIFY(CustomFieldCaptions::save(conn(), u"StandBy9"_s, u"不写"_s, &error));
        QVERIFY(CustomFieldCaptions::load(conn(), &captions, &error));
        QCOMPARE(captions.value(2), u"生日礼物"_s);
        QCOMPARE(captions.value(3), u"自定义3"_s);
        QCOMPARE(scalar(u"SELECT count(*) FROM CustomerField"_s).toInt(), 4);
    }

    // ---- Checks of the card ----

    void captionRules_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("refusal");
        // Only one refused character is reported: for "a.b~c" it is '~'. A blank is named with
        // "（空格）" and no colon, and any other character as ":[c]".
        const QString head = u"自定义字段名称中只能包含汉字、字母及数字！\n\r当前自定义字段包含非法字符"_s;
        QTest::newRow("empty") << u"   "_s << u"请填写自定义字段名称！"_s;
        QTest::newRow("blank between words") << u"生日 礼物"_s << head + u"[ ]（空格）！"_s;
        QTest::newRow("hyphen") << u"ab-1"_s << head + u":[-]"_s;
        QTest::newRow("first refused in order") << u"a.b~c"_s << head + u":[~]"_s;
        QTest::newRow("apostrophe") << u"It's"_s << head + u":[']"_s;
        QTest::newRow("backslash") << u"a\\b"_s << head + u":[\\]"_s;
        QTest::newRow("Chinese") << u"生日礼物"_s << QString();
        QTest::newRow("letters and digits, trimmed") << u" ab12 "_s << QString();
        // Full-width parentheses pass, though the ASCII hyphen, apostrophe and backslash are
        // refused.
        QTest::newRow("full-width punctuation") << u"生日（礼）"_s << QString();
    }

    void captionRules()
    {
        QFETCH(QString, caption);
        QFETCH(QString, refusal);
        QCOMPARE(MemberCardRules::customCaptionRefusal(caption), refusal);
    }

    void cardChecks()
    {
        QCOMPARE(MemberCardRules::mobileRefusal(u"1380013800"_s), u"填写的手机号码无效！"_s);
        QCOMPARE(MemberCardRules::mobileRefusal(u"13800138000"_s), QString());
        QCOMPARE(MemberCardRules::mobileRefusal(u"010123456789"_s), QString());
        // An empty birthday is accepted. "1990-" is refused with a log text that begins with a
        // code and names the save handler.
        QVERIFY(MemberCardRules::checkBirthdayText(QString()).ok);
        QVERIFY(MemberCardRules::checkBirthdayText(u"1990-1-5"_s).ok);
        const MemberCardRules::BirthdayCheck bad = MemberCardRules::checkBirthdayText(u"1990-"_s);
        QVERIFY(!bad.ok);
        QVERIFY(bad.logText.startsWith(u"Code:38901,执行[TFrmMemberCard.BtnSaveClick],指定联系人生日时发生错误,"_s));
        // Group names are trimmed: blanks alone are refused, and " a " passes.
        QCOMPARE(MemberCardRules::groupNameRefusal(u"  "_s), u"目录名称不能为空，请填写！"_s);
        QCOMPARE(MemberCardRules::groupNameRefusal(u" a "_s), QString());
    }

    // ---- The repeated question ----

    void repeatedQuestion_data()
    {
        QTest::addColumn<QList<ThreeWayAnswer>>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QList<bool>>("yes");
        const ThreeWayAnswer yes{true, ThreeWayChoice::Yes, false};
        const ThreeWayAnswer yesAll{true, ThreeWayChoice::Yes, true};
        const ThreeWayAnswer no{true, ThreeWayChoice::No, false};
        const ThreeWayAnswer skipAll{true, ThreeWayChoice::Skip, true};
        const ThreeWayAnswer closed{false, ThreeWayChoice::Yes, false};
        const ThreeWayAnswer closedAll{false, ThreeWayChoice::Yes, true};
        // Each answer is taken in turn, and "No" gives false for that item only.
        QTest::newRow("each asked") << QList<ThreeWayAnswer>{yes, no, yes} << 3 << QList<bool>{true, false, true};
        // A yes with the tick answers all three from one question.
        QTest::newRow("yes to all at the first") << QList<ThreeWayAnswer>{yesAll} << 1 << QList<bool>{true, true, true};
        // Skip with the tick gives false for the rest without asking again, so only 2 questions
        // are asked.
        QTest::newRow("skip the rest") << QList<ThreeWayAnswer>{yes, skipAll} << 2 << QList<bool>{true, false, false};
        // Closing the box without the tick gives false for that item alone, and the next items are
        // asked as usual.
        QTest::newRow("close box keeps one") << QList<ThreeWayAnswer>{closed, yes, yes} << 3
                                             << QList<bool>{false, true, true};
        // Closing the box with the tick gives false for every item after one question.
        QTest::newRow("close box with the tick keeps all")
            << QList<ThreeWayAnswer>{closedAll} << 1 << QList<bool>{false, false, false};
    }

    void repeatedQuestion()
    {
        QFETCH(QList<ThreeWayAnswer>, answers);
        QFETCH(int, asked);
        QFETCH(QList<bool>, yes);
        QStringList texts;
        // The callback records each title and text and hands out the next prepared answer. The
        // list holds exactly as many answers as the row expects questions.
        RepeatedQuestion question([&](const QString &title, const QString &text) {
            texts << title + u':' + text;
            return answers.takeFirst();
        });
        QList<bool> got;
        for (int i = 0; i < 3; ++i)
            got << question.ask(u"删除号码"_s, QString::number(i)).yes();
        QCOMPARE(got, yes);
        QCOMPARE(question.timesAsked(), asked);
        QCOMPARE(texts.first(), u"删除号码:0"_s);
        // A new walk asks again.
        RepeatedQuestion next([](const QString &, const QString &) { return ThreeWayAnswer{true, ThreeWayChoice::No, true}; });
        QVERIFY(!next.ask(u"t"_s, u"x"_s).yes());
        QCOMPARE(next.timesAsked(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMembers)
#include "tst_members.moc"
