// The search of the sent-content dialog: the range read from two "yyyy-MM-dd" texts and the
// packages it lists, under the desktop locales and time zones the program meets.

#include "DataModule.h"
#include "Dataset.h"
#include "LocaleZone.h"
#include "SentContentSearch.h"
#include "TestFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using Range = SentContentSearch::Range;

// Lets Range serve as a QTest data column type and be fetched with QFETCH.
Q_DECLARE_METATYPE(SentContentSearch::Range)

class TestSentContentSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // The connection name used by the inserts, by every Dataset and by cleanupTestCase.
    const QString m_conn = QString::fromUtf16(LoginConnectionName);

    // Inserts one message row through bound values, with the body "内容 " plus the id. Quotes in any
    // value stay data.
    void addPackage(const QString &id, const QString &user, const QString &state, const QString &begin)
    {
        QSqlQuery q(QSqlDatabase::database(m_conn, false));
        q.prepare(u"insert into message (ID, UD, MsgState, BgnDate, MsgBody) values (?, ?, ?, ?, ?)"_s);
        for (const QString &v : QStringList{id, user, state, begin, u"内容 "_s + id})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Returns the ID of each record in the order the Dataset holds them, so the newest-first
    // ordering can be compared directly.
    QStringList ids(Dataset &ds)
    {
        QStringList list;
        for (int r = 0; r < ds.recordCount(); ++r)
            list.append(ds.valueAt(r, ds.fieldIndex(u"ID"_s)).toString());
        return list;
    }

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        QString error;
        QVERIFY2(OpenADOConnection1(&error), qPrintable(error));
        // a and b sit on either side of the start of March 1, and c and d on either side of the
        // end of March 15. e has the 删除 state, f belongs to U2, and g shares f's time.
        addPackage(u"a"_s, u"u1"_s, u"提交"_s, u"2012-02-29 23:59:59"_s);
        addPackage(u"b"_s, u"u1"_s, u"提交"_s, u"2012-03-01 00:00:00"_s);
        addPackage(u"c"_s, u"u1"_s, u"完成"_s, u"2012-03-15 23:59:00"_s);
        addPackage(u"d"_s, u"u1"_s, u"提交"_s, u"2012-03-16 00:00:00"_s);
        addPackage(u"e"_s, u"u1"_s, u"删除"_s, u"2012-03-10 08:00:00"_s);
        addPackage(u"f"_s, u"U2"_s, u"提交"_s, u"2012-03-10 09:00:00"_s);
        addPackage(u"g"_s, u"u1"_s, u"提交"_s, u"2012-03-10 09:00:00"_s);
    }

    // The connection is closed and removed before the folder is released.
    void cleanupTestCase()
    {
        closeConnection(m_conn);
        QSqlDatabase::removeDatabase(m_conn);
        m_folder.reset();
    }

    void readRange_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<Range>("range");
        // Texts that are empty or only spaces count as no limit.
        QTest::newRow("no limit") << QString() << u"  "_s << Range::None;
        // Spaces around a date are trimmed before it is read.
        QTest::newRow("both") << u"2012-03-01"_s << u" 2012-03-15 "_s << Range::Limited;
        QTest::newRow("one day") << u"2012-03-15"_s << u"2012-03-15"_s << Range::Limited;
        QTest::newRow("start missing") << QString() << u"2012-03-15"_s << Range::StartMissing;
        QTest::newRow("end missing") << u"2012-03-01"_s << QString() << Range::EndMissing;
        // Only the full four-digit "yyyy-MM-dd" form is read, and February 30 is not a day.
        QTest::newRow("start a short date") << u"12-3-1"_s << u"2012-03-15"_s << Range::StartUnreadable;
        QTest::newRow("end not a day") << u"2012-03-01"_s << u"2012-02-30"_s << Range::EndUnreadable;
        // A start after the end is rejected, while the same day at both ends is allowed.
        QTest::newRow("inverted") << u"2012-03-16"_s << u"2012-03-15"_s << Range::Inverted;
    }
    void readRange()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(Range, range);
        // The same answer under every locale and zone.
        for (const char *locale : {"C.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8"}) {
            const LocaleZone settings(locale, "Asia/Shanghai");
            QDate from;
            QDate to;
            // For a Limited range the span from 'from' to 'to' must equal the span of the texts
            // read directly. For example, 2012-03-01 to 2012-03-15 gives 14 days.
            QCOMPARE(SentContentSearch::readRange(start, end, u"yyyy-MM-dd"_s, &from, &to), range);
            if (range == Range::Limited)
                QCOMPARE(from.daysTo(to), QDate::fromString(start, u"yyyy-MM-dd"_s).daysTo(QDate::fromString(end.trimmed(), u"yyyy-MM-dd"_s)));
        }
    }

    void listsTheUsersPackages_data()
    {
        // The columns and rows come from the shared locale-and-zone table, fetched below as locale
        // and zone.
        LocaleZone::addColumns();
        LocaleZone::addRows("packages");
    }
    void listsTheUsersPackages()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, zone);
        const LocaleZone settings(locale, zone);
        // The same Dataset is reopened for each search, and each open replaces the earlier
        // records.
        Dataset ds(m_conn);
        // Not "删除", this user only (without case, as the old engine compared), newest first.
        QVERIFY(SentContentSearch::open(&ds, u"u1"_s));
        // d (16 March), c (15 March 23:59), g (10 March 09:00), b (1 March) and a (29 February)
        // are listed. e is left out for its state and f for its user.
        QCOMPARE(ids(ds), (QStringList{u"d"_s, u"c"_s, u"g"_s, u"b"_s, u"a"_s}));
        QVERIFY(SentContentSearch::open(&ds, u"U1"_s));
        QCOMPARE(ds.recordCount(), 5);
        // The end day is whole: 23:59 of the 15th is in, midnight of the 16th is not.
        QVERIFY(SentContentSearch::open(&ds, u"u1"_s, QDate(2012, 3, 1), QDate(2012, 3, 15)));
        // a at 23:59:59 on 29 February falls before the start, and d at midnight on the 16th falls
        // after the end.
        QCOMPARE(ids(ds), (QStringList{u"c"_s, u"g"_s, u"b"_s}));
        QVERIFY(SentContentSearch::open(&ds, u"u1"_s, QDate(2012, 3, 16), QDate(2012, 3, 16)));
        QCOMPARE(ids(ds), QStringList{u"d"_s});
        // A user name with a quote is a value like any other.
        QVERIFY(SentContentSearch::open(&ds, u"u1' or '1'='1"_s));
        // The quoted text matches no user, so nothing is listed.
        QCOMPARE(ds.recordCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSentContentSearch)
#include "tst_sentcontentsearch.moc"
