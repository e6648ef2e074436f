// The shared dataset layer: reading in order with a current row, fields, locate, writes that
// keep the rows in step, the grid model, and the date helpers.

#include "Dataset.h"
#include "DbDates.h"
#include "DbUpgrade.h"
#include "SqlRows.h"
#include "TestFolder.h"
#include "TimeZoneScope.h"
#include "DataModule.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

// Each test gets a fresh folder and data module from init, and the seed rows sit in Id order:
// Alice (row 0, group 1, born 1980-05-06), bob (row 1, group 2, birthday stored as the day-0 text)
// and Bob (row 2, group 1, no birthday). The row numbers expected by walkInOrder, locate and the
// write tests all rest on that order.
class TestDataset : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<DataModule> m_dm;

    // Tests that build their own SqlCommand, SqlRows or Dataset use this name, so they run on the
    // same connection as the data module's datasets and see each other's writes.
    QString conn() const { return QString::fromUtf16(ConnConnectionName); }

    // Inserts one LinkMan row by positional placeholders; the default invalid birthday leaves the
    // column NULL, which walkInOrder and the "NULL finds NULL" locate row check.
    void addMember(const QString &mobile, const QString &name, const QVariant &birthday = QVariant(), int group = 1)
    {
        SqlCommand cmd(conn());
        // QVERIFY2 inside a helper only returns from the helper; the calling test keeps running
        // but is already marked failed.
        QVERIFY2(cmd.exec(u"INSERT INTO LinkMan (Mobile, Lname, Birthday, GroupId) VALUES (?, ?, ?, ?)"_s,
                          QVariantList{mobile, name, birthday, group}), qPrintable(cmd.lastError()));
    }

private slots:
    // The template file must be renamed before the DataModule is built, since isConnected is
    // checked right after construction; QFile::rename fails if data.mdb already exists.
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(QFile::rename(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        m_dm = std::make_unique<DataModule>();
        QVERIFY2(m_dm->isConnected(), qPrintable(m_dm->connectError()));
        // The upgrade runs before seeding, so the seed rows are written to the upgraded tables.
        UpgradeLocalDatabase(m_dm->Conn());
        addMember(u"13800000001"_s, u"Alice"_s, DbDates::toDb(QDate(1980, 5, 6)));
        // The raw day-0 text is stored as is, so reading it back tests that DbDates treats it as
        // no date.
        addMember(u"13800000002"_s, u"bob"_s, u"1899-12-30 00:00:00"_s, 2);
        // Bob differs from bob only in case, which the locate rows rely on; no birthday is passed,
        // so Birthday stays NULL.
        addMember(u"13800000003"_s, u"Bob"_s);
    }

    void cleanup()
    {
        // The data module goes first, so its connections are closed before the folder is released.
        m_dm.reset();
        m_folder.reset();
    }

    void walkInOrder()
    {
        Dataset *ds = m_dm->t_LinkMan;
        ds->setSql(u"Select * From LinkMan order by id asc"_s);
        QVERIFY(ds->open());
        QCOMPARE(ds->recordCount(), 3);
        QStringList seen;
        // next on the last row sets eof without moving, so the loop ends with recNo still 2.
        for (ds->first(); !ds->eof(); ds->next())
            seen.append(ds->asString(u"lname"_s));
        QCOMPARE(seen, (QStringList{u"Alice"_s, u"bob"_s, u"Bob"_s}));
        QCOMPARE(ds->recNo(), 2);  // past the end, the last row stays current

        // eof stays true after last, so it is prior that steps back: row 2 to 1, then 1 to 0; a
        // third prior returns false, sets bof and keeps row 0.
        QVERIFY(ds->last());
        QVERIFY(ds->eof());
        QVERIFY(ds->prior());
        QCOMPARE(ds->asString(2), u"bob"_s);  // by position: 2 is Lname
        QVERIFY(ds->prior());
        QVERIFY(!ds->prior());
        QVERIFY(ds->bof());
        QCOMPARE(ds->recNo(), 0);

        // Fields by position, in the table's order.
        QCOMPARE(ds->fieldNames().at(5), u"Birthday"_s);
        // Field names are found without regard to case: TELPHONE finds Telphone at position 14 of
        // the table's column order.
        QCOMPARE(ds->fieldIndex(u"TELPHONE"_s), 14);
        QCOMPARE(ds->asDateTime(u"Birthday"_s), QDateTime(QDate(1980, 5, 6), QTime(0, 0)));
        ds->next();
        QVERIFY(!ds->asDateTime(u"Birthday"_s).isValid());  // stored day 0
        ds->next();
        // Row 2 is Bob, whose Birthday (position 5) was never written.
        QVERIFY(ds->value(5).isNull());

        // A new statement closes; an empty result is at both ends at once.
        ds->setSql(u"select * from LinkMan where GroupId=:g"_s);
        // setSql closes an open dataset, so parameters are set against the new statement before
        // the next open.
        QVERIFY(!ds->isOpen());
        // The parameter name is given without its colon; no row has group 99.
        ds->setParam(u"g"_s, 99);
        QVERIFY(ds->open());
        QVERIFY(ds->isEmpty());
        QVERIFY(ds->eof() && ds->bof());
        // With no rows, recNo is -1, eof and bof are both true and first returns false.
        QCOMPARE(ds->recNo(), -1);
        QVERIFY(!ds->first());
    }

    // The engine's rows hold the values Qt's driver gives, type and all, with bound parameters.
    void rowsAsTheDriverGivesThem()
    {
        // The select mixes an integer, texts, a NULL, two reals, a blob and a text joined to a
        // bound parameter holding characters outside the basic plane; group 1 gives Alice and Bob,
        // so two rows.
        const QString sql = u"SELECT Id, Lname, Birthday, NULL, 2.5, 1e20, x'00ff', 'a' || :Tail FROM LinkMan "
                            "WHERE GroupId = :Group ORDER BY Id"_s;
        // SqlRows takes parameter names without the colon, QSqlQuery::bindValue below takes them
        // with it.
        const QVariantMap params{{u"Group"_s, 1}, {u"Tail"_s, u"€😀"_s}};
        SqlRows rows(conn());
        QVERIFY2(rows.exec(sql, params), qPrintable(rows.lastError()));
        QSqlQuery query(QSqlDatabase::database(conn()));
        // Forward-only makes the driver read its rows in one pass, as SqlRows does.
        query.setForwardOnly(true);
        QVERIFY(query.prepare(sql));
        query.bindValue(u":Group"_s, 1);
        query.bindValue(u":Tail"_s, u"€😀"_s);
        QVERIFY(query.exec());
        int count = 0;
        while (query.next()) {
            QVERIFY(rows.next());
            for (int c = 0; c < 8; ++c) {
                const QVariant ours = rows.value(c);
                const QVariant driver = query.value(c);
                // QVariant equality treats numbers of different types as equal, so the type id is
                // compared on its own first.
                QCOMPARE(ours.typeId(), driver.typeId());
                QCOMPARE(ours.isNull(), driver.isNull());
                QCOMPARE(ours, driver);
            }
            ++count;
        }
        // Running past the last row is not an error: next returns false and lastError stays empty.
        QVERIFY(!rows.next());
        QCOMPARE(rows.lastError(), QString());
        QCOMPARE(count, 2);
        SqlRows broken(conn());
        // A column that does not exist makes exec fail and leave a message.
        QVERIFY(!broken.exec(u"SELECT Nothing FROM LinkMan"_s, {}));
        QVERIFY(!broken.lastError().isEmpty());
    }

    void parameterValuesAreNeverSql()
    {
        Dataset *grp = m_dm->t_LinkGrp;
        SqlCommand *cmd = m_dm->t_cmd;
        // Keys with and without a leading colon both bind here; the name text goes in as data, so
        // the stored text matches it character for character.
        QVERIFY(cmd->exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (:name, :parent)"_s,
                          QVariantMap{{u"name"_s, u"O'Brien'); DROP TABLE LinkMan; --"_s}, {u":parent"_s, -1}}));
        // Bound as the text -1 the parameter still matches the row stored with the integer -1,
        // giving one row.
        grp->setParam(u"ParentID"_s, u"-1"_s);
        QVERIFY(grp->open());
        QCOMPARE(grp->recordCount(), 1);
        QCOMPARE(grp->asString(u"GroupName"_s), u"O'Brien'); DROP TABLE LinkMan; --"_s);
        m_dm->t_LinkMan->setSql(u"select * from LinkMan"_s);
        QVERIFY(m_dm->t_LinkMan->open());
        // All three seed rows are still there after the insert.
        QCOMPARE(m_dm->t_LinkMan->recordCount(), 3);
    }

    // A command run row after row stores each row's texts whole, whatever their length and
    // script, and keeps an empty text apart from no value; the values are read back by the
    // engine's own functions, not through the driver.
    void repeatedCommandStoresEveryText()
    {
        // Rows cover CJK text, a long repeated text with an emoji, an empty Homeaddr, a NULL Lname
        // and a 1500-character mixed text, so empty and NULL are both written.
        const QList<QVariantList> rows{
            {u"13900000001"_s, u"会员甲"_s, u"北京市海淀区某路1号"_s},
            {u"13900000002"_s, u"€😀 and a long tail "_s.repeated(40), u""_s},
            {u"13900000003"_s, QVariant(QMetaType::fromType<QString>()), u"x"_s},
            {u"13900000004"_s, u"a"_s, u"中文abc"_s.repeated(300)},
        };
        SqlCommand cmd(conn());
        // Prepared once and run per row; the literal GroupId 9 marks these rows for the read
        // below.
        QVERIFY(cmd.prepare(u"INSERT INTO LinkMan (Mobile, Lname, Homeaddr, GroupId) VALUES (?, ?, ?, 9)"_s));
        for (const QVariantList &row : rows) {
            for (int c = 0; c < row.size(); ++c)
                cmd.bind(c, row.at(c));
            QVERIFY2(cmd.exec(), qPrintable(cmd.lastError()));
        }
        QSqlQuery q(m_dm->Conn());
        // hex() shows the stored bytes, so the check below proves each text was stored as its
        // exact UTF-8 bytes; IS NULL tells a NULL from an empty text.
        QVERIFY(q.exec(u"SELECT Mobile, Lname IS NULL, hex(Lname), Homeaddr IS NULL, hex(Homeaddr) FROM LinkMan"
                       " WHERE GroupId = 9 ORDER BY Id"_s));
        for (const QVariantList &row : rows) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), row.at(0).toString());
            for (int c = 1; c <= 2; ++c) {
                const bool null = row.at(c).isNull();
                // Columns pair up by 2 * c: for c = 1 the NULL flag is query column 1 and the hex
                // is column 2; for c = 2 they are columns 3 and 4.
                QCOMPARE(q.value(2 * c - 1).toBool(), null);
                if (!null)
                    QCOMPARE(q.value(2 * c).toByteArray(), row.at(c).toString().toUtf8().toHex().toUpper());
            }
        }
        QVERIFY(!q.next());
    }

    // Expected rows follow the seed order Alice 0, bob 1, Bob 2.
    void locate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<int>("row");  // -1: not found, the current row stays

        QTest::newRow("exact") << u"Lname"_s << QVariant(u"Bob"_s) << false << 2;
        QTest::newRow("case matters") << u"Lname"_s << QVariant(u"BOB"_s) << false << -1;
        // Without case both bob and Bob match; the search from row 0 stops at bob, row 1.
        QTest::newRow("without case, first match") << u"lname"_s << QVariant(u"BOB"_s) << true << 1;
        // The text 2 finds the integer Id 2, which is bob at row 1.
        QTest::newRow("number as text") << u"Id"_s << QVariant(u"2"_s) << false << 1;
        QTest::newRow("text as number") << u"Mobile"_s << QVariant(13800000003LL) << false << 2;
        // An invalid QVariant finds the NULL Birthday of Bob only; bob's day-0 text is not NULL.
        QTest::newRow("NULL finds NULL") << u"Birthday"_s << QVariant() << false << 2;
        // Telphone is never written by addMember, so it is NULL, and an empty text does not match
        // it.
        QTest::newRow("empty text is not NULL") << u"Telphone"_s << QVariant(u""_s) << false << -1;
        QTest::newRow("unknown field") << u"Nope"_s << QVariant(1) << false << -1;
    }

    void locate()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, ignoreCase);
        QFETCH(int, row);
        Dataset *ds = m_dm->t_LinkMan;
        ds->setSql(u"Select * From LinkMan order by id asc"_s);
        QVERIFY(ds->open());
        // Starting from row 0 lets a failed locate be checked by the row staying at 0.
        ds->moveTo(0);
        QCOMPARE(ds->locate(field, value, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive), row >= 0);
        QCOMPARE(ds->recNo(), row >= 0 ? row : 0);
    }

    // The import walk: locate by number, append when new, replace when found; the rows and the
    // locate index follow every write.
    void writesKeepTheRowsInStep()
    {
        Dataset *ds = m_dm->t_LinkMan;
        ds->setSql(u"Select * From LinkMan order by id asc"_s);
        QVERIFY(ds->open());
        // The mobile is not there yet, so the import walk takes the append path.
        QVERIFY(!ds->locate(u"mobile"_s, u"13900000009"_s, Qt::CaseInsensitive));

        // insertRecord returns the new row's Id; the row is appended as row 3 and made current,
        // and the quote in the name is stored as data.
        const QVariant id = ds->insertRecord(u"LinkMan"_s, {{u"Mobile"_s, u"13900000009"_s}, {u"Lname"_s, u"王'五"_s},
                                                             {u"GroupId"_s, 7}, {u"StandBy1"_s, u"x"_s}});
        QVERIFY2(id.isValid(), qPrintable(ds->lastError()));
        QCOMPARE(ds->recordCount(), 4);
        QCOMPARE(ds->recNo(), 3);
        QCOMPARE(ds->value(u"Id"_s).toLongLong(), id.toLongLong());
        // The appended row carries every column, with those not written read as NULL.
        QVERIFY(ds->value(u"Email"_s).isNull());
        ds->first();
        // Starting from row 0, locate finds the new row, so the locate index took in the insert.
        QVERIFY(ds->locate(u"mobile"_s, u"13900000009"_s, Qt::CaseInsensitive));
        QCOMPARE(ds->recNo(), 3);

        // The current row is found in the table by its Id; GroupId is bound as the text 8.
        QVERIFY(ds->updateCurrent(u"LinkMan"_s, u"Id"_s, {{u"Lname"_s, u"赵六"_s}, {u"GroupId"_s, u"8"_s}}));
        QCOMPARE(ds->asString(u"Lname"_s), u"赵六"_s);
        QCOMPARE(ds->value(u"GroupId"_s), QVariant(8LL));  // as stored, not as bound
        QVERIFY(ds->locate(u"Lname"_s, u"赵六"_s));
        // The old name is gone from the locate index as well as the new one being added.
        QVERIFY(!ds->locate(u"Lname"_s, u"王'五"_s));

        // Deleting bob at row 1 makes the next row, Bob, current at the same position.
        QVERIFY(ds->moveTo(1));
        QVERIFY(ds->deleteCurrent(u"LinkMan"_s, u"Id"_s));
        QCOMPARE(ds->recordCount(), 3);
        QCOMPARE(ds->asString(u"Lname"_s), u"Bob"_s);
        // With bob gone, a match without case can only be Bob, now at row 1.
        QVERIFY(ds->locate(u"lname"_s, u"BOB"_s, Qt::CaseInsensitive));
        QCOMPARE(ds->recNo(), 1);

        // What the rows show is what the table holds.
        QStringList stored;
        // The table is read by a separate query, so the comparison is against stored rows, not the
        // dataset's copy.
        QSqlQuery q(m_dm->Conn());
        QVERIFY(q.exec(u"SELECT Lname FROM LinkMan ORDER BY Id"_s));
        while (q.next())
            stored.append(q.value(0).toString());
        QStringList shown;
        for (ds->first(); !ds->eof(); ds->next())
            shown.append(ds->asString(u"Lname"_s));
        QCOMPARE(shown, stored);

        // A row another connection removed cannot be updated, and says so.
        SqlCommand other(QString::fromUtf16(ImportConnectionName));
        // The other connection removes every row; the dataset still shows them until refreshed.
        QVERIFY(other.exec(u"DELETE FROM LinkMan"_s));
        // With its row gone, updateCurrent returns false and sets an error instead of reporting
        // success.
        QVERIFY(!ds->updateCurrent(u"LinkMan"_s, u"Id"_s, {{u"Lname"_s, u"x"_s}}));
        QVERIFY(!ds->lastError().isEmpty());
    }

    void failedWriteChangesNothing()
    {
        // The dataset is given a new statement over PhraseType; its own SQL is replaced by setSql.
        Dataset *types = m_dm->t_CustomerField;
        types->setSql(u"select * from PhraseType order by PhraseType"_s);
        QVERIFY(types->open());
        QVERIFY(types->insertRecord(u"PhraseType"_s, {{u"PhraseType"_s, u"节日"_s}}).isValid());
        // Type names are unique, without case.
        QVERIFY(!types->insertRecord(u"PhraseType"_s, {{u"PhraseType"_s, u"节日"_s}}).isValid());
        QVERIFY(!types->lastError().isEmpty());
        // The failed insert leaves the dataset's rows as they were: one type.
        QCOMPARE(types->recordCount(), 1);

        // A transaction not committed leaves nothing behind.
        {
            // The block ends without a commit; the zero count below shows the insert did not stay.
            SqlTransaction tx(m_dm->Conn());
            QVERIFY(m_dm->t_cmd->exec(u"INSERT INTO Phrase (PhraseContent, PhraseType) VALUES (?, ?)"_s,
                                      QVariantList{u"新年好"_s, u"节日"_s}));
        }
        QVERIFY(types->refresh());
        // A dataset of its own on the shared connection, closed when the test ends.
        Dataset phrases(conn());
        phrases.setSql(u"select *  from Phrase"_s);
        QVERIFY(phrases.open());
        QCOMPARE(phrases.recordCount(), 0);

        // Deleting a type takes its phrases with it.
        QVERIFY(phrases.insertRecord(u"Phrase"_s, {{u"PhraseContent"_s, u"新年好"_s}, {u"PhraseType"_s, u"节日"_s}}).isValid());
        // Deleting the type through the command also removes its phrase, as the refreshed count of
        // 0 shows.
        QVERIFY(m_dm->t_cmd->exec(u"delete from PhraseType where PhraseType=?"_s, QVariantList{u"节日"_s}));
        QVERIFY(phrases.refresh());
        QCOMPARE(phrases.recordCount(), 0);
    }

    void commandSurvivesAReopenedConnection()
    {
        // The statement is prepared once, before the connection is reopened.
        SqlCommand cmd(conn());
        QVERIFY(cmd.prepare(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, ?)"_s));
        cmd.bind(0, u"一"_s);
        cmd.bind(1, -1);
        QVERIFY(cmd.exec());
        QString error;
        // Reopening under the same name while cmd holds a prepared statement; the next exec still
        // runs, with values bound again.
        QVERIFY(OpenLocalDatabase(conn(), LocalDatabaseFile(), &error));
        cmd.bind(0, u"二"_s);
        cmd.bind(1, -1);
        QVERIFY2(cmd.exec(), qPrintable(cmd.lastError()));
        QCOMPARE(cmd.rowsAffected(), 1);

        // A prepared statement must not keep the file open once its connections are closed:
        // the last close folds the WAL back and removes it.
        QVERIFY(QFile::exists(LocalDatabaseFile() + u"-wal"_s));
        // Both connections to the file are closed: this one and the import connection.
        closeConnection(conn());
        closeConnection(QString::fromUtf16(ImportConnectionName));
        QVERIFY(!QFile::exists(LocalDatabaseFile() + u"-wal"_s));
        // With the connection closed, exec fails with an error saying it is not open.
        QVERIFY(!cmd.exec());
        QVERIFY(cmd.lastError().contains(u"not open"_s));
    }

    void modelFeedsAGrid()
    {
        Dataset *ds = m_dm->T_MsgRecord;
        SqlCommand *cmd = m_dm->t_cmd;
        for (int i = 1; i <= 3; ++i) {
            // Three messages with text IDs 1 to 3; the second starts at midnight so its date shows
            // without time.
            QVERIFY(cmd->exec(u"INSERT INTO message (ID, UD, MsgBody, BgnDate) VALUES (?, 'demo', ?, ?)"_s,
                              QVariantList{QString::number(i), u"正文%1"_s.arg(i), DbDates::toDb(QDateTime(QDate(2024, 1, i), i == 2 ? QTime(0, 0) : QTime(9, 30)))}));
        }
        DatasetModel model(ds);
        // The tester checks the model's rules on every change and reports failures through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Each column is a field name, a header and an optional alignment; columns are set before
        // the dataset opens.
        model.setColumns({{u"ID"_s, u"信息编号"_s}, {u"MsgBody"_s, u"信息内容"_s}, {u"BgnDate"_s, u"定时时间"_s, Qt::AlignCenter}});
        // The formatter key bgndate finds the column BgnDate, so field names match without case.
        model.setFormatter(u"bgndate"_s, DbDates::displayText);
        // No rows while the dataset is closed.
        QCOMPARE(model.rowCount(), 0);

        ds->setSql(u"select * from message order by ID"_s);
        QVERIFY(ds->open());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"信息内容"_s);
        QCOMPARE(model.data(model.index(0, 1)).toString(), u"正文1"_s);
        QCOMPARE(model.data(model.index(0, 2)).toString(), u"2024-01-01 09:30:00"_s);
        // The midnight start shows as the date alone, the 09:30 one above as full date and time.
        QCOMPARE(model.data(model.index(1, 2)).toString(), u"2024-01-02"_s);
        QCOMPARE(model.data(model.index(1, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The insert emits rowsInserted once and makes the new row, row 3, current for the update
        // below.
        QVERIFY(ds->insertRecord(u"message"_s, {{u"ID"_s, u"4"_s}, {u"MsgState"_s, u"提交"_s}}).isValid());
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(ds->updateCurrent(u"message"_s, u"AutoId"_s, {{u"MsgBody"_s, u"改过"_s}}));
        QCOMPARE(model.data(model.index(3, 1)).toString(), u"改过"_s);
        ds->first();
        // Removing row 0 shifts the rest up, so ID 2 is now first.
        QVERIFY(ds->deleteCurrent(u"message"_s, u"AutoId"_s));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(0, 0)).toString(), u"2"_s);
        // Closing the dataset empties the model.
        ds->close();
        QCOMPARE(model.rowCount(), 0);
    }

    // An invalid QDateTime as the expected read means the stored value gives no date.
    void dates_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDateTime>("read");

        QTest::newRow("date and time") << QVariant(u"2024-02-29 23:59:58"_s) << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
        QTest::newRow("date only") << QVariant(u"2000-01-31"_s) << QDateTime(QDate(2000, 1, 31), QTime(0, 0));
        // The fraction of a second is dropped when read, so 08:00:01.500 reads as 08:00:01.
        QTest::newRow("ISO with fraction") << QVariant(u"2000-01-31T08:00:01.500"_s) << QDateTime(QDate(2000, 1, 31), QTime(8, 0, 1));
        // The day-0 text, with or without time, reads as no date.
        QTest::newRow("day 0") << QVariant(u"1899-12-30 00:00:00"_s) << QDateTime();
        QTest::newRow("day 0 date only") << QVariant(u"1899-12-30"_s) << QDateTime();
        QTest::newRow("NULL") << QVariant(QMetaType::fromType<QString>()) << QDateTime();
        QTest::newRow("empty") << QVariant(u""_s) << QDateTime();
        QTest::newRow("not a date") << QVariant(u"2000-13-45"_s) << QDateTime();
        QTest::newRow("no such day") << QVariant(u"2001-02-29"_s) << QDateTime();
        // QDate has no year 0, so this reads as no date, while year 1 below is kept.
        QTest::newRow("year 0") << QVariant(u"0000-01-01"_s) << QDateTime();
        QTest::newRow("year 1") << QVariant(u"0001-01-01"_s) << QDateTime(QDate(1, 1, 1), QTime(0, 0));
        QTest::newRow("blanks around") << QVariant(u" 2000-01-31 "_s) << QDateTime(QDate(2000, 1, 31), QTime(0, 0));
        // A QDate value, as the driver may give it, reads as that day at midnight.
        QTest::newRow("driver date") << QVariant(QDate(1999, 9, 9)) << QDateTime(QDate(1999, 9, 9), QTime(0, 0));
        QTest::newRow("no 29 February") << QVariant(u"2023-02-29 10:00:00"_s) << QDateTime();
        QTest::newRow("hour 24") << QVariant(u"2024-01-01 24:00:00"_s) << QDateTime();
        QTest::newRow("second 60") << QVariant(u"2024-01-01 23:59:60"_s) << QDateTime();
        QTest::newRow("year 0") << QVariant(u"0000-01-01 08:00:00"_s) << QDateTime();
        QTest::newRow("no seconds") << QVariant(u"2024-01-01 08:30"_s) << QDateTime(QDate(2024, 1, 1), QTime(8, 30));
        QTest::newRow("blanks around") << QVariant(u" 2024-01-01 08:30:00 "_s) << QDateTime(QDate(2024, 1, 1), QTime(8, 30));
        // Only dashes are taken between date parts.
        QTest::newRow("slash separators") << QVariant(u"2024/01/01 08:30:00"_s) << QDateTime();
    }

    void dates()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDateTime, read);
        QCOMPARE(DbDates::fromDb(stored), read);
        // What is written reads back the same; no date is written as NULL.
        const QVariant written = DbDates::toDb(read);
        QCOMPARE(written.isNull(), !read.isValid());
        // Reading back what was written gives the same value, e.g. 2000-01-31 08:00:01 is written
        // and read as that same time.
        QCOMPARE(DbDates::fromDb(written), read);
    }

    void dateTextAsQDateWritesIt_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("common") << QDate(1980, 5, 6);
        QTest::newRow("leap day") << QDate(2024, 2, 29);
        QTest::newRow("year 5") << QDate(5, 12, 31);
        QTest::newRow("year 9999") << QDate(9999, 12, 31);
        QTest::newRow("year 10000") << QDate(10000, 1, 1);
        QTest::newRow("before year 1") << QDate(-44, 3, 15);
        QTest::newRow("invalid") << QDate();
    }

    // dateText must match QDate::toString with yyyy-MM-dd for each date in the table, including
    // years outside four digits and an invalid date.
    void dateTextAsQDateWritesIt()
    {
        QFETCH(QDate, date);
        QCOMPARE(DbDates::dateText(date), date.toString(u"yyyy-MM-dd"_s));
    }

    void datesAreWrittenInTheStoredForm()
    {
        // The 890 ms are not written; only whole seconds are stored.
        QCOMPARE(DbDates::toDb(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7, 890))).toString(), u"2024-03-04 05:06:07"_s);
        QCOMPARE(DbDates::toDb(QDate(2024, 3, 4)).toString(), u"2024-03-04"_s);
        // Day 0 at midnight and an invalid date are both written as NULL.
        QVERIFY(DbDates::toDb(QDateTime(DbDates::zeroDate(), QTime(0, 0))).isNull());
        QVERIFY(DbDates::toDb(QDate()).isNull());
        // Text dates sort as dates, so range conditions work on the stored text.
        addMember(u"13800000004"_s, u"Carol"_s, DbDates::toDb(QDate(2000, 1, 31)));
        // Dave is stored as 2000-02-01 00:00:00, which sorts after the bound 2000-02-01 because it
        // is longer with the same start, so Birthday < :to excludes him.
        addMember(u"13800000005"_s, u"Dave"_s, DbDates::toDb(QDateTime(QDate(2000, 2, 1), QTime(0, 0))));
        Dataset ds(conn());
        ds.setSql(u"select Lname from LinkMan where Birthday >= :from and Birthday < :to"_s);
        ds.setParam(u"from"_s, DbDates::toDb(QDate(2000, 1, 1)));
        ds.setParam(u"to"_s, DbDates::toDb(QDate(2000, 2, 1)));
        QVERIFY(ds.open());
        // Only Carol falls in the range: Alice is 1980, bob's day-0 text sorts before 2000, Bob is
        // NULL and Dave is cut off.
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.asString(u"Lname"_s), u"Carol"_s);
    }

    // Days whose local midnight a zone skips: the date is kept whole in every way it is written,
    // stored, read and shown.
    void datesWithoutTimeSurviveEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::newRow("Shanghai, midnight skipped") << QByteArray("Asia/Shanghai") << QDate(1948, 5, 1);
        QTest::newRow("Sao Paulo, midnight skipped") << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 4);
        QTest::newRow("Sao Paulo, the day before") << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 3);
        QTest::newRow("Shanghai, leap day") << QByteArray("Asia/Shanghai") << QDate(2024, 2, 29);
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(1948, 5, 1);
    }

    void datesWithoutTimeSurviveEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        const TimeZoneScope inZone(zone);

        const QString text = date.toString(u"yyyy-MM-dd"_s);
        const QString midnight = text + u" 00:00:00"_s;
        // A date alone is written as its yyyy-MM-dd text, with no time.
        QCOMPARE(DbDates::toDb(date).toString(), text);
        // A date-time made for that midnight: not a valid local time where the zone skips it.
        QCOMPARE(DbDates::toDb(QDateTime(date, QTime(0, 0))).toString(), midnight);
        // Both stored forms read to the same day, show as the date alone and write back as the
        // midnight text, even in a zone where that midnight does not exist.
        for (const QString &stored : {text, midnight}) {
            QCOMPARE(DbDates::dateFromDb(stored), date);
            QCOMPARE(DbDates::displayText(stored), text);
            const QDateTime read = DbDates::fromDb(stored);
            QVERIFY2(read.isValid(), qPrintable(stored));
            QCOMPARE(read.date(), date);
            QCOMPARE(DbDates::toDb(read).toString(), midnight);
        }

        // Through the database: a birthday written, found by a range of that day and read back.
        addMember(u"13800000009"_s, u"Eve"_s, DbDates::toDb(date));
        Dataset ds(conn());
        // The stored text equals both bounds, so the range uses <= on each end to find the
        // birthday.
        ds.setSql(u"select * from LinkMan where Birthday >= :from and Birthday <= :to"_s);
        ds.setParam(u"from"_s, DbDates::toDb(date));
        ds.setParam(u"to"_s, DbDates::toDb(date));
        QVERIFY(ds.open());
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.asString(u"Lname"_s), u"Eve"_s);
        QCOMPARE(ds.asDateTime(u"Birthday"_s).date(), date);
        // Read both ways, as a date-time and as a date, the birthday keeps its day.
        QCOMPARE(DbDates::dateFromDb(ds.value(u"Birthday"_s)), date);
    }
};

QTEST_MAIN(TestDataset)
#include "tst_dataset.moc"
