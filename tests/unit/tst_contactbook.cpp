// The old address book apart from its windows, over a real database: its own list and query,
// the group delete (deepest first, all or nothing, never the root), the import into the loaded
// list and the export of what the list holds, read back from the files.

#include "ContactBook.h"
#include "DataModule.h"
#include "DbUpgrade.h"
#include "MemberFixture.h"
#include "ProgramState.h"
#include "TableRows.h"
#include "TableSource.h"
#include "TestFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace MemberFixture;

namespace {

// Builds the path of a file under the members folder of the test data root given at build time.
QString fixture(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/members/"_s + name;
}

// Rows of a statement as "a|b|c" texts, NULL as "NULL".
QStringList rowsOf(const QString &sql)
{
    // Each row is one string, so a whole table compares with one QCOMPARE, order included.
    QStringList rows;
    QSqlQuery q(QSqlDatabase::database(connection()));
    // A failed statement comes back as a single "error: …" row. The comparison then fails and
    // shows the message, instead of yielding an empty list that could match an expected empty
    // result.
    if (!q.exec(sql))
        return {u"error: "_s + q.lastError().text()};
    while (q.next()) {
        QStringList cells;
        // NULL becomes the text "NULL", so a NULL cell and an empty string stay apart in
        // comparisons.
        for (int c = 0; c < q.record().count(); ++c)
            cells << (q.value(c).isNull() ? u"NULL"_s : q.value(c).toString());
        rows << cells.join(u'|');
    }
    return rows;
}

// Keeps the order of the rows, so comparing this list checks the order in which the book returned
// its contacts.
QStringList mobilesOf(const QList<ContactRow> &rows)
{
    QStringList mobiles;
    for (const ContactRow &row : rows)
        mobiles << row.mobile;
    return mobiles;
}

// Opens the file only to read its column names into the headings. If the open fails, the headings
// stay empty and the import meets that case itself. The columns map an import field key to a
// column index of the file.
MemberImportMapping textMapping(const QString &file, const QMap<QString, int> &columns)
{
    MemberImportMapping mapping;
    mapping.source = MemberImportSource{file, QString(), false};
    TableSource table;
    if (mapping.source.open(table))
        mapping.headings = table.columnNames();
    mapping.columns = columns;
    return mapping;
}

// Pairs of database column and export heading. The export tests expect the headings in this same
// order: 手机, 姓名, 生日, 公司名称.
QList<MemberField> exportFields()
{
    return {{u"Mobile"_s, u"手机"_s}, {u"Lname"_s, u"姓名"_s}, {u"Birthday"_s, u"生日"_s}, {u"CoName"_s, u"公司名称"_s}};
}

} // namespace

// All tests share one database, opened once. Before each test, init() empties LinkMan and LinkGrp
// and removes the triggers and the log table that tests add.
class TestContactBook : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Built after the database file has its expected name. It connects on construction, since the
    // connection is checked right after.
    std::unique_ptr<DataModule> m_dm;
    // A new temporary folder for each test, so a file written by one test can never be the
    // existing file that another test's export meets.
    std::unique_ptr<QTemporaryDir> m_work;

    // Path of a file in the current test's temporary folder.
    QString work(const QString &name) const { return m_work->filePath(name); }

    // The tree 10 > 11 > 12, 10 > 13, and 20 beside it, each group with contacts.
    void addTree()
    {
        // Groups 10 and 20 have parent -1. Eleven and 13 hang under 10, and 12 under 11, so 12 is
        // the deepest group. The root list in listsOfGroupAndRoot returns all six contacts added
        // below.
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(11, u"北区"_s, 10));
        QVERIFY(addGroup(12, u"北一"_s, 11));
        QVERIFY(addGroup(13, u"南区"_s, 10));
        QVERIFY(addGroup(20, u"同事"_s, -1));
        // addMember is expected to give a positive value on success. Every group gets at least one
        // contact, so the delete tests can see contacts go with their group.
        QVERIFY(addMember(u"a10"_s, u"13800000010"_s, 10) > 0);
        QVERIFY(addMember(u"a11"_s, u"13800000011"_s, 11) > 0);
        QVERIFY(addMember(u"a12"_s, u"13800000012"_s, 12) > 0);
        QVERIFY(addMember(u"b12"_s, u"13800000112"_s, 12) > 0);
        QVERIFY(addMember(u"a13"_s, u"13800000013"_s, 13) > 0);
        QVERIFY(addMember(u"a20"_s, u"13800000020"_s, 20) > 0);
    }

private slots:
    void initTestCase()
    {
        // The number patterns are set before anything runs. For example, 13800000001 fits
        // ^1[3-9]\d{9}$: 1, then 3, then nine more digits, eleven in all.
        MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
        XltRegExpr.setExpression(u"^0\\d{11}$"_s);
        m_folder = std::make_unique<TestFolder>();
        // Renames the copied database file before DataModule is built, because DataModule connects
        // in its constructor.
        QVERIFY(QFile::rename(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        m_dm = std::make_unique<DataModule>();
        QVERIFY2(m_dm->isConnected(), qPrintable(m_dm->connectError()));
        // Brings the schema up to date once for the whole run. init() then only clears data and
        // test-made objects.
        UpgradeLocalDatabase(m_dm->Conn());
    }

    void init()
    {
        // Replaced for each test, which also removes the previous test's files.
        m_work = std::make_unique<QTemporaryDir>();
        QSqlQuery triggers(m_dm->Conn());
        QStringList names;
        // Collects the names first and drops them only afterwards, so the schema is not changed
        // while this query still reads sqlite_master. This removes every trigger on the two
        // tables, whichever test created it.
        QVERIFY(triggers.exec(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('LinkMan', 'LinkGrp')"_s));
        while (triggers.next())
            names << triggers.value(0).toString();
        for (const QString &name : std::as_const(names))
            QVERIFY(exec(u"DROP TRIGGER "_s + name));
        // Dropped here so deleteGroupDeepestFirst can create the table anew each time.
        QVERIFY(exec(u"DROP TABLE IF EXISTS DeleteOrder"_s));
        QVERIFY(exec(u"DELETE FROM LinkMan"_s));
        QVERIFY(exec(u"DELETE FROM LinkGrp"_s));
    }

    void cleanupTestCase()
    {
        // The database module goes first, so the connection is closed before the folder holding
        // its file is removed.
        m_dm.reset();
        m_folder.reset();
    }

    // ---- Lists ----

    void listsOfGroupAndRoot()
    {
        addTree();
        ContactBook book(connection());
        // A fresh book has no list until a load succeeds.
        QVERIFY(!book.hasList());
        QList<ContactRow> rows;
        // Group 12 yields only its own two contacts, in insertion order. Its parent 11's contact
        // a11 does not appear.
        QVERIFY2(book.load(ContactBook::groupList(12), &rows), qPrintable(book.lastError()));
        QCOMPARE(mobilesOf(rows), (QStringList{u"13800000012"_s, u"13800000112"_s}));
        QVERIFY(book.load(ContactBook::groupList(ContactBook::Root), &rows));
        QCOMPARE(rows.size(), 6);
        // The book remembers the query of the last successful load. Here that is the root list's
        // query.
        QCOMPARE(book.listQuery().sql, ContactBook::groupList(ContactBook::Root).sql);
    }

    void nullTextsAndBadBirthdaysShowEmpty()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        // Three rows: one with every text NULL and a birthday that is no date, one with the day-0
        // date 1899-12-30, and one with a date and time.
        QVERIFY(exec(u"INSERT INTO LinkMan (Mobile, Lname, Birthday, Coname, Cotel, GroupId) VALUES "
                     "(NULL, NULL, 'no date', NULL, NULL, 10), ('13800000001', '甲', '1899-12-30', 'c', 't', 10), "
                     "('13800000002', '乙', '1980-05-06 00:00:00', 'd', 'u', 10)"_s));
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        QCOMPARE(rows.size(), 3);
        // NULL texts and the unreadable birthday all show as empty strings.
        QVERIFY(rows.at(0).mobile.isEmpty() && rows.at(0).name.isEmpty() && rows.at(0).birthday.isEmpty()
                && rows.at(0).company.isEmpty() && rows.at(0).companyPhone.isEmpty());
        // The day-0 birthday shows as empty.
        QCOMPARE(rows.at(1).birthday, QString());
        // A stored date with a time keeps only its date part in the list.
        QCOMPARE(rows.at(2).birthday, u"1980-05-06"_s);
    }

    void bigGroupListsInOnePass()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        // 100000 contacts in one group. Their numbers run from 13000000000 upward, so the last is
        // 13000000000 + 99999.
        QVERIFY(addMembers(100000, 10));
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        QCOMPARE(rows.size(), 100000);
        // The last row carries the last number, so the whole list arrived in order.
        QCOMPARE(rows.last().mobile, u"13000099999"_s);
    }

    void failedLoadKeepsTheListQuery()
    {
        addTree();
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        // A query on a table that does not exist must fail and set lastError.
        QVERIFY(!book.load(AddressBook::Query{u"select * from NoSuchTable"_s, {}}, &rows));
        QVERIFY(!book.lastError().isEmpty());
        // The failed load leaves the previous list's query in place, still with GroupId 10.
        QCOMPARE(book.listQuery().params.value(u"GroupId"_s).toInt(), 10);
    }

    // ---- Group delete ----

    void deleteGroupDeepestFirst()
    {
        addTree();
        // A log table plus two AFTER DELETE triggers record each removed group and contact in
        // deletion order.
        QVERIFY(exec(u"CREATE TABLE DeleteOrder (n INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT)"_s));
        QVERIFY(exec(u"CREATE TRIGGER LinkGrp_order AFTER DELETE ON LinkGrp BEGIN "
                     "INSERT INTO DeleteOrder (what) VALUES ('group ' || OLD.ID); END"_s));
        QVERIFY(exec(u"CREATE TRIGGER LinkMan_order AFTER DELETE ON LinkMan BEGIN "
                     "INSERT INTO DeleteOrder (what) VALUES ('contact ' || OLD.Lname); END"_s));
        ContactBook book(connection());
        QList<int> order;
        QVERIFY(book.subtreeDeepestFirst(10, &order));
        // Children come before their parents, and the deeper branch comes first: 12 (under 11),
        // then 11, then 13, then 10.
        QCOMPARE(order, (QList<int>{12, 11, 13, 10}));
        QVERIFY2(book.deleteGroup(10), qPrintable(book.lastError()));
        // Each group's row is logged before its contacts are, and one group is done before the
        // next starts.
        QCOMPARE(rowsOf(u"SELECT what FROM DeleteOrder ORDER BY n"_s),
                 (QStringList{u"group 12"_s, u"contact a12"_s, u"contact b12"_s, u"group 11"_s, u"contact a11"_s,
                              u"group 13"_s, u"contact a13"_s, u"group 10"_s, u"contact a10"_s}));
        // Group 20 and its contact a20 lie outside the subtree and stay.
        QCOMPARE(rowsOf(u"SELECT ID FROM LinkGrp"_s), QStringList{u"20"_s});
        QCOMPARE(rowsOf(u"SELECT Lname FROM LinkMan"_s), QStringList{u"a20"_s});
    }

    void deleteGroupFailingHalfWayChangesNothing()
    {
        addTree();
        // Full snapshots of both tables, NULLs included, to compare after the failed delete.
        const QStringList groups = rowsOf(u"SELECT * FROM LinkGrp ORDER BY ID"_s);
        const QStringList contacts = rowsOf(u"SELECT * FROM LinkMan ORDER BY Id"_s);
        // Group 12 and its contacts are gone by the time group 11 fails.
        QVERIFY(exec(u"CREATE TRIGGER LinkGrp_fail BEFORE DELETE ON LinkGrp WHEN OLD.ID = 11 BEGIN "
                     "SELECT RAISE(ABORT, 'injected failure'); END"_s));
        ContactBook book(connection());
        // The BEFORE DELETE trigger aborts at group 11, after group 12 and its contacts are
        // already gone. The delete therefore has to undo those rows as well.
        QVERIFY(!book.deleteGroup(10));
        QVERIFY2(book.lastError().contains(u"injected failure"_s), qPrintable(book.lastError()));
        // Both tables match their snapshots exactly, so the removal of group 12 was rolled back.
        QCOMPARE(rowsOf(u"SELECT * FROM LinkGrp ORDER BY ID"_s), groups);
        QCOMPARE(rowsOf(u"SELECT * FROM LinkMan ORDER BY Id"_s), contacts);
    }

    void rootIsNeverDeleted()
    {
        addTree();
        ContactBook book(connection());
        // The root is refused. The counts below show the refusal touched nothing: 5 groups and 6
        // contacts.
        QVERIFY(!book.deleteGroup(ContactBook::Root));
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp"_s).toInt(), 5);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 6);
    }

    void loopingParentsEndOnce()
    {
        // Thirty and 31 name each other as parent, a cycle with no top.
        QVERIFY(addGroup(30, u"x"_s, 31));
        QVERIFY(addGroup(31, u"y"_s, 30));
        ContactBook book(connection());
        QList<int> order;
        QVERIFY(book.subtreeDeepestFirst(30, &order));
        // The walk from 30 reaches 31 and stops when 31 leads back to 30. Each group appears once,
        // deepest first.
        QCOMPARE(order, (QList<int>{31, 30}));
        QVERIFY(book.deleteGroup(30));
        // Both groups of the cycle are removed.
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp"_s).toInt(), 0);
    }

    // ---- Import ----

    void importIntoLoadedGroup()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(20, u"同事"_s, -1));
        QVERIFY(exec(u"INSERT INTO LinkMan (Mobile, Lname, Email, Coname, GroupId) VALUES "
                     "('13800000001', '老甲', 'old@a.cn', '旧公司', 10), ('13900000002', '别组', NULL, NULL, 20)"_s));
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        QStringList prompts;
        // Imports into group 10, the loaded list. Group 20's contact has the same number as a file
        // row, but it is not in that list.
        const auto out = book.importRows(
            textMapping(fixture(u"legacy_import.csv"_s),
                        {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}, {u"EMAIL"_s, 2}, {u"CONAME"_s, 3}, {u"BIRTHDAY"_s, 4}}),
            10, [&](const QString &title, const QString &text) {
                prompts << title + u'|' + text;
                // Confirmed, Yes, and the third value true. As the comment below shows, this makes
                // the one answer hold for later duplicates.
                return ThreeWayAnswer{true, ThreeWayChoice::Yes, true};
            });
        QCOMPARE(out.error, QString());
        // Asked once, remembered for the second duplicate (a number the import itself added).
        QCOMPARE(prompts, QStringList{u"号码导入提示|已存在和移动电话 13800000001 相同的联系人。姓名是：老甲\r\n"
                                      "要用导入的项目替换现有的项目吗？"_s});
        // Two added, two replaced and three skipped. The skipped rows are the invalid and empty
        // numbers; the comment below the counts says what became of each row.
        QCOMPARE(out.added, 2);
        QCOMPARE(out.replaced, 2);
        QCOMPARE(out.skipped, 3);
        // The duplicate took the name and the group but kept what the file left empty; the member
        // of another group is no duplicate of the loaded list; invalid and empty numbers are
        // skipped; a birthday that is no date is not written.
        QCOMPARE(rowsOf(u"SELECT Lname, Mobile, Email, Coname, Birthday, GroupId FROM LinkMan ORDER BY Id"_s),
                 (QStringList{u"新甲|13800000001|old@a.cn|旧公司|NULL|10"_s, u"别组|13900000002|NULL|NULL|NULL|20"_s,
                              u"二次|13900000002|b@b.cn|NULL|1980-05-06|10"_s,
                              u"O'Neil|13700000003|NULL|x%_y|NULL|10"_s}));
    }

    void importIsAllOrNothing()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addMember(u"老甲"_s, u"13800000001"_s, 10) > 0);
        const QStringList before = rowsOf(u"SELECT * FROM LinkMan ORDER BY Id"_s);
        // Aborts the insert of one particular number partway through the file.
        QVERIFY(exec(u"CREATE TRIGGER LinkMan_fail BEFORE INSERT ON LinkMan WHEN NEW.Mobile = '13700000003' BEGIN "
                     "SELECT RAISE(ABORT, 'injected failure'); END"_s));
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        const auto out = book.importRows(textMapping(fixture(u"legacy_import.csv"_s), {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}}),
                                         10, [](const QString &, const QString &) {
                                             return ThreeWayAnswer{true, ThreeWayChoice::Yes, true};
                                         });
        // The trigger's message reaches the result's error.
        QVERIFY(out.error.contains(u"injected failure"_s));
        // Neither added nor replaced counts survive the failure.
        QCOMPARE(out.added + out.replaced, 0);
        // The table matches the snapshot taken before the import, so rows written before the abort
        // are gone too.
        QCOMPARE(rowsOf(u"SELECT * FROM LinkMan ORDER BY Id"_s), before);
    }

    // A number met again after "是" without the tick: the second question names the contact as
    // the first answer left it, not as the list was loaded.
    void importAsksAboutTheContactAsItIsNow()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addMember(u"老甲"_s, u"13800000001"_s, 10) > 0);
        QFile csv(work(u"again.csv"_s));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Three rows share the number of 老甲. The last row has no name.
        csv.write(u"姓名,手机\r\n新甲,13800000001\r\n再甲,13800000001\r\n,13800000001\r\n"_s.toUtf8());
        csv.close();
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        QStringList names;
        const auto out = book.importRows(textMapping(csv.fileName(), {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}}), 10,
                                         [&](const QString &, const QString &text) {
                                             // Takes the name that follows "姓名是：" up to the line
                                             // break in the question.
                                             names << text.section(u"姓名是："_s, 1).section(u"\r\n"_s, 0, 0);
                                             // The third value is false, so each duplicate asks
                                             // again. That gives three questions and three
                                             // replacements.
                                             return ThreeWayAnswer{true, ThreeWayChoice::Yes, false};
                                         });
        QCOMPARE(out.error, QString());
        QCOMPARE(out.replaced, 3);
        // The row without a name kept the one before it.
        QCOMPARE(names, (QStringList{u"老甲"_s, u"新甲"_s, u"再甲"_s}));
        // Only one contact remains, and it carries the last name the file gave.
        QCOMPARE(rowsOf(u"SELECT Lname FROM LinkMan"_s), QStringList{u"再甲"_s});
    }

    void importDuplicateAnsweredNo_data()
    {
        // Each row is a way of declining the replacement.
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("choice");
        QTest::newRow("否") << true << int(ThreeWayChoice::No);
        QTest::newRow("跳过") << true << int(ThreeWayChoice::Skip);
        // The box closed, that is, not confirmed. The choice here is Yes, yet it must not count.
        QTest::newRow("close box") << false << int(ThreeWayChoice::Yes);
    }

    void importDuplicateAnsweredNo()
    {
        QFETCH(bool, confirmed);
        QFETCH(int, choice);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addMember(u"老甲"_s, u"13800000001"_s, 10) > 0);
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        const auto out = book.importRows(textMapping(fixture(u"legacy_import.csv"_s), {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}}),
                                         10, [&](const QString &, const QString &) {
                                             return ThreeWayAnswer{confirmed, ThreeWayChoice(choice), false};
                                         });
        // Whichever way the question was declined, nothing is replaced and the old name stays.
        QCOMPARE(out.replaced, 0);
        QCOMPARE(scalar(u"SELECT Lname FROM LinkMan WHERE Mobile = '13800000001'"_s).toString(), u"老甲"_s);
    }

    // ---- Export ----

    void exportCarriesTheListsQuery_data()
    {
        // One export for each file kind, each read back with TableSource.
        QTest::addColumn<QString>("file");
        QTest::newRow("csv") << u"out.csv"_s;
        QTest::newRow("txt") << u"out.txt"_s;
        QTest::newRow("xlsx") << u"out.xlsx"_s;
        QTest::newRow("xls") << u"out.xls"_s;
    }

    void exportCarriesTheListsQuery()
    {
        QFETCH(QString, file);
        addTree();
        // The company text holds an apostrophe, a comma and double quotes, so the written file
        // must escape them to read back whole. The birthday has a time part.
        QVERIFY(exec(u"UPDATE LinkMan SET Birthday = '1980-05-06 00:00:00', Coname = 'O''Neil, \"Ltd\"' WHERE Lname = 'a12'"_s));
        // The day-0 birthday, which the export must leave empty.
        QVERIFY(exec(u"UPDATE LinkMan SET Birthday = '1899-12-30' WHERE Lname = 'b12'"_s));
        ContactBook book(connection());
        QList<ContactRow> rows;
        // Exports the loaded list and reads the file back. The heading comes first, and for a
        // workbook it is prefixed with the sheet name. The rows follow. If the count the export
        // reports differs from the number of rows read back, an extra row is appended, so the size
        // comparisons fail.
        const auto exported = [&](const QString &name) {
            qint64 count = -1;
            if (!book.exportList(exportFields(), work(name), &count))
                return QList<QStringList>{{u"error: "_s + book.lastError()}};
            TableSource table;
            if (!table.open(work(name)) || !table.selectSheet())
                return QList<QStringList>{{u"unreadable: "_s + table.errorString()}};
            QList<QStringList> result{table.columnNames()};
            if (table.kind() == TableSource::Kind::Xlsx || table.kind() == TableSource::Kind::Xls)
                result.first().prepend(table.currentSheet());
            result << allRows(table);
            if (count != result.size() - 1)
                result << QStringList{u"count "_s + QString::number(count)};
            return result;
        };
        // For a workbook the expected heading begins with "sheet", the sheet name that the lambda
        // puts in front.
        const bool workbook = file.endsWith(u".xlsx"_s) || file.endsWith(u".xls"_s);
        const QStringList heading = workbook ? QStringList{u"sheet"_s, u"手机"_s, u"姓名"_s, u"生日"_s, u"公司名称"_s}
                                             : QStringList{u"手机"_s, u"姓名"_s, u"生日"_s, u"公司名称"_s};

        // A group's list: that group only, the birthday as stored, none for day 0.
        QVERIFY(book.load(ContactBook::groupList(12), &rows));
        QList<QStringList> got = exported(u"group-"_s + file);
        QCOMPARE(got.value(0), heading);
        QCOMPARE(got.size(), 3);
        // Unlike the list view, the export writes the birthday as stored, time included, and the
        // company text comes back unchanged.
        QCOMPARE(got.at(1).mid(0, 4), (QStringList{u"13800000012"_s, u"a12"_s, u"1980-05-06 00:00:00"_s,
                                                   u"O'Neil, \"Ltd\""_s}));
        QCOMPARE(got.at(2).mid(0, 2), (QStringList{u"13800000112"_s, u"b12"_s}));
        QVERIFY(got.at(2).value(2).isEmpty());

        // The root's list: every contact.
        QVERIFY(book.load(ContactBook::groupList(ContactBook::Root), &rows));
        got = exported(u"root-"_s + file);
        // The heading plus all six contacts.
        QCOMPARE(got.size(), 7);

        // A search: its matches.
        AddressBook::SearchInput input;
        input.groupId = ContactBook::Root;
        input.byName = true;
        // "a1" matches a10, a11, a12 and a13 across every group. It does not match b12 or a20.
        input.name = u"a1"_s;
        QVERIFY(book.load(ContactBook::searchList(input), &rows));
        got = exported(u"search-"_s + file);
        QStringList names;
        for (qsizetype r = 1; r < got.size(); ++r)
            names << got.at(r).value(1);
        // Column 1 holds the name, given the field order of exportFields().
        QCOMPARE(names, (QStringList{u"a10"_s, u"a11"_s, u"a12"_s, u"a13"_s}));
    }

    void exportRefusals()
    {
        addTree();
        ContactBook book(connection());
        QList<ContactRow> rows;
        QVERIFY(book.load(ContactBook::groupList(10), &rows));
        qint64 count = 0;
        const QByteArray mine = "someone else's data\r\n";
        QFile existing(work(u"mine.csv"_s));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(mine);
        existing.close();
        // The target already holds other content, so the export must not write to it.
        QVERIFY(!book.exportList(exportFields(), work(u"mine.csv"_s), &count));
        // The failure is reported as a refusal, which tells it apart from a write error.
        QVERIFY(book.exportRefused());
        QVERIFY(existing.open(QIODevice::ReadOnly));
        // The existing file is byte for byte unchanged.
        QCOMPARE(existing.readAll(), mine);
    }
};

// The class has Q_OBJECT and is declared in this source file, so the moc output is included at the
// end.
QTEST_MAIN(TestContactBook)
#include "tst_contactbook.moc"
