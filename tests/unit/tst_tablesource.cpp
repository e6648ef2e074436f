// Spreadsheets and text files read as tables: cell texts, headings, blank rows, encodings, and
// damaged files that must fail with a message instead of crashing or reading as empty.

#include "Ansi.h"
#include "ExcelWriter.h"
#include "HostileXml.h"
#include "NumberListFile.h"
#include "RecipientList.h"
#include "Sanitizer.h"
#include "SheetTableModel.h"
#include "TableRows.h"
#include "TableSource.h"
#include "TableSourceBackend.h"
#include "TableSourceXlsxXml.h"
#include "TimeZoneScope.h"
#include "XlsFixture.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <optional>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

QString table(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA "/tables/") + name;
}

const QString N; // a cell without a value

// The .xls reader ctest points the tests at, or the one in the program folder.
QString realXlsReader()
{
    const QString reader = qEnvironmentVariable("BRISVANE_XLS_READER");
    return reader.isEmpty() ? QStringLiteral(BRISVANE_IMAGE_DIR "/brisvane-xls-reader") : reader;
}

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard
{
public:
    ~EnvironmentGuard()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const char *name, const QString &value)
    {
        m_saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                              : std::nullopt);
        qputenv(name, value.toUtf8());
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// A stand-in reader from tests/data/tables, made runnable whatever mode the checkout kept.
QString standInReader(const QTemporaryDir &dir, const QString &script)
{
    const QString path = dir.filePath(script);
    if (!QFile::exists(path) && !QFile::copy(table(script), path))
        return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TstTableSource : public QObject
{
    Q_OBJECT

private slots:
    void sheetNames_data();
    void sheetNames();
    void xlsxCellTexts();
    void xlsxSheetStartingLowWithoutReferences();
    void xlsxEmptySheet();
    void xlsxSheetSyntax();
    void genericNamesKeepFirstRowAsData();
    void readColumnOfFile_data();
    void readColumnOfFile();
    void date1904();
    void isoDatesOnSkippedMidnights_data();
    void isoDatesOnSkippedMidnights();
    void selectSheetRewindsAndMatchesWithoutCase();
    void xlsCellTexts();
    void textEncodings_data();
    void textEncodings();
    void utf8OrLegacyCodePage_data();
    void utf8OrLegacyCodePage();
    void quotedCsv();
    void headingOnlyCsv();
    void brokenFiles_data();
    void brokenFiles();
    void sheetBreakingOffReportsAfterItsRows_data();
    void sheetBreakingOffReportsAfterItsRows();
    void xlsReaderFailures_data();
    void xlsReaderFailures();
    void xlsReaderMemoryBound();
    void xlsReaderBreakingOffMidSheet_data();
    void xlsReaderBreakingOffMidSheet();
    void readLines_data();
    void readLines();
    void numberText_data();
    void numberText();
    void serialDates_data();
    void serialDates();
    void earlyDatesAgree_data();
    void earlyDatesAgree();
    void activeSheet_data();
    void activeSheet();
    void activeSheetColumnFromRowOne_data();
    void activeSheetColumnFromRowOne();
    void activeSheetColumnOfBrokenFile();
    void anyOtherNameIsText_data();
    void anyOtherNameIsText();
    void readAs_data();
    void readAs();
    void refusedTextFiles_data();
    void refusedTextFiles();
    void farCornersCostTheirCells();
    void rowsPastTheSheet_data();
    void rowsPastTheSheet();
    void sheetCountBound_data();
    void sheetCountBound();
    void wideTextHeadingIsRefused();
    void workbookBombsAreRefused_data();
    void workbookBombsAreRefused();
    void hostileMarkupIsRefused_data();
    void hostileMarkupIsRefused();
    void partNotAsStatedIsDamaged_data();
    void partNotAsStatedIsDamaged();
    void loneCrEndsALine_data();
    void loneCrEndsALine();
    void loneCrTable();
    void unclosedQuoteIsDamaged_data();
    void unclosedQuoteIsDamaged();
    void escapedUnitsRead();
};

void TstTableSource::sheetNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TableSource::Kind>("kind");
    QTest::addColumn<QStringList>("sheets");
    // The chart sheet between the worksheets is not a table.
    QTest::newRow("xlsx") << u"phones.xlsx"_s << TableSource::Kind::Xlsx << QStringList{u"号码"_s, u"第二页"_s, u"空表"_s};
    QTest::newRow("xls") << u"book.xls"_s << TableSource::Kind::Xls << QStringList{u"名单"_s, u"Sheet2"_s, u"空表"_s};
    QTest::newRow("csv") << u"utf8.csv"_s << TableSource::Kind::Text << QStringList{u"utf8.csv"_s};
    QTest::newRow("txt") << u"numbers.txt"_s << TableSource::Kind::Text << QStringList{u"numbers.txt"_s};
}

void TstTableSource::sheetNames()
{
    QFETCH(QString, file);
    QFETCH(TableSource::Kind, kind);
    QFETCH(QStringList, sheets);
    TableSource source;
    QVERIFY2(source.open(table(file)), qPrintable(source.errorString()));
    QCOMPARE(source.kind(), kind);
    QCOMPARE(source.sheetNames(), sheets);
    QVERIFY(source.errorString().isEmpty());
}

void TstTableSource::xlsxCellTexts()
{
    TableSource source;
    QVERIFY2(source.open(table(u"phones.xlsx"_s)), qPrintable(source.errorString()));
    QVERIFY2(source.selectSheet(), qPrintable(source.errorString()));
    QCOMPARE(source.currentSheet(), u"号码"_s);
    // A blank heading gets the provider's generic name.
    QCOMPARE(source.columnNames(), (QStringList{u"手机"_s, u"姓名"_s, u"生日"_s, u"金额"_s, u"F5"_s, u"备注"_s}));
    const QList<QStringList> rows = allRows(source);
    QVERIFY(source.errorString().isEmpty());
    const QList<QStringList> expected{
        {u"13800138000"_s, u"张三"_s, u"1980-01-01"_s, u"0.3"_s, u"TRUE"_s, u"行内 文本"_s},
        // Row 3 is not stored and row 4 holds only empty cells: both are blank rows of the table,
        // which come out empty (rows are as wide as their last value, never padded).
        {},
        {},
        // Exponent form in the file, Chinese date format, rich text with a phonetic guide,
        // a coloured number format with quoted text, a formula's cached text.
        {u"13912345678"_s, u"李四 "_s, u"1990-05-07"_s, u"-12.5"_s, u"FALSE"_s, u"公式结果"_s},
        {u"123456789012345680"_s, N, u"2021-01-01 12:00:00"_s, u"18:00:00"_s, u"#N/A"_s, u"2021-03-04 05:06:07"_s},
    };
    QCOMPARE(rows, expected);
    QVERIFY(rows.at(1).value(0).isNull());
}

void TstTableSource::xlsxSheetStartingLowWithoutReferences()
{
    TableSource source;
    QVERIFY(source.open(table(u"phones.xlsx"_s)));
    QVERIFY2(source.selectSheet(u"第二页"_s), qPrintable(source.errorString()));
    QCOMPARE(source.columnNames(), (QStringList{u"号码"_s, u"名称"_s}));
    // A row wider than the headings keeps its extra cells.
    QCOMPARE(allRows(source), (QList<QStringList>{{u"13912345678"_s, u"王五"_s}, {N, u"7"_s, u"8"_s}}));
}

void TstTableSource::xlsxEmptySheet()
{
    TableSource source;
    QVERIFY(source.open(table(u"phones.xlsx"_s)));
    QVERIFY2(source.selectSheet(u"空表"_s), qPrintable(source.errorString()));
    QVERIFY(source.columnNames().isEmpty());
    QStringList row;
    QVERIFY(!source.readRow(row));
    QVERIFY(source.errorString().isEmpty());
}

void TstTableSource::xlsxSheetSyntax()
{
    // Prefixed elements, references, CDATA, comments and instructions between cells, attributes in
    // any order and quoting, rich-text runs with a phonetic guide and preserved spaces.
    TableSource source;
    QVERIFY2(source.open(table(u"sheet_syntax.xlsx"_s)), qPrintable(source.errorString()));
    QVERIFY2(source.selectSheet(QString(), TableSource::Header::GenericNames), qPrintable(source.errorString()));
    QCOMPARE(allRows(source), (QList<QStringList>{{u"A&B <中文>"_s, u"1<2"_s},
                                                  {u"a\rb"_s, u" 前 后"_s},
                                                  {u"13800138000"_s, u"共享"_s}}));
    QVERIFY(source.errorString().isEmpty());
}

void TstTableSource::genericNamesKeepFirstRowAsData()
{
    TableSource source;
    QVERIFY(source.open(table(u"utf8.csv"_s)));
    QVERIFY(source.selectSheet(QString(), TableSource::Header::GenericNames));
    QCOMPARE(source.columnNames(), (QStringList{u"F1"_s, u"F2"_s, u"F3"_s}));
    const QList<QStringList> rows = allRows(source);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.first(), (QStringList{u"手机"_s, u"姓名"_s, u"备注"_s}));
}

void TstTableSource::readColumnOfFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("xlsx phones") << u"phones.xlsx"_s << u"号码"_s << 0
                                 << QStringList{u"手机"_s, u"13800138000"_s, N, N, u"13912345678"_s, u"123456789012345680"_s};
    QTest::newRow("xlsx short rows") << u"phones.xlsx"_s << u"第二页"_s << 2 << QStringList{N, N, u"8"_s};
    QTest::newRow("xls") << u"book.xls"_s << u"名单"_s << 0
                         << QStringList{u"手机"_s, u"13800138000"_s, N, u"13900139000"_s};
    // A text file has one sheet: an empty sheet name takes it.
    QTest::newRow("csv") << u"gbk.csv"_s << QString() << 1 << QStringList{u"姓名"_s, u"张三"_s, u"李四"_s};
}

void TstTableSource::readColumnOfFile()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, column);
    QFETCH(QStringList, values);
    QStringList read;
    QString error;
    QVERIFY2(TableSource::readColumn(table(file), sheet, column, &read, &error), qPrintable(error));
    QCOMPARE(read, values);
    QVERIFY(error.isEmpty());
}

void TstTableSource::date1904()
{
    QStringList values;
    QString error;
    QVERIFY2(TableSource::readColumn(table(u"date1904.xlsx"_s), QString(), 0, &values, &error), qPrintable(error));
    QCOMPARE(values, QStringList{u"1980-01-01"_s});
}

// ISO dates of days whose local midnight a zone skips: the cells read as written in every zone.
void TstTableSource::isoDatesOnSkippedMidnights_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Asia/Shanghai") << QByteArray("Asia/Shanghai");
    QTest::newRow("America/Sao_Paulo") << QByteArray("America/Sao_Paulo");
    QTest::newRow("UTC") << QByteArray("UTC");
}

void TstTableSource::isoDatesOnSkippedMidnights()
{
    QFETCH(QByteArray, zone);
    const TimeZoneScope inZone(zone);
    QStringList values;
    QString error;
    QVERIFY2(TableSource::readColumn(table(u"gap_dates.xlsx"_s), QString(), 0, &values, &error), qPrintable(error));
    QCOMPARE(values, (QStringList{u"1948-05-01"_s, u"2018-11-04"_s, u"1948-05-01 00:30:00"_s, u"1948-05-01"_s}));
}

void TstTableSource::selectSheetRewindsAndMatchesWithoutCase()
{
    TableSource source;
    QVERIFY(source.open(table(u"book.xls"_s)));
    QVERIFY(source.selectSheet(u"sheet2"_s, TableSource::Header::GenericNames));
    QCOMPARE(source.currentSheet(), u"Sheet2"_s);
    QStringList row;
    QVERIFY(source.readRow(row));
    QCOMPARE(row, QStringList{u"x"_s});
    QVERIFY(!source.readRow(row));
    QVERIFY(source.selectSheet(u"Sheet2"_s, TableSource::Header::GenericNames));
    QVERIFY(source.readRow(row));
    QCOMPARE(row, QStringList{u"x"_s});

    QVERIFY(!source.selectSheet(u"没有这页"_s));
    QCOMPARE(source.errorString(), u"工作表不存在：没有这页"_s);
    QVERIFY(!source.readRow(row));
}

void TstTableSource::xlsCellTexts()
{
    TableSource source;
    QVERIFY2(source.open(table(u"book.xls"_s)), qPrintable(source.errorString()));
    QVERIFY2(source.selectSheet(), qPrintable(source.errorString()));
    QCOMPARE(source.columnNames(), (QStringList{u"手机"_s, u"姓名"_s, u"生日"_s, u"金额"_s}));
    QCOMPARE(allRows(source), (QList<QStringList>{{u"13800138000"_s, u"张三"_s, u"1980-01-01"_s, u"12.5"_s},
                                                  {},
                                                  {u"13900139000"_s, u"李四"_s}}));
}

void TstTableSource::textEncodings_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("utf-8") << u"utf8.csv"_s;
    QTest::newRow("utf-8 with BOM") << u"utf8_bom.csv"_s;
    QTest::newRow("utf-16le with BOM") << u"utf16le.csv"_s;
    QTest::newRow("utf-16be with BOM") << u"utf16be.csv"_s;
    QTest::newRow("gbk") << u"gbk.csv"_s;
}

void TstTableSource::textEncodings()
{
    QFETCH(QString, file);
    TableSource source;
    QVERIFY2(source.open(table(file)), qPrintable(source.errorString()));
    QVERIFY2(source.selectSheet(), qPrintable(source.errorString()));
    QCOMPARE(source.columnNames(), (QStringList{u"手机"_s, u"姓名"_s, u"备注"_s}));
    QCOMPARE(allRows(source), (QList<QStringList>{{u"13800138000"_s, u"张三"_s, u"北京,朝阳"_s},
                                                  {u"13900139000"_s, u"李四"_s, u"说\"好\"的"_s}}));
}

// A file without a byte order mark is UTF-8 when every byte sequence is UTF-8 as Qt decodes it,
// wherever the file is cut into the pieces it is read in; otherwise it is in the legacy code
// page. Each sample is written after `lead` bytes of ASCII, so that it also straddles the point
// where the file's first megabyte ends.
static QByteArray asciiLines(qsizetype size)
{
    QByteArray lines(size, 'a');
    for (qsizetype i = 99; i < size; i += 100)
        lines[i] = '\n';
    return lines;
}

void TstTableSource::utf8OrLegacyCodePage_data()
{
    QTest::addColumn<QByteArray>("sample");
    const QList<QPair<const char *, QByteArray>> samples{
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"two bytes", "\xC2\xA9"},
        {"four bytes", "\xF0\x9F\x98\x80"},
        {"largest character", "\xF4\x8F\xBF\xBF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"overlong two bytes", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"lone continuation", "\x80"},
        {"cut short before ASCII", "\xE4\xB8x"},
        {"GBK", "\xD6\xD0\xCE\xC4"},
    };
    for (const auto &[name, bytes] : samples) {
        for (const qsizetype lead : {qsizetype(3), qsizetype((1 << 20) - 1), qsizetype((1 << 20) - 2), qsizetype((1 << 20) - 3)})
            QTest::addRow("%s after %lld", name, qlonglong(lead)) << asciiLines(lead) + bytes;
    }
    QTest::newRow("cut short by the end") << QByteArray("a\xE4\xB8");
}

void TstTableSource::utf8OrLegacyCodePage()
{
    QFETCH(QByteArray, sample);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sample.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sample);
    file.close();
    // Decoded whole: a sequence cut off by the end is an error too.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString asUtf8 = utf8.decode(sample);
    const bool isUtf8 = !utf8.hasError();
    TableSource source;
    QVERIFY2(source.open(path), qPrintable(source.errorString()));
    QVERIFY2(source.selectSheet(QString(), TableSource::Header::GenericNames), qPrintable(source.errorString()));
    QStringList row;
    QStringList last;
    while (source.readRow(row))
        last = row;
    QVERIFY2(source.errorString().isEmpty(), qPrintable(source.errorString()));
    const QByteArray lastLine = sample.mid(sample.lastIndexOf('\n') + 1);
    QCOMPARE(last.value(0), isUtf8 ? asUtf8.mid(asUtf8.lastIndexOf(u'\n') + 1) : Ansi::fromAnsi(lastLine));
}

void TstTableSource::quotedCsv()
{
    TableSource source;
    QVERIFY(source.open(table(u"quoted.csv"_s)));
    QVERIFY(source.selectSheet());
    QCOMPARE(source.columnNames(), (QStringList{u"号码"_s, u"F2"_s, u"地址"_s}));
    // A quoted line break stays in its field; a blank line between rows is a blank row, the
    // blank lines at the end are not rows.
    QCOMPARE(allRows(source), (QList<QStringList>{{u"13800138000"_s, u"甲"_s, u"第一行\n第二行"_s},
                                                  {},
                                                  {u"13700137000"_s}}));
}

void TstTableSource::headingOnlyCsv()
{
    TableSource source;
    QVERIFY(source.open(table(u"header_only.csv"_s)));
    QVERIFY(source.selectSheet());
    QCOMPARE(source.columnNames(), (QStringList{u"手机"_s, u"姓名"_s}));
    QStringList row;
    QVERIFY(!source.readRow(row));
    QVERIFY(source.errorString().isEmpty());
}

void TstTableSource::brokenFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("error");
    const auto damaged = [](const QString &f) -> QString { return u"文件已损坏或不是有效的Excel工作簿："_s + table(f); };
    QTest::newRow("missing") << u"no_such.xlsx"_s << false << u"文件不存在："_s + table(u"no_such.xlsx"_s);
    QTest::newRow("truncated zip") << u"truncated.xlsx"_s << false << damaged(u"truncated.xlsx"_s);
    QTest::newRow("text named xlsx") << u"not_zip.xlsx"_s << false << damaged(u"not_zip.xlsx"_s);
    QTest::newRow("zip without workbook") << u"not_workbook.xlsx"_s << false
                                          << u"文件不是有效的Excel工作簿："_s + table(u"not_workbook.xlsx"_s);
    QTest::newRow("empty xlsx") << u"empty.xlsx"_s << false << u"文件为空："_s + table(u"empty.xlsx"_s);
    QTest::newRow("password") << u"encrypted.xlsx"_s << false
                              << u"工作簿设置了打开密码，无法读取："_s + table(u"encrypted.xlsx"_s);
    QTest::newRow("text named xls") << u"really_text.xls"_s << false
                                    << u"文件不是有效的Excel工作簿："_s + table(u"really_text.xls"_s);
    QTest::newRow("NUL in a text file") << u"nul.txt"_s << false
                                        << u"文件中有空字符（NUL），不是文本文件："_s + table(u"nul.txt"_s);
    // The text driver's own refusal of a file without columns, which the import windows know.
    QTest::newRow("empty csv") << u"empty.csv"_s << true << u"查询必须至少包含一个目标字段。"_s;
    QTest::newRow("blank lines only") << u"blank_lines.csv"_s << true << u"查询必须至少包含一个目标字段。"_s;
}

void TstTableSource::brokenFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, opens);
    QFETCH(QString, error);
    TableSource source;
    QCOMPARE(source.open(table(file)), opens);
    if (opens)
        QVERIFY(!source.selectSheet());
    QCOMPARE(source.errorString(), error);
    QStringList row;
    QVERIFY(!source.readRow(row));
    QStringList values{u"stale"_s};
    QString columnError;
    QVERIFY(!TableSource::readColumn(table(file), QString(), 0, &values, &columnError));
    QVERIFY(values.isEmpty());
    QCOMPARE(columnError, error);
}

// A sheet that breaks off (truncated, or XML that turns bad) gives the rows before the damage,
// then the read-failure text.
void TstTableSource::sheetBreakingOffReportsAfterItsRows_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("truncated sheet") << u"broken_sheet.xlsx"_s;
    QTest::newRow("undeclared prefix") << u"undeclared_prefix.xlsx"_s;
}

void TstTableSource::sheetBreakingOffReportsAfterItsRows()
{
    QFETCH(QString, file);
    TableSource source;
    QVERIFY(source.open(table(file)));
    QVERIFY(source.selectSheet(QString(), TableSource::Header::GenericNames));
    QStringList row;
    QVERIFY(source.readRow(row));
    QCOMPARE(row, QStringList{u"1"_s});
    QVERIFY(source.readRow(row));
    QCOMPARE(row, QStringList{u"2"_s});
    QVERIFY(!source.readRow(row));
    QCOMPARE(source.errorString(), u"读取工作表时出错，文件可能已损坏："_s + table(file));

    // Reading a column fails as a whole rather than handing back the part before the damage.
    QStringList values;
    QString error;
    QVERIFY(!TableSource::readColumn(table(file), QString(), 0, &values, &error));
    QVERIFY(values.isEmpty());
    QVERIFY(!error.isEmpty());
}

void TstTableSource::xlsReaderFailures_data()
{
    QTest::addColumn<QString>("reader"); // a path, or a stand-in script of tests/data/tables
    QTest::addColumn<QString>("error");
    const QString book = table(u"book.xls"_s);
    const QString damaged = u"文件已损坏或不是有效的Excel工作簿："_s + book;
    QTest::newRow("missing") << u"/nonexistent/brisvane-xls-reader"_s
                             << u"无法读取文件：%1（无法启动读取程序 /nonexistent/brisvane-xls-reader）"_s.arg(book);
    QTest::newRow("exits with failure") << u"/bin/false"_s << damaged;
    QTest::newRow("answers nonsense") << u"/bin/echo"_s << damaged;
    // A reader that dies, is stopped or floods is not taken for a damaged file: the reason is told.
    QTest::newRow("crashes") << u"reader_crashes.sh"_s
                             << u"无法读取文件：%1（读取程序异常终止（信号 11））"_s.arg(book);
    QTest::newRow("hangs") << u"reader_hangs.sh"_s << u"无法读取文件：%1（读取程序 1 秒无响应，已被停止）"_s.arg(book);
    QTest::newRow("past its time") << u"reader_killed.sh"_s
                                   << u"无法读取文件：%1（读取程序运行超过 120 秒，已被系统停止）"_s.arg(book);
    QTest::newRow("floods") << u"reader_floods.sh"_s
                            << u"无法读取文件：%1（读取程序的输出超过 1 MB，已被停止）"_s.arg(book);
}

void TstTableSource::xlsReaderFailures()
{
    // freexl runs in a child process; whatever becomes of the child, the read fails with a
    // message and this process goes on.
    QFETCH(QString, reader);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!reader.startsWith(u'/'))
        reader = standInReader(dir, reader);
    QVERIFY(!reader.isEmpty());
    {
        EnvironmentGuard environment;
        environment.set("BRISVANE_XLS_READER", reader);
        environment.set("BRISVANE_XLS_READER_TIMEOUT_MS", u"300"_s);
        environment.set("BRISVANE_XLS_READER_MAX_OUTPUT", QString::number(1 << 20));
        TableSource source;
        QVERIFY(!source.open(table(u"book.xls"_s)));
        QCOMPARE(source.errorString(), error);
        QVERIFY(!source.isOpen());
        QStringList values{u"stale"_s};
        QString columnError;
        QVERIFY(!TableSource::readColumn(table(u"book.xls"_s), u"名单"_s, 0, &values, &columnError));
        QVERIFY(values.isEmpty());
        QCOMPARE(columnError, error);
    }
    TableSource source;
    QVERIFY2(source.open(table(u"book.xls"_s)), qPrintable(source.errorString()));
}

// book.xls with every sheet claiming the largest grid an .xls may hold: freexl allocates cells
// for all of it, close to a gigabyte for a file of a few kilobytes. The reader's own limit stops
// it and the reason is told.
void TstTableSource::xlsReaderMemoryBound()
{
    if (Sanitizer::Address)
        QSKIP("the address sanitizer's shadow leaves the reader no address-space limit");
    QFile original(table(u"book.xls"_s));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    // The DIMENSIONS record (0x0200, 14 bytes) of each sheet: rows 0 to 65536, columns 0 to 256.
    const QByteArray dimensions("\x00\x02\x0e\x00", 4);
    int sheets = 0;
    for (qsizetype at = bytes.indexOf(dimensions); at >= 0; at = bytes.indexOf(dimensions, at + 18), ++sheets)
        bytes.replace(at + 4, 14, QByteArray::fromHex("0000000000000100000000010000"));
    QCOMPARE(sheets, 3);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lying.xls"_s);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    TableSource source;
    QVERIFY(!source.open(file));
    QCOMPARE(source.errorString(), u"无法读取文件：%1（读取程序所需内存超过上限 512 MB）"_s.arg(file));
}

void TstTableSource::xlsReaderBreakingOffMidSheet_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<QList<QStringList>>("rows");
    // Only the end mark is missing: every row came, yet the sheet is not known to be complete.
    QTest::newRow("end mark lost") << 1
                                   << QList<QStringList>{{u"13800138000"_s, u"张三"_s, u"1980-01-01"_s, u"12.5"_s},
                                                         {},
                                                         {u"13900139000"_s, u"李四"_s}};
    // The last row breaks off inside a cell: the blank row before it is not handed out either.
    QTest::newRow("inside the last row") << 3
                                         << QList<QStringList>{{u"13800138000"_s, u"张三"_s, u"1980-01-01"_s, u"12.5"_s}};
}

void TstTableSource::xlsReaderBreakingOffMidSheet()
{
    // A reader that dies part-way through a sheet must not pass for a shorter sheet: a recipient
    // list read from it would silently lose numbers.
    QFETCH(int, cut);
    QFETCH(QList<QStringList>, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString reader = standInReader(dir, u"reader_breaks_off.sh"_s);
    QVERIFY(!reader.isEmpty());
    EnvironmentGuard environment;
    environment.set("BRISVANE_XLS_READER_REAL", realXlsReader());
    environment.set("BRISVANE_XLS_READER_CUT", QString::number(cut));
    environment.set("BRISVANE_XLS_READER", reader);
    // It died by a signal, and is said to have.
    const QString failure = u"无法读取文件：%1（读取程序异常终止（信号 11））"_s.arg(table(u"book.xls"_s));

    TableSource source;
    QVERIFY2(source.open(table(u"book.xls"_s)), qPrintable(source.errorString()));
    QCOMPARE(source.sheetNames(), (QStringList{u"名单"_s, u"Sheet2"_s, u"空表"_s}));
    QVERIFY2(source.selectSheet(), qPrintable(source.errorString()));
    QCOMPARE(allRows(source), rows);
    QCOMPARE(source.errorString(), failure);

    QStringList values;
    QString error;
    QVERIFY(!TableSource::readColumn(table(u"book.xls"_s), QString(), 0, &values, &error));
    QVERIFY(values.isEmpty());
    QCOMPARE(error, failure);
}

void TstTableSource::readLines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("blank and padded lines kept") << u"numbers.txt"_s
        << QStringList{u"13800138000"_s, QString(), u" 13900139000 "_s, u"13700137000abc"_s};
    QTest::newRow("gbk") << u"gbk_lines.txt"_s << QStringList{u"张三"_s, u"李四"_s};
    QTest::newRow("utf-16") << u"utf16le.csv"_s
        << QStringList{u"手机,姓名,备注"_s, u"13800138000,张三,\"北京,朝阳\""_s, u"13900139000,李四,\"说\"\"好\"\"的\""_s};
    QTest::newRow("empty") << u"empty.csv"_s << QStringList();
}

void TstTableSource::readLines()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    QStringList read;
    QString error;
    QVERIFY2(TableSource::readLines(table(file), &read, &error), qPrintable(error));
    QCOMPARE(read, lines);

    QVERIFY(!TableSource::readLines(table(u"no_such.txt"_s), &read, &error));
    QVERIFY(read.isEmpty());
    QVERIFY(!error.isEmpty());
}

void TstTableSource::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("phone number") << 13800138000.0 << u"13800138000"_s;
    QTest::newRow("whole") << 1.0 << u"1"_s;
    QTest::newRow("negative zero") << -0.0 << u"0"_s;
    QTest::newRow("float noise") << 0.1 + 0.2 << u"0.3"_s;
    QTest::newRow("fraction") << -12.5 << u"-12.5"_s;
    QTest::newRow("beyond 2^53") << 1e20 << u"100000000000000000000"_s;
    QTest::newRow("tiny") << 1.5e-7 << u"1.5e-07"_s;
    QTest::newRow("fixed down to 1e-4") << 0.00012 << u"0.00012"_s;
    QTest::newRow("exponent below 1e-4") << -0.000012 << u"-1.2e-05"_s;
    QTest::newRow("15 digits") << 123456.789012345678 << u"123456.789012346"_s;
    // An exact tie at the 15th digit rounds away from zero, as it always has.
    QTest::newRow("tie at .5") << 339177346936340.5 << u"339177346936341"_s;
    QTest::newRow("tie at .25") << 47558676028084.25 << u"47558676028084.3"_s;
    QTest::newRow("negative tie") << -396625737807852.5 << u"-396625737807853"_s;
    QTest::newRow("near a tie") << 47558676028084.2578125 << u"47558676028084.3"_s;
    QTest::newRow("beyond 1e21") << 1.5e300 << u"1.5e+300"_s;
}

void TstTableSource::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TableSource::numberText(value), text);
}

void TstTableSource::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<bool>("timeOnly");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0.0 << false << false << u"1899-12-30"_s;
    QTest::newRow("1980") << 29221.0 << false << false << u"1980-01-01"_s;
    QTest::newRow("leap day 2000") << 36585.0 << false << false << u"2000-02-29"_s;
    QTest::newRow("noon") << 44197.5 << false << false << u"2021-01-01 12:00:00"_s;
    QTest::newRow("a second before midnight") << 44197.0 + 86399.0 / 86400 << false << false << u"2021-01-01 23:59:59"_s;
    QTest::newRow("last day") << 2958465.0 << false << false << u"9999-12-31"_s;
    QTest::newRow("rounds into 10000") << 2958465.99999999 << false << false << u"10000-01-01"_s;
    QTest::newRow("1904 system") << 27759.0 << true << false << u"1980-01-01"_s;
    QTest::newRow("1904 beyond 9999") << 2958465.99999999 << true << false << u"10004-01-02"_s;
    QTest::newRow("time of day") << 0.75 << false << true << u"18:00:00"_s;
    QTest::newRow("time with a day") << 1.25 << false << true << u"1900-01-01 06:00:00"_s;
    // Spreadsheet programs count 1900 as a leap year: before its 29 February they are a day
    // ahead of a count from 1899-12-30, and that day itself has no real date.
    QTest::newRow("1900-01-01") << 1.0 << false << false << u"1900-01-01"_s;
    QTest::newRow("1900-02-28") << 59.0 << false << false << u"1900-02-28"_s;
    QTest::newRow("the phantom 29 February") << 60.0 << false << false << u"1900-02-28"_s;
    QTest::newRow("the phantom day at noon") << 60.5 << false << false << u"1900-02-28 12:00:00"_s;
    QTest::newRow("1900-03-01") << 61.0 << false << false << u"1900-03-01"_s;
    QTest::newRow("rounds up into the phantom day") << 59.999999999 << false << false << u"1900-02-28"_s;
    QTest::newRow("1904 system has no phantom day") << 1.0 << true << false << u"1904-01-02"_s;
    QTest::newRow("1904 system, day 60") << 60.0 << true << false << u"1904-03-01"_s;
    QTest::newRow("before the epoch") << -1.0 << false << false << QString();
    QTest::newRow("after the last day") << 2958466.0 << false << false << QString();
    QTest::newRow("not a number") << qQNaN() << false << false << QString();
}

void TstTableSource::serialDates()
{
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(bool, timeOnly);
    QFETCH(QString, text);
    // The text never follows the desktop's locale or time zone.
    const QLocale oldLocale;
    const QByteArray oldZone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(oldLocale);
        if (oldZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldZone);
        ::tzset();
    });
    const QList<std::pair<QString, QByteArray>> environments{
        {u"C"_s, "UTC"}, {u"en_US"_s, "Asia/Shanghai"}, {u"zh_CN"_s, "Asia/Shanghai"}, {u"ar_EG"_s, "America/New_York"}};
    for (const auto &[locale, zone] : environments) {
        QLocale::setDefault(QLocale(locale));
        qputenv("TZ", zone);
        ::tzset();
        QCOMPARE(TableSourceDetail::serialDateText(serial, date1904, timeOnly), text);
    }
}

// Every reader and writer of workbook dates counts the early days of 1900 the same way: the
// .xls reader, the .xlsx reader, and the .xlsx writer read back through the reader.
void TstTableSource::earlyDatesAgree_data()
{
    QTest::addColumn<int>("row"); // of early_dates.xls
    QTest::addColumn<double>("serial");
    QTest::addColumn<QString>("date");
    QTest::newRow("1") << 0 << 1.0 << u"1900-01-01"_s;
    QTest::newRow("2") << 1 << 2.0 << u"1900-01-02"_s;
    QTest::newRow("31") << 2 << 31.0 << u"1900-01-31"_s;
    QTest::newRow("32") << 3 << 32.0 << u"1900-02-01"_s;
    QTest::newRow("59") << 4 << 59.0 << u"1900-02-28"_s;
    QTest::newRow("60, the phantom day") << 5 << 60.0 << u"1900-02-28"_s;
    QTest::newRow("61") << 6 << 61.0 << u"1900-03-01"_s;
    QTest::newRow("62") << 7 << 62.0 << u"1900-03-02"_s;
    QTest::newRow("366") << 8 << 366.0 << u"1900-12-31"_s;
    QTest::newRow("367") << 9 << 367.0 << u"1901-01-01"_s;
    QTest::newRow("29221") << 10 << 29221.0 << u"1980-01-01"_s;
}

void TstTableSource::earlyDatesAgree()
{
    QFETCH(int, row);
    QFETCH(double, serial);
    QFETCH(QString, date);
    const QString withTime = date + u" 06:00:00"_s;

    TableSource xls;
    QVERIFY2(xls.open(table(u"early_dates.xls"_s)), qPrintable(xls.errorString()));
    QVERIFY(xls.selectSheet(QString(), TableSource::Header::GenericNames));
    QStringList cells;
    for (int i = 0; i <= row; ++i)
        QVERIFY2(xls.readRow(cells), qPrintable(xls.errorString()));
    QCOMPARE(cells, (QStringList{date, withTime}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"dates.xlsx"_s);
    ExcelWriter writer;
    QVERIFY(writer.open(path));
    QVERIFY(writer.addSheet());
    const int dateStyle = writer.addStyle({0, false, false, u"yyyy-mm-dd"_s});
    const int dateTimeStyle = writer.addStyle({0, false, false, u"yyyy-mm-dd hh:mm:ss"_s});
    QVERIFY(writer.writeNumber(0, 0, serial, dateStyle));
    QVERIFY(writer.writeNumber(0, 1, serial + 0.25, dateTimeStyle));
    // The writer counts a real date the same way.
    const QDate day = QDate::fromString(date, Qt::ISODate);
    QVERIFY(writer.writeDateTime(0, 2, QDateTime(day, QTime(0, 0), Qt::UTC), dateStyle));
    QVERIFY(writer.writeDateTime(0, 3, QDateTime(day, QTime(6, 0), Qt::UTC), dateTimeStyle));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    TableSource xlsx;
    QVERIFY2(xlsx.open(path), qPrintable(xlsx.errorString()));
    QVERIFY(xlsx.selectSheet(QString(), TableSource::Header::GenericNames));
    QVERIFY2(xlsx.readRow(cells), qPrintable(xlsx.errorString()));
    QCOMPARE(cells, (QStringList{date, withTime, date, withTime}));
}

void TstTableSource::activeSheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("xlsx without views") << u"phones.xlsx"_s << u"号码"_s;
    // The active tab counts the chart sheet before it.
    QTest::newRow("xlsx third tab") << u"active_sheet.xlsx"_s << u"二"_s;
    QTest::newRow("xlsx chart tab") << u"active_chart.xlsx"_s << u"一"_s;
    QTest::newRow("xls") << u"book.xls"_s << u"名单"_s;
    QTest::newRow("text") << u"utf8.csv"_s << u"utf8.csv"_s;
}

void TstTableSource::activeSheet()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    TableSource source;
    QCOMPARE(source.activeSheet(), QString());
    QVERIFY2(source.open(table(file)), qPrintable(source.errorString()));
    QCOMPARE(source.activeSheet(), sheet);
    QVERIFY2(source.selectSheet(source.activeSheet(), TableSource::Header::GenericNames), qPrintable(source.errorString()));
    QStringList row;
    QVERIFY(source.readRow(row));
    if (file.startsWith(u"active"))
        QCOMPARE(row, QStringList{sheet});
}

void TstTableSource::activeSheetColumnFromRowOne_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("values");
    // The second sheet is active; its column A starts on row 2 and rows 5 and 6 are used by
    // column B only: they all count, from row 1 to the last used row.
    QTest::newRow("xlsx second sheet active")
        << u"second_active.xlsx"_s << 0
        << QStringList{QString(), u"13800000001"_s, QString(), u"13900000002"_s, QString(), QString()};
    QTest::newRow("xlsx other column") << u"second_active.xlsx"_s << 1
                                       << QStringList{QString(), u"甲"_s, u"乙"_s, QString(), QString(), u"丙"_s};
    // An .xls names its selected sheet tab too: the same workbook saved as Excel 97-2003.
    QTest::newRow("xls second sheet active")
        << u"second_active.xls"_s << 0
        << QStringList{QString(), u"13800000001"_s, QString(), u"13900000002"_s, QString(), QString()};
    QTest::newRow("xls other column") << u"second_active.xls"_s << 1
                                      << QStringList{QString(), u"甲"_s, u"乙"_s, QString(), QString(), u"丙"_s};
    // One saved on its first sheet.
    QTest::newRow("xls first sheet") << u"book.xls"_s << 0
                                     << QStringList{u"手机"_s, u"13800138000"_s, QString(), u"13900139000"_s};
    QTest::newRow("csv") << u"utf8.csv"_s << 1 << QStringList{u"姓名"_s, u"张三"_s, u"李四"_s};
    QTest::newRow("column past the last") << u"book.xls"_s << 9 << QStringList(4, QString());
}

void TstTableSource::activeSheetColumnFromRowOne()
{
    QFETCH(QString, file);
    QFETCH(int, column);
    QFETCH(QStringList, values);
    QTemporaryDir dir;
    QString path = table(file);
    if (file == u"second_active.xls") {
        path = dir.filePath(file);
        QString error;
        QVERIFY2(XlsFixture::writeSecondActive(path, &error), qPrintable(error));
    }
    QStringList read{u"left over"_s};
    QString error;
    QVERIFY2(TableSource::readActiveSheetColumn(path, column, &read, &error), qPrintable(error));
    QCOMPARE(read, values);
    QVERIFY(error.isEmpty());
}

void TstTableSource::activeSheetColumnOfBrokenFile()
{
    QStringList read{u"left over"_s};
    QString error;
    QVERIFY(!TableSource::readActiveSheetColumn(table(u"truncated.xlsx"_s), 0, &read, &error));
    QVERIFY(read.isEmpty());
    QVERIFY(!error.isEmpty());
}

void TstTableSource::anyOtherNameIsText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("firstRow");
    QTest::newRow(".dat") << u"n.dat"_s << QStringList{u"13800138000"_s, u"张三"_s};
    // ".xls" inside the name does not make a workbook: the extension decides.
    QTest::newRow(".xls.bak") << u"x.xls.bak"_s << QStringList{u"13800138000"_s};
    QTest::newRow(".py") << u"make_tables.py"_s << QStringList{u"# Writes the table fixtures of tst_tablesource: workbooks assembled part by part with zipfile"_s};
}

void TstTableSource::anyOtherNameIsText()
{
    QFETCH(QString, file);
    QFETCH(QStringList, firstRow);
    TableSource source;
    QVERIFY2(source.open(table(file)), qPrintable(source.errorString()));
    QCOMPARE(source.kind(), TableSource::Kind::Text);
    QCOMPARE(source.sheetNames(), QStringList{file});
    QVERIFY2(source.selectSheet(), qPrintable(source.errorString()));
    QStringList row;
    QVERIFY(source.readRow(row));
    QCOMPARE(row, firstRow);
}

void TstTableSource::readAs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TableSource::ReadAs>("readAs");
    QTest::addColumn<TableSource::Kind>("kind");   // None: refused
    QTest::addColumn<QString>("error");
    QTest::newRow("xls under another name, as a workbook") << u"book.xls.bak"_s << TableSource::ReadAs::Workbook
                                                           << TableSource::Kind::Xls << QString();
    QTest::newRow("xlsx named .xls, as a workbook") << u"phones.xlsx"_s << TableSource::ReadAs::Workbook
                                                    << TableSource::Kind::Xlsx << QString();
    QTest::newRow("text named .xls.bak, as a workbook") << u"x.xls.bak"_s << TableSource::ReadAs::Workbook
                                                        << TableSource::Kind::None
                                                        << u"文件不是有效的Excel工作簿："_s + table(u"x.xls.bak"_s);
    QTest::newRow("csv as a workbook") << u"utf8.csv"_s << TableSource::ReadAs::Workbook << TableSource::Kind::None
                                       << u"文件不是有效的Excel工作簿："_s + table(u"utf8.csv"_s);
    QTest::newRow("csv as text") << u"utf8.csv"_s << TableSource::ReadAs::Text << TableSource::Kind::Text << QString();
    // A workbook read as text is binary: refused, not read as rows of noise.
    QTest::newRow("xlsx as text") << u"phones.xlsx"_s << TableSource::ReadAs::Text << TableSource::Kind::None
                                  << u"文件中有空字符（NUL），不是文本文件："_s + table(u"phones.xlsx"_s);
}

void TstTableSource::readAs()
{
    QFETCH(QString, file);
    QFETCH(TableSource::ReadAs, readAs);
    QFETCH(TableSource::Kind, kind);
    QFETCH(QString, error);
    TableSource source;
    QCOMPARE(source.open(table(file), readAs), kind != TableSource::Kind::None);
    QCOMPARE(source.kind(), kind);
    QCOMPARE(source.errorString(), error);
    if (kind == TableSource::Kind::Xls)
        QCOMPARE(source.sheetNames(), (QStringList{u"名单"_s, u"Sheet2"_s, u"空表"_s}));
}

void TstTableSource::refusedTextFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("error");  // %1: the file
    const QString tooLong = u"文件中有一行过长（超过 1048576 字节），不是文本表格：%1"_s;
    const QString nul = u"文件中有空字符（NUL），不是文本文件：%1"_s;
    const QByteArray limit(TableSource::MaxTextLineBytes, '1');
    QTest::newRow("10 MB line") << QByteArray("13800138000\n") + QByteArray(10 << 20, '1') + '\n' << true << tooLong;
    QTest::newRow("line at the limit") << limit + "\n13800138000" << false << QString();
    QTest::newRow("line one byte over the limit") << limit + "1\n" << true << tooLong;
    QTest::newRow("over-long last line") << QByteArray("1\n") + limit + '1' << true << tooLong;
    QTest::newRow("utf-16 NUL") << QByteArray("\xFF\xFE" "1\0\n\0\0\0" "2\0", 10) << true << nul;
    QTest::newRow("utf-16 over-long line") << QByteArray("\xFF\xFE") + QByteArray(TableSource::MaxTextLineBytes + 2, 'a')
                                           << true << tooLong;
    // U+4E0A has the byte of a line feed; it is not a line end.
    QTest::newRow("utf-16 without NUL") << QByteArray("\xFF\xFE" "\x0A\x4E,\0" "\r\0\n\0" "2\0", 12) << false << QString();
}

void TstTableSource::refusedTextFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"list.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    if (refused)
        error = error.arg(path);
    TableSource source;
    QCOMPARE(source.open(path), !refused);
    QCOMPARE(source.errorString(), error);
    QStringList lines{u"stale"_s};
    QString linesError;
    QCOMPARE(TableSource::readLines(path, &lines, &linesError), !refused);
    QCOMPARE(linesError, error);
    if (refused)
        QVERIFY(lines.isEmpty());
    else
        QCOMPARE(lines.size(), 2);
}

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A one-sheet workbook whose shared-string part is `shared` (the sheet uses string 0); `other`
// names one more part to write in place of the usual one.
const QByteArray OneSharedString =
    R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>x</t></si></sst>)";

bool writeWorkbook(const QString &path, const QByteArray &shared, const char *otherName = nullptr,
                   const QByteArray &other = QByteArray())
{
    const QByteArray rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    const QByteArray workbook = R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="r1"/></sheets></workbook>)";
    const QByteArray workbookRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="r2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
    const QByteArray sheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)";
    const std::pair<const char *, const QByteArray *> parts[] = {{"_rels/.rels", &rels},
                                                                 {"xl/workbook.xml", &workbook},
                                                                 {"xl/_rels/workbook.xml.rels", &workbookRels},
                                                                 {"xl/worksheets/sheet1.xml", &sheet},
                                                                 {"xl/sharedStrings.xml", &shared}};
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (auto part : parts) {
        if (otherName && qstrcmp(part.first, otherName) == 0)
            part.second = &other;
        zip_source_t *source = zip_source_buffer(archive, part.second->constData(), zip_uint64_t(part.second->size()), 0);
        if (!source || zip_file_add(archive, part.first, source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

} // namespace

// A row numbered past the last row a sheet has is damage, however the number is written: taken
// as the next row, 2147483648 would stand for row 2 and its numbers would be read as such.
void TstTableSource::rowsPastTheSheet_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("the last row") << QByteArray("1048576") << false;
    QTest::newRow("one past the last") << QByteArray("1048577") << true;
    QTest::newRow("past what 32 bits hold") << QByteArray("2147483648") << true;
    QTest::newRow("past what 64 bits hold") << QByteArray("99999999999999999999") << true;
}

void TstTableSource::rowsPastTheSheet()
{
    QFETCH(QByteArray, number);
    QFETCH(bool, damaged);
    const QByteArray sheet =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>号码</t></is></c></row><row r=")" +
        number + R"("><c t="inlineStr"><is><t>13800138000</t></is></c></row></sheetData></worksheet>)";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rows.xlsx"_s);
    QVERIFY(writeWorkbook(path, OneSharedString, "xl/worksheets/sheet1.xml", sheet));
    TableSource source;
    QVERIFY2(source.open(path), qPrintable(source.errorString()));
    QVERIFY2(source.selectSheet(), qPrintable(source.errorString()));
    QStringList row;
    QStringList last;
    while (source.readRow(row)) {
        if (!row.isEmpty())
            last = row;
    }
    if (damaged) {
        QVERIFY(last.isEmpty());
        QCOMPARE(source.errorString(), u"读取工作表时出错，文件可能已损坏："_s + path);
    } else {
        QCOMPARE(last, QStringList{u"13800138000"_s});
        QVERIFY(source.errorString().isEmpty());
    }
}

// Every sheet is an entry of the sheet box: a workbook that lists more than a real one ever does
// is refused with the bound, not listed.
void TstTableSource::sheetCountBound_data()
{
    QTest::addColumn<int>("sheets");
    QTest::newRow("at the bound") << TableSourceDetail::MaxSheets;
    QTest::newRow("one past the bound") << TableSourceDetail::MaxSheets + 1;
    QTest::newRow("a hundred thousand") << 100000;
}

void TstTableSource::sheetCountBound()
{
    QFETCH(int, sheets);
    QByteArray workbook =
        R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    for (int i = 0; i < sheets; ++i)
        workbook += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i + 1) +
            "\" r:id=\"r1\"/>";
    workbook += "</sheets></workbook>";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sheets.xlsx"_s);
    QVERIFY(writeWorkbook(path, OneSharedString, "xl/workbook.xml", workbook));
    TableSource source;
    const bool refused = sheets > TableSourceDetail::MaxSheets;
    QCOMPARE(source.open(path), !refused);
    if (refused) {
        QCOMPARE(source.errorString(), u"工作簿中的工作表超过 4096 个，无法读取："_s + path);
        QVERIFY(source.sheetNames().isEmpty());
    } else {
        QCOMPARE(source.sheetNames().size(), sheets);
    }
}

void TstTableSource::farCornersCostTheirCells()
{
    // Two cells, one in the last column of row 1 and one in the last row: the rows between are
    // empty rows, not rows of 16,384 null cells, and the preview model keeps two cells.
    TableSource source;
    QVERIFY2(source.open(table(u"far_corners.xlsx"_s)), qPrintable(source.errorString()));
    QVERIFY(source.selectSheet());
    QCOMPARE(source.columnNames().size(), 16384);
    QCOMPARE(source.columnNames().constLast(), u"最后一列"_s);
    qint64 rows = 0;
    qint64 cells = 0;
    QStringList row;
    QStringList last;
    while (source.readRow(row)) {
        ++rows;
        cells += row.size();
        last = row;
    }
    QVERIFY(source.errorString().isEmpty());
    QCOMPARE(rows, 1048575);
    QCOMPARE(cells, 1);
    QCOMPARE(last, QStringList{u"13800138000"_s});

    QVERIFY(source.selectSheet());
    SheetTableModel model;
    QVERIFY2(model.load(source), qPrintable(model.errorString()));
    QCOMPARE(model.rowCount(), 1048575);
    QCOMPARE(model.columnCount(), 16384);
    QCOMPARE(model.cell(1048574, 0), u"13800138000"_s);
    QVERIFY(model.cell(1048573, 0).isNull());
    QCOMPARE(model.headerData(16383, Qt::Horizontal).toString(), u"最后一列"_s);

    // The column a number list takes from the sheet the workbook opens at, row 1 to the last.
    QStringList column;
    QString error;
    QVERIFY2(TableSource::readActiveSheetColumn(table(u"far_corners.xlsx"_s), 0, &column, &error), qPrintable(error));
    QCOMPARE(column.size(), 1048576);
    QCOMPARE(column.constLast(), u"13800138000"_s);
}

void TstTableSource::wideTextHeadingIsRefused()
{
    // A heading of 500,001 columns over 20,000 lines would make every row that wide; a row wider
    // than a sheet is refused when the file is opened, before any row is read.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"wide.csv"_s);
    QByteArray content = QByteArray(500000, ',') + "x\n";
    for (int i = 0; i < 20000; ++i)
        content += "139" + QByteArray::number(10000000 + i) + '\n';
    QVERIFY(writeBytes(path, content));
    const QString refused = u"文件第 1 行超过 16384 列，不是可以读取的表格："_s + path;
    TableSource source;
    QVERIFY(!source.open(path));
    QCOMPARE(source.errorString(), refused);
    NumberListFile::Numbers numbers;
    numbers.rows = -1;
    QString error;
    QVERIFY(!NumberListFile::readNumbers(path, RecipientList::MaxRecipients, &numbers, &error));
    QCOMPARE(error, refused);
    QCOMPARE(numbers.rows, qsizetype(-1));

    // A row at the width of a sheet is still a row; one past it, further down, refuses the file.
    QVERIFY(writeBytes(path, "a\n" + QByteArray(16383, ',') + "z\n"));
    QVERIFY2(source.open(path), qPrintable(source.errorString()));
    QVERIFY(source.selectSheet());
    QStringList row;
    QVERIFY(source.readRow(row));
    QCOMPARE(row.size(), 16384);
    QCOMPARE(row.constLast(), u"z"_s);
    QVERIFY(writeBytes(path, "a\nb\n" + QByteArray(16384, ',') + "z\n"));
    QVERIFY(!source.open(path));
    QCOMPARE(source.errorString(), u"文件第 3 行超过 16384 列，不是可以读取的表格："_s + path);
    // The file is read a mebibyte at a time: a row across that boundary is counted whole.
    const int shortLines = (1 << 20) / 2 - 10;
    QVERIFY(writeBytes(path, "a\n" + QByteArray("1\n").repeated(shortLines) + QByteArray(16384, ',') + "z\n"));
    QVERIFY(!source.open(path));
    QCOMPARE(source.errorString(), u"文件第 %1 行超过 16384 列，不是可以读取的表格："_s.arg(shortLines + 2) + path);
}

void TstTableSource::workbookBombsAreRefused_data()
{
    QTest::addColumn<QString>("fixture");   // under tests/data/tables, or empty: made here
    QTest::addColumn<QByteArray>("shared");
    const QByteArray head = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    // The part claims 2 GiB in its zip entry: refused before a byte is inflated.
    QTest::newRow("part claims more than the cap") << u"shared_strings_claim.xlsx"_s << QByteArray();
    QByteArray many = head;
    many.reserve(qsizetype(TableSourceDetail::MaxSharedStrings) * 5 + 100);
    for (qsizetype i = 0; i <= TableSourceDetail::MaxSharedStrings; ++i)
        many += "<si/>";
    QTest::newRow("more strings than the table holds") << QString() << many + "</sst>";
    QByteArray longTexts = head;
    const QByteArray item = "<si><t>" + QByteArray(TableSourceDetail::MaxCellText, 'a') + "</t></si>";
    for (qsizetype i = 0; i <= TableSourceDetail::MaxSharedStringChars / TableSourceDetail::MaxCellText; ++i)
        longTexts += item;
    QTest::newRow("more characters than the table holds") << QString() << longTexts + "</sst>";
}

void TstTableSource::workbookBombsAreRefused()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, shared);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = fixture.isEmpty() ? dir.filePath(u"bomb.xlsx"_s) : table(fixture);
    if (fixture.isEmpty())
        QVERIFY(writeWorkbook(path, shared));
    TableSource source;
    QVERIFY(!source.open(path));
    QCOMPARE(source.errorString(), TableSourceDetail::damagedWorkbookText(path));
    QVERIFY(!source.isOpen());
    QStringList values;
    QString error;
    QVERIFY(!TableSource::readActiveSheetColumn(path, 0, &values, &error));
    QCOMPARE(error, TableSourceDetail::damagedWorkbookText(path));

    // Just under the caps the same workbook reads.
    if (fixture.isEmpty()) {
        shared.chop(int(qstrlen("</sst>")));
        const qsizetype cut = shared.lastIndexOf("<si");
        shared.truncate(cut);
        shared += "</sst>";
        QVERIFY(writeWorkbook(path, shared));
        QVERIFY2(source.open(path), qPrintable(source.errorString()));
    }
}

// A document type (its entity would expand to megabytes), an element of countless attributes, a
// declaration that never ends and a padded reference refuse the workbook, in whichever part they
// stand, after the first blocks of that part: the reader does not go on to its end.
void TstTableSource::hostileMarkupIsRefused_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("inSheet"); // refused as the sheet's rows are read, not when the file opens
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray relationships = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    // Two hundred thousand attributes: 2.5 MB, far more than the blocks read before the refusal.
    const QByteArray countless = HostileXml::attributes(200000);
    const QByteArray endless = "<?xml version=\"1.0\" " + QByteArray(8 << 20, ' ');

    QTest::newRow("entity in the shared strings") << QByteArray("xl/sharedStrings.xml")
                                                  << declaration + HostileXml::doctype("sst") + "<sst " + main +
            "><si><t>" + HostileXml::entityUses() + "</t></si></sst>"
                                                  << false;
    QTest::newRow("entity in the sheet") << QByteArray("xl/worksheets/sheet1.xml")
                                         << declaration + HostileXml::doctype("worksheet") + "<worksheet " + main +
            "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + HostileXml::entityUses() +
            "</t></is></c></row></sheetData></worksheet>"
                                         << true;
    QTest::newRow("entity in the workbook") << QByteArray("xl/workbook.xml")
                                            << declaration + HostileXml::doctype("workbook") + "<workbook " + main +
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
            "name=\"&e;\" "
            "sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"
                                            << false;
    QTest::newRow("attributes of a sheet in the workbook") << QByteArray("xl/workbook.xml")
                                                           << declaration + "<workbook " + main +
            " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
            "name=\"S\" "
            "sheetId=\"1\" r:id=\"r1\"" +
            countless + "/></sheets></workbook>" << false;
    QTest::newRow("attributes of a relationship") << QByteArray("_rels/.rels")
                                                  << declaration + "<Relationships " + relationships +
            "><Relationship Id=\"r1\"" + countless + "/></Relationships>"
                                                  << false;
    QTest::newRow("attributes of a shared string")
        << QByteArray("xl/sharedStrings.xml")
        << declaration + "<sst " + main + "><si" + countless + "><t>x</t></si></sst>" << false;
    QTest::newRow("attributes of a cell") << QByteArray("xl/worksheets/sheet1.xml")
                                          << declaration + "<worksheet " + main +
            "><sheetData><row r=\"1\"><c r=\"A1\"" + countless + "><v>1</v></c></row></sheetData></worksheet>"
                                          << true;
    QTest::newRow("declaration that never ends in the shared strings")
        << QByteArray("xl/sharedStrings.xml") << endless << false;
    QTest::newRow("declaration that never ends in the workbook") << QByteArray("xl/workbook.xml") << endless << false;
    QTest::newRow("declaration that never ends in the sheet")
        << QByteArray("xl/worksheets/sheet1.xml") << endless << true;
    QTest::newRow("reference padded with zeros")
        << QByteArray("xl/worksheets/sheet1.xml")
        << declaration + "<worksheet " + main + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&#" +
            QByteArray(8 << 20, '0') + "65;</t></is></c></row></sheetData></worksheet>"
        << true;

    // One name, value or tag as long as the part, and declarations in scope past any a writer
    // makes, each followed by eight megabytes the reader must never get to.
    const QByteArray eightMegabytes(8 << 20, 'x');
    const auto sheet = [&](const QByteArray &cells) -> QByteArray {
        return declaration + "<worksheet " + main + "><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>";
    };
    const QByteArray prefixedCells = QByteArray("<p0:c r=\"A1\"><p0:v>1</p0:v></p0:c>").repeated(250000);
    QTest::newRow("attribute of eight megabytes in the sheet")
        << QByteArray("xl/worksheets/sheet1.xml") << sheet("<c r=\"" + eightMegabytes + "\"><v>1</v></c>") << true;
    QTest::newRow("element name of eight megabytes in the sheet")
        << QByteArray("xl/worksheets/sheet1.xml") << sheet('<' + eightMegabytes + "/>") << true;
    QTest::newRow("start tag of eight megabytes in the sheet")
        << QByteArray("xl/worksheets/sheet1.xml") << sheet("<c r=\"A1\"" + QByteArray(8 << 20, ' ') + "/>") << true;
    QTest::newRow("end tag of eight megabytes in the sheet")
        << QByteArray("xl/worksheets/sheet1.xml") << sheet("<c r=\"A1\"></c" + QByteArray(8 << 20, ' ') + '>')
        << true;
    QTest::newRow("instruction named by eight megabytes in the sheet")
        << QByteArray("xl/worksheets/sheet1.xml") << sheet("<?" + eightMegabytes + " x?>") << true;
    QTest::newRow("declarations nested past the bound in the sheet")
        << QByteArray("xl/worksheets/sheet1.xml") << sheet(HostileXml::nestedDeclarations(300, 1, prefixedCells))
        << true;
    QTest::newRow("declarations past the bound on the sheet's root")
        << QByteArray("xl/worksheets/sheet1.xml")
        << declaration + HostileXml::nestedDeclarations(2, 200, "<worksheet " + main + "><sheetData/></worksheet>")
        << true;
    QTest::newRow("declarations nested past the bound in an ISO-8859-1 sheet (stream reader)")
        << QByteArray("xl/worksheets/sheet1.xml")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet " + main + "><sheetData><row r=\"1\">"
            + HostileXml::nestedDeclarations(300, 1, prefixedCells) + "</row></sheetData></worksheet>"
        << true;
    QTest::newRow("attribute of eight megabytes in the shared strings")
        << QByteArray("xl/sharedStrings.xml")
        << declaration + "<sst " + main + "><si><t x=\"" + eightMegabytes + "\">x</t></si></sst>" << false;
    QTest::newRow("declarations nested past the bound in the shared strings")
        << QByteArray("xl/sharedStrings.xml")
        << declaration + "<sst " + main + '>'
            + HostileXml::nestedDeclarations(300, 1, QByteArray("<p0:si><p0:t>x</p0:t></p0:si>").repeated(250000))
            + "</sst>"
        << false;
    QTest::newRow("name of eight megabytes in the workbook (stream reader)")
        << QByteArray("xl/workbook.xml")
        << declaration + "<workbook " + main + "><sheets><" + eightMegabytes + "/></sheets></workbook>" << false;
    QTest::newRow("declarations nested past the bound in the workbook (stream reader)")
        << QByteArray("xl/workbook.xml")
        << declaration + "<workbook " + main + "><sheets>"
            + HostileXml::nestedDeclarations(300, 1, QByteArray("<p0:x/>").repeated(1000000)) + "</sheets></workbook>"
        << false;
}

void TstTableSource::hostileMarkupIsRefused()
{
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, content);
    QFETCH(bool, inSheet);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"hostile.xlsx"_s);
    QVERIFY(writeWorkbook(path, OneSharedString, part.constData(), content));
    const qint64 before = TableSourceDetail::partBytesRead();
    TableSource source;
    if (inSheet) {
        QVERIFY2(source.open(path), qPrintable(source.errorString()));
        QStringList row;
        QVERIFY(!source.selectSheet(QString(), TableSource::Header::GenericNames) || !source.readRow(row));
        QCOMPARE(source.errorString(), u"读取工作表时出错，文件可能已损坏："_s + path);
    } else {
        QVERIFY(!source.open(path));
        QCOMPARE(source.errorString(), TableSourceDetail::damagedWorkbookText(path));
    }
    // Every other part is a few hundred bytes: the hostile one was left after its first blocks.
    const qint64 read = TableSourceDetail::partBytesRead() - before;
    QVERIFY2(read <= 512 * 1024, qPrintable(u"%1 of %2 bytes read"_s.arg(read).arg(content.size())));
}

namespace {

// Makes the zip's own records of one entry (the local header and the central directory) say
// `size` bytes and, when given, the checksum `crc`: what a damaged or forged file says of it.
bool restateEntry(QByteArray &zipBytes, QByteArrayView name, quint32 size, std::optional<quint32> crc = {})
{
    const auto put32 = [&zipBytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            zipBytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    int found = 0;
    for (const auto &[signature, nameAt, crcAt, sizeAt] :
         {std::tuple{QByteArrayView("PK\x03\x04"), 30, 14, 22}, std::tuple{QByteArrayView("PK\x01\x02"), 46, 16, 24}}) {
        for (qsizetype at = zipBytes.indexOf(signature); at >= 0; at = zipBytes.indexOf(signature, at + 4)) {
            if (QByteArrayView(zipBytes).sliced(at + nameAt).startsWith(name)) {
                put32(at + sizeAt, size);
                if (crc)
                    put32(at + crcAt, *crc);
                ++found;
            }
        }
    }
    return found == 2;
}

} // namespace

// A part whose data does not match what the zip says of it is damaged: one that inflates past
// its stated size is left there, not inflated to its end.
void TstTableSource::partNotAsStatedIsDamaged_data()
{
    QTest::addColumn<qint64>("statedSize"); // -1: the true size
    QTest::addColumn<bool>("badChecksum");
    QTest::addColumn<qint64>("maxRead");
    QTest::newRow("sheet of eight megabytes said to hold a thousand bytes") << qint64(1000) << false << qint64(512 * 1024);
    QTest::newRow("sheet said to hold more than it does") << qint64(12 << 20) << false << qint64(12 << 20);
    QTest::newRow("sheet whose checksum does not match") << qint64(-1) << true << qint64(12 << 20);
}

void TstTableSource::partNotAsStatedIsDamaged()
{
    QFETCH(qint64, statedSize);
    QFETCH(bool, badChecksum);
    QFETCH(qint64, maxRead);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"restated.xlsx"_s);
    QByteArray cells;
    for (int row = 1; row <= 100000; ++row)
        cells += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"A" + QByteArray::number(row) + "\"><v>1</v></c></row>";
    const QByteArray sheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        + cells + "</sheetData></worksheet>";
    QVERIFY(writeWorkbook(path, OneSharedString, "xl/worksheets/sheet1.xml", sheet));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const quint32 size = statedSize < 0 ? quint32(sheet.size()) : quint32(statedSize);
    QVERIFY(restateEntry(bytes, "xl/worksheets/sheet1.xml", size,
                         badChecksum ? std::optional<quint32>(0x12345678) : std::nullopt));
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();

    const qint64 before = TableSourceDetail::partBytesRead();
    TableSource source;
    QVERIFY2(source.open(path), qPrintable(source.errorString()));
    // Refused where the data stops matching: as the sheet is selected (its first rows are read
    // then) or as its rows are read.
    QStringList row;
    qint64 rows = 0;
    if (source.selectSheet(QString(), TableSource::Header::GenericNames)) {
        while (source.readRow(row))
            ++rows;
    }
    QCOMPARE(source.errorString(), u"读取工作表时出错，文件可能已损坏："_s + path);
    const qint64 read = TableSourceDetail::partBytesRead() - before;
    QVERIFY2(read <= maxRead, qPrintable(u"%1 of %2 bytes read, %3 rows"_s.arg(read).arg(sheet.size()).arg(rows)));
}

void TstTableSource::loneCrEndsALine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    const QStringList three{u"13800138000"_s, u"13900139000"_s, u"13700137000"_s};
    QTest::newRow("lone CR") << QByteArray("13800138000\r13900139000\r13700137000\r") << three;
    QTest::newRow("lone CR, no end on the last") << QByteArray("13800138000\r13900139000\r13700137000") << three;
    QTest::newRow("CR LF, LF and CR mixed") << QByteArray("13800138000\r\n13900139000\n13700137000\r") << three;
    QTest::newRow("blank lines by CR") << QByteArray("a\r\rb\r\n\r\nc") << QStringList{u"a"_s, QString(), u"b"_s, QString(), u"c"_s};
    // The reader fills its buffer 64 KiB at a time: a CR LF split by the block end is one line end.
    QTest::newRow("CR LF across a block end") << QByteArray(65535, 'x') + "\r\ny"
                                              << QStringList{QString(65535, u'x'), u"y"_s};
    QTest::newRow("CR as the last byte of a block") << QByteArray(65535, 'x') + "\ry"
                                                    << QStringList{QString(65535, u'x'), u"y"_s};
    QTest::newRow("utf-16 lone CR") << QByteArray("\xFF\xFE" "1\0\r\0" "2\0\r\0" "3\0", 12)
                                    << QStringList{u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("gbk lone CR") << QByteArray("\xD5\xC5\xC8\xFD\r\xC0\xEE\xCB\xC4\r") << QStringList{u"张三"_s, u"李四"_s};
}

void TstTableSource::loneCrEndsALine()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"numbers.txt"_s);
    QVERIFY(writeBytes(path, content));
    QStringList read;
    QString error;
    QVERIFY2(TableSource::readLines(path, &read, &error), qPrintable(error));
    QCOMPARE(read, lines);
    // The number-list file reads .txt as lines and .csv as the first column of a table.
    NumberListFile::Numbers found;
    QVERIFY2(NumberListFile::readNumbers(path, RecipientList::MaxRecipients, &found, &error), qPrintable(error));
    QCOMPARE(found.rows, lines.size());
    const QString csv = dir.filePath(u"numbers.csv"_s);
    QVERIFY(QFile::rename(path, csv));
    QVERIFY2(NumberListFile::readNumbers(csv, RecipientList::MaxRecipients, &found, &error), qPrintable(error));
    // The table has no blank rows at its end.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QCOMPARE(found.rows, lines.size());
}

void TstTableSource::loneCrTable()
{
    // Headings, rows and a quoted line break, every line ended by a lone CR.
    TableSource source;
    QVERIFY2(source.open(table(u"lone_cr.csv"_s)), qPrintable(source.errorString()));
    QVERIFY(source.selectSheet());
    QCOMPARE(source.columnNames(), (QStringList{u"手机"_s, u"姓名"_s}));
    QCOMPARE(allRows(source), (QList<QStringList>{{u"13800138000"_s, u"张三"_s},
                                                  {u"13900139000"_s, u"李\n四"_s},
                                                  {u"13700137000"_s, u"王五"_s}}));
    QStringList numbers;
    QString error;
    QVERIFY2(TableSource::readLines(table(u"lone_cr.txt"_s), &numbers, &error), qPrintable(error));
    QCOMPARE(numbers, (QStringList{u"13800138000"_s, u"13900139000"_s, u"13700137000"_s}));
}

void TstTableSource::unclosedQuoteIsDamaged_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");   // where the quote opened; 0: the file reads
    // A quote that never closes would swallow every row after it into one field.
    QTest::newRow("1,000 members, the second name unclosed") << u"unclosed_quote.csv"_s << QByteArray() << 3;
    QTest::newRow("last field unclosed") << QString() << QByteArray("a,b\n1,\"x") << 2;
    QTest::newRow("escaped quote, then the end") << QString() << QByteArray("a,b\n1,\"x\"\"\n") << 2;
    QTest::newRow("opened by a lone CR line") << QString() << QByteArray("a\r\"b\r\rc\r") << 2;
    QTest::newRow("utf-16") << QString() << QByteArray("\xFF\xFE" "a\0\n\0\"\0b\0", 10) << 2;
    // Quotes that are not at the start of a field are text; closed quotes read as before.
    QTest::newRow("quote inside a field") << QString() << QByteArray("a,b\n1,x\"y\n2,z\n") << 0;
    QTest::newRow("quoted field closed at the end") << QString() << QByteArray("a,b\n1,\"x\ny\"") << 0;
    QTest::newRow("text after a closed quote") << QString() << QByteArray("a,b\n1,\"x\"y\"\n") << 0;
}

void TstTableSource::unclosedQuoteIsDamaged()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = table(fixture);
    if (fixture.isEmpty()) {
        path = dir.filePath(u"members.csv"_s);
        QVERIFY(writeBytes(path, content));
    }
    TableSource source;
    if (line == 0) {
        QVERIFY2(source.open(path), qPrintable(source.errorString()));
        QVERIFY(source.selectSheet());
        allRows(source);
        QVERIFY(source.errorString().isEmpty());
        return;
    }
    const QString damaged = u"文件已损坏：第 %1 行的引号直到文件末尾都没有结束：%2"_s.arg(line).arg(path);
    // Refused at opening, so that no import writes a row of it.
    QVERIFY(!source.open(path));
    QCOMPARE(source.errorString(), damaged);
    QVERIFY(!source.open(path, TableSource::ReadAs::Text));
    QStringList values{u"stale"_s};
    QString error;
    QVERIFY(!TableSource::readColumn(path, QString(), 0, &values, &error));
    QVERIFY(values.isEmpty());
    QCOMPARE(error, damaged);
    // A plain list of lines has no quoting: the same file reads as its lines.
    QVERIFY2(TableSource::readLines(path, &values, &error), qPrintable(error));
}

void TstTableSource::escapedUnitsRead()
{
    // Spreadsheet programs write units XML cannot hold as _xHHHH_ and a literal _xHHHH_ with its
    // underscore escaped; the cells mean the units. Texts that only look alike stay as they are.
    TableSource source;
    QVERIFY2(source.open(table(u"escaped_units.xlsx"_s)), qPrintable(source.errorString()));
    QVERIFY(source.selectSheet(QString(), TableSource::Header::GenericNames));
    QCOMPARE(allRows(source), (QList<QStringList>{{u"_x0041_ literal"_s, u"a\uFFFEb\uFFFFc\u0001"_s,
                                                   u"_x41_ _x004G_ _x0041"_s}}));
}

QTEST_GUILESS_MAIN(TstTableSource)
#include "tst_tablesource.moc"
