// The order of de-duplicated number lists: digit lines by their digits in every locale, other
// lines by the desktop locale's collation without case (pinyin under zh_CN), and only lines that
// differ in case alone counted as one. The locale cases run SortLargeStringList in a child
// process under each locale, as the program would run; the fast sort is also checked against a
// plain sort with the same comparison on long mixed lists.

#include "ProgramEnd.h"
#include "LineOrder.h"
#include "ProgramState.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr char SortChildArgument[] = "--sort-stdin";

// The child: SortLargeStringList on the lines of standard input, under the locale it was given.
int sortStandardInput()
{
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 2;
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    SortLargeStringList(lines);
    out.write(lines.join(u'\n').toUtf8());
    return 0;
}

bool localeInstalled(const QByteArray &name)
{
    locale_t loc = newlocale(LC_ALL_MASK, name.constData(), locale_t(nullptr));
    if (!loc)
        return false;
    freelocale(loc);
    return true;
}

// The plain way: a sort with the same comparison, equal lines kept in the order they came
// (their position breaks the tie), then the first of each run of equal lines.
QStringList plainSortDistinct(const LineOrder &order, const QStringList &lines)
{
    std::vector<qsizetype> positions(size_t(lines.size()));
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    std::sort(positions.begin(), positions.end(), [&order, &lines](qsizetype a, qsizetype b) {
        const int c = order.compare(lines.at(a), lines.at(b));
        return c != 0 ? c < 0 : a < b;
    });
    QStringList result;
    for (const qsizetype position : positions) {
        const QString &line = lines.at(position);
        if (result.isEmpty() || order.compare(result.last(), line) != 0)
            result.append(line);
    }
    return result;
}

// Numbers of every length up to 20 digits (leading zeros too) with repeats, and among them
// lines that are not numbers: names, words in several cases, numbers with blanks or letters,
// full-width digits, and empty and blank lines.
QStringList mixedLines(int count, int otherPercent, quint32 seed)
{
    static const QStringList others{u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"阿明"_s, u"陈"_s,
                                    u"apple"_s, u"Apple"_s, u"APPLE"_s, u"Äpfel"_s, u"banana"_s,
                                    u" 13800138000"_s, u"13800138000 "_s, u"1380013800x"_s, u"１３８"_s,
                                    u"138-0013"_s, QString(), u"  "_s, u"Zhang"_s, u"zhang"_s};
    QRandomGenerator rng(seed);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rng.bounded(8) == 0) {
            lines.append(lines.at(rng.bounded(i)));
        } else if (int(rng.bounded(100)) < otherPercent) {
            QString line = others.at(rng.bounded(others.size()));
            if (!line.trimmed().isEmpty() && rng.bounded(2))
                line += QString::number(rng.bounded(50));
            lines.append(line);
        } else {
            const int digits = 1 + int(rng.bounded(20));
            QString number;
            for (int d = 0; d < digits; ++d)
                number += QChar(u'0' + int(rng.bounded(digits > 11 ? 10 : 3)));
            lines.append(number);
        }
    }
    return lines;
}

} // namespace

class TestLineOrder : public QObject
{
    Q_OBJECT

private slots:
    void localeOrder_data();
    void localeOrder();
    void digitLines_data();
    void digitLines();
    void sameAsPlainSort_data();
    void sameAsPlainSort();
    void textLikeList();
};

void TestLineOrder::localeOrder_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("sorted");

    const QStringList names{u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"阿明"_s, u"陈"_s};
    QTest::newRow("C: names by code unit") << QByteArray("C.UTF-8") << names << names;
    QTest::newRow("zh_CN: names in pinyin order")
        << QByteArray("zh_CN.UTF-8") << names
        << QStringList{u"阿明"_s, u"陈"_s, u"李四"_s, u"王五"_s, u"张三"_s, u"赵六"_s};

    const QStringList cases{u"b"_s, u"A"_s, u"a"_s, u"c"_s, u"B"_s};
    const QStringList casesSorted{u"A"_s, u"b"_s, u"c"_s};
    QTest::newRow("C: case variants are one line, the first kept") << QByteArray("C.UTF-8") << cases << casesSorted;
    QTest::newRow("zh_CN: case variants are one line, the first kept")
        << QByteArray("zh_CN.UTF-8") << cases << casesSorted;

    // Digit lines compare digit by digit in every locale, as they always have.
    const QStringList numbers{u"2"_s, u"13800138000"_s, u"010123456789"_s, u"10086"_s, u"13800138000"_s,
                              u"1"_s, u"100"_s, u"10"_s};
    const QStringList numbersSorted{u"010123456789"_s, u"1"_s, u"10"_s, u"100"_s, u"10086"_s, u"13800138000"_s,
                                    u"2"_s};
    for (const char *name : {"C.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8"})
        QTest::addRow("%s: numbers by their digits", name) << QByteArray(name) << numbers << numbersSorted;

    const QStringList words{u"cherry"_s, u"Äpfel"_s, u"banana"_s, u"apple"_s};
    QTest::newRow("C: a letter with a mark after all plain letters")
        << QByteArray("C.UTF-8") << words << QStringList{u"apple"_s, u"banana"_s, u"cherry"_s, u"Äpfel"_s};
    QTest::newRow("en_US: a letter with a mark beside its plain letter")
        << QByteArray("en_US.UTF-8") << words << QStringList{u"Äpfel"_s, u"apple"_s, u"banana"_s, u"cherry"_s};

    const QStringList mixed{u"Zhang"_s, u"13800138000"_s, u"张三"_s, u"zhang"_s, u"abc"_s, u"李四"_s};
    QTest::newRow("C: numbers, words, names")
        << QByteArray("C.UTF-8") << mixed
        << QStringList{u"13800138000"_s, u"abc"_s, u"Zhang"_s, u"张三"_s, u"李四"_s};
    QTest::newRow("zh_CN: numbers, names in pinyin, words")
        << QByteArray("zh_CN.UTF-8") << mixed
        << QStringList{u"13800138000"_s, u"李四"_s, u"张三"_s, u"abc"_s, u"Zhang"_s};

    // The collation takes full-width digits for the digits themselves, but they are another
    // line: both stay.
    QTest::newRow("zh_CN: full-width digits stay apart")
        << QByteArray("zh_CN.UTF-8") << QStringList{u"１３８"_s, u"138"_s, u"１３８"_s}
        << QStringList{u"138"_s, u"１３８"_s};
}

void TestLineOrder::localeOrder()
{
    QFETCH(QByteArray, locale);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, sorted);
    if (!localeInstalled(locale))
        QSKIP(qPrintable(u"locale %1 is not installed (localedef makes it)"_s.arg(QString::fromLatin1(locale))));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, QString::fromLatin1(locale));
    env.insert(u"LANG"_s, QString::fromLatin1(locale));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(SortChildArgument)});
    QVERIFY(child.waitForStarted());
    child.write(lines.join(u'\n').toUtf8());
    child.closeWriteChannel();
    VERIFY_PROGRAM_END(ProgramEnd::unexpected(child, 0, 30000));
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n'), sorted);
}

void TestLineOrder::digitLines_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("prefix first") << u"1"_s << u"10"_s << -1;
    QTest::newRow("by digit, not by value") << u"13800138000"_s << u"2"_s << -1;
    QTest::newRow("leading zero kept apart") << u"0"_s << u"00"_s << -1;
    QTest::newRow("same") << u"13800138000"_s << u"13800138000"_s << 0;
    // 17 digits are a key, 18 are not: the order across that edge is still digit by digit.
    QTest::newRow("17 against 18 digits") << u"99999999999999999"_s << u"100000000000000000"_s << 1;
    QTest::newRow("18 digits against 17") << u"100000000000000000"_s << u"10000000000000000"_s << 1;
}

void TestLineOrder::digitLines()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    for (const QLocale &locale : {QLocale::c(), QLocale(u"en_US"_s), QLocale(u"zh_CN"_s)}) {
        const LineOrder order(locale);
        const int ab = order.compare(a, b);
        const int ba = order.compare(b, a);
        QCOMPARE((ab > 0) - (ab < 0), sign);
        QCOMPARE((ba > 0) - (ba < 0), -sign);
    }
}

void TestLineOrder::sameAsPlainSort_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("otherPercent");
    // Long enough for every part of the work to be shared among threads.
    QTest::newRow("C, long, few other lines") << u"C"_s << 250000 << 10;
    QTest::newRow("zh_CN, long, few other lines") << u"zh_CN"_s << 250000 << 10;
    QTest::newRow("zh_CN, short, half other lines") << u"zh_CN"_s << 2000 << 50;
    QTest::newRow("en_US, short, half other lines") << u"en_US"_s << 2000 << 50;
    QTest::newRow("zh_CN, other lines only") << u"zh_CN"_s << 3000 << 100;
}

void TestLineOrder::sameAsPlainSort()
{
    QFETCH(QString, locale);
    QFETCH(int, count);
    QFETCH(int, otherPercent);
    const LineOrder order{QLocale(locale)};
    const QStringList lines = mixedLines(count, otherPercent, quint32(count + otherPercent));
    const QStringList expected = plainSortDistinct(order, lines);

    QCOMPARE(order.sortDistinct(lines), expected);

    // The text form leaves blank lines out and counts them.
    QStringList withoutBlanks;
    qsizetype blanks = 0;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            ++blanks;
        else
            withoutBlanks.append(line);
    }
    qsizetype dropped = -1;
    const LineText text = order.sortDistinct(lines.join(u'\n') + u'\n', LineOrder::BlankLines::Drop, &dropped);
    QCOMPARE(dropped, blanks);
    const QStringList expectedText = plainSortDistinct(order, withoutBlanks);
    QCOMPARE(text.count, expectedText.size());
    QCOMPARE(text.lines(), expectedText);
}

void TestLineOrder::textLikeList()
{
    const LineOrder order{QLocale::c()};
    // A final line feed ends the last line; blank lines are kept unless dropped.
    const LineText kept = order.sortDistinct(u"b\n\na\n"_s);
    QCOMPARE(kept.count, qsizetype(3));
    QCOMPARE(kept.text, u"\na\nb"_s);
    QCOMPARE(order.sortDistinct(QString()).count, qsizetype(0));
    qsizetype dropped = 0;
    const LineText blankOnly = order.sortDistinct(u"\n"_s, LineOrder::BlankLines::Drop, &dropped);
    QCOMPARE(blankOnly.count, qsizetype(0));
    QCOMPARE(dropped, qsizetype(1));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], SortChildArgument) == 0)
        return sortStandardInput();
    TestLineOrder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lineorder.moc"
