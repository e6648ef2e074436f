// The phrase book on the shipped database: types by name and unique without case, a type's
// phrases going with it in one transaction, phrases addressed by their ID, and the short text
// of the delete question.

#include "DataModule.h"
#include "Dataset.h"
#include "PhraseBook.h"
#include "TestFolder.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

// Tests PhraseBook against a copy of the shipped database made fresh for each test function.
// init() copies data.~db to data.mdb in a new TestFolder and opens the database with
// OpenADOConnection1; cleanup() closes and removes the LoginConnectionName connection before
// deleting the folder. The helpers scalar(), run() and texts() read or change the tables through
// that same connection, so they see exactly what PhraseBook wrote. The cases cover type ordering
// and case-insensitive uniqueness, quoted names bound as values, and type deletion that takes its
// phrases along in one transaction, with or without the trigger. They also cover editing one of
// two equal phrases by its ID, having no current phrase, and the byte-bounded cut of shortText().
class TestPhraseBook : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    const QString m_conn = QString::fromUtf16(LoginConnectionName);

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        // The false argument only fetches the connection opened in init(); it does not open it, so
        // these helpers work only between init() and cleanup().
        QSqlQuery q(QSqlDatabase::database(m_conn, false));
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        // A failed statement or an empty result gives an invalid QVariant, whose toInt() is 0, so
        // a failing count reads as zero.
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

    void run(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_conn, false));
        // On failure, QVERIFY2 records the driver's error text and returns only from this helper,
        // so the calling test goes on with the failure already recorded.
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }

    QStringList texts(PhraseBook &book)
    {
        QStringList list;
        Dataset *ds = book.phrases();
        // Walks every row of the current phrase dataset in its present order, collecting
        // PhraseContent.
        for (int r = 0; r < ds->recordCount(); ++r)
            list.append(ds->valueAt(r, ds->fieldIndex(u"PhraseContent"_s)).toString());
        return list;
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        // QFile::copy does not overwrite an existing file, which the fresh folder from the line
        // above rules out.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        QString error;
        QVERIFY2(OpenADOConnection1(&error), qPrintable(error));
    }

    void cleanup()
    {
        // The connection is closed and removed before the folder goes, so the database file is not
        // in use when it is deleted.
        closeConnection(m_conn);
        QSqlDatabase::removeDatabase(m_conn);
        m_folder.reset();
    }

    void typesInNameOrderAndUniqueWithoutCase()
    {
        PhraseBook book;
        QString error;
        // The types are added out of order on purpose. A case-insensitive order puts abc before
        // Birthday, where a plain byte order would put Birthday ('B') first.
        for (const QString &name : {u"问候"_s, u"Birthday"_s, u"O'Neil"_s, u"abc"_s})
            QVERIFY2(book.addType(name, &error), qPrintable(error));
        QCOMPARE(book.types(), (QStringList{u"abc"_s, u"Birthday"_s, u"O'Neil"_s, u"问候"_s}));
        // The table refuses a name that exists in another case: the caller reports the failure.
        QVERIFY(!book.addType(u"ABC"_s, &error));
        // The error text carries the database's own UNIQUE constraint message.
        QVERIFY(error.contains(u"UNIQUE"_s, Qt::CaseInsensitive));
        // An exact duplicate is refused the same way, and the count stays at the four types added
        // above.
        QVERIFY(!book.addType(u"问候"_s, &error));
        QCOMPARE(scalar(u"select count(*) from PhraseType"_s).toInt(), 4);
    }

    // Names with quotes are values, never part of the statement.
    void quotedTypeIsChosenAndDeleted()
    {
        PhraseBook book;
        QString error;
        QVERIFY(book.addType(u"O'Neil"_s, &error));
        QVERIFY(book.addType(u"x' or '1'='1"_s, &error));
        QVERIFY(book.showType(u"O'Neil"_s, &error));
        QVERIFY2(book.addPhrase(u"O'Neil"_s, u"Hello O'Neil"_s, &error), qPrintable(error));
        // Choosing the type whose name looks like a condition shows none of O'Neil's phrases, so
        // the quote never widened the match.
        QVERIFY(book.showType(u"x' or '1'='1"_s, &error));
        QCOMPARE(book.phrases()->recordCount(), 0);
        // showType matches the lower-case name too, so the phrase added under O'Neil is listed.
        QVERIFY(book.showType(u"o'neil"_s, &error));
        QCOMPARE(texts(book), QStringList{u"Hello O'Neil"_s});
        QVERIFY2(book.deleteType(u"O'Neil"_s, &error), qPrintable(error));
        // Only the type with the quoted name is left, and the Phrase table is empty, so the phrase
        // went along with O'Neil.
        QCOMPARE(book.types(), QStringList{u"x' or '1'='1"_s});
        QCOMPARE(scalar(u"select count(*) from Phrase"_s).toInt(), 0);
    }

    // Also where the database has no trigger to do it (a file of an older release).
    void deletingTypeDeletesItsPhrases_data()
    {
        QTest::addColumn<bool>("withTrigger");
        QTest::newRow("shipped database") << true;
        QTest::newRow("no delete trigger") << false;
    }
    void deletingTypeDeletesItsPhrases()
    {
        QFETCH(bool, withTrigger);
        // Without the trigger, removing the type's two phrases is left to deleteType itself.
        if (!withTrigger)
            run(u"drop trigger PhraseType_delete"_s);
        PhraseBook book;
        QString error;
        QVERIFY(book.addType(u"节日"_s, &error));
        QVERIFY(book.addType(u"问候"_s, &error));
        // showAll() comes before the phrases are added, so the phrase dataset exists for addPhrase
        // to add to.
        QVERIFY(book.showAll(&error));
        QVERIFY(book.addPhrase(u"节日"_s, u"新年快乐"_s, &error));
        QVERIFY(book.addPhrase(u"问候"_s, u"你好"_s, &error));
        QVERIFY(book.addPhrase(u"节日"_s, u"中秋快乐"_s, &error));
        QVERIFY2(book.deleteType(u"节日"_s, &error), qPrintable(error));
        QCOMPARE(book.types(), QStringList{u"问候"_s});
        QVERIFY(book.showAll(&error));
        QCOMPARE(texts(book), QStringList{u"你好"_s});
    }

    // A failure half-way leaves both tables as they were.
    void failedTypeDeleteChangesNothing()
    {
        // The trigger aborts any type deletion with the message "refused", so deleteType fails
        // partway through its transaction.
        run(u"create trigger refuse_type_delete before delete on PhraseType begin select raise(abort, 'refused'); end"_s);
        PhraseBook book;
        QString error;
        QVERIFY(book.addType(u"节日"_s, &error));
        QVERIFY(book.showAll(&error));
        QVERIFY(book.addPhrase(u"节日"_s, u"新年快乐"_s, &error));
        QVERIFY(!book.deleteType(u"节日"_s, &error));
        QVERIFY2(error.contains(u"refused"_s), qPrintable(error));
        QCOMPARE(book.types(), QStringList{u"节日"_s});
        // The type's one phrase is still there afterwards, so nothing deleteType did inside the
        // transaction was kept.
        QCOMPARE(scalar(u"select count(*) from Phrase where PhraseType = ?"_s, {u"节日"_s}).toInt(), 1);
    }

    // Two equal phrases: changing or deleting the current one leaves the other alone.
    void equalPhrasesAreAddressedByTheirId()
    {
        PhraseBook book;
        QString error;
        QVERIFY(book.addType(u"问候"_s, &error));
        QVERIFY(book.showType(u"问候"_s, &error));
        QVERIFY(book.addPhrase(u"问候"_s, u"你好"_s, &error));
        QVERIFY(book.addPhrase(u"问候"_s, u"你好"_s, &error));
        // The phrase just added becomes current: record 1, counting from zero, is the second of
        // the two equal texts.
        QCOMPARE(book.phrases()->recNo(), 1);
        // Only the row with the current phrase's ID changes, so the other, equal phrase keeps its
        // text.
        QVERIFY2(book.updateCurrent(u"您好"_s, &error), qPrintable(error));
        QCOMPARE(texts(book), (QStringList{u"你好"_s, u"您好"_s}));
        // Moving to record 0 makes the unchanged phrase current, and only that row is deleted.
        QVERIFY(book.phrases()->moveTo(0));
        QVERIFY(book.deleteCurrent(&error));
        QVERIFY(book.reload(&error));
        QCOMPARE(texts(book), QStringList{u"您好"_s});
        QCOMPARE(scalar(u"select count(*) from Phrase"_s).toInt(), 1);
        // After reload() the one remaining phrase is current.
        QCOMPARE(book.currentText(), u"您好"_s);
    }

    void noCurrentPhraseChangesNothing()
    {
        PhraseBook book;
        QString error;
        QVERIFY(book.showAll(&error));
        // With no phrase, there is no current row: the text is empty and both update and delete
        // report failure.
        QVERIFY(!book.hasCurrent());
        QCOMPARE(book.currentText(), QString());
        QVERIFY(!book.updateCurrent(u"x"_s, &error));
        QVERIFY(!book.deleteCurrent(&error));
    }

    void shortText_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("shown");
        // Eight characters counted as 16 bytes are cut to the first eight bytes, four characters,
        // and "..." is added.
        QTest::newRow("16 bytes") << u"新年快乐万事如意"_s << u"新年快乐..."_s;
        QTest::newRow("8 bytes stay whole") << u"新年快乐"_s << u"新年快乐"_s;
        // Nine ASCII bytes keep the first eight: "abcdefgh" plus "...".
        QTest::newRow("9 bytes") << u"abcdefghi"_s << u"abcdefgh..."_s;
        // "a" is 1 byte and the next three characters bring it to 7; the fourth would make 9, so
        // the cut stops at 7 bytes instead of splitting a character.
        QTest::newRow("cut keeps whole characters") << u"a新年快乐万"_s << u"a新年快..."_s;
        // An empty phrase stays empty, with no dots added.
        QTest::newRow("empty") << QString() << QString();
    }
    void shortText()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, shown);
        QCOMPARE(PhraseBook::shortText(phrase), shown);
    }
};

QTEST_GUILESS_MAIN(TestPhraseBook)
#include "tst_phrasebook.moc"
