// Packages with long parts: the reader lifts long Base64 runs out before the XML reader sees
// them. Whatever surrounds such a run, a package must read exactly as it reads without the
// shortcut (a "#" anywhere turns the shortcut off; a trailing comment holding one changes nothing
// else about a document).
#include "MmsPackageUnpacker.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Bytes that follow a fixed pattern from the seed, so a decoded part can be compared with the
// bytes it was made from.
QByteArray bytesOf(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + seed * 17) & 0xFF);
    return b;
}

// A Base64 run of size bytes; 3000 bytes give 4000 characters with no fill.
QByteArray run(int size, int seed)
{
    return bytesOf(size, seed).toBase64();
}

// Wraps the body in a whole package whose sender and subject runs the test reads back as 0315 and
// abc.
QByteArray packageWith(const QByteArray &body)
{
    return "<package64>\r\n<from>MDMxNQ==</from>\r\n<subject>YWJj</subject>\r\n<body>\r\n" + body
           + "</body>\r\n</package64>\r\n";
}

QByteArray slide(const QByteArray &parts, const QByteArray &dur = "5000ms")
{
    return "<par dur=\"" + dur + "\">\r\n" + parts + "</par>\r\n";
}

} // namespace

// Each row is parsed twice, once as given and once with the shortcut off, and the two results must
// agree.
class TestMmsLongParts : public QObject
{
    Q_OBJECT

private slots:
    // An empty error means the package must read, * means it must be refused with any message, and
    // any other text is the exact message. Appending A makes the run 4001 characters, not a
    // multiple of four. chopped(14) cuts the 14 bytes of </package64>\r\n, so the root is never
    // closed.
    void readsAsWithoutShortcut_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");          // empty: read
        QTest::addColumn<QByteArray>("firstPart");   // content of slide 1's first part
        // big is 3000 bytes as 4000 characters and other is 2000 bytes as 2668 characters, the
        // last group filled.
        const QByteArray big = run(3000, 1);
        const QByteArray other = run(2000, 2);
        QTest::newRow("one long part") << packageWith(slide("<img src=\".jpg\">" + big + "</img>\r\n")) << QString()
                                       << bytesOf(3000, 1);
        QTest::newRow("two long parts, two slides")
            << packageWith(slide("<img src=\".jpg\">" + big + "</img>\r\n")
                           + slide("<audio src=\".amr\">" + other + "</audio>\r\n"))
            << QString() << bytesOf(3000, 1);
        QTest::newRow("a long run in a comment first")
            << packageWith("<!--x>" + other + "<-->" + slide("<img src=\".jpg\">" + big + "</img>\r\n")) << QString()
            << bytesOf(3000, 1);
        QTest::newRow("a part split by a comment")
            << packageWith(slide("<img src=\".jpg\">" + big.left(1200) + "<!-- -->" + big.mid(1200) + "</img>\r\n"))
            << QString() << bytesOf(3000, 1);
        QTest::newRow("a part in CDATA")
            << packageWith(slide("<img src=\".jpg\"><![CDATA[" + big + "]]></img>\r\n")) << QString()
            << bytesOf(3000, 1);
        QTest::newRow("a long run after the root")
            << packageWith(slide("<img src=\".jpg\">" + big + "</img>\r\n")) + ">" + other + "<x/>"
            << u"Extra content at end of document."_s << QByteArray();
        QTest::newRow("a long run in an attribute with a <")
            << packageWith(slide("<img src=\".jpg\" a=\">" + other + "<\">" + big + "</img>\r\n")) << u"*"_s
            << QByteArray();
        QTest::newRow("a long part of uneven length")
            << packageWith(slide("<img src=\".jpg\">" + big + "A</img>\r\n")) << u"Uneven size in DecodeToStream."_s
            << QByteArray();
        QTest::newRow("fill in the middle of a long part")
            << packageWith(slide("<img src=\".jpg\">" + big.left(400) + "====" + big.mid(400) + "</img>\r\n"))
            << u"Invalid character in Base64 text."_s << QByteArray();
        QTest::newRow("a hash of its own")
            << packageWith(slide("<img src=\".jpg\">" + big + "</img>\r\n<!-- # -->")) << QString() << bytesOf(3000, 1);
        // Its own "#" turns the shortcut off, so nothing can stand for a lifted run.
        QTest::newRow("a marker of its own")
            << packageWith(slide("<img src=\".jpg\">#0#A</img>\r\n<text src=\".txt\">" + big + "</text>\r\n"))
            << u"Invalid character in Base64 text."_s << QByteArray();
        QTest::newRow("latin-1 declared")
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + packageWith(slide("<img src=\".jpg\">" + big + "</img>"))
            << QString() << bytesOf(3000, 1);
        QTest::newRow("not closed")
            << packageWith(slide("<img src=\".jpg\">" + big + "</img>")).chopped(14) << u"*"_s << QByteArray();
    }
    void readsAsWithoutShortcut()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(QByteArray, firstPart);
        MmsPackageContent content;
        QString why;
        // parse works on the bytes alone, filling content and why.
        const bool read = MmsPackageUnpacker::parse(text, &content, &why);
        QCOMPARE(read, error.isEmpty());
        if (read) {
            QCOMPARE(content.from, u"0315"_s);
            QCOMPARE(content.subject, u"abc"_s);
            QVERIFY(!content.slides.isEmpty());
            QCOMPARE(content.slides.first().parts.first().content, firstPart);
        } else if (error != u"*"_s) {
            QCOMPARE(why, error);
        }
        // The same package with the shortcut off reads the same.
        MmsPackageContent plain;
        QString plainWhy;
        // A comment appended after the root leaves the document the same. Because it holds a #, it
        // turns the shortcut off, so this second parse takes the plain way through the XML reader.
        const bool plainRead = MmsPackageUnpacker::parse(QByteArray(text + "<!--#-->"), &plain, &plainWhy);
        QCOMPARE(plainRead, read);
        if (read) {
            // Read packages must match slide by slide in duration, part count and each part's
            // content.
            QCOMPARE(plain.slides.size(), content.slides.size());
            for (qsizetype i = 0; i < plain.slides.size(); ++i) {
                QCOMPARE(plain.slides.at(i).duration, content.slides.at(i).duration);
                QCOMPARE(plain.slides.at(i).parts.size(), content.slides.at(i).parts.size());
                for (qsizetype j = 0; j < plain.slides.at(i).parts.size(); ++j)
                    QCOMPARE(plain.slides.at(i).parts.at(j).content, content.slides.at(i).parts.at(j).content);
            }
        } else if (error != u"*"_s && !error.startsWith(u"Extra"_s)) {
            // For a refusal the outcome must match, and so must the message, except in * rows and
            // the extra-content row.
            QCOMPARE(plainWhy, why);
        }
    }
};

QTEST_MAIN(TestMmsLongParts)
#include "tst_mms_longparts.moc"
