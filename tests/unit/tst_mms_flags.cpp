// The flags of personalised MMS over a real sheet: which columns give flags, the value of a flag
// in a row, and a slide text with its flags replaced by one row's values.
#include "PersonalFlags.h"
#include "SheetTableModel.h"
#include "TableFiles.h"
#include "TableSource.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// 手机, 姓名, 金额 and a column whose values look like flags; row 2 has a name holding a flag, row
// 3 no name at all.
const QByteArray Sheet = "手机,姓名,金额,备注\r\n"
                         "13800138000,张三,100,{姓名}\r\n"
                         "13800138001,{金额},200,x\r\n"
                         "13800138002,,300,\r\n";

} // namespace

// All slots share one sheet, loaded once in initTestCase and only read after that, so row numbers
// and values in the data tables refer to Sheet.
class TestMmsFlags : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    SheetTableModel m_sheet;

private slots:
    // Writes Sheet to a CSV file in the temporary folder, opens it with its first line as headings
    // and loads the model. The heading line is not a row, so three rows remain.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(u"sheet.csv"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Sheet);
        file.close();
        TableSource table;
        QVERIFY(TableFiles::openTextWithHeadings(path, table));
        QVERIFY2(m_sheet.load(table), qPrintable(m_sheet.errorString()));
        QCOMPARE(m_sheet.columnNames(), (QStringList{u"手机"_s, u"姓名"_s, u"金额"_s, u"备注"_s}));
        QCOMPARE(m_sheet.rowCount(), 3);
    }

    // flagsFor wraps each column name in braces and leaves out only the column at the given index,
    // by position rather than name. With two 手机 columns, index 0 goes and the other stays as a
    // flag.
    void flagsLeaveOutTheMobileColumn_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("mobile");
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("手机 first") << QStringList{u"手机"_s, u"姓名"_s, u"金额"_s} << 0
                                  << QStringList{u"{姓名}"_s, u"{金额}"_s};
        QTest::newRow("手机 last") << QStringList{u"姓名"_s, u"金额"_s, u"手机"_s} << 2
                                 << QStringList{u"{姓名}"_s, u"{金额}"_s};
        QTest::newRow("generic names") << QStringList{u"F1"_s, u"F2"_s, u"F3"_s} << 1
                                       << QStringList{u"{F1}"_s, u"{F3}"_s};
        QTest::newRow("same heading twice, only the chosen one out")
            << QStringList{u"手机"_s, u"手机"_s} << 0 << QStringList{u"{手机}"_s};
        QTest::newRow("only the mobile column") << QStringList{u"手机"_s} << 0 << QStringList();
    }
    void flagsLeaveOutTheMobileColumn()
    {
        QFETCH(QStringList, columns);
        QFETCH(int, mobile);
        QFETCH(QStringList, flags);
        QCOMPARE(PersonalFlags::flagsFor(columns, mobile), flags);
    }

    // Records count from 1 for the first data row. Record 0, a negative record, a record past the
    // last row, an unknown column and a text too short to be a flag all give no value. An empty
    // cell gives a value that is empty.
    void flagValue_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<QString>("value");
        QTest::newRow("row 1 name") << 1 << u"{姓名}"_s << true << u"张三"_s;
        QTest::newRow("row 2 amount") << 2 << u"{金额}"_s << true << u"200"_s;
        QTest::newRow("row 3 mobile") << 3 << u"{手机}"_s << true << u"13800138002"_s;
        QTest::newRow("row 3 empty name") << 3 << u"{姓名}"_s << true << QString();
        QTest::newRow("record 0") << 0 << u"{姓名}"_s << false << QString();
        QTest::newRow("past the last row") << 4 << u"{姓名}"_s << false << QString();
        QTest::newRow("negative record") << -1 << u"{姓名}"_s << false << QString();
        QTest::newRow("no such column") << 1 << u"{城市}"_s << false << QString();
        QTest::newRow("too short to be a flag") << 1 << u"{"_s << false << QString();
    }
    void flagValue()
    {
        QFETCH(int, record);
        QFETCH(QString, flag);
        QFETCH(bool, hasValue);
        QFETCH(QString, value);
        const std::optional<QString> got = PersonalFlags::flagValue(&m_sheet, record, flag);
        QCOMPARE(got.has_value(), hasValue);
        if (hasValue) {
            QCOMPARE(*got, value);
            QVERIFY(!got->isNull());  // empty text, never a null value in a slide
        }
    }

    // substitute replaces in one pass over the text, and a value put in is not searched again. So
    // row 2's name {金额} stays even though {金额} is in the list, and with row 1, {备注}/{姓名} keeps the
    // {姓名} inserted by {备注}. A record out of range leaves every flag. {{姓名}} becomes {张三} because
    // only the inner flag matches.
    void substitute_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("expected");
        const QString text = u"尊敬的{姓名}，您本月的金额为{金额}元。"_s;
        QTest::newRow("row 1") << text << 1 << u"尊敬的张三，您本月的金额为100元。"_s;
        // The name of row 2 is "{金额}": it stays as it is, it is not replaced by 200 again.
        QTest::newRow("value holding a flag stays") << text << 2 << u"尊敬的{金额}，您本月的金额为200元。"_s;
        QTest::newRow("value holding an earlier flag stays")
            << u"{备注}/{姓名}"_s << 1 << u"{姓名}/张三"_s;
        QTest::newRow("empty value") << text << 3 << u"尊敬的，您本月的金额为300元。"_s;
        QTest::newRow("record 0 leaves the flags") << text << 0 << text;
        QTest::newRow("past the last row leaves the flags") << text << 9 << text;
        QTest::newRow("every occurrence") << u"{姓名}{姓名} {姓名}"_s << 1 << u"张三张三 张三"_s;
        QTest::newRow("not a flag of the list") << u"{城市}{姓名"_s << 1 << u"{城市}{姓名"_s;
        QTest::newRow("braces around a flag") << u"{{姓名}}"_s << 1 << u"{张三}"_s;
        QTest::newRow("no flags") << u"你好"_s << 1 << u"你好"_s;
        QTest::newRow("empty text") << QString() << 1 << QString();
        QTest::newRow("blanks kept") << u"  {金额} \r\n"_s << 1 << u"  100 \r\n"_s;
    }
    void substitute()
    {
        QFETCH(QString, text);
        QFETCH(int, record);
        QFETCH(QString, expected);
        // The order of this list decides which flag wins where two start at one place, as
        // earlierFlagOfTheListWinsAtOnePlace shows.
        const QStringList flags{u"{姓名}"_s, u"{金额}"_s, u"{备注}"_s};
        QCOMPARE(PersonalFlags::substitute(text, flags, &m_sheet, record), expected);
    }

    // A null source or an empty flag list leaves the text as it is.
    void substituteWithoutSourceOrFlags()
    {
        const QString text = u"{姓名}"_s;
        QCOMPARE(PersonalFlags::substitute(text, {u"{姓名}"_s}, nullptr, 1), text);
        QCOMPARE(PersonalFlags::substitute(text, {}, &m_sheet, 1), text);
    }

    void earlierFlagOfTheListWinsAtOnePlace()
    {
        // Headings holding "}" make flags that start alike; the list's order decides.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"odd.csv"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a,a}b\r\n1,2\r\n");
        file.close();
        TableSource table;
        QVERIFY(TableFiles::openTextWithHeadings(path, table));
        SheetTableModel sheet;
        QVERIFY(sheet.load(table));
        // With {a}b} listed first, the whole text matches it and becomes 2, the value of column
        // a}b.
        QCOMPARE(PersonalFlags::substitute(u"{a}b}"_s, {u"{a}b}"_s, u"{a}"_s}, &sheet, 1), u"2"_s);
        // With {a} listed first, it matches at the same place, gives 1 and leaves b} as plain
        // text.
        QCOMPARE(PersonalFlags::substitute(u"{a}b}"_s, {u"{a}"_s, u"{a}b}"_s}, &sheet, 1), u"1b}"_s);
    }
};

QTEST_MAIN(TestMmsFlags)
#include "tst_mms_flags.moc"
