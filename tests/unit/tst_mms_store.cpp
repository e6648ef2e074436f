// The MmsFiles store on the login connection: new drafts, edits that keep their box, an edited
// row that has gone, values with quotes, and a table that cannot be written.
#include "Clock.h"
#include "DataModule.h"
#include "DbDates.h"
#include "MmsFileStore.h"
#include "ProgramDatabase.h"
#include "TestFolder.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One fixed package row: every test builds its drafts from it, changing only the file name and
// title, so stored values can be compared field by field.
MmsFileContent sample(const QString &fileName, const QString &title)
{
    MmsFileContent c;
    c.fileName = fileName;
    c.title = title;
    c.from = u"0315"_s;
    c.size = 150;
    c.frameNum = 1;
    c.sizeShow = 1027;
    c.mmsFile = QByteArrayLiteral("<package64>\r\n<from>MDMxNQ==</from>\r\n</package64>\r\n");
    return c;
}

// Runs one prepared query on the login connection with positional values and returns the first
// column of the first row; a failed query or no row gives an invalid QVariant, which reads as 0 or
// empty.
QVariant scalar(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(ADOConnection1());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

} // namespace

class TestMmsStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    // Fixed times let stored timestamps be compared exactly; the edit time differs from the
    // creation time to show which columns an edit rewrites.
    const QDateTime m_created{QDate(2010, 3, 15), QTime(12, 0, 0)};
    const QDateTime m_edited{QDate(2010, 3, 16), QTime(9, 30, 5)};

private slots:
    void init()
    {
        // Each test gets a new folder and database, so row counts and ids start fresh.
        m_folder = std::make_unique<TestFolder>();
        const QString error = m_database.open(*m_folder, ProgramDatabase::LoginOnly);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanup()
    {
        // The database is closed before its folder is released.
        m_database.close();
        m_folder.reset();
    }

    void newDraft()
    {
        MmsFileStore store;
        QString error;
        // A title with a quote and SQL text must be stored as plain data: it comes back unchanged
        // and the table still holds one row.
        const MmsFileContent content = sample(u"4b9db0c0.ems"_s, u"主题'; DROP TABLE MmsFiles; --"_s);
        const qint64 id = store.insertDraft(content, m_created, &error);
        QVERIFY2(id > 0, qPrintable(error));
        const auto row = store.find(id);
        QVERIFY(row);
        // A new row goes to the draft box with state 0.
        QCOMPARE(row->stateType, u"草稿箱"_s);
        QCOMPARE(row->state, 0);
        QCOMPARE(row->content.fileName, content.fileName);
        QCOMPARE(row->content.title, content.title);
        QCOMPARE(row->content.from, u"0315"_s);
        QCOMPARE(row->content.size, qint64(150));
        QCOMPARE(row->content.frameNum, 1);
        QCOMPARE(row->content.sizeShow, qint64(1027));
        QCOMPARE(row->content.mmsFile, content.mmsFile);
        // All three time columns start at the creation time.
        QCOMPARE(row->timeCreate, m_created);
        QCOMPARE(row->timeSend, m_created);
        QCOMPARE(row->timeDelete, m_created);
        // Stored as the date text the other windows compare.
        QCOMPARE(scalar(u"SELECT TimeCreate FROM MmsFiles WHERE AutoID = ?"_s, {id}).toString(),
                 u"2010-03-15 12:00:00"_s);
        QCOMPARE(scalar(u"SELECT count(*) FROM MmsFiles"_s).toInt(), 1);
    }

    void sameNameTwiceGetsTwoIds()
    {
        // Package names repeat within a second: each save has its own row and id.
        MmsFileStore store;
        const qint64 first = store.insertDraft(sample(u"4b9db0c0.ems"_s, u"one"_s), m_created);
        const qint64 second = store.insertDraft(sample(u"4b9db0c0.ems"_s, u"two"_s), m_created);
        QVERIFY(first > 0);
        // Ids grow with each insert even when the file name repeats.
        QVERIFY(second > first);
        QCOMPARE(store.find(first)->content.title, u"one"_s);
        QCOMPARE(store.find(second)->content.title, u"two"_s);
    }

    void editKeepsBoxAndState()
    {
        MmsFileStore store;
        qint64 id = store.insertDraft(sample(u"old.ems"_s, u"old"_s), m_created);
        QSqlQuery q(ADOConnection1());
        // Moves the only row to the sent box directly, outside the store.
        QVERIFY(q.exec(u"UPDATE MmsFiles SET StateType = '已发送', State = 1"_s));
        MmsFileContent edited = sample(u"4b9db0c5.ems"_s, u"新的主题"_s);
        edited.frameNum = 3;
        edited.mmsFile = QByteArrayLiteral("<package64>\r\n</package64>\r\n");
        const qint64 before = id;
        QString error;
        // An edit of a row that still exists updates it in place, keeping the id, its box and
        // state; TimeCreate becomes the edit time while TimeSend keeps the creation time.
        QCOMPARE(store.saveEdited(&id, edited, m_edited, &error), MmsFileStore::Saved::Updated);
        QCOMPARE(id, before);
        const auto row = store.find(id);
        QCOMPARE(row->stateType, u"已发送"_s);
        QCOMPARE(row->state, 1);
        QCOMPARE(row->content.fileName, u"4b9db0c5.ems"_s);
        QCOMPARE(row->content.title, u"新的主题"_s);
        QCOMPARE(row->content.frameNum, 3);
        QCOMPARE(row->content.mmsFile, edited.mmsFile);
        QCOMPARE(row->timeCreate, m_edited);
        QCOMPARE(row->timeSend, m_created);
        QCOMPARE(scalar(u"SELECT count(*) FROM MmsFiles"_s).toInt(), 1);
    }

    void editedRowThatHasGoneBecomesADraft()
    {
        MmsFileStore store;
        qint64 id = store.insertDraft(sample(u"a.ems"_s, u"a"_s), m_created);
        QSqlQuery q(ADOConnection1());
        q.prepare(u"DELETE FROM MmsFiles WHERE AutoID = ?"_s);
        q.addBindValue(id);
        QVERIFY(q.exec());
        const qint64 gone = id;
        // When the edited row has gone, the save inserts a new draft instead, writes its new id
        // through the pointer and stamps TimeSend with the edit time.
        QCOMPARE(store.saveEdited(&id, sample(u"b.ems"_s, u"b"_s), m_edited), MmsFileStore::Saved::Inserted);
        QVERIFY(id != gone);
        const auto row = store.find(id);
        QVERIFY(row);
        QCOMPARE(row->stateType, u"草稿箱"_s);
        QCOMPARE(row->content.title, u"b"_s);
        QCOMPARE(row->timeSend, m_edited);
        QVERIFY(!store.find(gone));
    }

    void unknownRow()
    {
        MmsFileStore store;
        QString error;
        // An id with no row is not an error: find returns nothing and leaves the text empty.
        QVERIFY(!store.find(12345, &error));
        QVERIFY(error.isEmpty());
    }

    void failureIsReported()
    {
        // A table that cannot be written: nothing claims success, the text says why.
        QSqlQuery q(ADOConnection1());
        // Triggers make every insert and update abort with a known message, so the store's error
        // text can be checked for it.
        QVERIFY(q.exec(u"CREATE TRIGGER refuse BEFORE INSERT ON MmsFiles BEGIN SELECT RAISE(ABORT, 'disk says no'); END"_s));
        QVERIFY(q.exec(u"CREATE TRIGGER refuse2 BEFORE UPDATE ON MmsFiles BEGIN SELECT RAISE(ABORT, 'disk says no'); END"_s));
        MmsFileStore store;
        QString error;
        // A failed insert returns -1 and passes the database's reason on.
        QCOMPARE(store.insertDraft(sample(u"a.ems"_s, u"a"_s), m_created, &error), qint64(-1));
        QVERIFY2(error.contains(u"disk says no"_s), qPrintable(error));
        qint64 id = 7;
        error.clear();
        QCOMPARE(store.saveEdited(&id, sample(u"a.ems"_s, u"a"_s), m_created, &error), MmsFileStore::Saved::Failed);
        QVERIFY(!error.isEmpty());
        // The id stays as given when the save fails.
        QCOMPARE(id, qint64(7));
        // Nothing was written.
        QCOMPARE(scalar(u"SELECT count(*) FROM MmsFiles"_s).toInt(), 0);
    }
};

QTEST_MAIN(TestMmsStore)
#include "tst_mms_store.moc"
