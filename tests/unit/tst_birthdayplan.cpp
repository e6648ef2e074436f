// Birthday greetings without their window: the months and days a showing offers, the members a
// range selects, and when each greeting goes out.

#include "BirthdayPlan.h"
#include "CalendarText.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Turns each number into its display text with the given CalendarText function, keeping the order,
// so months and days compare as the strings a showing offers.
QStringList texts(const QList<int> &values, QString (*format)(int))
{
    QStringList out;
    for (int v : values)
        out << format(v);
    return out;
}

// Display texts for the days from..to inclusive; from greater than to gives an empty list.
QStringList dayRange(int from, int to)
{
    QStringList out;
    for (int d = from; d <= to; ++d)
        out << CalendarText::dayText(d);
    return out;
}

} // namespace

class TestBirthdayPlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void monthsAndDays_data();
    void monthsAndDays();
    void endMonthsNeverStartBeforeTheStart();
    void query_data();
    void query();
    void sendTime_data();
    void sendTime();
    void sendTimeTextIgnoresTheLocale();
    void personalise();

private:
    // In-memory SQLite connection named birthdays, filled once in initTestCase and read by every
    // query row.
    QSqlDatabase m_db;
};

void TestBirthdayPlan::initTestCase()
{
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"birthdays"_s);
    m_db.setDatabaseName(u":memory:"_s);
    QVERIFY(m_db.open());
    QSqlQuery q(m_db);
    // Only the LinkMan columns the query reads are created; GroupId puts members 1 to 6 in group
    // 10, member 7 in 11 and members 8 to 11 in 12.
    QVERIFY(q.exec(u"create table LinkMan (Id integer primary key, Mobile text, Lname text, Birthday datetime, GroupId integer)"_s));
    // Edge rows: members 2 and 10 store a date without a time, 5 has no birthday, 6 holds
    // 1899-12-30, 9 was born on 29 February, and 10 and 11 sit on either side of that day.
    const QList<QStringList> rows = {
        {u"1"_s, u"13800000001"_s, u"十二月二十五"_s, u"1980-12-25 00:00:00"_s, u"10"_s},
        {u"2"_s, u"13800000002"_s, u"一月五日"_s, u"1975-01-05"_s, u"10"_s},
        {u"3"_s, u"13800000003"_s, u"十二月十九"_s, u"1990-12-19 00:00:00"_s, u"10"_s},
        {u"4"_s, u"13800000004"_s, u"一月二十"_s, u"1990-01-20 00:00:00"_s, u"10"_s},
        {u"5"_s, u"13800000005"_s, u"无生日"_s, QString(), u"10"_s},
        {u"6"_s, u"13800000006"_s, u"零日期"_s, u"1899-12-30 00:00:00"_s, u"10"_s},
        {u"7"_s, u"13800000007"_s, u"子组成员"_s, u"1985-12-28 00:00:00"_s, u"11"_s},
        {u"8"_s, u"13800000008"_s, u"三月八日"_s, u"2000-03-08 00:00:00"_s, u"12"_s},
        {u"9"_s, u"13800000009"_s, u"闰日"_s, u"1996-02-29 00:00:00"_s, u"12"_s},
        {u"10"_s, u"13800000010"_s, u"二月二十八"_s, u"1997-02-28"_s, u"12"_s},
        {u"11"_s, u"13800000011"_s, u"三月一日"_s, u"1998-03-01 00:00:00"_s, u"12"_s},
    };
    for (const QStringList &r : rows) {
        QSqlQuery insert(m_db);
        insert.prepare(u"insert into LinkMan values (?, ?, ?, ?, ?)"_s);
        insert.addBindValue(r.at(0).toInt());
        insert.addBindValue(r.at(1));
        insert.addBindValue(r.at(2));
        // Member 5's missing birthday is bound as a null QVariant, so its Birthday column is SQL
        // NULL.
        insert.addBindValue(r.at(3).isEmpty() ? QVariant() : QVariant(r.at(3)));
        insert.addBindValue(r.at(4).toInt());
        QVERIFY(insert.exec());
    }
}

void TestBirthdayPlan::monthsAndDays_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("months");
    QTest::addColumn<QList<QStringList>>("days");  // one list per month, in month order

    // In each row the offered days run from tomorrow through 31 days after today: from 19 December
    // that is 20 December to 19 January, across two months.
    QTest::newRow("19 Dec passes the new year")
        << QDate(2030, 12, 19) << QStringList{u"12月"_s, u"1月"_s}
        << QList<QStringList>{dayRange(20, 31), dayRange(1, 19)};
    QTest::newRow("31 Dec offers January only")
        << QDate(2030, 12, 31) << QStringList{u"1月"_s} << QList<QStringList>{dayRange(1, 31)};
    // From 30 January 2031 the days run from 31 January to 2 March because February has 28 days;
    // in 2032 its 29th day moves the end to 1 March.
    QTest::newRow("30 Jan of a common year")
        << QDate(2031, 1, 30) << QStringList{u"1月"_s, u"2月"_s, u"3月"_s}
        << QList<QStringList>{dayRange(31, 31), dayRange(1, 28), dayRange(1, 2)};
    QTest::newRow("28 Feb of a common year")
        << QDate(2031, 2, 28) << QStringList{u"3月"_s} << QList<QStringList>{dayRange(1, 31)};
    QTest::newRow("30 Jan of a leap year")
        << QDate(2032, 1, 30) << QStringList{u"1月"_s, u"2月"_s, u"3月"_s}
        << QList<QStringList>{dayRange(31, 31), dayRange(1, 29), dayRange(1, 1)};
}

void TestBirthdayPlan::monthsAndDays()
{
    QFETCH(QDate, today);
    QFETCH(QStringList, months);
    QFETCH(QList<QStringList>, days);
    // The range is built from today alone; months() gives month numbers in showing order and
    // days(m) the days offered within month m.
    const BirthdayPlan::Range range{today};
    const QList<int> monthNumbers = range.months();
    QCOMPARE(texts(monthNumbers, &CalendarText::monthText), months);
    for (qsizetype i = 0; i < monthNumbers.size(); ++i)
        QCOMPARE(texts(range.days(monthNumbers.at(i)), &CalendarText::dayText), days.at(i));
    // A showing starts and ends tomorrow.
    QCOMPARE(range.days(monthNumbers.first()).first(), today.addDays(1).day());
}

// monthsFrom(m) lists the end months allowed once m is the start: from 19 December a December
// start may end in December or January, a January start only in January.
void TestBirthdayPlan::endMonthsNeverStartBeforeTheStart()
{
    const BirthdayPlan::Range range{QDate(2030, 12, 19)};
    QCOMPARE(texts(range.monthsFrom(12), &CalendarText::monthText), (QStringList{u"12月"_s, u"1月"_s}));
    QCOMPARE(texts(range.monthsFrom(1), &CalendarText::monthText), QStringList{u"1月"_s});
}

void TestBirthdayPlan::query_data()
{
    QTest::addColumn<QList<int>>("range");  // start month, start day, end month, end day
    QTest::addColumn<int>("groupId");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("names");

    const QDate december(2030, 12, 19);
    // From 19 December 2030 the range holds members 1 (25 Dec), 2 (5 Jan) and 7 (28 Dec); 3 (19
    // Dec) and 4 (20 Jan) fall just outside and 6's 30 December is the no-date value; the expected
    // order follows Id.
    QTest::newRow("12-20 to 01-19, whole book")
        << QList<int>{12, 20, 1, 19} << -1 << december << QStringList{u"十二月二十五"_s, u"一月五日"_s, u"子组成员"_s};
    // Group 10 drops member 7, whose group 11 is not counted with it.
    QTest::newRow("a group, not its sub-groups")
        << QList<int>{12, 20, 1, 19} << 10 << december << QStringList{u"十二月二十五"_s, u"一月五日"_s};
    QTest::newRow("within one year")
        << QList<int>{3, 1, 3, 31} << -1 << QDate(2031, 2, 20) << QStringList{u"三月八日"_s, u"三月一日"_s};
    // An end day before the start day in one month selects nobody instead of wrapping round the
    // year.
    QTest::newRow("end before start in the same month") << QList<int>{12, 25, 12, 20} << -1 << december << QStringList{};
    // The old engine's no-date (1899-12-30) must not greet anybody on 30 December.
    QTest::newRow("30 December") << QList<int>{12, 30, 12, 30} << -1 << december << QStringList{};

    // Born on 29 February: greeted on 28 February when that February has no 29th.
    const QDate common(2031, 1, 30);
    const QDate leap(2032, 1, 30);
    // February 2031 has no 29th, so member 9 (born 1996-02-29) is greeted with member 10 on the
    // 28th and not on 1 March.
    QTest::newRow("28 Feb, common year") << QList<int>{2, 28, 2, 28} << -1 << common << QStringList{u"闰日"_s, u"二月二十八"_s};
    QTest::newRow("1 Mar, common year") << QList<int>{3, 1, 3, 1} << -1 << common << QStringList{u"三月一日"_s};
    QTest::newRow("1 to 28 Feb, common year") << QList<int>{2, 1, 2, 28} << -1 << common << QStringList{u"闰日"_s, u"二月二十八"_s};
    QTest::newRow("28 Feb to 1 Mar, common year")
        << QList<int>{2, 28, 3, 1} << -1 << common << QStringList{u"闰日"_s, u"二月二十八"_s, u"三月一日"_s};
    // In 2032 member 9 keeps the 29th, leaving the 28th to member 10 alone.
    QTest::newRow("28 Feb, leap year") << QList<int>{2, 28, 2, 28} << -1 << leap << QStringList{u"二月二十八"_s};
    QTest::newRow("29 Feb, leap year") << QList<int>{2, 29, 2, 29} << -1 << leap << QStringList{u"闰日"_s};
    QTest::newRow("1 Mar, leap year") << QList<int>{3, 1, 3, 1} << -1 << leap << QStringList{u"三月一日"_s};
    // 29 February to 1 March in 2031 finds only member 11: member 9 has moved to the 28th, before
    // the start.
    QTest::newRow("a 29th that a common year lacks") << QList<int>{2, 29, 3, 1} << -1 << common << QStringList{u"三月一日"_s};
    // Seen from December, February lies in the next year.
    QTest::newRow("28 Feb from December before a common year")
        << QList<int>{2, 28, 2, 28} << -1 << QDate(2030, 12, 19) << QStringList{u"闰日"_s, u"二月二十八"_s};
    QTest::newRow("28 Feb from December before a leap year")
        << QList<int>{2, 28, 2, 28} << -1 << QDate(2031, 12, 19) << QStringList{u"二月二十八"_s};
    // Group 12 holds members 8 to 11; a range across the year end reaches February of the next
    // year, whose length decides whether member 9 joins member 10 on the 28th.
    QTest::newRow("across the year end to 28 Feb, common year")
        << QList<int>{12, 20, 2, 28} << 12 << QDate(2030, 12, 19) << QStringList{u"闰日"_s, u"二月二十八"_s};
    QTest::newRow("across the year end to 28 Feb, leap year")
        << QList<int>{12, 20, 2, 28} << 12 << QDate(2031, 12, 19) << QStringList{u"二月二十八"_s};
}

void TestBirthdayPlan::query()
{
    QFETCH(QList<int>, range);
    QFETCH(int, groupId);
    QFETCH(QDate, today);
    QFETCH(QStringList, names);
    // memberQuery returns SQL with named placeholders and their values in q.params; each value is
    // bound by its key before the statement runs.
    const BirthdayPlan::Query q =
        BirthdayPlan::memberQuery(range.at(0), range.at(1), range.at(2), range.at(3), groupId, today);
    QSqlQuery query(m_db);
    QVERIFY(query.prepare(q.sql));
    for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
        query.bindValue(it.key(), it.value());
    QVERIFY(query.exec());
    QStringList found;
    while (query.next())
        found << query.value(u"Lname"_s).toString();
    QCOMPARE(found, names);
    // The statement text must not contain 1990, the birth year stored for members 3 and 4.
    QVERIFY(!q.sql.contains(u"1990"_s));
}

void TestBirthdayPlan::sendTime_data()
{
    QTest::addColumn<QDate>("birthday");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    // The send date is the next birthday after today at the given time: from 19 December 2030 a 5
    // January birthday falls in 2031, a 25 December one in 2030.
    QTest::newRow("January from December goes next year")
        << QDate(1975, 1, 5) << QDate(2030, 12, 19) << QTime(8, 30) << u"2031-01-05 08:30:00"_s;
    QTest::newRow("later this month stays this year")
        << QDate(1980, 12, 25) << QDate(2030, 12, 19) << QTime(8, 30) << u"2030-12-25 08:30:00"_s;
    QTest::newRow("midnight is written out")
        << QDate(1980, 12, 25) << QDate(2030, 12, 19) << QTime(0, 0) << u"2030-12-25 00:00:00"_s;
    QTest::newRow("afternoon in 24 hours")
        << QDate(1980, 12, 25) << QDate(2030, 12, 19) << QTime(14, 5, 7) << u"2030-12-25 14:05:07"_s;
    // A 29 February birthday is sent on 28 February in a common year and on the 29th in a leap
    // year, the year again taken from today.
    QTest::newRow("29 February in a common year")
        << QDate(2000, 2, 29) << QDate(2031, 1, 30) << QTime(8, 30) << u"2031-02-28 08:30:00"_s;
    QTest::newRow("29 February in a leap year")
        << QDate(2000, 2, 29) << QDate(2032, 1, 30) << QTime(8, 30) << u"2032-02-29 08:30:00"_s;
    QTest::newRow("29 February from December before a common year")
        << QDate(2000, 2, 29) << QDate(2030, 12, 19) << QTime(8, 30) << u"2031-02-28 08:30:00"_s;
    QTest::newRow("29 February from December before a leap year")
        << QDate(2000, 2, 29) << QDate(2031, 12, 19) << QTime(8, 30) << u"2032-02-29 08:30:00"_s;
}

void TestBirthdayPlan::sendTime()
{
    QFETCH(QDate, birthday);
    QFETCH(QDate, today);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // sendTime builds the moment and sendTimeText writes it as yyyy-MM-dd HH:mm:ss on a 24-hour
    // clock, as the midnight and 14:05:07 rows show.
    QCOMPARE(BirthdayPlan::sendTimeText(BirthdayPlan::sendTime(birthday, today, time)), text);
}

void TestBirthdayPlan::sendTimeTextIgnoresTheLocale()
{
    // The default locale is kept so it can be set again after the loop for the tests that follow.
    const QLocale before;
    // Locales whose own date and number formats differ must all give the same text.
    for (const QLocale &locale : {QLocale(u"en_US"_s), QLocale(u"zh_CN"_s), QLocale(u"ar_EG"_s)}) {
        QLocale::setDefault(locale);
        QCOMPARE(BirthdayPlan::sendTimeText(BirthdayPlan::sendTime(QDate(1990, 3, 8), QDate(2031, 3, 1), QTime(14, 5, 7))),
                 u"2031-03-08 14:05:07"_s);
    }
    QLocale::setDefault(before);
}

void TestBirthdayPlan::personalise()
{
    // Every occurrence of [name] is replaced by the member's name.
    QCOMPARE(BirthdayPlan::personalise(u"[name]，生日快乐！[name]"_s, u"张三"_s), u"张三，生日快乐！张三"_s);
    // The marker is matched case-sensitively: [Name] stays as written.
    QCOMPARE(BirthdayPlan::personalise(u"[Name]好"_s, u"张三"_s), u"[Name]好"_s);
}

QTEST_GUILESS_MAIN(TestBirthdayPlan)
#include "tst_birthdayplan.moc"
