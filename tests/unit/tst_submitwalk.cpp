// The walk of one submission over the recipient list and the texts it reports.

#include "SubmitWalk.h"
#include "ProgramState.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestSubmitWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void walk_data();
    void walk();
    void progressSteps_data();
    void progressSteps();
    void successText_data();
    void successText();
};

void TestSubmitWalk::initTestCase()
{
    // Sets the patterns of the global MobileRegExpr and XltRegExpr once, before any row runs.
    // Every walk below sorts lines against these same two expressions, and the expected counts in
    // walk_data depend on them.
    MobileRegExpr.setExpression(u"^1(50|51|53|55|56|57|58|59|3[0-9])[0-9]{8}$"_s);
    XltRegExpr.setExpression(u"^0[1-9]{1}[0-9]{1,2}[0-9]{7,8}$"_s);
}

void TestSubmitWalk::walk_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<int>("valid");
    QTest::addColumn<QStringList>("invalid");
    QTest::addColumn<int>("blank");
    // Six lines come back as three valid numbers, joined by commas in input order. "abc" and the
    // ten-digit line go to invalid exactly as written. The whitespace-only line is counted as
    // blank, not as invalid.
    QTest::newRow("three, two invalid, one blank")
        << QStringList{u"13800138000"_s, u"abc"_s, u"13912345678"_s, u"  "_s, u"1380013800"_s, u"010123456789"_s}
        << u"13800138000,13912345678,010123456789"_s << 3 << QStringList{u"abc"_s, u"1380013800"_s} << 1;
    // Lines go as they stand: one with blanks around is no number and stays behind untrimmed.
    QTest::newRow("untrimmed line is invalid")
        << QStringList{u" 13800138000"_s} << QString() << 0 << QStringList{u" 13800138000"_s} << 0;
    // Duplicates are not merged: both copies appear in numbers and validCount is 2.
    QTest::newRow("duplicates all go") << QStringList{u"13800138000"_s, u"13800138000"_s}
                                       << u"13800138000,13800138000"_s << 2 << QStringList() << 0;
    // Empty input yields an empty numbers string, no invalid lines and zero counts.
    QTest::newRow("empty list") << QStringList() << QString() << 0 << QStringList() << 0;
}

void TestSubmitWalk::walk()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, numbers);
    QFETCH(int, valid);
    QFETCH(QStringList, invalid);
    QFETCH(int, blank);
    // Called with the list alone, without a progress callback.
    const SubmitWalkResult result = SubmitWalk::walk(lines);
    QCOMPARE(result.numbers, numbers);
    QCOMPARE(result.validCount, valid);
    QCOMPARE(result.invalid, invalid);
    QCOMPARE(result.blankCount, blank);
}

void TestSubmitWalk::progressSteps_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("calls");
    QTest::addColumn<qsizetype>("lastIndex");
    // The callback fires at a fixed step. Seven lines call it for each index 0..6. With 250 lines
    // the step is 2, so indices 0, 2, …, 248 give 125 calls. With 100000 lines the step is 1000,
    // so 100 calls end at 99000.
    QTest::newRow("under 100 lines: every line") << 7 << 7 << qsizetype(6);
    QTest::newRow("250 lines: every 2nd") << 250 << 125 << qsizetype(248);
    QTest::newRow("100000 lines: every 1000th") << 100000 << 100 << qsizetype(99000);
}

void TestSubmitWalk::progressSteps()
{
    QFETCH(int, lines);
    QFETCH(int, calls);
    QFETCH(qsizetype, lastIndex);
    int seen = 0;
    // Starting at -1 means a callback that never fires fails both comparisons below.
    qsizetype last = -1;
    // QStringList(count, value) builds `lines` copies of one valid number, so every line is walked
    // the same way.
    SubmitWalk::walk(QStringList(lines, u"13800138000"_s), [&](qsizetype i) {
        ++seen;
        last = i;
    });
    QCOMPARE(seen, calls);
    QCOMPARE(last, lastIndex);
}

void TestSubmitWalk::successText_data()
{
    QTest::addColumn<int>("invalid");
    QTest::addColumn<int>("blank");
    QTest::addColumn<QString>("text");
    // With no invalid lines and no blank lines, only the two leading segments appear. Each nonzero
    // count appends its own segment, preceded by "\n\r" in that order. The blank-only row shows
    // that a zero invalid count leaves its segment out.
    QTest::newRow("all valid") << 0 << 0 << u"信息已经提交成功！\n\r本次(202405200001)共提交有效号码3个。"_s;
    QTest::newRow("invalid and blank")
        << 2 << 1
        << u"信息已经提交成功！\n\r本次(202405200001)共提交有效号码3个。\n\r号码列表中包含无效号码2个。\n\r号码列表中包含无效空行1个。"_s;
    QTest::newRow("blank only")
        << 0 << 4 << u"信息已经提交成功！\n\r本次(202405200001)共提交有效号码3个。\n\r号码列表中包含无效空行4个。"_s;
}

void TestSubmitWalk::successText()
{
    QFETCH(int, invalid);
    QFETCH(int, blank);
    QFETCH(QString, text);
    SubmitWalkResult result;
    result.validCount = 3;
    // Only the size of invalid reaches the text, so it is filled with placeholder entries.
    result.invalid = QStringList(invalid, u"x"_s);
    result.blankCount = blank;
    QCOMPARE(SubmitWalk::successText(u"202405200001"_s, result), text);
}

QTEST_MAIN(TestSubmitWalk)
#include "tst_submitwalk.moc"
