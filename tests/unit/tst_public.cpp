/*
 * Unit tests for the shared helpers and globals declared in ProgramState.h: the config and
 * history-line scramblers, list splitting and sorting, date and mobile patterns, product lookups,
 * phone-number checks, application files, sms.ini reading and the network probe. Most functions
 * are data-driven, with each `_data` slot feeding rows to the slot of the same name. `init` points
 * the global `AppPath` at one temporary folder before each test, and `cleanup` clears the probe,
 * product lists and number patterns afterwards. This stops one test's globals from leaking into
 * the next.
 */
#include "ProgramState.h"

#include "Ansi.h"
#include "NetProbe.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;

// QTest runs the private slots in declaration order. Later tests can rely on files that earlier
// ones left in the shared folder, or on their absence.
class TstPublic : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void configScrambler_data();
    void configScrambler();
    void historyLineKnownValues_data();
    void historyLineKnownValues();
    void historyLineRoundTrip_data();
    void historyLineRoundTrip();
    void historyLineDamaged_data();
    void historyLineDamaged();

    void splitWithoutSpace_data();
    void splitWithoutSpace();

    void datePatterns_data();
    void datePatterns();

    void sortSmallLists_data();
    void sortSmallLists();
    void sortAcrossBuckets();

    void findPrdInfo();
    void getProductField_data();
    void getProductField();

    void numberChecks_data();
    void numberChecks();

    void appFiles();
    void readSmsIni();
    void networkProbe();

private:
    // Created once with the test object, so every test function sees the same folder. Files
    // written by `appFiles` are still there when `readSmsIni` runs, and that test expects no
    // sms.ini until it copies one in.
    QTemporaryDir m_dir;
};

// The trailing slash is needed because the tests and helpers build paths as `AppPath + name`.
void TstPublic::init()
{
    QVERIFY(m_dir.isValid());
    AppPath = m_dir.path() + u'/';
}

// Clears every global that a test sets directly. Without it, a rule or product list from one data
// row could change the result of a later test.
void TstPublic::cleanup()
{
    NetProbe::setProbe({});
    ProductInfos.clear();
    ProductDetails.clear();
    MobileRegExpr.setExpression(QString());
    XltRegExpr.setExpression(QString());
}

void TstPublic::configScrambler_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << u"Brisvane 3.0"_s;
    QTest::newRow("chinese") << u"企业短信客户端"_s;
    // Long enough for the key to pass its reset at 99 more than once.
    QTest::newRow("long") << QString(260, u'x') + u"尾"_s;
}

// Checks four things: scrambling keeps the byte count, changes any non-empty input, and undoes
// itself when applied twice. The text wrappers also round-trip the original QString.
void TstPublic::configScrambler()
{
    QFETCH(QString, text);
    const QByteArray bytes = Ansi::toAnsi(text);
    const QByteArray scrambled = ScrambleConfigValue(bytes);
    QCOMPARE(scrambled.size(), bytes.size());
    // An empty array has nothing to change, so only the size and round-trip checks apply.
    if (!bytes.isEmpty())
        QVERIFY(scrambled != bytes);
    QCOMPARE(ScrambleConfigValue(scrambled), bytes);
    QCOMPARE(DescrambleConfigText(ScrambleConfigText(text)), text);
}

// The rows fit a byte-wise XOR with the key. 'a' is 97, and 97 ^ 1 = 96. 'b' is 98, and 98 ^ 3 =
// 97. 'c' is 99, and 99 ^ 3 = 96. So "abc" encodes as "|96|97|96", or "`a`" as raw bytes.
void TstPublic::historyLineKnownValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QByteArray>("configScrambled");
    // abc: the key goes 1, 3, 3.
    QTest::newRow("abc") << u"abc"_s << u"|96|97|96"_s << QByteArray("`a`");
    // Keys 1,3,3,4,6 then the history coder resets (0) where the config scrambler goes on (6).
    QTest::newRow("reset") << u"aaaaaa"_s << u"|96|98|98|101|103|97"_s << QByteArray("`bbegg");
}

void TstPublic::historyLineKnownValues()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QFETCH(QByteArray, configScrambled);
    // Encoding writes each byte as '|' followed by its decimal value. Decoding the same string
    // must give back the text and set ok.
    QCOMPARE(ScrambleHistoryLine(true, text), encoded);
    bool ok = false;
    QCOMPARE(ScrambleHistoryLine(false, encoded, &ok), text);
    QVERIFY(ok);
    QCOMPARE(ScrambleConfigValue(Ansi::toAnsi(text)), configScrambled);
}

void TstPublic::historyLineRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("record") << u"zhangsan            1         secret              "_s;
    QTest::newRow("chinese") << u"张三丰              0                             "_s;
    QTest::newRow("empty") << QString();
}

// The encoded form must hold only bars and digits, whatever the input script. Empty text must
// still decode with ok set.
void TstPublic::historyLineRoundTrip()
{
    QFETCH(QString, text);
    const QString encoded = ScrambleHistoryLine(true, text);
    for (QChar c : encoded)
        QVERIFY(c == u'|' || c.isDigit());
    bool ok = false;
    QCOMPARE(ScrambleHistoryLine(false, encoded, &ok), text);
    QVERIFY(ok);
}

// Each row is broken in exactly one way: a non-digit, a value over 255, a sign, a blank piece, or
// a number too large for any integer type.
void TstPublic::historyLineDamaged_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("letters") << u"|96|9x|96"_s;
    QTest::newRow("above 255") << u"|96|256|96"_s;
    QTest::newRow("negative") << u"|96|-1|96"_s;
    QTest::newRow("plus sign") << u"|96|+1|96"_s;
    QTest::newRow("blank piece") << u"|96| |96"_s;
    QTest::newRow("huge") << u"|99999999999999999999|1"_s;
}

void TstPublic::historyLineDamaged()
{
    QFETCH(QString, line);
    // `ok` starts true, so the check below proves that the decoder clears it rather than leaving
    // it alone.
    bool ok = true;
    // A damaged line yields an empty string, not a partial decode.
    QCOMPARE(ScrambleHistoryLine(false, line, &ok), QString());
    QVERIFY(!ok);
}

// Empty pieces are dropped and the remaining pieces are kept untrimmed. Input with only
// separators, or no input at all, appends nothing.
void TstPublic::splitWithoutSpace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("appended");
    QTest::newRow("bars") << u"|a||b|"_s << QChar(u'|') << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("pieces not trimmed") << u" a | b "_s << QChar(u'|') << QStringList{u" a "_s, u" b "_s};
    QTest::newRow("only separators") << u"|||"_s << QChar(u'|') << QStringList();
    QTest::newRow("empty") << QString() << QChar(u'|') << QStringList();
    QTest::newRow("launch argument") << u"{token}|Tallowmere.ico"_s << QChar(u'|')
                                     << QStringList{u"{token}"_s, u"Tallowmere.ico"_s};
}

void TstPublic::splitWithoutSpace()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(QStringList, appended);
    // The list starts with "kept", proving that pieces are appended after existing entries. The
    // function must also return true when it appends nothing.
    QStringList list{u"kept"_s};
    QVERIFY(SplitWithoutSpace(list, text, separator));
    QCOMPARE(list, QStringList{u"kept"_s} + appended);
}

void TstPublic::datePatterns_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    // These values index the array in `datePatterns`, so the two orders must match.
    enum { Dash, Dot, Slash, MdDash, MdDot, MdSlash, Mobile };
    QTest::newRow("leap 2012") << int(Dash) << u"2012-2-29"_s << true;
    QTest::newRow("leap 2000") << int(Dash) << u"2000-02-29"_s << true;
    QTest::newRow("not leap 1900") << int(Dash) << u"1900-2-29"_s << false;
    QTest::newRow("not leap 2011") << int(Dash) << u"2011-02-29"_s << false;
    QTest::newRow("year 0000") << int(Dash) << u"0000-1-1"_s << false;
    QTest::newRow("april 31") << int(Dash) << u"2011-4-31"_s << false;
    QTest::newRow("december 31") << int(Dash) << u"1999-12-31"_s << true;
    QTest::newRow("month 13") << int(Dash) << u"1999-13-01"_s << false;
    QTest::newRow("mixed separators") << int(Dash) << u"1999-12/31"_s << false;
    QTest::newRow("trailing text") << int(Dash) << u"1999-12-31x"_s << false;
    QTest::newRow("chinese around") << int(Dash) << u"生日1999-12-31"_s << false;
    QTest::newRow("dot") << int(Dot) << u"1985.7.4"_s << true;
    QTest::newRow("dot with dash") << int(Dot) << u"1985-7-4"_s << false;
    QTest::newRow("slash") << int(Slash) << u"1985/07/04"_s << true;
    QTest::newRow("slash feb 30") << int(Slash) << u"1985/02/30"_s << false;
    QTest::newRow("month-day 2/29") << int(MdSlash) << u"2/29"_s << true;
    QTest::newRow("month-day 4/31") << int(MdSlash) << u"4/31"_s << false;
    QTest::newRow("month-day dash") << int(MdDash) << u"02-29"_s << true;
    QTest::newRow("month-day dot") << int(MdDot) << u"11.30"_s << true;
    QTest::newRow("month-day dot 2.30") << int(MdDot) << u"2.30"_s << false;
    QTest::newRow("month-day empty") << int(MdDash) << QString() << false;
    QTest::newRow("mobile") << int(Mobile) << u"13912345678"_s << true;
    QTest::newRow("mobile short") << int(Mobile) << u"1391234567"_s << false;
}

void TstPublic::datePatterns()
{
    QFETCH(int, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // Same order as the enum in `datePatterns_data`.
    PerlRegex *const patterns[] = {&DateRegexDash,     &DateRegexDot,     &DateRegexSlash,  &MonthDayRegexDash,
                                   &MonthDayRegexDot,  &MonthDayRegexSlash, &MobileNumberRegex};
    PerlRegex &regex = *patterns[pattern];
    // Compiles before every match so that a failure shows the pattern's own error message.
    QVERIFY2(regex.compile(), qPrintable(regex.errorMessage()));
    QCOMPARE(regex.matches(text), matches);
    // A match must cover the whole input, so the matched text equals the input. This is also why
    // "trailing text" and "chinese around" fail.
    if (matches)
        QCOMPARE(regex.matchedText(), text);
}

// Sorting is in place and ignores case. Duplicates compared without case collapse to their first
// occurrence's spelling, so "abc", "ABC" and "Abc" leave only "abc". An empty string survives
// once.
void TstPublic::sortSmallLists_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("case-insensitive duplicates")
        << QStringList{u"b"_s, u"A"_s, u"a"_s, u"c"_s} << QStringList{u"A"_s, u"b"_s, u"c"_s};
    QTest::newRow("first occurrence kept")
        << QStringList{u"x"_s, u"abc"_s, u"ABC"_s, u"Abc"_s} << QStringList{u"abc"_s, u"x"_s};
    QTest::newRow("empty") << QStringList() << QStringList();
    QTest::newRow("numbers")
        << QStringList{u"13900000002"_s, u"13900000001"_s, u"13900000002"_s, u"13800000000"_s}
        << QStringList{u"13800000000"_s, u"13900000001"_s, u"13900000002"_s};
    QTest::newRow("empty lines collapse") << QStringList{QString(), u"1"_s, QString()} << QStringList{QString(), u"1"_s};
}

void TstPublic::sortSmallLists()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, sorted);
    SortLargeStringList(input);
    QCOMPARE(input, sorted);
}

void TstPublic::sortAcrossBuckets()
{
    // More than two buckets, with duplicates spread over all of them and letters in both cases.
    QRandomGenerator rng(4711);
    QStringList list;
    // The expected order is built without comparing any text: each line is an 11-digit number,
    // perhaps followed by "a" or "A". Without case, a number comes before itself with the
    // letter, and numbers of one length order as their values. The first occurrence is kept.
    std::map<std::pair<qint64, bool>, QString> expected;
    for (int i = 0; i < 250000; ++i) {
        // The range is 13000000000 plus under 60000, so every number has exactly 11 digits and
        // text order matches numeric order.
        const qint64 number = 13000000000LL + rng.bounded(60000);
        // About one line in four gets a letter, in either case.
        const bool letter = rng.bounded(4) == 0;
        QString line = QString::number(number);
        if (letter)
            line += rng.bounded(2) ? u"A"_s : u"a"_s;
        list.append(line);
        // try_emplace never overwrites, so the first spelling seen for each key is the expected
        // one.
        expected.try_emplace(std::pair{number, letter}, line);
    }
    SortLargeStringList(list);
    QStringList want;
    for (const auto &[key, line] : expected)
        want.append(line);
    // The sizes are compared first because a duplicate left in place shows up more clearly as a
    // count than as a long list difference.
    QCOMPARE(list.size(), want.size());
    QCOMPARE(list, want);
}

void TstPublic::findPrdInfo()
{
    // P1 appears twice, so the lookup must return the first entry, E1, and not E9.
    ProductInfos = {ProductInfo{u"P1"_s, u"E1"_s, u"0"_s}, ProductInfo{u"P2"_s, u"E2"_s, u"0"_s},
                ProductInfo{u"P1"_s, u"E9"_s, u"0"_s}};
    QCOMPARE(findProductInfo(u"P1"_s).productExtendId, u"E1"_s);
    QCOMPARE(findProductInfo(u"P2"_s).productExtendId, u"E2"_s);
    // Exact and case-sensitive: no match gives three empty texts.
    for (const QString &id : {u"p1"_s, u" P1"_s, u"P3"_s}) {
        const ProductInfo none = findProductInfo(id);
        QVERIFY(none.productId.isEmpty() && none.productExtendId.isEmpty() && none.wapPushMaxLength.isEmpty());
    }
}

// Both the stored id and the requested id are trimmed and compared without case, and field names
// ignore case too. Numbers come back as decimal text, including negative ones.
void TstPublic::getProductField_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("trimmed, any case") << u" p1 "_s << u"IPRDTYPE"_s << u"2"_s;
    QTest::newRow("name") << u"P1"_s << u"sprdname"_s << u"彩信包月"_s;
    QTest::newRow("operator") << u"P1"_s << u"iOperatorID"_s << u"3"_s;
    QTest::newRow("mms type") << u"P1"_s << u"iMmsType"_s << u"1"_s;
    QTest::newRow("video size") << u"P1"_s << u"iMms_VideoSize"_s << u"102400"_s;
    QTest::newRow("else size") << u"P1"_s << u"iMms_ElseSize"_s << u"-5"_s;
    // The stored id "p2 " matches "P2" and comes before the exact "P2", so its type 1 wins over 3.
    QTest::newRow("first match wins") << u"P2"_s << u"iPrdType"_s << u"1"_s;
    // A name that is not one of the handled fields gives empty text, as does an unknown product.
    QTest::newRow("unknown field") << u"P1"_s << u"ProductId"_s << QString();
    QTest::newRow("unknown product") << u"P9"_s << u"iPrdType"_s << QString();
}

void TstPublic::getProductField()
{
    QFETCH(QString, productId);
    QFETCH(QString, field);
    QFETCH(QString, value);
    ProductDetail p1;
    p1.productId = u"P1"_s;
    p1.name = u"彩信包月"_s;
    p1.productType = 2;
    p1.operatorId = 3;
    p1.mmsType = 1;
    p1.mmsVideoSize = 102400;
    p1.mmsOtherSize = -5;
    ProductDetail p2a;
    p2a.productId = u"p2 "_s;
    p2a.productType = 1;
    ProductDetail p2b;
    p2b.productId = u"P2"_s;
    p2b.productType = 3;
    ProductDetails = {p1, p2a, p2b};
    QCOMPARE(GetProductField(productId, field), value);
}

void TstPublic::numberChecks_data()
{
    QTest::addColumn<QString>("mobileRule");
    QTest::addColumn<QString>("fixedRule");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("mobile");
    // The mobile rule only anchors its start. The fixed rule anchors both ends and accepts 11 or
    // 12 digits.
    const QString mob = u"^1(3[0-9]|5[0-35-9])[0-9]{8}"_s;
    const QString fix = u"^0[1-9]{1}[0-9]{1,2}[0-9]{7,8}$"_s;
    QTest::newRow("mobile") << mob << fix << u"13912345678"_s << true << true;
    // At 13 characters the number is neither valid nor mobile, even though the start-anchored
    // mobile rule matches.
    QTest::newRow("mobile 13 long") << mob << fix << u"1391234567890"_s << false << false;
    QTest::newRow("fixed 12") << mob << fix << u"075512345678"_s << true << false;
    QTest::newRow("fixed 11") << mob << fix << u"01012345678"_s << true << false;
    QTest::newRow("neither") << mob << fix << u"23912345678"_s << false << false;
    // The text is not trimmed: with a rule that is not anchored the blanks stay part of the
    // length, which alone decides.
    const QString unanchored = u"1(3[0-9]|5[0-35-9])[0-9]{8}"_s;
    QTest::newRow("not trimmed: blanks count") << unanchored << fix << u" 13912345678 "_s << false << false;
    QTest::newRow("not trimmed: one blank, 12 long") << unanchored << fix << u" 13912345678"_s << true << false;
    QTest::newRow("unanchored: found inside") << unanchored << fix << u"x13912345678"_s << true << false;
    // Before the account's rules arrive nothing is a number.
    QTest::newRow("no rules") << QString() << QString() << u"13912345678"_s << false << false;
    // A rule that does not compile makes both checks false rather than raising an error.
    QTest::newRow("broken rule") << u"(13"_s << QString() << u"13912345678"_s << false << false;
}

void TstPublic::numberChecks()
{
    QFETCH(QString, mobileRule);
    QFETCH(QString, fixedRule);
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QFETCH(bool, mobile);
    MobileRegExpr.setExpression(mobileRule);
    // The rules are set before each call, and `cleanup` empties them again.
    XltRegExpr.setExpression(fixedRule);
    QCOMPARE(IsValidPhoneNumber(number), valid);
    QCOMPARE(IsMobileNumber(number), mobile);
}

void TstPublic::appFiles()
{
    const QString name = u"lines.txt"_s;
    // Deleting a file that does not exist must neither fail nor create the file.
    DeleteAppFile(name);  // missing: nothing happens
    QVERIFY(!QFile::exists(AppPath + name));

    // Turns a load failure into a one-item list holding the error, so the QCOMPARE output shows
    // why loading failed.
    const auto lines = [&name] {
        QStringList read;
        QString error;
        return LoadAppFileLines(name, &read, &error) ? read : QStringList{u"failed: "_s + error};
    };
    QCOMPARE(lines(), QStringList());
    QVERIFY(QFile::exists(AppPath + name));  // created empty

    QVERIFY(AppendLineToAppFile(name, u"first"_s));
    QVERIFY(AppendLineToAppFile(name, u"第二"_s));
    QCOMPARE(lines(), (QStringList{u"first"_s, u"第二"_s}));
    QFile f(AppPath + name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Lines are stored in the ANSI encoding, each ending with CRLF.
    QCOMPARE(f.readAll(), QByteArray("first\r\n") + Ansi::toAnsi(u"第二"_s) + "\r\n");
    f.close();

    // A last line without its line break is not glued to the next one.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("a\r\n\r\nb");
    f.close();
    QVERIFY(AppendLineToAppFile(name, u"c"_s));
    QCOMPARE(lines(), (QStringList{u"a"_s, QString(), u"b"_s, u"c"_s}));

    DeleteAppFile(name);
    QVERIFY(!QFile::exists(AppPath + name));

    // The section and key are written as "S" and "K" but read back as "s" and "k", so the INI
    // lookup ignores case. A missing key or a missing file reads as empty text.
    QVERIFY(WriteIniString(AppPath + u"x.ini"_s, u"S"_s, u"K"_s, u"值"_s));
    QCOMPARE(ReadIniString(AppPath + u"x.ini"_s, u"s"_s, u"k"_s), u"值"_s);
    QCOMPARE(ReadIniString(AppPath + u"x.ini"_s, u"s"_s, u"missing"_s), QString());
    QCOMPARE(ReadIniString(AppPath + u"none.ini"_s, u"s"_s, u"k"_s), QString());
}

void TstPublic::readSmsIni()
{
    // Resets the settings so that values left by an earlier read cannot pass for defaults.
    SmsConfig = SmsIniSettings();
    // No sms.ini exists in the folder yet, so every value must come out as its built-in default.
    ReadSmsIni();
    QCOMPARE(SmsConfig.adPage, QString());
    QCOMPARE(SmsConfig.mobileExpression, u"^1(50|51|53|55|56|57|58|59|3[0-9])[0-9]{8}$"_s);
    QCOMPARE(SmsConfig.phsExpression, u"^0[1-9]{1}[0-9]{1,2}[0-9]{7,8}$"_s);

    // `BRISVANE_TEST_DATA` is a macro that gives the test data folder. Copying the file there
    // makes the next read take its values.
    QFile::copy(QStringLiteral(BRISVANE_TEST_DATA "/config/sms.ini"), AppPath + u"sms.ini"_s);
    ReadSmsIni();
    QCOMPARE(SmsConfig.adPage, u"http://127.0.0.1:8731/ad"_s);
    QCOMPARE(SmsConfig.mobileExpression, u"^1[3-9][0-9]{9}$"_s);
    QCOMPARE(SmsConfig.phsExpression, u"^0[1-9]{1}[0-9]{1,2}[0-9]{7,8}$"_s);  // key missing: default
}

void TstPublic::networkProbe()
{
    // `setProbe` replaces the connectivity check. With no address given, the probe's answer alone
    // decides the result.
    NetProbe::setProbe([] { return false; });
    QVERIFY(!IsNetworkConnected());
    NetProbe::setProbe([] { return true; });
    QVERIFY(IsNetworkConnected(QString()));
    // A given address that is the loopback, or no address at all, is no network.
    QVERIFY(!IsNetworkConnected(u"127.0.0.1"_s));
    QVERIFY(!IsNetworkConnected(u"not an address"_s));
}

// Builds `main` with a QCoreApplication, since no GUI is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstPublic)
#include "tst_public.moc"
