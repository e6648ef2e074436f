// The MMS package codec: building, unpacking to part files and SMIL, reading slides back, and
// what a damaged or hostile package does.
#include "Ansi.h"
#include "Clock.h"
#include "HostileXml.h"
#include "MmsPackageBuilder.h"
#include "MmsPackageFormat.h"
#include "MmsPackageUnpacker.h"
#include "SmilSlideReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Fixture folder for MMS packages and expected SMIL files; it ends with a separator, so names are
// appended directly.
const QString DataDir = QStringLiteral(BRISVANE_TEST_DATA "/mms/");

// Gives an empty array when the file cannot be opened, so a missing file compares as empty
// content.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first; returns true only if the file opened and every byte was
// written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    // Hidden and system files are listed too, so no file written by the code under test goes
    // unseen.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// An empty zone unsets TZ so the system zone applies again; tzset makes the C library read TZ
// anew.
void setTimeZone(const QByteArray &zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

// A wall-clock reading in the process's current local zone, so what instant it names moves with
// setTimeZone.
QDateTime localReading(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// A fresh program folder and a fixture package copied in under a name of the test's choice.
struct Unpacking
{
    // program is declared before unpacker because members are built in declaration order, and the
    // unpacker is given program's path.
    QTemporaryDir program;
    QTemporaryDir source;
    MmsPackageUnpacker unpacker{program.path()};
    QString package;
    QList<MmsSlide> slides;
    QString error;

    // Remembers where the copy goes, for unpackSlides and the caller's checks, then copies the
    // fixture. Returns false if the copy fails, as QFile::copy does when the target exists.
    bool copy(const QString &fixture, const QString &name)
    {
        package = source.filePath(name);
        return QFile::copy(DataDir + fixture, package);
    }
    bool unpackSlides() { return unpacker.unpackSlides(package, &slides, &error); }
    // tempFolder ends with a separator, since the name is appended straight to it.
    QByteArray temp(const QString &name) const { return readBytes(unpacker.tempFolder() + name); }
};

// A package of `slides` slides of 5 seconds, each with the parts named by `tags` (of "img",
// "audio", "text", "video"), every part three bytes; `inPart` stands inside the first part.
QByteArray generatedPackage(int slides, const QList<QByteArray> &tags, const QByteArray &inPart = QByteArray())
{
    // Every part's content is YWJj, three bytes once decoded.
    QByteArray p = "<package64>\r\n<from>MDMxNQ==</from>\r\n<subject>YWJj</subject>\r\n<body>\r\n";
    // Reserves an estimate up front, so twenty thousand slides do not keep regrowing the array.
    p.reserve(slides * (30 + 40 * tags.size()) + inPart.size() + 100);
    for (int i = 0; i < slides; ++i) {
        p += "<par dur=\"5000ms\">\r\n";
        for (const QByteArray &tag : tags) {
            // Each tag gets a bare extension as its src: text .txt, audio .mid, video .3gp and
            // anything else .jpg.
            const QByteArray src = tag == "text" ? ".txt" : tag == "audio" ? ".mid" : tag == "video" ? ".3gp" : ".jpg";
            // Comparing addresses picks the first element of tags itself, so inPart goes only into
            // the first part of slide 0, before its YWJj.
            p += "<" + tag + " src=\"" + src + "\">" + (i == 0 && &tag == &tags.first() ? inPart : QByteArray())
                 + "YWJj</" + tag + ">\r\n";
        }
        p += "</par>\r\n";
    }
    return p + "</body>\r\n</package64>\r\n";
}

// depth opening tags followed by depth closing tags: well formed, and nested depth deep.
QByteArray nestedElements(const QByteArray &name, int depth)
{
    return QByteArray("<" + name + ">").repeated(depth) + QByteArray("</" + name + ">").repeated(depth);
}

} // namespace

// Each test starts with the clock fixed at one local reading and ends with clock, zone and locale
// restored, so package names and file names in the expectations are known in advance.
class TestMmsPackage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // builder.begin names the package from this reading, so the tests expecting 4b9db0c0
        // depend on it.
        Clock::setNow([] { return localReading(2010, 3, 15, 12, 0, 0); });
    }
    // Undoes what init and the tests set: the clock, TZ and the default locale.
    void cleanup()
    {
        Clock::setNow({});
        setTimeZone(QByteArray());
        QLocale::setDefault(QLocale::c());
    }

    // Three zones with the same local reading expect the same name, and so does a UTC reading that
    // Shanghai shows at that local time. Fractions of a second round half to even: .500 after :00
    // stays, .500 after :01 goes up to the next even second, giving c2, and .501 goes up to c1.
    // Names are lowercase hex of at least two digits.
    void packageName_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("reading");
        QTest::addColumn<QString>("name");
        const QDateTime example = localReading(2010, 3, 15, 12, 0, 0);
        QTest::newRow("UTC") << QByteArray("UTC") << u"C"_s << example << u"4b9db0c0"_s;
        QTest::newRow("Asia/Shanghai") << QByteArray("Asia/Shanghai") << u"zh_CN"_s << example << u"4b9db0c0"_s;
        QTest::newRow("America/New_York") << QByteArray("America/New_York") << u"en_US"_s << example << u"4b9db0c0"_s;
        // The reading as shown on the desktop counts, whatever form the clock hands it in.
        QTest::newRow("utc reading in Shanghai") << QByteArray("Asia/Shanghai") << u"zh_CN"_s
                                                 << QDateTime(QDate(2010, 3, 15), QTime(4, 0), Qt::UTC) << u"4b9db0c0"_s;
        QTest::newRow("half to even, stays") << QByteArray("UTC") << u"C"_s << localReading(2010, 3, 15, 12, 0, 0, 500)
                                             << u"4b9db0c0"_s;
        QTest::newRow("half to even, up") << QByteArray("UTC") << u"C"_s << localReading(2010, 3, 15, 12, 0, 1, 500)
                                          << u"4b9db0c2"_s;
        QTest::newRow("over half") << QByteArray("UTC") << u"C"_s << localReading(2010, 3, 15, 12, 0, 0, 501)
                                   << u"4b9db0c1"_s;
        QTest::newRow("two digits at least") << QByteArray("Asia/Shanghai") << u"zh_CN"_s
                                             << localReading(1970, 1, 1, 8, 0, 5) << u"05"_s;
    }
    void packageName()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, locale);
        QFETCH(QDateTime, reading);
        QFETCH(QString, name);
        setTimeZone(zone);
        QLocale::setDefault(QLocale(locale));
        // Checks that setting TZ really moved the local offset, so the Shanghai rows cannot pass
        // on the old zone.
        if (zone == "Asia/Shanghai")
            QCOMPARE(localReading(2010, 3, 15, 12, 0, 0).offsetFromUtc(), 8 * 3600);  // the zone took effect
        // Captured by value, so the clock's function holds its own copy of the reading.
        Clock::setNow([reading] { return reading; });
        QCOMPARE(MmsPackageFormat::newPackageName(), name);
    }

    // The example message: sender 0315, subject abc, one slide of 5 s with the text abc.
    void examplePackage()
    {
        QTemporaryDir dir;
        MmsPackageBuilder builder;
        builder.setFrom(u"0315"_s);
        builder.setSubject(u"abc"_s);
        // begin returns the package name, which is also the name save writes, with .ems.
        QCOMPARE(builder.begin(), u"4b9db0c0"_s);
        // addSlide returns a position and addPart the next one, here position + 1. realSize counts
        // only part bytes, 3 for abc, while the saved file is 150 bytes.
        const int position = builder.addSlide(5);
        QCOMPARE(builder.addPart(position, u"abc"_s, MmsPartKind::Text), position + 1);
        QCOMPARE(builder.realSize(), qint64(3));
        QCOMPARE(builder.save(dir.path()), qint64(150));
        const QByteArray expected = readBytes(DataDir + u"example.ems"_s);
        QCOMPARE(expected.size(), 150);
        QCOMPARE(readBytes(dir.filePath(u"4b9db0c0.ems"_s)), expected);
        QVERIFY(expected.endsWith("</package64>\r\n"));

        // One trailing separator is ignored; saving again writes the same file.
        QFile::remove(dir.filePath(u"4b9db0c0.ems"_s));
        // The file was just removed, so this save is shown to write it anew.
        QCOMPARE(builder.save(dir.path() + u'/'), qint64(150));
        QCOMPARE(readBytes(dir.filePath(u"4b9db0c0.ems"_s)), expected);
        QCOMPARE(filesBelow(dir.path()), QStringList{u"4b9db0c0.ems"_s});
    }

    void unpackExample()
    {
        Unpacking u;
        QVERIFY(u.copy(u"example.ems"_s, u"4b9db0c0.ems"_s));
        // unpackToSmil returns the SMIL file name. Part files are named package name, slide index
        // and extension, here 4b9db0c0 + 0 + .txt, all in temp.
        QCOMPARE(u.unpacker.unpackToSmil(u.package, &u.error), u"4b9db0c0.smil"_s);
        QVERIFY2(u.error.isEmpty(), qPrintable(u.error));
        QCOMPARE(u.unpacker.from(), u"0315"_s);
        QCOMPARE(u.unpacker.subject(), u"abc"_s);
        QCOMPARE(u.unpacker.fileList(), QStringList{u"4b9db0c00.txt"_s});
        QCOMPARE(filesBelow(u.program.path()), (QStringList{u"temp/4b9db0c0.smil"_s, u"temp/4b9db0c00.txt"_s}));
        // The part file holds abc exactly as given; the line break appears only when slides are
        // read.
        QCOMPARE(u.temp(u"4b9db0c00.txt"_s), QByteArray("abc"));
        QCOMPARE(u.temp(u"4b9db0c0.smil"_s), readBytes(DataDir + u"example.smil"_s));

        QVERIFY(SmilSlideReader::read(u.unpacker.tempFolder(), u"4b9db0c0.smil"_s, &u.slides, &u.error));
        QCOMPARE(u.slides.size(), 1);
        QCOMPARE(u.slides.at(0).duration, 5);
        QCOMPARE(u.slides.at(0).text, u"abc\r\n"_s);  // a text part read back ends with a line break
        QVERIFY(u.slides.at(0).pictureFile.isEmpty());

        // The file list grows with every unpack.
        QVERIFY(!u.unpacker.unpackToSmil(u.package).isEmpty());
        // The same name is now listed twice.
        QCOMPARE(u.unpacker.fileList().size(), 2);
    }

    // textRead is the text as read back: CR, LF and CRLF become CRLF, and one CRLF is added at the
    // end. An empty picture, sound or text adds no such part to the second slide.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("pictureName");
        QTest::addColumn<QString>("soundName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("textRead");
        QTest::newRow("empty sender") << QString() << u"abc"_s << 120 << QString() << QString() << u"abc"_s
                                      << u"abc\r\n"_s;
        QTest::newRow("0 seconds") << u"0315"_s << u"s"_s << 0 << QString() << QString() << u"x"_s << u"x\r\n"_s;
        QTest::newRow("chinese") << u"0315"_s << u"春节快乐"_s << 3 << QString() << QString() << u"中文abc"_s
                                 << u"中文abc\r\n"_s;
        QTest::newRow("line ends") << u"0315"_s << u"s"_s << 1 << QString() << QString() << u"a\nb\rc\r\n"_s
                                   << u"a\r\nb\r\nc\r\n"_s;
        QTest::newRow("upper-case picture") << u"0315"_s << u"s"_s << 7 << u"PHOTO.JPG"_s << QString() << QString()
                                            << QString();
        QTest::newRow("all parts") << u"0315"_s << u"s"_s << 2 << u"p.gif"_s << u"tune.mid"_s << u"t"_s << u"t\r\n"_s;
        QTest::newRow("video") << u"0315"_s << u"s"_s << 2 << u"clip.3gp"_s << u"voice.amr"_s << QString() << QString();
    }
    // A text-only first slide comes before the slide under test, so the row's slide is read at
    // index 1.
    void roundTrip()
    {
        QFETCH(QString, from);
        QFETCH(QString, subject);
        QFETCH(int, seconds);
        QFETCH(QString, pictureName);
        QFETCH(QString, soundName);
        QFETCH(QString, text);
        QFETCH(QString, textRead);
        QTemporaryDir program;
        QTemporaryDir source;
        // Part contents with every byte value, so nothing is lost on the way.
        QByteArray pictureBytes;
        // 7 is odd, so i * 7 modulo 256 takes every byte value once within the first 256 values of
        // i.
        for (int i = 0; i < 1000; ++i)
            pictureBytes.append(char(i * 7));
        // The length is given, so the embedded zero bytes are kept instead of ending the array.
        const QByteArray soundBytes("MThd\0\0\0\x06\xff", 9);
        MmsPackageBuilder builder;
        builder.setFrom(from);
        builder.setSubject(subject);
        const QString name = builder.begin();
        // A first slide with text only, then the one under test.
        int position = builder.addSlide(5);
        position = builder.addPart(position, u"first"_s, MmsPartKind::Text);
        position = builder.addSlide(seconds);
        // 5 bytes for first, the first slide's text.
        qint64 expectedSize = 5;
        if (!pictureName.isEmpty()) {
            QVERIFY(writeBytes(source.filePath(pictureName), pictureBytes));
            position = builder.addPart(position, source.filePath(pictureName), MmsPartKind::Picture);
            expectedSize += pictureBytes.size();
        }
        if (!soundName.isEmpty()) {
            QVERIFY(writeBytes(source.filePath(soundName), soundBytes));
            position = builder.addPart(position, source.filePath(soundName), MmsPartKind::Sound);
            expectedSize += soundBytes.size();
        }
        if (!text.isEmpty()) {
            position = builder.addPart(position, text, MmsPartKind::Text);
            expectedSize += Ansi::byteLength(text);
        }
        // addPart returns -1 on failure, as builderRefusesParts checks, so a positive position
        // means every part was taken.
        QVERIFY(position > 0);
        QCOMPARE(builder.realSize(), expectedSize);
        QVERIFY(builder.save(source.path()) > 0);
        const QByteArray package = readBytes(source.filePath(name + u".ems"_s));
        // Seconds are written as milliseconds: 120 gives 120000ms and 0 gives 0ms.
        QVERIFY(package.contains(QByteArray("<par dur=\"" + QByteArray::number(seconds * 1000) + "ms\">")));
        // An empty sender still writes an empty from element.
        if (from.isEmpty())
            QVERIFY(package.contains("\r\n<from></from>\r\n"));

        MmsPackageUnpacker unpacker(program.path());
        QList<MmsSlide> slides;
        QString error;
        // unpackSlides writes the part files and the SMIL, then reads the slides back from them.
        QVERIFY2(unpacker.unpackSlides(source.filePath(name + u".ems"_s), &slides, &error), qPrintable(error));
        QCOMPARE(unpacker.from(), from);
        QCOMPARE(unpacker.subject(), subject);
        QCOMPARE(slides.size(), 2);
        QCOMPARE(slides.at(0).text, u"first\r\n"_s);
        const MmsSlide &slide = slides.at(1);
        QCOMPARE(slide.duration, seconds);
        QCOMPARE(slide.text, textRead);
        const QString temp = unpacker.tempFolder();
        // A picture of the second slide is named with slide index 1 and keeps the source's
        // extension in its own case, so PHOTO.JPG gives .JPG.
        if (pictureName.isEmpty()) {
            QVERIFY(slide.pictureFile.isEmpty());
        } else {
            // The part keeps the extension as the file name spells it.
            QCOMPARE(slide.pictureFile, temp + name + u'1' + pictureName.mid(pictureName.lastIndexOf(u'.')));
            QCOMPARE(readBytes(slide.pictureFile), pictureBytes);
        }
        if (soundName.isEmpty())
            QVERIFY(slide.soundFile.isEmpty());
        else
            QCOMPARE(readBytes(slide.soundFile), soundBytes);
    }

    // Unpacking, reading and building again adds a line break to each text part once; after
    // that the package stays the same.
    void rebuildIsStable()
    {
        QTemporaryDir program;
        QTemporaryDir source;
        const QString first = source.filePath(u"first.ems"_s);
        QVERIFY(QFile::copy(DataDir + u"example.ems"_s, first));
        // Unpacks a package, builds a new one from the read slides' durations and texts only,
        // writes it under name and returns its text. Returns an empty array if unpacking fails.
        auto rebuild = [&](const QString &path, const QString &name) {
            MmsPackageUnpacker unpacker(program.path());
            QList<MmsSlide> slides;
            QString error;
            if (!unpacker.unpackSlides(path, &slides, &error))
                return QByteArray();
            MmsPackageBuilder builder;
            builder.setFrom(unpacker.from());
            builder.setSubject(unpacker.subject());
            builder.begin();
            for (const MmsSlide &s : slides)
                builder.addPart(builder.addSlide(s.duration), s.text, MmsPartKind::Text);
            const QByteArray text = builder.packageText();
            writeBytes(source.filePath(name), text);
            return text;
        };
        const QByteArray second = rebuild(first, u"second.ems"_s);
        QVERIFY(second.contains("<text src=\".txt\">YWJjDQo=</text>"));  // "abc\r\n"
        // abc becomes abc\r\n: its 3 bytes are YWJj in Base64 and the 5 bytes are YWJjDQo=, four
        // characters more.
        QCOMPARE(second.size(), readBytes(first).size() + 4);
        // A third pass gives the same text, since a text already ending in a line break gets no
        // second one, as slideText's rows show.
        QCOMPARE(rebuild(source.filePath(u"second.ems"_s), u"third.ems"_s), second);
    }

    // Decoding is strict: the length must be a multiple of four, only A-Z, a-z, 0-9, + and / are
    // allowed, and = may only end the last group as its last one or two characters. A wrong length
    // gives the uneven message and any other fault gives the invalid one. YWJj\r\n is six
    // characters long, so it reports the length.
    void base64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << true << QByteArray() << QString();
        QTest::newRow("one byte") << QByteArray("YQ==") << true << QByteArray("a") << QString();
        QTest::newRow("two bytes") << QByteArray("YWI=") << true << QByteArray("ab") << QString();
        QTest::newRow("three bytes") << QByteArray("YWJj") << true << QByteArray("abc") << QString();
        QTest::newRow("all of the alphabet") << QByteArray("+/+/") << true << QByteArray("\xfb\xff\xbf") << QString();
        const QString uneven = u"Uneven size in DecodeToStream."_s;
        const QString invalid = u"Invalid character in Base64 text."_s;
        // YQ lacks its fill and YWJjZ has one character too many; both are length faults.
        QTest::newRow("fill missing") << QByteArray("YQ") << false << QByteArray() << uneven;
        QTest::newRow("one too many") << QByteArray("YWJjZ") << false << QByteArray() << uneven;
        QTest::newRow("line break") << QByteArray("YWJj\r\n") << false << QByteArray() << uneven;
        QTest::newRow("star") << QByteArray("YW*j") << false << QByteArray() << invalid;
        QTest::newRow("blank") << QByteArray("YW j") << false << QByteArray() << invalid;
        QTest::newRow("url alphabet") << QByteArray("-_-_") << false << QByteArray() << invalid;
        // A byte above 127 is outside the alphabet.
        QTest::newRow("high byte") << QByteArray("YW\xc3\xa9") << false << QByteArray() << invalid;
        QTest::newRow("fill inside") << QByteArray("YQ==YWJj") << false << QByteArray() << invalid;
        QTest::newRow("fill third only") << QByteArray("YW=j") << false << QByteArray() << invalid;
        QTest::newRow("three fills") << QByteArray("Y===") << false << QByteArray() << invalid;
        QTest::newRow("only fills") << QByteArray("====") << false << QByteArray() << invalid;
    }
    void base64()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // Filled beforehand, so a failed decode can be shown to leave the output alone.
        QByteArray decoded("untouched");
        QString message;
        QCOMPARE(MmsPackageFormat::decodeBase64(text, &decoded, &message), ok);
        QCOMPARE(message, error);
        QCOMPARE(decoded, ok ? bytes : QByteArray("untouched"));
        if (ok)
            QCOMPARE(MmsPackageFormat::encodeBase64(bytes), text);
    }

    // A 100000-byte picture goes into the package as one Base64 line with no breaks inside, even
    // without a sender or subject set.
    void longPartIsOneLine()
    {
        QTemporaryDir dir;
        const QByteArray big(100000, 'x');
        QVERIFY(writeBytes(dir.filePath(u"big.jpg"_s), big));
        MmsPackageBuilder builder;
        builder.begin();
        QVERIFY(builder.addPart(builder.addSlide(1), dir.filePath(u"big.jpg"_s), MmsPartKind::Picture) > 0);
        const QList<QByteArray> lines = builder.packageText().split('\n');
        // Split on \n, pieces 0 to 8 are package64, from, subject, body, par, img, /par, /body and
        // /package64, each ending in \r, and piece 9 is the empty rest after the last break.
        QCOMPARE(lines.size(), 10);  // nine lines and the end
        QCOMPARE(lines.at(5), "<img src=\".jpg\">" + big.toBase64() + "</img>\r");
    }

    // Damaged and hostile packages are refused whole: no part file, no SMIL, nothing anywhere.
    void refusedPackages_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("error");
        // An empty error accepts whatever message the XML reader gives.
        QTest::newRow("not well-formed") << u"broken_not_xml.ems"_s << QString();
        QTest::newRow("document type") << u"broken_doctype.ems"_s << u"Document type declaration in package."_s;
        QTest::newRow("uneven Base64") << u"broken_uneven_base64.ems"_s << u"Uneven size in DecodeToStream."_s;
        QTest::newRow("Base64 alphabet") << u"broken_alphabet.ems"_s << u"Invalid character in Base64 text."_s;
        QTest::newRow("fill inside") << u"broken_fill_inside.ems"_s << u"Invalid character in Base64 text."_s;
        QTest::newRow("subject Base64") << u"broken_subject_base64.ems"_s << u"Uneven size in DecodeToStream."_s;
        // A fault in the second slide still refuses the whole package; nothing from the first
        // slide is kept.
        QTest::newRow("second slide broken") << u"broken_second_slide.ems"_s << u"Uneven size in DecodeToStream."_s;
        QTest::newRow("src /../../x") << u"hostile_src_up.ems"_s << u"Unsafe part name in package."_s;
        QTest::newRow("src ../x") << u"hostile_src_dots.ems"_s << u"Unsafe part name in package."_s;
        QTest::newRow("src too long") << u"hostile_src_long.ems"_s << u"Unsafe part name in package."_s;
        QTest::newRow("src missing") << u"hostile_src_missing.ems"_s << u"Unsafe part name in package."_s;
    }
    void refusedPackages()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, error);
        // The program folder sits two levels down, so a name climbing out would land in view.
        QTemporaryDir sandbox;
        const QString program = sandbox.filePath(u"a/program"_s);
        QVERIFY(QDir().mkpath(program));
        QVERIFY(QFile::copy(DataDir + fixture, sandbox.filePath(u"pkg.ems"_s)));
        MmsPackageUnpacker unpacker(program);
        QString message;
        QVERIFY(unpacker.unpackToSmil(sandbox.filePath(u"pkg.ems"_s), &message).isEmpty());
        if (error.isEmpty())
            QVERIFY(!message.isEmpty());  // the parser's own words
        else
            QCOMPARE(message, error);
        // Prefilled with one slide to show that a refused unpack leaves the list as it was.
        QList<MmsSlide> slides{MmsSlide()};
        QString again;
        QVERIFY(!unpacker.unpackSlides(sandbox.filePath(u"pkg.ems"_s), &slides, &again));
        // Both ways in refuse with the same message.
        QCOMPARE(again, message);
        QCOMPARE(slides.size(), 1);  // untouched
        // Nothing is written anywhere in the sandbox, the folder above program included, and the
        // unpacker keeps no file list or subject.
        QCOMPARE(filesBelow(sandbox.path()), QStringList{u"pkg.ems"_s});
        QVERIFY(unpacker.fileList().isEmpty());
        QVERIFY(unpacker.subject().isEmpty());
    }

    void tooLarge()
    {
        QTemporaryDir dir;
        QFile big(dir.filePath(u"big.ems"_s));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // resize makes the file one byte over the limit without writing its contents.
        QVERIFY(big.resize(MmsPackageFormat::MaxPackageBytes + 1));
        big.close();
        MmsPackageUnpacker unpacker(dir.path());
        QString error;
        QVERIFY(unpacker.unpackToSmil(big.fileName(), &error).isEmpty());
        // Refused before it is read, naming the file and the limit.
        QVERIFY2(error.contains(QDir::toNativeSeparators(big.fileName())) && error.contains(u"64 MB"_s),
                 qPrintable(error));
        // Not even the temp folder is made.
        QVERIFY(!QFileInfo::exists(dir.filePath(u"temp"_s)));
        // parse checks the size too, here with a null content pointer.
        QVERIFY(!MmsPackageUnpacker::parse(QByteArray(MmsPackageFormat::MaxPackageBytes + 1, ' '), nullptr, &error));
        QCOMPARE(error, u"Package too large."_s);
    }

    // The duration text goes to the SMIL unchanged; reading the slides refuses it, and the
    // routine that does both refuses before writing anything.
    void badDuration()
    {
        Unpacking u;
        QVERIFY(u.copy(u"bad_duration.ems"_s, u"4b9db0c0.ems"_s));
        QVERIFY(!u.unpackSlides());
        QCOMPARE(u.error, u"Invalid slide duration."_s);
        QVERIFY(filesBelow(u.program.path()).isEmpty());

        QCOMPARE(u.unpacker.unpackToSmil(u.package, &u.error), u"4b9db0c0.smil"_s);
        QVERIFY(u.temp(u"4b9db0c0.smil"_s)
                    .contains("\r\n  <par dur=\"5s\">\r\n <text src=\"4b9db0c01.txt\" region=\"Text\"/>\r\n"));
        QVERIFY(!SmilSlideReader::read(u.unpacker.tempFolder(), u"4b9db0c0.smil"_s, &u.slides, &u.error));
        QCOMPARE(u.error, u"Invalid slide duration."_s);
        QVERIFY(u.slides.isEmpty());
    }

    // Only ASCII digits followed by ms are taken, with no sign, blank or fraction. Milliseconds
    // are cut down to whole seconds, 1500 to 1 and 999 to 0, and the result must fit an int:
    // 2147483647999 ms is 2147483647 seconds, while 2147483648000 ms is one second more and
    // refused.
    void durations_data()
    {
        QTest::addColumn<QString>("dur");
        QTest::addColumn<int>("seconds");  // -1: refused
        QTest::newRow("120000ms") << u"120000ms"_s << 120;
        QTest::newRow("1500ms") << u"1500ms"_s << 1;
        QTest::newRow("0ms") << u"0ms"_s << 0;
        QTest::newRow("999ms") << u"999ms"_s << 0;
        QTest::newRow("leading zero") << u"05000ms"_s << 5;
        QTest::newRow("largest") << u"2147483647999ms"_s << 2147483647;
        QTest::newRow("too large") << u"2147483648000ms"_s << -1;
        QTest::newRow("huge") << u"99999999999999999999999ms"_s << -1;
        QTest::newRow("seconds") << u"5s"_s << -1;
        QTest::newRow("no unit") << u"5000"_s << -1;
        QTest::newRow("only unit") << u"ms"_s << -1;
        QTest::newRow("negative") << u"-5000ms"_s << -1;
        QTest::newRow("plus") << u"+5000ms"_s << -1;
        QTest::newRow("blank before") << u" 5000ms"_s << -1;
        QTest::newRow("fraction") << u"1.5ms"_s << -1;
        QTest::newRow("arabic-indic digits") << u"٥ms"_s << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void durations()
    {
        QFETCH(QString, dur);
        QFETCH(int, seconds);
        QTemporaryDir temp;
        // A minimal SMIL of one slide with no parts; the duration is escaped so any text stays
        // inside its attribute.
        const QByteArray smil = "<smil>\r\n<head/>\r\n<body>\r\n  <par dur=\""
                                + MmsPackageFormat::escapeAttribute(dur).toUtf8() + "\">\r\n </par>\r\n</body>\r\n</smil>\r\n";
        QList<MmsSlide> slides;
        QString error;
        // readText reads SMIL from memory and resolves part names against the folder given, with
        // its trailing separator.
        const bool ok = SmilSlideReader::readText(smil, temp.path() + u'/', &slides, &error);
        QCOMPARE(ok, seconds >= 0);
        if (ok) {
            QCOMPARE(slides.size(), 1);
            QCOMPARE(slides.at(0).duration, seconds);
            // A slide with no parts reads as empty.
            QVERIFY(slides.at(0).isEmpty());
        } else {
            QCOMPARE(error, u"Invalid slide duration."_s);
        }
    }

    // Names in the SMIL file are escaped, and the file reads back.
    void escapedNames()
    {
        Unpacking u;
        QVERIFY(u.copy(u"example.ems"_s, u"a&b \"中\".ems"_s));
        QVERIFY2(u.unpackSlides(), qPrintable(u.error));
        const QByteArray smil = u.temp(u"a&b \"中\".smil"_s);
        // & and " in the package name are written as &amp; and &quot; in the src attribute.
        QVERIFY(smil.contains(u" <text src=\"a&amp;b &quot;中&quot;0.txt\" region=\"Text\"/>\r\n"_s.toUtf8()));
        QVERIFY(smil.startsWith(readBytes(DataDir + u"example.smil"_s).left(300)));  // fixed lines unchanged
        QCOMPARE(u.slides.size(), 1);
        QCOMPARE(u.slides.at(0).text, u"abc\r\n"_s);
    }

    // The first occurrence of the extension goes; a name with a backslash is refused.
    void unpackNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("smilName");
        QTest::newRow("plain") << u"4b9db0c0.ems"_s << u"4b9db0c0.smil"_s;
        QTest::newRow("extension twice") << u"a.ems.ems"_s << u"a.ems.smil"_s;
        QTest::newRow("other extension") << u"pkg.txt"_s << u"pkg.smil"_s;
        // Without an extension, .smil is appended to the whole name.
        QTest::newRow("no extension") << u"pkg"_s << u"pkg.smil"_s;
        QTest::newRow("backslash") << u"..\\..\\x.ems"_s << QString();
    }
    void unpackNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, smilName);
        QTemporaryDir sandbox;
        const QString program = sandbox.filePath(u"p"_s);
        QVERIFY(writeBytes(sandbox.filePath(u"in/"_s + fileName), readBytes(DataDir + u"example.ems"_s)));
        MmsPackageUnpacker unpacker(program);
        QString error;
        QCOMPARE(unpacker.unpackToSmil(sandbox.filePath(u"in/"_s + fileName), &error), smilName);
        if (smilName.isEmpty()) {
            QCOMPARE(error, u"Unsafe part name in package."_s);
            // Only the input file exists; the program folder is not even created.
            QCOMPARE(filesBelow(sandbox.path()), QStringList{u"in/"_s + fileName});
        } else {
            QVERIFY(QFileInfo::exists(program + u"/temp/"_s + smilName));
        }
    }

    // Elements the reader does not know are passed over. The fixture still gives one slide of two
    // seconds with its text and subject, and only the SMIL and one text file are written.
    void unknownElementsSkipped()
    {
        Unpacking u;
        QVERIFY(u.copy(u"unknown_elements.ems"_s, u"u.ems"_s));
        QVERIFY2(u.unpackSlides(), qPrintable(u.error));
        QCOMPARE(filesBelow(u.program.path()), (QStringList{u"temp/u.smil"_s, u"temp/u0.txt"_s}));
        QCOMPARE(u.slides.size(), 1);
        QCOMPARE(u.slides.at(0).duration, 2);
        QCOMPARE(u.slides.at(0).text, u"abc\r\n"_s);
        QCOMPARE(u.unpacker.subject(), u"abc"_s);
    }

    void noBody()
    {
        Unpacking u;
        QVERIFY(u.copy(u"no_body.ems"_s, u"n.ems"_s));
        // A slide put in beforehand must be gone, because a successful read replaces the list,
        // here with nothing. The SMIL still gets an empty body.
        u.slides.append(MmsSlide());
        QVERIFY2(u.unpackSlides(), qPrintable(u.error));
        QVERIFY(u.slides.isEmpty());
        QVERIFY(u.temp(u"n.smil"_s).endsWith("<body>\r\n</body>\r\n</smil>\r\n"));
    }

    // The fixture has no sender and two slides. Extensions keep their case, and 1500ms reads as 1
    // second.
    void twoSlidesFixture()
    {
        Unpacking u;
        QVERIFY(u.copy(u"two_slides.ems"_s, u"4b9db0c0.ems"_s));
        QVERIFY2(u.unpackSlides(), qPrintable(u.error));
        QCOMPARE(u.unpacker.from(), QString());
        QCOMPARE(u.unpacker.subject(), u"主题"_s);
        const QList<MmsSlide> &slides = u.slides;
        QCOMPARE(slides.size(), 2);
        const QString temp = u.unpacker.tempFolder();
        QCOMPARE(slides.at(0).duration, 120);
        QCOMPARE(slides.at(0).pictureFile, temp + u"4b9db0c00.JPG"_s);
        QCOMPARE(slides.at(0).soundFile, temp + u"4b9db0c00.mid"_s);
        QCOMPARE(slides.at(0).text, u"中文abc\r\n第二行\r\n"_s);
        QCOMPARE(slides.at(1).duration, 1);
        QCOMPARE(slides.at(1).pictureFile, temp + u"4b9db0c01.3gp"_s);  // a video reads as the picture
        QCOMPARE(u.unpacker.fileList(), (QStringList{u"4b9db0c00.JPG"_s, u"4b9db0c00.mid"_s, u"4b9db0c00.txt"_s,
                                                   u"4b9db0c01.3gp"_s}));
        // The SMIL keeps the durations as the package spells them, 120000ms and 1500ms.
        QVERIFY(u.temp(u"4b9db0c0.smil"_s).contains("  <par dur=\"120000ms\">\r\n <img src=\"4b9db0c00.JPG\" region=\"Image\"/>\r\n"
                              " <audio src=\"4b9db0c00.mid\"/>\r\n <text src=\"4b9db0c00.txt\" region=\"Text\"/>\r\n"
                              " </par>\r\n  <par dur=\"1500ms\">\r\n <img src=\"4b9db0c01.3gp\" region=\"Image\"/>\r\n"));
    }

    // A package asks for no more work than the editor could have made: more slides or parts, or
    // deeper nesting, is refused before anything is written (a refused 20,000-slide package once
    // wrote 20,001 files, each synced, and 3,000,000 empty slides took 500 MB).
    void unboundedPackagesRefused_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("error");
        const QList<QByteArray> one{"text"};
        const QString slides = u"最大不能超过15帧!"_s;
        // Fifteen slides go through, as largestEditablePackage shows, so sixteen is the first
        // count refused.
        QTest::newRow("16 slides") << generatedPackage(16, one) << slides;
        QTest::newRow("20,000 one-text slides") << generatedPackage(20000, one) << slides;
        // 3,000,000 copies of the 8 bytes <par/>\r\n make 24,000,000 bytes, and the expected
        // message is the slide limit's.
        QByteArray empty = "<package64><body>" + QByteArray("<par/>\r\n").repeated(3000000) + "</body></package64>";
        QTest::newRow("3,000,000 empty slides") << empty << slides;
        // Four parts in one slide are refused; three go through in largestEditablePackage.
        QTest::newRow("four parts in a slide") << generatedPackage(1, {"img", "audio", "text", "video"})
                                               << u"Too many parts in one slide."_s;
        QTest::newRow("part nested 100,000 deep") << generatedPackage(1, one, nestedElements("x", 100000))
                                                  << u"Package nested too deeply."_s;
        QByteArray skipped = generatedPackage(1, one);
        // The deep nesting sits in an element outside the body that the reader passes over; the
        // depth limit still applies to it.
        skipped.replace("<body>", QByteArray("<extra>" + nestedElements("x", 100000) + "</extra><body>"));
        QTest::newRow("skipped element nested 100,000 deep") << skipped << u"Package nested too deeply."_s;
        // A document type's entity used a thousand times in the subject stands for four million
        // characters; an element of countless attributes costs their square to parse.
        QByteArray entity = generatedPackage(1, one);
        entity.replace("<package64>",
                       QByteArray(HostileXml::doctype("package64") + "<package64><subject>" + HostileXml::entityUses() +
                                  "</subject>"));
        QTest::newRow("document type with an entity") << entity << u"Document type declaration in package."_s;
        QByteArray attributes = generatedPackage(1, one);
        attributes.replace("<body>", QByteArray("<body" + HostileXml::attributes(100000) + ">"));
        // The expected message comes from XmlLimits itself.
        QTest::newRow("a body of a hundred thousand attributes") << attributes << XmlLimits::tooManyAttributesText();
    }
    void unboundedPackagesRefused()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, error);
        QString message;
        // parse is checked first on the bytes, with no content to fill.
        QVERIFY(!MmsPackageUnpacker::parse(package, nullptr, &message));
        QCOMPARE(message, error);

        QTemporaryDir sandbox;
        const QString program = sandbox.filePath(u"program"_s);
        QVERIFY(writeBytes(sandbox.filePath(u"pkg.ems"_s), package));
        MmsPackageUnpacker unpacker(program);
        QList<MmsSlide> slides{MmsSlide()};
        message.clear();
        // Then through a file: the same message, the list left alone and no file beside the
        // package.
        QVERIFY(!unpacker.unpackSlides(sandbox.filePath(u"pkg.ems"_s), &slides, &message));
        QCOMPARE(message, error);
        QCOMPARE(slides.size(), 1);
        QCOMPARE(filesBelow(sandbox.path()), QStringList{u"pkg.ems"_s});
    }

    // What the editor can make goes through: fifteen slides of a picture, a sound and a text.
    void largestEditablePackage()
    {
        Unpacking u;
        // The package file is written directly and package is set by hand, instead of copying a
        // fixture.
        QVERIFY(writeBytes(u.source.filePath(u"full.ems"_s), generatedPackage(15, {"img", "audio", "text"})));
        u.package = u.source.filePath(u"full.ems"_s);
        QVERIFY2(u.unpackSlides(), qPrintable(u.error));
        QCOMPARE(u.slides.size(), 15);
        QCOMPARE(u.slides.at(14).text, u"abc\r\n"_s);
        // 15 slides of three parts give 45 part files, plus the SMIL file, so 46 written paths.
        QCOMPARE(u.unpacker.writtenPaths().size(), 15 * 3 + 1);
        QCOMPARE(filesBelow(u.program.path()).size(), 15 * 3 + 1);
        // Every written path lies under the temp folder.
        for (const QString &path : u.unpacker.writtenPaths())
            QVERIFY(path.startsWith(u.unpacker.tempFolder()));
    }

    // A package that cannot be written whole leaves none of its files.
    void failedWriteLeavesNothing()
    {
        Unpacking u;
        QVERIFY(writeBytes(u.source.filePath(u"w.ems"_s), generatedPackage(3, {"img", "text"})));
        u.package = u.source.filePath(u"w.ems"_s);
        // The second slide's text cannot be written: a folder stands at its name.
        QVERIFY(QDir().mkpath(u.unpacker.tempFolder() + u"w1.txt"_s));
        QVERIFY(!u.unpackSlides());
        QVERIFY(!u.error.isEmpty());
        // filesBelow lists files only, so the blocking folder itself does not show; every file
        // written before the failure has been removed.
        QCOMPARE(filesBelow(u.program.path()), QStringList());
        QVERIFY(u.unpacker.fileList().isEmpty());
    }

    // Unpacked files stay while anyone shows them and go with the last holder; the start-up
    // clears what a run kept to its end, and only the temp folder.
    void unpackedFilesGoWithTheirLastHolder()
    {
        Unpacking u;
        QVERIFY(u.copy(u"two_slides.ems"_s, u"4b9db0c0.ems"_s));
        QVERIFY2(u.unpackSlides(), qPrintable(u.error));
        const QStringList paths = u.unpacker.writtenPaths();
        // Four part files and the SMIL file.
        QCOMPARE(paths.size(), 5);
        // The first holder sits in a unique_ptr, so reset can release it at a chosen point.
        auto first = std::make_unique<MmsPackageFormat::UnpackedFiles>(paths);
        {
            // The same package unpacked again for another window: the same names.
            MmsPackageUnpacker again(u.program.path());
            QList<MmsSlide> slides;
            QVERIFY(again.unpackSlides(u.package, &slides));
            // Unpacking again writes the same paths, which now have two holders.
            QCOMPARE(again.writtenPaths(), paths);
            MmsPackageFormat::UnpackedFiles second(again.writtenPaths());
            QCOMPARE(MmsPackageFormat::UnpackedFiles::holders(paths.first()), 2);
        }
        // The second holder is gone at the end of the block, but the files stay while the first
        // still holds them.
        for (const QString &path : paths)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // Releasing the last holder removes the files and leaves the count at 0.
        first.reset();
        QCOMPARE(filesBelow(u.program.path()), QStringList());
        QCOMPARE(MmsPackageFormat::UnpackedFiles::holders(paths.first()), 0);

        QVERIFY(u.unpackSlides());
        QVERIFY(writeBytes(MmsPackageFormat::workFolder(u.program.path()) + u"kept.ems"_s, "x"));
        // removeTempFiles clears the temp folder only: the fresh unpack's files go and
        // work/kept.ems stays.
        MmsPackageFormat::removeTempFiles(u.program.path());
        QCOMPARE(filesBelow(u.program.path()), QStringList{u"work/kept.ems"_s});
    }

    // A SMIL file in the temp folder may have been changed by hand: names in it never lead out.
    void smilReaderRefuses_data()
    {
        QTest::addColumn<QByteArray>("smil");
        QTest::addColumn<QString>("error");
        // Each row wraps its part in one slide of 1000ms, a duration that reads.
        const QByteArray head = "<smil><head/><body><par dur=\"1000ms\">";
        const QByteArray tail = "</par></body></smil>";
        const QString unsafe = u"Unsafe part name in package."_s;
        QTest::newRow("text up") << head + "<text src=\"../secret\"/>" + tail << unsafe;
        QTest::newRow("picture absolute") << head + "<img src=\"/etc/passwd\"/>" + tail << unsafe;
        QTest::newRow("sound backslash") << head + "<audio src=\"..\\x\"/>" + tail << unsafe;
        QTest::newRow("text dot dot") << head + "<text src=\"..\"/>" + tail << unsafe;
        QTest::newRow("text without src") << head + "<text/>" + tail << unsafe;
        // A safe name whose file is missing is refused with whatever message the reader gives.
        QTest::newRow("text missing") << head + "<text src=\"gone.txt\"/>" + tail << QString();
        // A par without dur gets no default and is refused.
        QTest::newRow("no attribute") << QByteArray("<smil><head/><body><par/></body></smil>") << u"Invalid slide duration."_s;
        QTest::newRow("no body") << QByteArray("<smil><head/></smil>") << u"Not a slide presentation."_s;
        // Empty input is refused with the XML reader's own message.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("doctype") << "<!DOCTYPE smil>" + head + tail << u"Document type declaration in package."_s;
        QTest::newRow("a slide of a hundred thousand attributes")
            << QByteArray(head).replace("<par ", QByteArray("<par" + HostileXml::attributes(100000) + " ")) + tail
            << XmlLimits::tooManyAttributesText();
        // No more than a package may hold, and no nesting without end.
        QTest::newRow("16 slides") << "<smil><head/><body>" + QByteArray("<par dur=\"1000ms\"/>").repeated(16)
                                          + "</body></smil>"
                                   << u"最大不能超过15帧!"_s;
        QTest::newRow("four parts") << head + QByteArray("<img src=\"a.jpg\"/>").repeated(4) + tail
                                    << u"Too many parts in one slide."_s;
        QTest::newRow("head nested 100,000 deep")
            << "<smil><head>" + nestedElements("x", 100000) + "</head><body/></smil>" << u"Package nested too deeply."_s;
        QTest::newRow("part nested 100,000 deep")
            << head + "<img src=\"a.jpg\">" + nestedElements("x", 100000) + "</img>" + tail
            << u"Package nested too deeply."_s;
    }
    void smilReaderRefuses()
    {
        QFETCH(QByteArray, smil);
        QFETCH(QString, error);
        QTemporaryDir temp;
        // One slide beforehand, to show that a refusal leaves the list as it was.
        QList<MmsSlide> slides{MmsSlide()};
        QString message;
        QVERIFY(!SmilSlideReader::readText(smil, temp.path() + u'/', &slides, &message));
        if (error.isEmpty())
            QVERIFY(!message.isEmpty());
        else
            QCOMPARE(message, error);
        QCOMPARE(slides.size(), 1);
    }

    // CR, LF and CRLF each become CRLF, and CRLF is added at the end only when missing. Empty
    // bytes give empty text, and bytes in the local ANSI encoding are decoded from it.
    void slideText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("one line") << QByteArray("abc") << u"abc\r\n"_s;
        QTest::newRow("ends with break") << QByteArray("abc\r\n") << u"abc\r\n"_s;
        QTest::newRow("mixed breaks") << QByteArray("a\rb\nc\r\nd") << u"a\r\nb\r\nc\r\nd\r\n"_s;
        QTest::newRow("empty lines") << QByteArray("\n\r\n") << u"\r\n\r\n"_s;
        QTest::newRow("gbk") << Ansi::toAnsi(u"中文\n第二行"_s) << u"中文\r\n第二行\r\n"_s;
    }
    void slideText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(SmilSlideReader::slideText(bytes), text);
    }

    void builderRefusesParts_data()
    {
        QTest::addColumn<QString>("fileName");  // empty: the file does not exist
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << QString() << QString();
        // A part needs an extension of the kind accepted: none, the 12-letter jpegjpegjpeg or
        // Chinese letters are refused.
        QTest::newRow("no extension") << u"picture"_s << u"Unsafe part name in package."_s;
        QTest::newRow("long extension") << u"p.jpegjpegjpeg"_s << u"Unsafe part name in package."_s;
        QTest::newRow("chinese extension") << u"p.图片"_s << u"Unsafe part name in package."_s;
    }
    void builderRefusesParts()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName.isEmpty() ? u"gone.jpg"_s : fileName);
        if (!fileName.isEmpty())
            QVERIFY(writeBytes(path, "GIF89a"));
        MmsPackageBuilder builder;
        builder.begin();
        const int position = builder.addSlide(1);
        const QByteArray before = builder.packageText();
        QString message;
        // With a message pointer given, a refused part returns -1 and leaves the package text and
        // realSize untouched.
        QCOMPARE(builder.addPart(position, path, MmsPartKind::Picture, &message), -1);
        if (error.isEmpty())
            QVERIFY(!message.isEmpty());
        else
            QCOMPARE(message, error);
        QCOMPARE(builder.packageText(), before);
        QCOMPARE(builder.realSize(), qint64(0));
    }

    // Stored packages are copied to work/ under the file part of their name only.
    void workCopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");  // empty: refused
        QTest::newRow("plain") << u"4b9db0c0.ems"_s << u"work/4b9db0c0.ems"_s;
        QTest::newRow("climbing") << u"../x"_s << u"work/x"_s;
        QTest::newRow("climbing backslash") << u"..\\..\\x.ems"_s << u"work/x.ems"_s;
        QTest::newRow("absolute") << u"/etc/x.ems"_s << u"work/x.ems"_s;
        QTest::newRow("drive") << u"C:\\dir\\a.ems"_s << u"work/a.ems"_s;
        // A name whose file part is .., or is empty as in dir/ and the empty name, is refused with
        // nothing written.
        QTest::newRow("dot dot") << u".."_s << QString();
        QTest::newRow("folder only") << u"dir/"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void workCopy()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QTemporaryDir sandbox;
        const QString program = sandbox.filePath(u"a/b/program"_s);
        QVERIFY(QDir().mkpath(program));
        QString error;
        // The text is written with CRLF line ends and a final CRLF: <package64>\n</package64>
        // comes out as <package64>\r\n</package64>\r\n.
        const QString path = MmsPackageFormat::writeWorkCopy(program, name, "<package64>\n</package64>", &error);
        if (written.isEmpty()) {
            QVERIFY(path.isEmpty());
            QCOMPARE(error, u"Unsafe part name in package."_s);
            QVERIFY(filesBelow(sandbox.path()).isEmpty());
        } else {
            // Canonical paths are compared, so separators or dots in the two spellings do not
            // matter.
            QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(program + u'/' + written).canonicalFilePath());
            QCOMPARE(filesBelow(sandbox.path()), QStringList{u"a/b/program/"_s + written});
            QCOMPARE(readBytes(path), QByteArray("<package64>\r\n</package64>\r\n"));
        }
    }
};

// A main without a GUI application object, since none of these tests needs one.
QTEST_GUILESS_MAIN(TestMmsPackage)
#include "tst_mms_package.moc"
