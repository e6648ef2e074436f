// The recipient list's rules: which lines are numbers, the limit with its messages, the
// de-duplication, the number files, and the memo's line counting and key filter.

#include "ExcelWriter.h"
#include "NumberListFile.h"
#include "ProgramState.h"
#include "RecipientEdit.h"
#include "RecipientList.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestRecipients : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before any test function, so the two expressions it sets are in
    // place for every row below. No row shows which of them a given call uses.
    void initTestCase();

    void acceptedNumber_data();
    void acceptedNumber();
    void filterKeepsOrderAndDuplicates();
    void filterReportsProgressBySize_data();
    void filterReportsProgressBySize();

    void linesOf_data();
    void linesOf();

    void refusals_data();
    void refusals();

    void dedupCollectsAndCountsBlanks();
    void longListsSortLikeOneSort();

    void tableFileByExtension_data();
    void tableFileByExtension();
    void numberFiles_data();
    void numberFiles();
    void brokenWorkbookIsReported();
    void numberFileReadStopsPastTheLimit_data();
    void numberFileReadStopsPastTheLimit();
    void numberFileBytesAreBounded_data();
    void numberFileBytesAreBounded();

    void inputMethodTextIsFiltered_data();
    void inputMethodTextIsFiltered();
    void memoLineCount_data();
    void memoLineCount();
    void lineCountAfterInsertMatchesInsertion_data();
    void lineCountAfterInsertMatchesInsertion();
    void removeBlankLastLine_data();
    void removeBlankLastLine();
    void keyFilter_data();
    void keyFilter();
    void everyPasteAsksTheGuard();
};

void TestRecipients::initTestCase()
{
    // Example trace: "13800138000" is 1, then 38 for 3[0-9], then eight digits, 11 in all, so it
    // matches; "12800138000" fails at once because 28 is none of the alternatives.
    MobileRegExpr.setExpression(u"^1(50|51|53|55|56|57|58|59|3[0-9])[0-9]{8}$"_s);
    // Example trace: "01012345678" is 0, 1 for [1-9], 01 for the one-or-two-digit group, then the
    // seven-digit run, 11 in all; "010123456789" fits the same way with the two-digit group and
    // eight digits.
    XltRegExpr.setExpression(u"^0[1-9]{1}[0-9]{1,2}[0-9]{7,8}$"_s);
}

// Each row is an input line and the number acceptedNumber keeps from it, with an empty QString
// meaning the line is rejected. Blanks around a number and text after its digits do not cost the
// number.
void TestRecipients::acceptedNumber_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kept");
    QTest::newRow("mobile") << u"13800138000"_s << u"13800138000"_s;
    QTest::newRow("blanks around") << u"  13800138000\t"_s << u"13800138000"_s;
    // The first 11 characters form a mobile number, and the trailing letters are dropped.
    QTest::newRow("letters after 11 digits") << u"13800138000abc"_s << u"13800138000"_s;
    // Cut first, this fixed-line number would become the other valid number 01012345678.
    QTest::newRow("12-digit fixed line stays whole") << u"010123456789"_s << u"010123456789"_s;
    QTest::newRow("11-digit fixed line") << u"01012345678"_s << u"01012345678"_s;
    // Ten digits match neither expression.
    QTest::newRow("too short") << u"1380013800"_s << QString();
    QTest::newRow("letters") << u"hello"_s << QString();
    QTest::newRow("blank") << u"   "_s << QString();
    QTest::newRow("unknown prefix") << u"12800138000"_s << QString();
}

void TestRecipients::acceptedNumber()
{
    QFETCH(QString, line);
    QFETCH(QString, kept);
    QCOMPARE(RecipientList::acceptedNumber(line), kept);
}

// Invalid and empty lines drop out, while order and repeats survive. The last line's trailing
// blank is trimmed, so it comes back as an exact repeat of the first.
void TestRecipients::filterKeepsOrderAndDuplicates()
{
    const QStringList lines{u"13912345678"_s, u"x"_s, u"13800138000"_s, u""_s, u"13912345678 "_s};
    QCOMPARE(RecipientList::filterValidNumbers(lines),
             (QStringList{u"13912345678"_s, u"13800138000"_s, u"13912345678"_s}));
}

// The progress callback receives the index of every Nth line. N is 100 for lists of 250 and 1000
// lines and 1000 for a list of 2500, so the step grows somewhere between those sizes.
void TestRecipients::filterReportsProgressBySize_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<qsizetype>>("reported");
    QTest::newRow("250 lines, every 100") << 250 << QList<qsizetype>{0, 100, 200};
    QTest::newRow("1000 lines, every 100") << 1000 << QList<qsizetype>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900};
    QTest::newRow("2500 lines, every 1000") << 2500 << QList<qsizetype>{0, 1000, 2000};
}

void TestRecipients::filterReportsProgressBySize()
{
    QFETCH(int, lines);
    QFETCH(QList<qsizetype>, reported);
    QList<qsizetype> seen;
    // Every line is the same valid number, so only the list's length decides which indexes are
    // reported.
    RecipientList::filterValidNumbers(QStringList(lines, u"13800138000"_s), [&](qsizetype i) { seen << i; });
    QCOMPARE(seen, reported);
}

// linesOf drops the final line break but keeps a blank line before it, and lineBreaks counts every
// break. Example: "a\n\n" has 2 breaks but lines "a" and "", and "a\r\nb" counts CR LF as 1 break.
void TestRecipients::linesOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("breaks");
    QTest::newRow("empty") << QString() << QStringList() << 0;
    QTest::newRow("one line") << u"a"_s << QStringList{u"a"_s} << 0;
    QTest::newRow("final break not a line") << u"a\n"_s << QStringList{u"a"_s} << 1;
    QTest::newRow("blank line before final break") << u"a\n\n"_s << QStringList{u"a"_s, u""_s} << 2;
    QTest::newRow("CR LF is one break") << u"a\r\nb"_s << QStringList{u"a"_s, u"b"_s} << 1;
    QTest::newRow("lone CR") << u"a\rb\r"_s << QStringList{u"a"_s, u"b"_s} << 2;
}

void TestRecipients::linesOf()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(int, breaks);
    QCOMPARE(RecipientList::linesOf(text), lines);
    QCOMPARE(RecipientList::lineBreaks(text), qsizetype(breaks));
}

// Each row gives how many valid numbers arrive, how many the list already holds, and, for a paste,
// the line count the paste would leave. An empty text means no refusal.
void TestRecipients::refusals_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("existing");
    QTest::addColumn<int>("resulting");
    QTest::addColumn<QString>("text");
    QTest::newRow("paste: nothing valid") << u"paste"_s << 0 << 0 << -1 << u"当前剪贴板中，未发现有效号码！"_s;
    QTest::newRow("paste: over the limit by itself")
        << u"paste"_s << 100001 << 0 << -1
        << u"粘贴失败！\n\r信息发送最大支持100000个发送对象,指定文件中包含100001个号码\n\r请重新指定文件！"_s;
    QTest::newRow("paste: room left")
        << u"paste"_s << 60000 << 50000 << -1
        << u"粘贴失败！\n\r信息发送最大支持100000个发送对象,可再添加50000个号码\n\r请重新指定要粘贴的号码！"_s;
    // With 100000 already held, even one more number is refused, and the message names no room
    // left.
    QTest::newRow("paste: no room") << u"paste"_s << 1 << 100000 << -1
                                    << u"粘贴失败！\n\r信息发送最大支持100000个发送对象,不可再添加号码！"_s;
    // 10 valid numbers fit, but the 20 lines the paste inserts with them do not.
    QTest::newRow("paste: invalid lines count too")
        << u"paste"_s << 10 << 99990 << 100010
        << u"粘贴失败！\n\r信息发送最大支持100000个发送对象,可再添加10个号码\n\r请重新指定要粘贴的号码！"_s;
    // The same numbers with a resulting 100000 lines pass, so the line limit is inclusive.
    QTest::newRow("paste: fits") << u"paste"_s << 10 << 99990 << 100000 << QString();
    QTest::newRow("import: nothing valid") << u"import"_s << 0 << 5 << -1 << u"指定文件中，未发现有效号码！"_s;
    QTest::newRow("import: 100001 numbers")
        << u"import"_s << 100001 << 0 << -1
        << u"导入失败！\n\r信息发送最大支持100000个发送对象,指定文件中包含100001个号码\n\r请重新指定文件！"_s;
    QTest::newRow("import: 60000 onto 50000")
        << u"import"_s << 60000 << 50000 << -1
        << u"导入失败！\n\r信息发送最大支持100000个发送对象,可再导入50000个号码\n\r请重新指定文件！"_s;
    // Import refusals differ from paste refusals only in wording, with the same rules for no room,
    // too many in the file, and partial room.
    QTest::newRow("import: full") << u"import"_s << 3 << 100000 << -1
                                  << u"导入失败！\n\r信息发送最大支持100000个发送对象,不可再导入号码！"_s;
    // The file was read only until its numbers passed the limit: how many it holds is unknown.
    QTest::newRow("import: count stopped past the limit")
        << u"import, stopped"_s << 100001 << 0 << -1
        << u"导入失败！\n\r信息发送最大支持100000个发送对象,指定文件中包含超过100000个号码\n\r请重新指定文件！"_s;
    // 50000 + 50000 equals the limit and is accepted, so only a sum above 100000 is refused.
    QTest::newRow("import: exactly to the limit") << u"import"_s << 50000 << 50000 << -1 << QString();
    QTest::newRow("add: full") << u"add"_s << 1 << 100000 << -1
                               << u"添加失败！\n\r信息发送最大支持100000个发送对象,不可再添加号码！"_s;
    // 99000 held leaves room for 1000, which the message quotes, while 2500 were offered.
    QTest::newRow("add: room left")
        << u"add"_s << 2500 << 99000 << -1
        << u"添加失败！\n\r信息发送最大支持100000个发送对象,可再添加1000个号码\n\r请重新指定要添加的号码！"_s;
    QTest::newRow("add: fits") << u"add"_s << 1000 << 99000 << -1 << QString();
}

void TestRecipients::refusals()
{
    QFETCH(QString, way);
    QFETCH(int, valid);
    QFETCH(int, existing);
    QFETCH(int, resulting);
    QFETCH(QString, text);
    QString refusal;
    // "import, stopped" passes false as importRefusal's third argument, which switches the file
    // count to the "more than the limit" wording.
    if (way == u"paste")
        refusal = RecipientList::pasteRefusal(valid, existing, resulting);
    else if (way == u"import")
        refusal = RecipientList::importRefusal(valid, existing);
    else if (way == u"import, stopped")
        refusal = RecipientList::importRefusal(valid, existing, false);
    else
        refusal = RecipientList::addRefusal(valid, existing);
    QCOMPARE(refusal, text);
}

// Dedup drops exact repeats and blank lines, and returns the rest sorted, together with how many
// blank lines it removed.
void TestRecipients::dedupCollectsAndCountsBlanks()
{
    const RecipientList::DedupResult result =
        RecipientList::deduplicate(u"13800138000\n13912345678\n13800138000\n13800138000 \n  \n"_s);
    // Surrounding blanks keep a number apart from itself: 3 lines remain.
    QCOMPARE(result.numbers.lines(), (QStringList{u"13800138000"_s, u"13800138000 "_s, u"13912345678"_s}));
    QCOMPARE(result.numbers.count, qsizetype(3));
    QCOMPARE(result.blankLines, qsizetype(1));
    // dedupMessage adds its second sentence only when blankLines is non-zero, as the 5, 0 case
    // shows.
    QCOMPARE(RecipientList::dedupMessage(result.numbers.count, result.blankLines),
             u"号码滤重完毕,滤重后共有 3 个号码。\n\r原号码列表中包含1个空行,已删除。"_s);
    QCOMPARE(RecipientList::dedupMessage(5, 0), u"号码滤重完毕,滤重后共有 5 个号码。"_s);
    QCOMPARE(RecipientList::deduplicate(QString()).numbers.count, qsizetype(0));
    // A lone break is one blank line, because the break itself is not a line.
    QCOMPARE(RecipientList::deduplicate(u"\n"_s).blankLines, qsizetype(1));
}

void TestRecipients::longListsSortLikeOneSort()
{
    // Long enough to be collected in parts; case variants and repeats cross the part boundaries.
    QStringList lines;
    qsizetype blanks = 0;
    // 300000 lines give 300 blank lines, at i = 999, 1999 and so on. Because 7919 and 120000 share
    // no factor, i walks v through every residue 2.5 times. Each value therefore recurs, in both
    // "a" and "A" spellings.
    for (int i = 0; i < 300000; ++i) {
        const qint64 v = (qint64(i) * 7919) % 120000;
        if (i % 1000 == 999) {
            lines << u"  "_s;
            ++blanks;
        } else if (i % 3 == 0) {
            lines << u"a%1"_s.arg(v);
        } else {
            lines << u"A%1"_s.arg(v);
        }
    }
    // The expected list is every non-blank line put through SortLargeStringList, the reference the
    // parted collection must equal line for line and in count.
    QStringList expected;
    for (const QString &line : std::as_const(lines)) {
        if (!line.trimmed().isEmpty())
            expected << line;
    }
    SortLargeStringList(expected);

    // The appended final break is not a line, so it adds no blank, and blankLines must come out at
    // exactly 300.
    const RecipientList::DedupResult result = RecipientList::deduplicate(lines.join(u'\n') + u'\n');
    QCOMPARE(result.blankLines, blanks);
    QCOMPARE(result.numbers.count, expected.size());
    QCOMPARE(result.numbers.lines(), expected);
}

void TestRecipients::numberFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("numbers");
    // The text file's expected numbers keep a repeat and a 12-digit fixed-line number, so the
    // reader neither de-duplicates nor truncates.
    QTest::newRow("text lines") << u"mixed.txt"_s << QString() << 0
                                << QStringList{u"13800138000"_s, u"13912345678"_s, u"13800138000"_s,
                                               u"010123456789"_s};
    // The sheet name a CSV file comes with does not matter: it has one.
    QTest::newRow("csv column 2") << u"contacts.csv"_s << u"ignored"_s << 2
                                  << QStringList{u"13800138000"_s, u"13912345678"_s, u"15012345678"_s};
    QTest::newRow("xls named sheet") << u"contacts.xls"_s << u"号码"_s << 2
                                     << QStringList{u"13800138000"_s, u"13912345678"_s};
    QTest::newRow("xls other sheet") << u"contacts.xls"_s << u"Other"_s << 1 << QStringList{u"15012345678"_s};
}

// Only the last extension decides, case-insensitively and with surrounding blanks ignored. A
// ".xls" directory, or ".xls" before ".txt", does not make a file a table file.
void TestRecipients::tableFileByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("table");
    QTest::newRow("xlsx") << u"a.XLSX"_s << true;
    QTest::newRow("xls") << u"a.xls"_s << true;
    QTest::newRow("csv") << u" a.Csv "_s << true;
    QTest::newRow("xls before txt") << u"numbers.xls.txt"_s << false;
    QTest::newRow("folder named .xls") << u"/home/u/list.xls/n.txt"_s << false;
    QTest::newRow("csv backup") << u"x.csv.bak"_s << false;
    QTest::newRow("dat") << u"n.dat"_s << false;
}

void TestRecipients::tableFileByExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, table);
    QCOMPARE(RecipientList::isTableFile(name), table);
}

// Table files go through readNumberColumn with the row's sheet and column; other files go through
// readNumberLines, which takes neither. Each read must finish the whole file.
void TestRecipients::numberFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, column);
    QFETCH(QStringList, numbers);
    const QString path = QStringLiteral(BRISVANE_TEST_DATA) + u"/numbers/"_s + file;
    RecipientList::NumberLines found;
    QString error;
    if (RecipientList::isTableFile(path)) {
        QVERIFY2(RecipientList::readNumberColumn(path, sheet, column, RecipientList::MaxRecipients, &found, &error),
                 qPrintable(error));
    } else {
        QVERIFY2(RecipientList::readNumberLines(path, RecipientList::MaxRecipients, &found, &error), qPrintable(error));
    }
    QVERIFY(found.complete);
    QCOMPARE(found.numbers, numbers);
}

// Three failures are checked. A corrupt workbook and a missing sheet both fail with a reason set,
// while a file that is neither workbook nor CSV fails with the error left empty.
void TestRecipients::brokenWorkbookIsReported()
{
    RecipientList::NumberLines found;
    QString error;
    const QString dir = QStringLiteral(BRISVANE_TEST_DATA) + u"/numbers/"_s;
    constexpr qsizetype max = RecipientList::MaxRecipients;
    QVERIFY(!RecipientList::readNumberColumn(dir + u"broken.xlsx"_s, QString(), 1, max, &found, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!RecipientList::readNumberColumn(dir + u"contacts.xls"_s, u"no such sheet"_s, 1, max, &found, &error));
    QVERIFY(!error.isEmpty());
    // Not a workbook or CSV name: refused without a reason to show.
    QVERIFY(!RecipientList::readNumberColumn(dir + u"mixed.txt"_s, QString(), 1, max, &found, &error));
    QVERIFY(error.isEmpty());
}

// Rows are numbered from 0, and row i is no number when i % 4 == 3. With a limit of 100, rows
// 0..133 hold 33 × 3 + 2 = 101 numbers, so the 101st is row 133 and 134 rows are read. A file of
// 133 rows holds exactly 100 numbers, so it is read whole.
void TestRecipients::numberFileReadStopsPastTheLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("numbers");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("rowsRead");
    QTest::addColumn<bool>("complete");
    // Every fourth row is no number. A file far over the limit is read only up to the row of
    // the first number past it, whatever follows.
    QTest::newRow("text far over the limit") << u"many.txt"_s << 100 << 400000 << 101 << 134 << false;
    QTest::newRow("csv far over the limit") << u"many.csv"_s << 100 << 400000 << 101 << 134 << false;
    QTest::newRow("workbook far over the limit") << u"many.xlsx"_s << 100 << 200000 << 101 << 134 << false;
    // Exactly the limit: the whole file is read and every row counted.
    QTest::newRow("text at the limit") << u"full.txt"_s << 100 << 133 << 100 << 133 << true;
    QTest::newRow("workbook at the limit") << u"full.xlsx"_s << 100 << 133 << 100 << 133 << true;
}

void TestRecipients::numberFileReadStopsPastTheLimit()
{
    QFETCH(QString, name);
    QFETCH(int, numbers);
    QFETCH(int, rows);
    QFETCH(int, kept);
    QFETCH(int, rowsRead);
    QFETCH(bool, complete);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const auto line = [](int i) {
        // Numbers are 13000000000 + i, so the first kept number is always 13000000000, and the
        // last one encodes the row it came from.
        return i % 4 == 3 ? u"not a number %1"_s.arg(i) : QString::number(13000000000LL + i);
    };
    if (name.endsWith(u".xlsx"_s)) {
        ExcelWriter writer;
        // The workbook is written row by row into column 0 of one sheet. ok stops further writes
        // at the first failure, and commit finishes the file.
        bool ok = writer.open(path, ExcelWriter::Memory::ConstantMemory) && writer.addSheet();
        for (int i = 0; ok && i < rows; ++i)
            ok = writer.writeText(i, 0, line(i));
        QVERIFY2(ok && writer.commit(), qPrintable(writer.errorString()));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < rows; ++i)
            bytes += line(i).toLatin1() + (name.endsWith(u".csv"_s) ? ",x\r\n" : "\r\n");
        QCOMPARE(file.write(bytes), bytes.size());
    }
    NumberListFile::Numbers found;
    QString error;
    QVERIFY2(NumberListFile::readNumbers(path, numbers, &found, &error), qPrintable(error));
    QCOMPARE(found.numbers.size(), qsizetype(kept));
    QCOMPARE(found.rows, qsizetype(rowsRead));
    QCOMPARE(found.complete, complete);
    QCOMPARE(found.numbers.constFirst(), u"13000000000"_s);
    // Both the over-limit and the at-limit rows end on a number row, so the last kept value is
    // 13000000000 + rowsRead - 1: row 133 far over the limit, row 132 at it.
    QCOMPARE(found.numbers.constLast(), QString::number(13000000000LL + rowsRead - 1));
}

// A list file longer than any list of the limit is refused before its first pass reads it: the
// file here is all NUL bytes past its first line, which that pass would refuse as binary.
void TestRecipients::numberFileBytesAreBounded_data()
{
    // The flag picks the reader: NumberListFile::readNumbers when true, else readNumberColumn or
    // readNumberLines by extension.
    QTest::addColumn<bool>("numberFilter"); // read as the number filter does, else as the compose window
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("refusedUnread");
    constexpr qint64 max = RecipientList::MaxNumberFileBytes;
    QTest::newRow("compose window, text one byte past the bound") << false << u"n.txt"_s << max + 1 << true;
    QTest::newRow("compose window, CSV one byte past the bound") << false << u"n.csv"_s << max + 1 << true;
    QTest::newRow("number filter, text one byte past the bound") << true << u"n.txt"_s << max + 1 << true;
    QTest::newRow("number filter, CSV one byte past the bound") << true << u"n.csv"_s << max + 1 << true;
    QTest::newRow("compose window, text at the bound") << false << u"n.txt"_s << max << false;
    QTest::newRow("number filter, CSV at the bound") << true << u"n.csv"_s << max << false;
}

void TestRecipients::numberFileBytesAreBounded()
{
    QFETCH(bool, numberFilter);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, refusedUnread);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("13800138000\n") > 0);
        // QFile::resize extends the file with zero bytes. The block's end closes the file before
        // any reader opens it.
        QVERIFY(file.resize(size)); // the rest a hole of NUL bytes, nothing written
    }
    NumberListFile::Numbers found;
    QString error;
    constexpr qsizetype max = RecipientList::MaxRecipients;
    // Every row expects failure, and the error text alone tells the two refusals apart. One byte
    // past MaxNumberFileBytes yields the size refusal; at the bound, the first pass sees the NUL
    // bytes and refuses on that instead.
    const bool read = numberFilter                        ? NumberListFile::readNumbers(path, max, &found, &error)
                      : RecipientList::isTableFile(path) ? RecipientList::readNumberColumn(path, QString(), 1, max,
                                                                                            &found, &error)
                                                          : RecipientList::readNumberLines(path, max, &found, &error);
    QVERIFY(!read);
    QCOMPARE(error.contains(u"不是可以读取的号码文件"_s), refusedUnread);
    // Within the bound the first pass reads it and finds what it is.
    QCOMPARE(error.contains(u"空字符"_s), !refusedUnread);
}

// Text an input method commits passes the list's filter as typed characters do.
void TestRecipients::inputMethodTextIsFiltered_data()
{
    // A commit is inserted only when all of it is ASCII digits. Letters, blanks, full-width
    // digits, a line break, or one letter among digits reject the whole commit, and preedit alone
    // never changes the text.
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("after");
    QTest::newRow("letters, a blank and Chinese") << QString() << u"abc 中文"_s << u"13800138000\n"_s;
    QTest::newRow("Chinese after composing") << u"zhongwen"_s << u"中文"_s << u"13800138000\n"_s;
    QTest::newRow("full-width digits") << QString() << u"１３９"_s << u"13800138000\n"_s;
    QTest::newRow("digits and a letter") << QString() << u"139a"_s << u"13800138000\n"_s;
    QTest::newRow("a line break") << QString() << u"\n"_s << u"13800138000\n"_s;
    QTest::newRow("digits") << QString() << u"13912345678"_s << u"13800138000\n13912345678"_s;
    QTest::newRow("composing only") << u"zhong"_s << QString() << u"13800138000\n"_s;
}

void TestRecipients::inputMethodTextIsFiltered()
{
    QFETCH(QString, preedit);
    QFETCH(QString, commit);
    QFETCH(QString, after);
    RecipientEdit edit;
    edit.setPlainText(u"13800138000\n"_s);
    edit.moveCursor(QTextCursor::End);
    // The event carries no attributes; the cursor sits at the end, so accepted digits append after
    // the existing final break.
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(&edit, &event);
    QCOMPARE(edit.toPlainText(), after);
}

// A final break adds no line, but a blank line before it does: "13800138000\n\n" counts 2.
void TestRecipients::memoLineCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("one") << u"13800138000"_s << 1;
    QTest::newRow("final break") << u"13800138000\n"_s << 1;
    QTest::newRow("blank line") << u"13800138000\n\n"_s << 2;
    QTest::newRow("three") << u"1\n2\n3"_s << 3;
}

void TestRecipients::memoLineCount()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    RecipientEdit edit;
    edit.setPlainText(text);
    QCOMPARE(edit.lineCount(), qsizetype(count));
    // lines() must agree with lineCount(), so both follow the same counting rule.
    QCOMPARE(edit.lines().size(), qsizetype(count));
}

// The prediction is made with the selection in place, before insertion, and must equal the count
// once the text is actually inserted. Rows cover empty text, a final break on either side,
// replaced selections, and CR LF breaks.
void TestRecipients::lineCountAfterInsertMatchesInsertion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("pasted");
    QTest::newRow("into empty") << QString() << 0 << 0 << u"1\n2\n"_s;
    QTest::newRow("at end without break") << u"1\n2"_s << 3 << 3 << u"3\n4"_s;
    QTest::newRow("at end, pasted ends with break") << u"1\n2"_s << 3 << 3 << u"\n3\n4\n"_s;
    QTest::newRow("after final break") << u"1\n"_s << 2 << 2 << u"2"_s;
    QTest::newRow("in the middle") << u"1\n2\n3"_s << 2 << 2 << u"7\n8\n"_s;
    // Positions 2..5 select "2\n3", so "9" replaces it, leaving "1\n9\n4".
    QTest::newRow("replacing lines") << u"1\n2\n3\n4"_s << 2 << 5 << u"9"_s;
    QTest::newRow("replacing all with nothing") << u"1\n2"_s << 0 << 3 << QString();
    QTest::newRow("CR LF text") << u"1"_s << 1 << 1 << u"\r\n2\r\n3\r\n"_s;
}

void TestRecipients::lineCountAfterInsertMatchesInsertion()
{
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, pasted);
    RecipientEdit edit;
    edit.setPlainText(text);
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(selStart);
    cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    const qsizetype predicted = edit.lineCountAfterInsert(pasted);
    edit.textCursor().insertText(pasted);
    QCOMPARE(predicted, edit.lineCount());
}

// Only a last line that is empty or all blanks, after at least one break, is removed, along with
// that break. A bare final break ("1\n") is left alone, and the return value reports whether
// anything was removed.
void TestRecipients::removeBlankLastLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("after");
    QTest::newRow("typed blank line") << u"1\n\n"_s << true << u"1\n"_s;
    QTest::newRow("blanks on last line") << u"1\n  "_s << true << u"1\n"_s;
    QTest::newRow("final break only") << u"1\n"_s << false << u"1\n"_s;
    QTest::newRow("number last") << u"1\n2"_s << false << u"1\n2"_s;
    // "\n" counts as one blank line, so it is removed entirely, while empty text has nothing to
    // remove.
    QTest::newRow("lone blank line") << u"\n"_s << true << QString();
    QTest::newRow("empty") << QString() << false << QString();
}

void TestRecipients::removeBlankLastLine()
{
    QFETCH(QString, text);
    QFETCH(bool, removed);
    QFETCH(QString, after);
    RecipientEdit edit;
    edit.setPlainText(text);
    QCOMPARE(edit.removeBlankLastLine(), removed);
    QCOMPARE(edit.toPlainText(), after);
}

// Only digits, Backspace and Return change the text. Letters, space and comma are swallowed, and
// Return shows as "\n" in the plain text.
void TestRecipients::keyFilter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("after");
    QTest::newRow("digit") << int(Qt::Key_5) << 0 << u"5"_s << u"125"_s;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << u"a"_s << u"12"_s;
    QTest::newRow("blank") << int(Qt::Key_Space) << 0 << u" "_s << u"12"_s;
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << u","_s << u"12"_s;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << u"\b"_s << u"1"_s;
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << u"\r"_s << u"12\n"_s;
    QTest::newRow("cut refused") << int(Qt::Key_X) << int(Qt::ControlModifier) << u"\x18"_s << u"12"_s;
}

void TestRecipients::keyFilter()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, keyText);
    QFETCH(QString, after);
    RecipientEdit edit;
    edit.setPlainText(u"12"_s);
    edit.moveCursor(QTextCursor::End);
    // Everything is selected first so that Ctrl+X would have text to cut; the text must still read
    // "12".
    if (key == Qt::Key_X)
        edit.selectAll();
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), keyText);
    QApplication::sendEvent(&edit, &event);
    QCOMPARE(edit.toPlainText(), after);
}

// The guard is asked with the clipboard text. While it returns false, Ctrl+V, Shift+Insert and
// paste() leave the edit empty; only the count of at least two calls is checked.
void TestRecipients::everyPasteAsksTheGuard()
{
    RecipientEdit edit;
    QStringList asked;
    bool allow = false;
    edit.pasteGuard = [&](const QString &text) {
        asked << text;
        return allow;
    };
    QApplication::clipboard()->setText(u"13800138000\n13912345678"_s);

    QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, u"\x16"_s);
    QApplication::sendEvent(&edit, &ctrlV);
    QCOMPARE(edit.toPlainText(), QString());
    QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QApplication::sendEvent(&edit, &shiftInsert);
    edit.paste();  // the context menu's "Paste"
    QCOMPARE(edit.toPlainText(), QString());
    QVERIFY(asked.size() >= 2);

    // Once the guard allows it, the same clipboard text is inserted unchanged.
    allow = true;
    edit.paste();
    QCOMPARE(edit.toPlainText(), u"13800138000\n13912345678"_s);
    // The enter guard refuses a line break.
    edit.enterGuard = [] { return false; };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
    QApplication::sendEvent(&edit, &enter);
    QCOMPARE(edit.toPlainText(), u"13800138000\n13912345678"_s);
}

// QTEST_MAIN sets up the application object the widget tests need. The moc include follows because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestRecipients)
#include "tst_recipients.moc"
