// The parts of a member import and export that need no database: birthday texts, the file
// filters and the names the save dialog hands back, CSV quoting.

#include "MemberExport.h"
#include "MemberImport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Every case calls static helpers of MemberImport and MemberExport directly, so no instance, file
// or database is set up.
class TestMemberImport : public QObject
{
    Q_OBJECT

private slots:
    void birthdays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QDate>("day");
        // A text without a year gets 2012 in its normalized form, and 2012 is a leap year, so
        // "2/29" is accepted. The digits keep their written padding ("1-02" stays "1-02"), and
        // only the separator becomes '-'.
        QTest::newRow("month.day") << u"5.20"_s << true << u"2012-5-20"_s << QDate(2012, 5, 20);
        QTest::newRow("month/day") << u"12/25"_s << true << u"2012-12-25"_s << QDate(2012, 12, 25);
        QTest::newRow("29 February without a year") << u"2/29"_s << true << u"2012-2-29"_s << QDate(2012, 2, 29);
        QTest::newRow("month-day") << u"1-02"_s << true << u"2012-1-02"_s << QDate(2012, 1, 2);
        QTest::newRow("dotted date") << u"1980.5.6"_s << true << u"1980-5-6"_s << QDate(1980, 5, 6);
        QTest::newRow("slashed date") << u"1980/12/01"_s << true << u"1980-12-01"_s << QDate(1980, 12, 1);
        QTest::newRow("leap day") << u"2000-2-29"_s << true << u"2000-2-29"_s << QDate(2000, 2, 29);
        // Each refused row expects an empty normalized text and an invalid QDate. The causes are
        // an impossible calendar day, year 0000, mixed separators, a leading blank and a trailing
        // time of day.
        QTest::newRow("30 February") << u"1980-02-30"_s << false << QString() << QDate();
        QTest::newRow("29 February of a common year") << u"1981-2-29"_s << false << QString() << QDate();
        QTest::newRow("month 13") << u"13-01"_s << false << QString() << QDate();
        QTest::newRow("letters") << u"abc"_s << false << QString() << QDate();
        QTest::newRow("year 0000") << u"0000-1-1"_s << false << QString() << QDate();
        QTest::newRow("mixed separators") << u"1980-5/6"_s << false << QString() << QDate();
        QTest::newRow("blank before") << u" 5.20"_s << false << QString() << QDate();
        QTest::newRow("time of day") << u"1980-5-6 10:00"_s << false << QString() << QDate();
    }

    void birthdays()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, normalized);
        QFETCH(QDate, day);
        // The out-parameter is seeded with a marker, so the test can prove that a refused text
        // leaves it untouched and an accepted one overwrites it.
        QString result = u"unchanged"_s;
        QCOMPARE(MemberImport::normalizeBirthday(text, &result), accepted);
        QCOMPARE(result, accepted ? normalized : u"unchanged"_s);
        if (accepted)
            QCOMPARE(MemberImport::birthdayDate(result), day);
        // birthdayOf is the one-step form and must give the same day as normalizing and then
        // converting, or an invalid date on refusal.
        QCOMPARE(MemberImport::birthdayOf(text), accepted ? day : QDate());
    }

    // Full dates are read by their digits during an import; every such text gets the day the
    // date patterns give it, or is refused as they refuse it.
    void birthdaysByDigitsAsByPatterns()
    {
        // The reference: normalize and convert, or an invalid QDate when the patterns refuse the
        // text.
        const auto byPatterns = [](const QString &text) {
            QString normalized;
            return MemberImport::normalizeBirthday(text, &normalized) ? MemberImport::birthdayDate(normalized) : QDate();
        };
        int compared = 0;
        int accepted = 0;
        // The grid holds 10 years × 3 separators × 14 months × 33 days × 2 paddings = 27,720
        // texts. Month 0, month 13, day 0, day 32 and year 0000 are there so that refusals are
        // compared too.
        for (const char *year : {"0000", "0004", "0100", "0400", "1900", "1980", "1981", "2000", "2024", "9999"}) {
            for (QChar separator : {u'-', u'.', u'/'}) {
                for (int month = 0; month <= 13; ++month) {
                    for (int day = 0; day <= 32; ++day) {
                        for (bool padded : {false, true}) {
                            const QString text = QString::fromLatin1(year) + separator
                                                 + QString::number(month).rightJustified(padded ? 2 : 1, u'0')
                                                 + separator + QString::number(day).rightJustified(padded ? 2 : 1, u'0');
                            const QDate expected = byPatterns(text);
                            QCOMPARE(MemberImport::birthdayOf(text), expected);
                            ++compared;
                            accepted += expected.isValid() ? 1 : 0;
                        }
                    }
                }
            }
        }
        // Without this bound, both sides could refuse everything and still agree. A quarter of
        // 27,720 is 6,930 accepted texts.
        QVERIFY(accepted > compared / 4);
        // Texts outside the grid: a three-digit month, a five-digit year, a trailing newline, an
        // empty part, full-width digits and four parts. Whatever the patterns decide, birthdayOf
        // must decide the same.
        for (const QString &text : {u"1980-5/6"_s, u"1980-005-6"_s, u"19800-5-6"_s, u"1980-5-6\n"_s, u"1980-5-"_s,
                                    u"1980--5"_s, u"１９８０-5-6"_s, u"1980-5-6-7"_s}) {
            QCOMPARE(MemberImport::birthdayOf(text), byPatterns(text));
        }
    }

    void importFilters_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("filter");
        // Captions and patterns alternate, separated by '|'. Versions 11, 12 and 14 add xls, and
        // 12 and 14 add xlsx too, while 0 and 15 keep only txt and csv. The blank before the '|'
        // after "(*.xlsx)" is part of the expected text.
        const QString text = u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
        QTest::newRow("no Excel") << 0 << text;
        QTest::newRow("2003") << 11 << text + u"|xls文件 (*.xls)|*.xls"_s;
        QTest::newRow("2007") << 12 << text + u"|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
        QTest::newRow("2010") << 14 << text + u"|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
        QTest::newRow("2013") << 15 << text;
    }

    void importFilters()
    {
        QFETCH(int, version);
        QFETCH(QString, filter);
        QCOMPARE(MemberImport::fileFilter(version), filter);
    }

    void exportNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("name");
        // filterIndex counts from 1 through the filter list: 1 txt, 2 csv, 3 xls, 4 xlsx. The
        // extension is added only when the chosen name does not already contain it.
        QTest::newRow("csv appended") << u"/tmp/members"_s << 2 << 12 << u"/tmp/members.csv"_s;
        QTest::newRow("txt appended") << u"/tmp/members"_s << 1 << 0 << u"/tmp/members.txt"_s;
        QTest::newRow("xls appended") << u"/tmp/members"_s << 3 << 12 << u"/tmp/members.xls"_s;
        QTest::newRow("xls appended for 11") << u"/tmp/members"_s << 3 << 11 << u"/tmp/members.xls"_s;
        QTest::newRow("xlsx appended") << u"/tmp/members"_s << 4 << 12 << u"/tmp/members.xlsx"_s;
        // Version 11 lists only three filters, so index 4 selects nothing and the name comes back
        // as chosen.
        QTest::newRow("no fourth filter for 11") << u"/tmp/members"_s << 4 << 11 << u"/tmp/members"_s;
        // ".xls" is found inside ".xlsx": nothing is added.
        QTest::newRow("xls inside xlsx") << u"/tmp/m.xlsx"_s << 3 << 12 << u"/tmp/m.xlsx"_s;
        QTest::newRow("csv kept") << u"/tmp/m.csv"_s << 2 << 12 << u"/tmp/m.csv"_s;
        QTest::newRow("found anywhere in the name") << u"/tmp/a.csv.bak"_s << 2 << 12 << u"/tmp/a.csv.bak"_s;
        // Containment is checked case-sensitively and anywhere in the name, so ".CSV" does not
        // count and ".csv" is added again.
        QTest::newRow("case-sensitive") << u"/tmp/M.CSV"_s << 2 << 12 << u"/tmp/M.CSV.csv"_s;
        QTest::newRow("xlsx kept") << u"/tmp/m.xlsx"_s << 4 << 14 << u"/tmp/m.xlsx"_s;
    }

    void exportNames()
    {
        QFETCH(QString, chosen);
        QFETCH(int, filterIndex);
        QFETCH(int, version);
        QFETCH(QString, name);
        QCOMPARE(MemberExport::completedName(chosen, filterIndex, version), name);
    }

    void exportFilters()
    {
        QCOMPARE(MemberExport::fileFilter(12),
                 u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s);
        // Version 14 gets the same export filter as 12.
        QCOMPARE(MemberExport::fileFilter(14), MemberExport::fileFilter(12));
        QCOMPARE(MemberExport::fileFilter(11), u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xls文件 (*.xls)|*.xls"_s);
        QCOMPARE(MemberExport::fileFilter(0), u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s);
        // Unlike completedName, these two checks ignore case and look only at how the name ends:
        // "a.xls.csv" is not an old workbook name, though it contains ".xls".
        QVERIFY(MemberExport::isOldWorkbookName(u"/tmp/a.XLS"_s));
        QVERIFY(!MemberExport::isOldWorkbookName(u"/tmp/a.xls.csv"_s));
        QVERIFY(!MemberExport::isWorkbookName(u"/tmp/a.xlsx.csv"_s));
        QVERIFY(MemberExport::isWorkbookName(u"/tmp/a.XLSX"_s));
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        // quoted wraps every value in double quotes and doubles each inner quote, leaving commas
        // and CR LF inside the field as they are. An empty value becomes two quotes.
        QTest::newRow("plain") << u"张三"_s << u"\"张三\""_s;
        QTest::newRow("empty") << QString() << u"\"\""_s;
        QTest::newRow("quotes doubled") << u"说\"好\"的"_s << u"\"说\"\"好\"\"的\""_s;
        QTest::newRow("comma and line break") << u"a,b\r\nc"_s << u"\"a,b\r\nc\""_s;
    }

    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(MemberExport::quoted(value), field);
    }
};

QTEST_MAIN(TestMemberImport)
#include "tst_memberimport.moc"
