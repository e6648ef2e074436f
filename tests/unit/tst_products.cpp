// Products, MMS limits and number rules as the account service hands them over.

#include "AccountProducts.h"
#include "Ansi.h"
#include "BoundedRegex.h"
#include "StartupFiles.h"
#include "Dialogs.h"
#include "Log.h"
#include "ProgramState.h"
#include "ShownText.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a Product from its id, its name and its extension list. In the checks below, the first
// value of an extension becomes productExtendId and the second becomes productType.
Product product(int id, const QString &name, QList<ProductExtend> extends)
{
    Product p;
    p.ProductId = id;
    p.ProductName = name;
    p.ProductExtendLst = extends;
    return p;
}

// Builds an MmsProduct from its product id and its extensions, each given as an extension id and a
// size.
MmsProduct mmsProduct(int id, QList<MmsProductExtend> extends)
{
    MmsProduct m;
    m.ProductId = id;
    m.MmsProductExtendLst = extends;
    return m;
}

} // namespace

class TestProducts : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test. It puts dialogs in test mode and empties all five number rules, so
    // no test inherits another test's rules.
    void init()
    {
        Dialogs::setTestMode(true);
        StartupFiles::showNumberRuleNotices();
        for (NumberRule *e : {&MobileRegExpr, &XltRegExpr, &YdRegExpr, &LtRegExpr, &DxRegExpr})
            e->setExpression(QString());
    }

    void productTables()
    {
        const ArrayOfProduct products = {
            product(1001, u"行业短信"_s, {{10011, 1, 0}, {10012, 3, 1}}),
            product(1004, u"彩信（全网）"_s, {{10041, 2, 0}}),
        };
        // ProductListLines gives one "id: name" line per product, with the full name.
        QCOMPARE(ProductListLines(products), QStringList({u"1001: 行业短信"_s, u"1004: 彩信（全网）"_s}));

        QList<ProductDetail> details;
        QList<ProductInfo> infos;
        QString error;
        // BuildProductTables fills one detail and one info entry per product, in order, and
        // returns true on success.
        QVERIFY(BuildProductTables(products, &details, &infos, &error));
        QCOMPARE(details.size(), 2);
        QCOMPARE(infos.size(), 2);
        // Only the first extension counts.
        QCOMPARE(details.at(0).productExtendId, u"10011"_s);
        QCOMPARE(details.at(0).productType, 1);
        QCOMPARE(details.at(1).productId, u"1004"_s);
        QCOMPARE(details.at(1).productType, 2);
        QCOMPARE(details.at(1).mmsType, 2);
        QCOMPARE(details.at(1).operatorId, 0);
        QCOMPARE(details.at(1).mmsVideoSize, 0);
        QCOMPARE(infos.at(1).productId, u"1004"_s);
        QCOMPARE(infos.at(1).productExtendId, u"10041"_s);
        // An info entry that receives no value gets the string "0" as its WAP push length.
        QCOMPARE(infos.at(1).wapPushMaxLength, u"0"_s);
    }

    void longNameIsCutInTheTableOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cut");
        // Names are cut to at most 20 GBK bytes without splitting a character. Ten Chinese
        // characters make exactly 20 and stay. With a leading a they make 21, so the last
        // character goes and 19 remain. 26 letters are cut to 20.
        QTest::newRow("ten Chinese characters") << u"一二三四五六七八九十"_s << u"一二三四五六七八九十"_s;
        QTest::newRow("odd byte boundary") << u"a一二三四五六七八九十"_s << u"a一二三四五六七八九"_s;
        QTest::newRow("ascii") << u"abcdefghijklmnopqrstuvwxyz"_s << u"abcdefghijklmnopqrst"_s;
    }

    void longNameIsCutInTheTableOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, cut);
        const ArrayOfProduct products = {product(7, name, {{70, 1, 0}})};
        QList<ProductDetail> details;
        QList<ProductInfo> infos;
        QString error;
        QVERIFY(BuildProductTables(products, &details, &infos, &error));
        QCOMPARE(details.at(0).name, cut);
        QVERIFY(Ansi::byteLength(details.at(0).name) <= 20);
        // The list line keeps the full name: only the table is cut.
        QCOMPARE(ProductListLines(products).at(0), u"7: "_s + name);
    }

    void productWithoutExtensionFails()
    {
        // details starts with one entry, so the test can check that a failure leaves it untouched.
        // Product 2 has no extension, and the error names its id.
        QList<ProductDetail> details = {ProductDetail()};
        QList<ProductInfo> infos;
        QString error;
        QVERIFY(!BuildProductTables({product(1, u"a"_s, {{10, 1, 0}}), product(2, u"b"_s, {})}, &details,
                                    &infos, &error));
        QVERIFY(error.contains(u"2"_s));
        QCOMPARE(details.size(), 1);  // nothing half-filled
    }

    void mmsLimits()
    {
        QList<ProductDetail> details;
        QList<ProductInfo> infos;
        QString error;
        QVERIFY(BuildProductTables({product(1001, u"短信"_s, {{10011, 1, 0}}),
                                    product(1004, u"彩信"_s, {{10041, 2, 0}}),
                                    product(1005, u"彩信2"_s, {{10051, 4, 1}})},
                                   &details, &infos, &error));
        // Limits match on both product id and extension id. 1004 with extension 10041 gets 100 for
        // both video and other size, while its entry for 10042 matches no detail. 1005's extension
        // differs, so it stays 0. 2000 matches no product.
        const ArrayOfMmsProduct mms = {
            mmsProduct(1004, {{10041, 100}, {10042, 7}}),
            mmsProduct(1005, {{99999, 50}}),   // another extension: no match
            mmsProduct(2000, {{20001, 30}}),   // no such product
        };
        QVERIFY(ApplyMmsLimits(mms, &details, &error));
        QCOMPARE(details.at(0).mmsVideoSize, 0);
        QCOMPARE(details.at(1).mmsVideoSize, 100);
        QCOMPARE(details.at(1).mmsOtherSize, 100);
        QCOMPARE(details.at(2).mmsOtherSize, 0);

        // An MMS product without any extension makes ApplyMmsLimits fail.
        QVERIFY(!ApplyMmsLimits({mmsProduct(1004, {})}, &details, &error));
    }

    void splitDelimited_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");
        // A trailing delimiter adds an empty last part. A blank separates like the delimiter, but
        // blanks next to a delimiter add no part. Double quotes protect delimiters, and a doubled
        // quote inside gives one quote character.
        QTest::newRow("pairs") << u"a=1;b=2"_s << QStringList{u"a=1"_s, u"b=2"_s};
        QTest::newRow("trailing delimiter") << u"a=1;"_s << QStringList{u"a=1"_s, QString()};
        QTest::newRow("blank separates") << u"a=1 b=2"_s << QStringList{u"a=1"_s, u"b=2"_s};
        QTest::newRow("blanks around delimiter") << u" a=1 ;  b=2 "_s << QStringList{u"a=1"_s, u"b=2"_s};
        QTest::newRow("quoted") << u"\"a=1;2\";b"_s << QStringList{u"a=1;2"_s, u"b"_s};
        QTest::newRow("doubled quote") << u"\"x\"\"y\""_s << QStringList{u"x\"y"_s};
        QTest::newRow("empty middle") << u"a;;b"_s << QStringList{u"a"_s, QString(), u"b"_s};
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("nul ends the text") << QStringLiteral("a=1;b\u0000=2;c=3") << QStringList{u"a=1"_s, u"b"_s};
    }

    void splitDelimited()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        QCOMPARE(SplitDelimitedText(text, u';'), parts);
    }

    void numberRules_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("demo rules") << u"MobileExpression=^1[3-9]\\d{9}$;XLTExpression=^\\d{12}$"_s << true
                                    << u"^1[3-9]\\d{9}$"_s << u"^\\d{12}$"_s;
        // Keys match without regard to case, a later pair overrides an earlier one, and unknown
        // keys are skipped.
        QTest::newRow("lower-case keys") << u"mobileexpression=^1;xltexpression=^0"_s << true << u"^1"_s << u"^0"_s;
        QTest::newRow("later pair wins") << u"MobileExpression=^1;MobileExpression=^2"_s << true << u"^2"_s << QString();
        QTest::newRow("unknown key skipped") << u"Other=x;MobileExpression=^1"_s << true << u"^1"_s << QString();
        // A trailing semicolon or a key without an = sign makes SetRegExpression fail, yet pairs
        // before the fault are still applied.
        QTest::newRow("trailing semicolon") << u"MobileExpression=^1;XLTExpression=^0;"_s << false << u"^1"_s << u"^0"_s;
        QTest::newRow("key without expression") << u"XLTExpression=^0;MobileExpression;LTExpression=x"_s << false
                                                << QString() << u"^0"_s;
    }

    void numberRules()
    {
        QFETCH(QString, rules);
        QFETCH(bool, ok);
        QFETCH(QString, mobile);
        QFETCH(QString, fixed);
        QString error;
        QCOMPARE(SetRegExpression(rules, &error), ok);
        // The error text is empty exactly when SetRegExpression succeeds.
        QCOMPARE(error.isEmpty(), ok);
        QCOMPARE(MobileRegExpr.expression(), mobile);
        QCOMPARE(XltRegExpr.expression(), fixed);
    }

    // A rule the service sends that does not compile: logged with its text when it arrives,
    // shown once at the first number check, and every number it judges is refused.
    void brokenRuleIsLoggedAndShown_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("broken");  // the key shown, empty when none is broken
        QTest::addColumn<bool>("mobileValid");
        QTest::addColumn<bool>("fixedValid");
        QTest::newRow("mobile rule broken") << u"MobileExpression=^1[3-9\\d{9}$;XLTExpression=^\\d{12}$"_s
                                            << u"MobileExpression"_s << false << true;
        QTest::newRow("fixed-line rule broken") << u"MobileExpression=^1[3-9]\\d{9}$;XLTExpression=^(\\d{12}$"_s
                                                << u"XLTExpression"_s << true << false;
        // A rule built from ^1 and 3000 copies of \d? counts as broken because of its length
        // alone.
        QTest::newRow("mobile rule too long") << u"MobileExpression=^1"_s + u"\\d?"_s.repeated(3000)
                                                        + u";XLTExpression=^\\d{12}$"_s
                                              << u"MobileExpression"_s << false << true;
        QTest::newRow("both sound") << u"MobileExpression=^1[3-9]\\d{9}$;XLTExpression=^\\d{12}$"_s << QString()
                                    << true << true;
    }

    void brokenRuleIsLoggedAndShown()
    {
        QFETCH(QString, rules);
        QFETCH(QString, broken);
        QFETCH(bool, mobileValid);
        QFETCH(bool, fixedValid);
        QStringList log;
        // The sink collects every log line the rule handling writes, and the guard removes it on
        // every exit path.
        Log::setSink([&log](Log::Level, const QString &text) { log.append(text); });
        const auto noSink = qScopeGuard([] { Log::setSink({}); });
        Dialogs::reset();
        QString error;
        QVERIFY(SetRegExpression(rules, &error));
        if (broken.isEmpty()) {
            QVERIFY(log.isEmpty());
        } else {
            QCOMPARE(log.size(), 1);
            // The single log line starts with the fixed code prefix and names the broken key.
            QVERIFY2(log.at(0).startsWith(u"Code:241301,"_s) && log.at(0).contains(broken), qPrintable(log.at(0)));
            const NumberRule &rule = broken == u"XLTExpression"_s ? XltRegExpr : MobileRegExpr;
            // The service's expression, at a length a log line can carry.
            QVERIFY(log.at(0).contains(ShownText::cut(rule.expression())));
            // The expression appears as ShownText::cut gives it, which keeps the whole line under
            // 1000 characters.
            QVERIFY(log.at(0).size() < 1000);
        }
        QVERIFY(Dialogs::shown().isEmpty());  // nothing shown before a number is checked

        QCOMPARE(IsValidPhoneNumber(u"13800138000"_s), mobileValid);
        QCOMPARE(IsValidPhoneNumber(u"010888866661"_s), fixedValid);
        QCOMPARE(IsValidPhoneNumber(u"13912345678"_s), mobileValid);
        const QList<Dialogs::Record> shown = Dialogs::shown();
        // Three checks in a row still show at most one box.
        QCOMPARE(shown.size(), broken.isEmpty() ? 0 : 1);
        if (!broken.isEmpty()) {
            QVERIFY2(shown.at(0).text.contains(broken + u'='), qPrintable(shown.at(0).text));
            QCOMPARE(shown.at(0).icon, Dialogs::Warning);
            // A new rule text shows its own problem again.
            QVERIFY(SetRegExpression(rules, &error));
            IsValidPhoneNumber(u"13800138000"_s);
            QCOMPARE(Dialogs::shown().size(), 2);
        }
    }

    // A rule that runs away on some numbers: each such check gives up at the bound and the line
    // counts as invalid, the user is told once, and the numbers the rule judges quickly keep
    // their verdict.
    void runawayRuleIsBoundedAndToldOnce()
    {
        QStringList log;
        Log::setSink([&log](Log::Level, const QString &text) { log.append(text); });
        const auto noSink = qScopeGuard([] { Log::setSink({}); });
        Dialogs::reset();
        QString error;
        // The nested repetition is a valid pattern, but it takes very long on digit runs that
        // nearly match.
        QVERIFY(SetRegExpression(u"MobileExpression=^((\\d+)+)+$;XLTExpression=^0\\d{11}$"_s, &error));
        QVERIFY(MobileRegExpr.isValid());
        QVERIFY(log.isEmpty());

        // A fitting eleven-digit number matches quickly, so no limit is hit and nothing is shown.
        QVERIFY(IsValidPhoneNumber(u"13800138000"_s));
        QVERIFY(Dialogs::shown().isEmpty());
        QVERIFY(!MobileRegExpr.limitReached());
        // Eleven characters that almost fit: the nested repetition tries every split of them.
        QVERIFY(!IsValidPhoneNumber(u"1380013800x"_s));
        QVERIFY(MobileRegExpr.limitReached());
        QCOMPARE(Dialogs::shown().size(), 1);
        const Dialogs::Record told = Dialogs::shown().constFirst();
        QVERIFY2(told.text.contains(u"MobileExpression=^((\\d+)+)+$"_s), qPrintable(told.text));
        QCOMPARE(told.icon, Dialogs::Warning);
        // IsMobileNumber runs through the same bounded rule. Its refused checks add no second box.
        QVERIFY(!IsMobileNumber(u"1390013900y"_s));
        QVERIFY(!IsValidPhoneNumber(u"1500015000z"_s));
        // The fixed-line rule is separate and keeps judging its numbers normally.
        QVERIFY(IsValidPhoneNumber(u"010888866661"_s));
        QVERIFY(IsValidPhoneNumber(u"13912345678"_s));
        QCOMPARE(Dialogs::shown().size(), 1);

        // A new rule text is judged afresh.
        QVERIFY(SetRegExpression(u"MobileExpression=^((\\d+)+)+$"_s, &error));
        // Setting new rule text clears limitReached.
        QVERIFY(!MobileRegExpr.limitReached());
        QVERIFY(!IsValidPhoneNumber(u"1380013800x"_s));
        QCOMPARE(Dialogs::shown().size(), 2);
    }

    // The bounded matcher reads a rule as QRegularExpression did, so no sound rule changes its
    // verdict on any number.
    void boundedRuleMeansWhatItMeant_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        // The rows are every pattern crossed with every text: nine by ten gives 90 rows. Row names
        // carry the text as UTF-8 hex, so newlines, empty texts and other characters stay
        // readable.
        const QStringList patterns{u"^1[3-9]\\d{9}$"_s, u"^1(3[0-9]|5[0-35-9]|8[0-9])\\d{8}$"_s,
                                   u"^0\\d{2,3}\\d{7,8}$"_s, u"13"_s, u"(?i)^abc"_s, u"^\\w+$"_s,
                                   u"^[\\x{4e00}-\\x{9fa5}]+$"_s, u"^\\d{11}$|^\\d{12}$"_s, u"^1\\d{10}\\b"_s};
        const QStringList texts{u"13800138000"_s, u"12800138000"_s, u"010888866661"_s, u" 13800138000"_s,
                                u"13800138000\n"_s, u"ABC123"_s, u"号码"_s, u"１３８００１３８０００"_s, QString(),
                                u"\U0001F600"_s};
        for (const QString &p : patterns)
            for (const QString &t : texts)
                QTest::addRow("%s on %s", qPrintable(p), t.toUtf8().toHex().constData()) << p << t;
    }

    void boundedRuleMeansWhatItMeant()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        const BoundedRegex bounded(pattern);
        const QRegularExpression reference(pattern);
        QVERIFY(bounded.isValid());
        QVERIFY(reference.isValid());
        // Only whether a match is found is compared, not where or what it captured.
        QCOMPARE(bounded.match(text) == BoundedRegex::Outcome::Match, reference.match(text).hasMatch());
    }

    void rulesReachTheNumberChecks()
    {
        QString error;
        // The YD, LT and DX keys set their own rules. Numbers are checked against the mobile and
        // fixed-line rules.
        QVERIFY(SetRegExpression(u"MobileExpression=^1[3-9]\\d{9}$;XLTExpression=^0\\d{11}$;"
                                 u"YDExpression=^13;LTExpression=^15;DXExpression=^18"_s, &error));
        QVERIFY(IsValidPhoneNumber(u"13800138000"_s));
        QVERIFY(IsValidPhoneNumber(u"010888866661"_s));
        QVERIFY(!IsValidPhoneNumber(u"12345"_s));
        QCOMPARE(DxRegExpr.expression(), u"^18"_s);
    }
};

// QTEST_GUILESS_MAIN uses a QCoreApplication, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestProducts)
#include "tst_products.moc"
