// The quick XML reader: the answers the services send are read by it, with the same elements
// and text as QXmlStreamReader; whatever it leaves to QXmlStreamReader it refuses whole.

#include "HostileXml.h"
#include "PlainXmlReader.h"
#include "XmlLimits.h"
#include "XmlNesting.h"
#include "XmlTokens.h"

#include <QStringDecoder>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

// Compares PlainXmlReader with QXmlStreamReader and tests the XmlLimits and XmlNesting bounds
// placed around both. Each document goes through PlainXmlReader::documentText() and, when that
// gives text, through XmlTokens::read() on a PlainXmlReader. Accepted documents must give the same
// token list as QXmlStreamReader, and refused ones must not complete. MarkupCheck is fed the raw
// bytes whole and one byte at a time and must report the same Problem either way, and
// documentProblem() must agree on bytes and decoded text. Other tests bound how far the check
// scans before refusing, and make the nesting helpers stop at their depth limit with a custom
// error. The Problem enum is declared as a metatype so it can serve as a test data column.
Q_DECLARE_METATYPE(XmlLimits::MarkupCheck::Problem)

namespace {

// Widens Latin-1 input to UTF-16 units and puts the FF FE byte order mark in front, so the
// encoding is found from the data itself.
QByteArray utf16(const QByteArray &ascii)
{
    const QString text = QString::fromLatin1(ascii);
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// An element named by `length` characters.
QByteArray longName(qsizetype length)
{
    // For example, longName(3) gives "<nnn/>".
    return '<' + QByteArray(length, 'n') + "/>";
}

// An element with one attribute of `length` characters.
QByteArray longValue(qsizetype length)
{
    // For example, longValue(2) gives <a v="xx"/>.
    return "<a v=\"" + QByteArray(length, 'x') + "\"/>";
}

// A start tag of `attributes` attributes of 8,000 characters each.
QByteArray longTag(int attributes)
{
    // Each attribute adds " v", its index, =", 8000 characters and a closing quote: 8006 bytes for
    // a one-digit index. Seven of them stay within MaxTagLength and nine pass it.
    QByteArray out = "<a";
    for (int i = 0; i < attributes; ++i)
        out += " v" + QByteArray::number(i) + "=\"" + QByteArray(8000, 'x') + '"';
    return out + "/>";
}

// One element declaring `count` prefixes whose child declares one more, the default namespace.
QByteArray declarationsAndDefault(int count)
{
    // The a element holds count declarations and b adds a default namespace, so count + 1 are in
    // scope at b. With MaxNamespacesInScope - 1 this is at the bound, and with
    // MaxNamespacesInScope it is one past.
    return "<a" + HostileXml::declarations(count) + "><b xmlns=\"urn:d\"/></a>";
}

// Elements a, each holding the next, depth levels in all, the innermost holding "x".
QByteArray nested(int depth)
{
    // For example, nested(2) gives "<a><a>x</a></a>", with x at depth 2.
    return QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth);
}

} // namespace

class TestPlainXml : public QObject
{
    Q_OBJECT
private slots:
    void sameAsStreamReader_data()
    {
        QTest::addColumn<QByteArray>("document");
        // quick is true where PlainXmlReader must read the whole document itself, and false where
        // it must refuse and leave the document to QXmlStreamReader.
        QTest::addColumn<bool>("quick");
        QTest::newRow("answer with a nil field")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope "
                          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soap:Body><LoginResponse "
                          "xmlns=\"http://tempuri.org/\"><LoginResult><head xsi:nil=\"true\"/><n>1</n>"
                          "</LoginResult></LoginResponse></soap:Body></soap:Envelope>\n")
            << true;
        QTest::newRow("escaped fragment and references")
            << QByteArray("<r>&lt;errCode&gt;0&lt;/errCode&gt;&amp;amp;&quot;&apos;&#13;&#x1F600;送达</r>") << true;
        QTest::newRow("mixed text and children") << QByteArray("<a>1<b>2<c/>3</b>\n4</a>") << true;
        QTest::newRow("prefix declared after its use in the tag")
            << QByteArray("<p:a p:nil='1' xmlns:p='urn:x'><p:b/></p:a>") << true;
        QTest::newRow("standalone declaration")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><a/>") << true;
        // Left to QXmlStreamReader: what it reads differently or refuses.
        QTest::newRow("carriage return") << QByteArray("<a>x\r\ny</a>") << false;
        QTest::newRow("comment") << QByteArray("<a><!-- c -->x</a>") << false;
        QTest::newRow("cdata") << QByteArray("<a><![CDATA[<x>]]></a>") << false;
        QTest::newRow("undeclared prefix") << QByteArray("<p:a/>") << false;
        QTest::newRow("prefix out of scope") << QByteArray("<a><b xmlns:p=\"u\"/><p:c/></a>") << false;
        QTest::newRow("undeclared entity") << QByteArray("<a>&nbsp;</a>") << false;
        QTest::newRow("reference to NUL") << QByteArray("<a>&#0;</a>") << false;
        QTest::newRow("cdata end in text") << QByteArray("<a>]]></a>") << false;
        QTest::newRow("mismatched end") << QByteArray("<a><b></a></b>") << false;
        QTest::newRow("text after the root") << QByteArray("<a/>x") << false;
        QTest::newRow("second root") << QByteArray("<a/><b/>") << false;
        QTest::newRow("cut short") << QByteArray("<a><b>x") << false;
        QTest::newRow("repeated attribute") << QByteArray("<a x=\"1\" x=\"2\"/>") << false;
        QTest::newRow("other encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"gb2312\"?><a>\xB2\xE2</a>") << false;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF<a/>") << false;
        QTest::newRow("not UTF-8") << QByteArray("<a>\xFF</a>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Exactly MaxDepth levels are read and one more is refused, which pins the depth bound
        // from both sides.
        QTest::newRow("nested as deep as allowed") << nested(PlainXmlReader::MaxDepth) << true;
        QTest::newRow("nested one level deeper") << nested(PlainXmlReader::MaxDepth + 1) << false;
        QTest::newRow("as many attributes as an element may carry")
            << "<a" + HostileXml::attributes(XmlLimits::MaxAttributesPerElement) + "/>" << true;
        QTest::newRow("one attribute more") << "<a" + HostileXml::tooManyAttributes() + "/>" << false;
        QTest::newRow("name as long as allowed") << longName(XmlLimits::MaxNameLength) << true;
        QTest::newRow("name one longer") << longName(XmlLimits::MaxNameLength + 1) << false;
        QTest::newRow("value as long as allowed") << longValue(XmlLimits::MaxAttributeValueLength) << true;
        QTest::newRow("value one longer") << longValue(XmlLimits::MaxAttributeValueLength + 1) << false;
        QTest::newRow("tag within its bound") << longTag(7) << true;
        QTest::newRow("tag past its bound") << longTag(9) << false;
        // The two rows differ only in the innermost element, and in the second row that element
        // declares one prefix more than the first.
        QTest::newRow("as many declarations in scope as allowed")
            << HostileXml::nestedDeclarations(4, XmlLimits::MaxNamespacesInScope / 4, "<p0:x p1:y=\"1\"/>") << true;
        QTest::newRow("one declaration more in scope")
            << HostileXml::nestedDeclarations(4, XmlLimits::MaxNamespacesInScope / 4, "<x xmlns:q=\"urn:q\"/>")
            << false;
        // Each sibling a declares 200 prefixes that go out of scope when it closes, so only the
        // last b's 200 are in scope at any time.
        QTest::newRow("declarations out of scope do not count")
            << "<r>" + QByteArray("<a" + HostileXml::declarations(200) + "/>").repeated(3) + "<b"
                + HostileXml::declarations(200) + "></b></r>"
            << true;
        QTest::newRow("default declaration within the bound")
            << declarationsAndDefault(XmlLimits::MaxNamespacesInScope - 1) << true;
        QTest::newRow("default declaration past the bound")
            << declarationsAndDefault(XmlLimits::MaxNamespacesInScope) << false;
    }

    void sameAsStreamReader()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, quick);
        // plainComplete stays false when documentText() gives no text, so refusing the encoding
        // counts as not quick.
        bool plainComplete = false;
        QStringList plainTokens;
        if (const std::optional<QString> text = PlainXmlReader::documentText(document)) {
            PlainXmlReader plain(*text);
            plainTokens = XmlTokens::read(plain, &plainComplete);
        }
        QCOMPARE(plainComplete, quick);
        if (!quick)
            return;
        // QXmlStreamReader is only consulted for documents the quick reader takes, and it must
        // then read them fully with the same tokens.
        QXmlStreamReader stream(document);
        bool streamComplete = false;
        const QStringList streamTokens = XmlTokens::read(stream, &streamComplete);
        QVERIFY(streamComplete);
        QCOMPARE(plainTokens, streamTokens);
    }

    // Plain text is scanned several characters at a time: a character that needs a closer look is
    // found wherever it falls in the run, at every offset within such a step.
    void specialCharacterAtEveryOffset_data()
    {
        QTest::addColumn<QByteArray>("snippet");
        QTest::addColumn<bool>("quick");
        QTest::newRow("entity") << QByteArray("&lt;") << true;
        QTest::newRow("character reference") << QByteArray("&#x1F600;") << true;
        QTest::newRow("single bracket") << QByteArray("]x]") << true;
        QTest::newRow("tab and line feed") << QByteArray("\t\n") << true;
        QTest::newRow("Chinese") << QByteArray("送达") << true;
        QTest::newRow("outside the basic plane") << QByteArray("\xF0\x9F\x98\x80") << true;
        QTest::newRow("private use") << QByteArray("\xEE\x80\x80") << true;
        QTest::newRow("cdata end") << QByteArray("]]>") << false;
        QTest::newRow("control character") << QByteArray("\x01") << false;
        QTest::newRow("carriage return") << QByteArray("\r") << false;
        QTest::newRow("U+FFFE") << QByteArray("\xEF\xBF\xBE") << false;
    }

    void specialCharacterAtEveryOffset()
    {
        QFETCH(QByteArray, snippet);
        QFETCH(bool, quick);
        // Offsets 0 to 17 put the snippet at every position within a step, and the 20 y characters
        // after it keep the snippet inside the text run.
        for (int offset = 0; offset < 18; ++offset) {
            const QByteArray document = "<a>" + QByteArray(offset, 'x') + snippet + QByteArray(20, 'y') + "</a>";
            bool plainComplete = false;
            QStringList plainTokens;
            if (const std::optional<QString> text = PlainXmlReader::documentText(document)) {
                PlainXmlReader plain(*text);
                plainTokens = XmlTokens::read(plain, &plainComplete);
            }
            // The offset is put into the failure message, so the failing position shows in the
            // output.
            QVERIFY2(plainComplete == quick, qPrintable(QString::number(offset)));
            if (!quick)
                continue;
            QXmlStreamReader stream(document);
            bool streamComplete = false;
            QCOMPARE(plainTokens, XmlTokens::read(stream, &streamComplete));
            QVERIFY(streamComplete);
        }
    }

    // What no reader may parse is found in one pass over the raw document, however it arrives in
    // pieces, and only markup counts: what a comment, CDATA section or instruction holds is text.
    void markupCheck_data()
    {
        using Problem = XmlLimits::MarkupCheck::Problem;
        constexpr int Max = XmlLimits::MaxAttributesPerElement;
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Problem>("problem");
        const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        // Max pairs of quote characters: counted as markup, they would open and close attribute
        // values, yet inside a comment, CDATA section or instruction they must count as nothing.
        const QByteArray quotes = QByteArray("\"'").repeated(Max);
        QTest::newRow("plain document") << declaration + "<a x='1'><b y=\"2\"/>t&amp;</a>" << Problem::None;
        QTest::newRow("entity used a thousand times")
            << declaration + HostileXml::doctype("a") + "<a>" + HostileXml::entityUses() + "</a>" << Problem::Doctype;
        QTest::newRow("document type without declaration") << QByteArray("<!DOCTYPE a><a/>") << Problem::Doctype;
        QTest::newRow("document type after a comment") << QByteArray("<!-- c --><!DOCTYPE a><a/>") << Problem::Doctype;
        QTest::newRow("document type as text of a comment")
            << QByteArray("<a><!-- <!DOCTYPE a> --></a>") << Problem::None;
        QTest::newRow("document type as CDATA") << QByteArray("<a><![CDATA[<!DOCTYPE a>]]></a>") << Problem::None;
        QTest::newRow("as many attributes as allowed") << "<a" + HostileXml::attributes(Max) + "/>" << Problem::None;
        QTest::newRow("one attribute more")
            << "<a" + HostileXml::tooManyAttributes() + "/>" << Problem::TooManyAttributes;
        QTest::newRow("the count is per element")
            << "<a" + HostileXml::attributes(Max) + "><b" + HostileXml::attributes(Max) + "/></a>" << Problem::None;
        // The quoted '>' does not end the tag, so x plus Max more attributes makes Max + 1 and is
        // refused.
        QTest::newRow("a '>' in a value does not end the tag")
            << "<a x='>'" + HostileXml::attributes(Max) + "/>" << Problem::TooManyAttributes;
        QTest::newRow("quotes in comment, CDATA and instruction")
            << "<a><!--" + quotes + "--><![CDATA[" + quotes + "]]><?p " + quotes + "?><b/></a>" << Problem::None;
        // The legacy declaration and the bytes in the tag that are not UTF-8 do not stop the
        // attribute count.
        QTest::newRow("declared legacy encoding")
            << "<?xml version=\"1.0\" encoding=\"gb2312\"?><a \xB2\xE2" + HostileXml::tooManyAttributes() + "/>"
            << Problem::TooManyAttributes;
        QTest::newRow("UTF-16 with byte order mark")
            << utf16("<a" + HostileXml::tooManyAttributes() + "/>") << Problem::TooManyAttributes;
        QTest::newRow("UTF-16 document type") << utf16("<!DOCTYPE a><a/>") << Problem::Doctype;
        // The opening part, up to the closing quote of "1.0", is 19 bytes. Adding
        // MaxDeclarationBytes - 21 spaces and "?>" makes exactly MaxDeclarationBytes, and the next
        // row is one byte longer.
        QTest::newRow("declaration at its bound")
            << "<?xml version=\"1.0\"" + QByteArray(XmlLimits::MaxDeclarationBytes - 21, ' ') + "?><a/>"
            << Problem::None;
        QTest::newRow("declaration past its bound")
            << "<?xml version=\"1.0\"" + QByteArray(XmlLimits::MaxDeclarationBytes - 20, ' ') + "?><a/>"
            << Problem::DeclarationTooLong;
        QTest::newRow("\"<?xml\" and no blank: an instruction, not bounded as the declaration")
            << "<?xml<?p " + QByteArray(XmlLimits::MaxDeclarationBytes, ' ') + "?><a/>" << Problem::None;
        // A declaration with no end is refused once it passes the bound, not only when the input
        // runs out.
        QTest::newRow("declaration that never ends")
            << "<?xml version=\"1.0\"" + QByteArray(100000, ' ') << Problem::DeclarationTooLong;
        QTest::newRow("name as long as allowed") << longName(XmlLimits::MaxNameLength) << Problem::None;
        QTest::newRow("name one longer") << longName(XmlLimits::MaxNameLength + 1) << Problem::NameTooLong;
        QTest::newRow("attribute name one longer")
            << "<a " + QByteArray(XmlLimits::MaxNameLength + 1, 'n') + "='1'/>" << Problem::NameTooLong;
        // Each of these characters is 3 bytes in UTF-8 but counts as one, so MaxNameLength of them
        // is still within the bound.
        QTest::newRow("Chinese name as long as allowed: counted in characters, not bytes")
            << "<" + QByteArray("\xE9\x80\x81").repeated(XmlLimits::MaxNameLength) + "/>" << Problem::None;
        // Each of these characters takes two UTF-16 units, so after the leading "a" every one adds
        // two to the name's length.
        QTest::newRow("name outside the basic plane: two units a character")
            << "<a" + QByteArray("\xF0\x90\x80\x80").repeated(XmlLimits::MaxNameLength / 2) + "/>"
            << Problem::NameTooLong;
        // Under the declared Latin-1 every A0 byte is a character of its own, so the value is
        // MaxAttributeValueLength + 1 long.
        QTest::newRow("Latin-1 value of bytes that would be UTF-8 continuations: every byte counts")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\""
                + QByteArray(XmlLimits::MaxAttributeValueLength + 1, '\xA0') + "\"/>"
            << Problem::ValueTooLong;
        QTest::newRow("UTF-16 name one longer")
            << utf16(longName(XmlLimits::MaxNameLength + 1)) << Problem::NameTooLong;
        QTest::newRow("value as long as allowed") << longValue(XmlLimits::MaxAttributeValueLength) << Problem::None;
        QTest::newRow("value one longer") << longValue(XmlLimits::MaxAttributeValueLength + 1) << Problem::ValueTooLong;
        QTest::newRow("instruction target as long as allowed")
            << "<?" + QByteArray(XmlLimits::MaxNameLength, 't') + " x?><a/>" << Problem::None;
        QTest::newRow("instruction target one longer")
            << "<a><?" + QByteArray(XmlLimits::MaxNameLength + 1, 't') + "?></a>" << Problem::NameTooLong;
        // The target is "xm" followed by MaxNameLength - 1 letters l, MaxNameLength + 1 in all. It
        // has no blank after "xml", so it is an instruction and is bounded as a name.
        QTest::newRow("instruction starting as the declaration, target one longer")
            << "<?xm" + QByteArray(XmlLimits::MaxNameLength - 1, 'l') + " x?><a/>" << Problem::NameTooLong;
        // Text between tags is not bounded by the tag or value lengths, even at twice
        // MaxTagLength.
        QTest::newRow("long text is no value")
            << "<a>" + QByteArray(XmlLimits::MaxTagLength * 2, 'x') + "</a>" << Problem::None;
        QTest::newRow("tag within its bound") << longTag(7) << Problem::None;
        QTest::newRow("tag past its bound") << longTag(9) << Problem::TagTooLong;
        // An end tag counts toward MaxTagLength as well: MaxTagLength blanks before its '>' pass
        // the bound.
        QTest::newRow("end tag past its bound")
            << "<a></a" + QByteArray(XmlLimits::MaxTagLength, ' ') + '>' << Problem::TagTooLong;
        QTest::newRow("as many declarations in scope as allowed")
            << HostileXml::nestedDeclarations(4, XmlLimits::MaxNamespacesInScope / 4, "<p0:x/>") << Problem::None;
        QTest::newRow("one declaration more in scope")
            << HostileXml::nestedDeclarations(4, XmlLimits::MaxNamespacesInScope / 4, "<x xmlns:q='urn:q'/>")
            << Problem::TooManyNamespaces;
        QTest::newRow("declarations out of scope do not count")
            << "<r>" + QByteArray("<a" + HostileXml::declarations(200) + "/>").repeated(3)
                + QByteArray("<b" + HostileXml::declarations(200) + "></b>").repeated(3) + "</r>"
            << Problem::None;
        QTest::newRow("default declaration past the bound")
            << declarationsAndDefault(XmlLimits::MaxNamespacesInScope) << Problem::TooManyNamespaces;
        // Neither the element name xmlns:a nor values that read like declarations add to the
        // namespace count, even repeated 300 times.
        QTest::newRow("\"xmlns\" as a value or an element name declares nothing")
            << "<r>" + QByteArray("<xmlns:a a='xmlns:b' b=\"xmlns\"/>").repeated(300) + "</r>" << Problem::None;
    }

    void markupCheck()
    {
        using Problem = XmlLimits::MarkupCheck::Problem;
        QFETCH(QByteArray, document);
        QFETCH(Problem, problem);
        XmlLimits::MarkupCheck whole;
        whole.feed(document);
        whole.feed(QByteArrayView());
        QCOMPARE(whole.problem(), problem);
        XmlLimits::MarkupCheck bytewise;
        // Feeding one byte at a time splits every token, so the check's state has to carry across
        // calls to give the same Problem as the whole feed.
        for (qsizetype i = 0; i < document.size(); ++i)
            bytewise.feed(document.sliced(i, 1));
        bytewise.feed(QByteArrayView());
        QCOMPARE(bytewise.problem(), problem);
        // documentProblem() on the raw bytes must give the same text as the check fed by hand.
        QCOMPARE(XmlLimits::documentProblem(QByteArrayView(document)), whole.problemText());
        // The text form is decoded with the encoding detected from the data, UTF-8 if none is
        // found, and only whether a problem exists is compared.
        QStringDecoder decoder(QStringConverter::encodingForData(document).value_or(QStringConverter::Utf8));
        const QString text = decoder.decode(document);
        QCOMPARE(XmlLimits::documentProblem(QStringView(text)).isEmpty(), problem == Problem::None);
    }

    // Refused where the problem stands: the rest of a document of ten megabytes is never looked at.
    void markupCheckStopsAtTheProblem_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<qint64>("work"); // units looked at, at most
        // The million attributes must be refused after at most 4096 units are looked at, far fewer
        // than the document holds.
        QTest::newRow("a million attributes") << "<a" + HostileXml::attributes(1000000) + "/>" << qint64(4096);
        QTest::newRow("document type before ten megabytes")
            << "<!DOCTYPE a [<!ENTITY e 'x'>]><a>" + HostileXml::entityUses(3500000) + "</a>" << qint64(16);
        QTest::newRow("declaration of ten megabytes") << "<?xml version='1.0'" + QByteArray(10000000, ' ') + "?><a/>"
                                                      << qint64(XmlLimits::MaxDeclarationBytes + 1);
        QTest::newRow("attribute of ten megabytes")
            << longValue(10000000) << qint64(XmlLimits::MaxAttributeValueLength + 8);
        QTest::newRow("name of ten megabytes") << longName(10000000) << qint64(XmlLimits::MaxNameLength + 2);
        QTest::newRow("tag of ten megabytes")
            << "<a" + QByteArray(10000000, ' ') + "/>" << qint64(XmlLimits::MaxTagLength + 1);
        QTest::newRow("declarations nested four thousand deep")
            << HostileXml::nestedDeclarations(4000, 1, QByteArray("<p0:c/>").repeated(100000))
            << qint64(32 * (XmlLimits::MaxNamespacesInScope + 1));
    }

    void markupCheckStopsAtTheProblem()
    {
        QFETCH(QByteArray, document);
        QFETCH(qint64, work);
        XmlLimits::MarkupCheck check;
        // As the workbook reader feeds it: 64 KiB at a time.
        for (qsizetype at = 0; at < document.size() && check.problem() == XmlLimits::MarkupCheck::Problem::None;
             at += 65536)
            check.feed(QByteArrayView(document).sliced(at, std::min<qsizetype>(65536, document.size() - at)));
        // The loop above feeds 64 KiB slices and stops once a problem is set, so scanned() counts
        // only what came before the refusal.
        QVERIFY(check.problem() != XmlLimits::MarkupCheck::Problem::None);
        QVERIFY2(check.scanned() <= work, qPrintable(QString::number(check.scanned())));
    }

    // A document past a bound is refused by the quick reader where the bound is passed, and
    // the check run before the stream reader refuses it with its reason: an answer never reads
    // one way on one path and another way on the other, whatever Qt's own limits are.
    void sameLimitsOnBothPaths_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("elements"); // start elements the quick reader hands out, at most
        QTest::newRow("name past the bound, within Qt's")
            << "<r>" + longName(XmlLimits::MaxNameLength + 1) + "</r>" << XmlLimits::nameTooLongText() << 1;
        QTest::newRow("name past Qt's bound too")
            << "<r>" + longName(5000) + "</r>" << XmlLimits::nameTooLongText() << 1;
        QTest::newRow("value past the bound")
            << "<r>" + longValue(XmlLimits::MaxAttributeValueLength + 1) + "</r>" << XmlLimits::valueTooLongText() << 1;
        QTest::newRow("tag past the bound") << "<r>" + longTag(9) + "</r>" << XmlLimits::tagTooLongText() << 1;
        QTest::newRow("declarations nested past the bound, then a hundred thousand prefixed elements")
            << HostileXml::nestedDeclarations(300, 1, QByteArray("<p0:c/>").repeated(100000))
            << XmlLimits::tooManyNamespacesText() << XmlLimits::MaxNamespacesInScope;
    }

    void sameLimitsOnBothPaths()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, problem);
        QFETCH(int, elements);
        const std::optional<QString> text = PlainXmlReader::documentText(document);
        QVERIFY(text);
        PlainXmlReader plain(*text);
        int started = 0;
        // The whole document is read and start elements are counted, to show that the quick reader
        // stops near the bound instead of handing out the rest.
        while (!plain.atEnd()) {
            if (plain.readNext() == QXmlStreamReader::StartElement)
                ++started;
        }
        QVERIFY(plain.hasError());
        QVERIFY2(started <= elements, qPrintable(QString::number(started)));
        // The check before the stream reader gives the same reason text that the row names.
        QCOMPARE(XmlLimits::documentProblem(QByteArrayView(document)), problem);
    }

    void elementTextAsStreamReader()
    {
        const QString document = u"<r><a>1<b>2</b>3</a><c><d/>x</c></r>"_s;
        PlainXmlReader plain(document);
        QXmlStreamReader stream(document);
        // The first call enters r; the loop then moves to a and c in turn.
        QVERIFY(plain.readNextStartElement() && stream.readNextStartElement());
        for (const auto behaviour : {QXmlStreamReader::IncludeChildElements, QXmlStreamReader::SkipChildElements}) {
            QVERIFY(plain.readNextStartElement() && stream.readNextStartElement());
            QCOMPARE(plain.name(), stream.name());
            // With children included, a gives "123"; with children skipped, c gives "x".
            QCOMPARE(plain.readElementText(behaviour), stream.readElementText(behaviour));
        }
        // After c, no start element is left inside r, and neither reader ends with an error.
        QVERIFY(!plain.readNextStartElement() && !stream.readNextStartElement());
        QVERIFY(!plain.hasError() && !stream.hasError());
    }

    // A reply nested a hundred thousand deep once overflowed the stack: every reader stops at its
    // limit, early and with its reason, and none calls itself per level.
    void deepNestingIsRefused()
    {
        const QByteArray document = nested(100000);
        const QString text = QString::fromLatin1(document);
        {
            PlainXmlReader plain(text);
            QVERIFY(plain.readNextStartElement());
            // Reading the text of 100,000 levels must end with an error and isTooDeep() set, not
            // by running through every level.
            plain.readElementText(QXmlStreamReader::IncludeChildElements);
            QVERIFY(plain.hasError());
            QVERIFY(plain.isTooDeep());
        }
        // Limit 0 allows no child at all, and MaxDepth matches the quick reader's own bound.
        for (const int limit : {0, 3, PlainXmlReader::MaxDepth}) {
            QXmlStreamReader stream(document);
            QVERIFY(stream.readNextStartElement());
            QCOMPARE(XmlNesting::elementText(stream, limit, u"too deep"_s), QString());
            QCOMPARE(stream.error(), QXmlStreamReader::CustomError);
            QCOMPARE(stream.errorString(), u"too deep"_s);
            // It stopped at the first level past the limit, not at the end.
            QCOMPARE(stream.characterOffset(), qint64(3 * (limit + 2)));

            QXmlStreamReader skipped(document);
            QVERIFY(skipped.readNextStartElement());
            // skipElement reports the same refusal by returning false and leaving a custom error.
            QVERIFY(!XmlNesting::skipElement(skipped, limit, u"too deep"_s));
            QCOMPARE(skipped.error(), QXmlStreamReader::CustomError);
        }
    }

    // Within the limit both helpers read as QXmlStreamReader's own calls.
    void nestingHelpersAsStreamReader()
    {
        // The comment and the instruction inside b are skipped by both paths, so they must not
        // change the text read.
        const QByteArray document = "<r><a>1<b>2<!-- c --><c>3</c><?p i?></b>4</a><d><e/>x</d>y</r>";
        QXmlStreamReader own(document);
        QXmlStreamReader bounded(document);
        QVERIFY(own.readNextStartElement() && bounded.readNextStartElement());
        QVERIFY(own.readNextStartElement() && bounded.readNextStartElement());
        // Below a, b and c are two levels, within the limit of 2, so the bounded text must equal
        // QXmlStreamReader's own "1234".
        QCOMPARE(XmlNesting::elementText(bounded, 2, u"too deep"_s),
                 own.readElementText(QXmlStreamReader::IncludeChildElements));
        QVERIFY(own.readNextStartElement() && bounded.readNextStartElement());
        own.skipCurrentElement();
        // d holds one child, so a limit of 1 is enough to skip it.
        QVERIFY(XmlNesting::skipElement(bounded, 1, u"too deep"_s));
        // Both readers must be left on the same token, the end of d, for their later reads to line
        // up.
        QCOMPARE(bounded.tokenType(), own.tokenType());
        QCOMPARE(bounded.name(), own.name());
        bool ownComplete = false;
        bool boundedComplete = false;
        // The rest of the document, y and the end of r, must read the same on both readers.
        QCOMPARE(XmlTokens::read(bounded, &boundedComplete), XmlTokens::read(own, &ownComplete));
        QVERIFY(ownComplete && boundedComplete);
    }
};

QTEST_GUILESS_MAIN(TestPlainXml)
#include "tst_plainxml.moc"
