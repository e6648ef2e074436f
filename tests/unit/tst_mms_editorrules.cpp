// The MMS editor's rules without its window: the phone view's picture box, the size line, the
// size limit and its refusal text, the advice line and the subject's length.
#include "MmsEditorRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace MmsEditorRules;

// Data-driven tests of the MmsEditorRules functions. Each *_data slot adds named rows of columns,
// and the slot of the same name without _data runs once per row, fetching those columns by name.
class TestMmsEditorRules : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function. sizeLine, overLimitMessage and packageFrom change the
    // default locale, so resetting it to C keeps that setting out of the next test's number
    // formatting.
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
    }

    // The rows fix a box 167 pixels square at (27, 123). Each side is capped at 167 on its own,
    // with no kept aspect ratio, and a narrower picture is centred: 100 wide gives 27 + (167 -
    // 100) / 2 = 27 + 33.5, rounded to even 34, so x is 61. Stretched is true only when a side was
    // capped. An unknown size or no picture gives the full width and a height of 0; a video gives
    // the whole box.
    void pictureBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("stretched");
        const int picture = int(PictureKind::Picture);
        QTest::newRow("100x50 keeps its size, centred") << picture << QSize(100, 50) << QRect(61, 123, 100, 50) << false;
        QTest::newRow("300x100 takes the width") << picture << QSize(300, 100) << QRect(27, 123, 167, 100) << true;
        QTest::newRow("wider and taller") << picture << QSize(400, 300) << QRect(27, 123, 167, 167) << true;
        QTest::newRow("taller only") << picture << QSize(100, 400) << QRect(61, 123, 100, 167) << true;
        // (167 - 98) / 2 = 34.5 goes to 34, (167 - 96) / 2 = 35.5 to 36: halves to even.
        QTest::newRow("half down to even") << picture << QSize(98, 10) << QRect(61, 123, 98, 10) << false;
        QTest::newRow("half up to even") << picture << QSize(96, 10) << QRect(63, 123, 96, 10) << false;
        QTest::newRow("exactly the box") << picture << QSize(167, 167) << QRect(27, 123, 167, 167) << false;
        QTest::newRow("size unknown") << picture << QSize() << QRect(27, 123, 167, 0) << false;
        QTest::newRow("video") << int(PictureKind::Video) << QSize() << QRect(27, 123, 167, 167) << true;
        QTest::newRow("no picture") << int(PictureKind::None) << QSize(100, 50) << QRect(27, 123, 167, 0) << false;
    }
    void pictureBox()
    {
        QFETCH(int, kind);
        QFETCH(QSize, natural);
        QFETCH(QRect, geometry);
        QFETCH(bool, stretched);
        QCOMPARE(pictureGeometry(PictureKind(kind), natural), geometry);
        QCOMPARE(pictureStretched(PictureKind(kind), natural), stretched);
    }

    // Only the extension counts, in any case: jpg and gif are pictures and 3gp is video, while
    // png, jpeg and a null path give None.
    void pictureKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::newRow("jpg") << u"/a/b.jpg"_s << int(PictureKind::Picture);
        QTest::newRow("JPG") << u"/a/B.JPG"_s << int(PictureKind::Picture);
        QTest::newRow("gif") << u"c.gif"_s << int(PictureKind::Picture);
        QTest::newRow("3gp") << u"c.3Gp"_s << int(PictureKind::Video);
        QTest::newRow("png") << u"c.png"_s << int(PictureKind::None);
        QTest::newRow("jpeg") << u"c.jpeg"_s << int(PictureKind::None);
        QTest::newRow("none") << QString() << int(PictureKind::None);
    }
    void pictureKinds()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QCOMPARE(int(pictureKind(path)), kind);
    }

    // The overload taking a path reads the size from the file. A truncated header or a missing
    // file falls back to the unknown-size box, 167 wide and 0 high. 40 by 30 centres at 27 + 63.5,
    // rounded to even 64, giving x = 91.
    void pictureBoxFromFile()
    {
        const QString dir = QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/pictures/"_s;
        QCOMPARE(pictureGeometry(dir + u"small_100x50.jpg"_s), QRect(61, 123, 100, 50));
        QCOMPARE(pictureGeometry(dir + u"wide_300x100.jpg"_s), QRect(27, 123, 167, 100));
        QCOMPARE(pictureGeometry(dir + u"small_40x30.gif"_s), QRect(91, 123, 40, 30));
        QCOMPARE(pictureGeometry(dir + u"truncated_header.jpg"_s), QRect(27, 123, 167, 0));
        QCOMPARE(pictureGeometry(dir + u"gone.jpg"_s), QRect(27, 123, 167, 0));
    }

    // Sizes are bytes divided by 1024 and shown in K with four decimals. The total gains one K
    // when there is a slide: 3584 bytes shows (3584 + 1024) / 1024 = 4.5000k and 1 byte shows 1025
    // / 1024 = 1.0010k, while the row with no slide shows 0.0000k. The same text is expected under
    // C, zh_CN and en_US.
    void sizeLine_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("pictures");
        QTest::addColumn<qint64>("sounds");
        QTest::addColumn<qint64>("texts");
        QTest::addColumn<QString>("text");
        QTest::newRow("one empty slide")
            << u"C"_s << 1 << 1 << qint64(0) << qint64(0) << qint64(0) << qint64(0)
            << u"第1帧/共1帧  彩信大小约为：1.0000k  图片/视频：0.0000k  铃声：0.0000k  文字：0.0000k"_s;
        QTest::newRow("no slide")
            << u"C"_s << 0 << 0 << qint64(0) << qint64(0) << qint64(0) << qint64(0)
            << u"第0帧/共0帧  彩信大小约为：0.0000k  图片/视频：0.0000k  铃声：0.0000k  文字：0.0000k"_s;
        QTest::newRow("parts, zh_CN")
            << u"zh_CN"_s << 2 << 3 << qint64(3584) << qint64(2048) << qint64(1024) << qint64(512)
            << u"第2帧/共3帧  彩信大小约为：4.5000k  图片/视频：2.0000k  铃声：1.0000k  文字：0.5000k"_s;
        QTest::newRow("four decimals, en_US")
            << u"en_US"_s << 1 << 1 << qint64(1) << qint64(0) << qint64(0) << qint64(1)
            << u"第1帧/共1帧  彩信大小约为：1.0010k  图片/视频：0.0000k  铃声：0.0000k  文字：0.0010k"_s;
    }
    void sizeLine()
    {
        QFETCH(QString, locale);
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(qint64, total);
        QFETCH(qint64, pictures);
        QFETCH(qint64, sounds);
        QFETCH(qint64, texts);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(MmsEditorRules::sizeLine(current, count, total, pictures, sounds, texts), text);
    }

    // overLimit takes the limit in K. 50176 bytes of parts comes to exactly 50 × 1024 = 51200 only
    // with the extra K seen in sizeLine, so it is not over and one byte more is. Even no parts is
    // over a limit of 0.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("parts");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("over");
        QTest::newRow("at the limit") << qint64(50176) << qint64(50) << false;
        QTest::newRow("one byte over") << qint64(50177) << qint64(50) << true;
        QTest::newRow("no limit known") << qint64(0) << qint64(0) << true;
    }
    void sizeLimit()
    {
        QFETCH(qint64, parts);
        QFETCH(qint64, limit);
        QFETCH(bool, over);
        QCOMPARE(overLimit(shownSize(parts), limit), over);
    }

    // kilobytesText divides by 1024 and keeps up to two decimals, dropping trailing zeros. 51201
    // gives 50.00098 and so 50; 51210 gives 50.0088 and so 50.01; 261 gives 0.2549 and so 0.25.
    void overLimitText_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("kilobytes");
        QTest::newRow("just over 50K") << qint64(51201) << u"50"_s;
        QTest::newRow("a half") << qint64(51712) << u"50.5"_s;
        QTest::newRow("two decimals") << qint64(51210) << u"50.01"_s;
        QTest::newRow("below a half rounds down") << qint64(261) << u"0.25"_s;
        QTest::newRow("trailing zero dropped") << qint64(25088) << u"24.5"_s;
        QTest::newRow("zero") << qint64(0) << u"0"_s;
    }
    void overLimitText()
    {
        QFETCH(qint64, size);
        QFETCH(QString, kilobytes);
        QCOMPARE(kilobytesText(size), kilobytes);
    }

    // The message holds the byte count, that count in K through kilobytesText, and the limit.
    void overLimitMessage()
    {
        QLocale::setDefault(QLocale(u"zh_CN"_s));
        QCOMPARE(MmsEditorRules::overLimitText(51201, 50),
                 u"生成的彩信文件大小为：51201字节(50K),超过 50K 不能发送,请重新编辑。"_s);
    }

    void halvesToEvenInKilobytes()
    {
        // 1024 * x.xx5 exactly: 0.125 K = 128 bytes gives 12.5 hundredths, even 12; 0.375 K = 384
        // bytes 37.5, even 38.
        QCOMPARE(kilobytesText(128), u"0.12"_s);
        QCOMPARE(kilobytesText(384), u"0.38"_s);
        // 129 bytes is 12.598 hundredths, past the half, so it goes up.
        QCOMPARE(kilobytesText(129), u"0.13"_s);
    }

    // Advice shows only when the text before a colon is exactly 108 or 116. 101, 1080, a text
    // without a colon, an empty text and a non-number all hide it.
    void sizeAdvice_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("shown");
        QTest::newRow("108") << u"108: x"_s << true;
        QTest::newRow("116") << u"116:彩信"_s << true;
        QTest::newRow("101") << u"101: x"_s << false;
        QTest::newRow("1080") << u"1080: x"_s << false;
        QTest::newRow("no colon") << u"108"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a number") << u"abc: x"_s << false;
    }
    void sizeAdvice()
    {
        QFETCH(QString, product);
        QFETCH(bool, shown);
        QCOMPARE(showsSizeAdvice(product), shown);
    }

    // Subject length is weighted: thirty Chinese characters make 90, so each counts 3, and an
    // ASCII character counts 1. fittedSubject drops every '|' and cuts what no longer fits in 90,
    // so 95 x's keep 90.
    void subject_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("length");
        const QString thirty = QString(30, QChar(0x4E2D));
        QTest::newRow("thirty Chinese characters fit") << thirty << thirty << 90;
        QTest::newRow("one more is cut") << thirty + u"a"_s << thirty << 90;
        QTest::newRow("a bar never stays") << u"a|b"_s << u"ab"_s << 2;
        QTest::newRow("ascii") << QString(95, u'x') << QString(90, u'x') << 90;
        // A character outside the basic plane goes whole.
        QTest::newRow("surrogate pair") << QString(88, u'x') + u"😀"_s << QString(88, u'x') << 88;
    }
    // Every row checks the fitted text, its weighted length and the length line built from that
    // length.
    void subject()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(int, length);
        QCOMPARE(fittedSubject(typed), kept);
        QCOMPARE(subjectLength(kept), length);
        QCOMPARE(subjectLengthText(kept), u"当前长度:%1字符; 最大长度:90字符"_s.arg(length));
    }

    // packageFrom gives the month and day as MMDD, whatever the time zone and default locale.
    void packageFrom_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << QByteArray("UTC") << u"C"_s;
        QTest::newRow("zh_CN in Shanghai") << QByteArray("Asia/Shanghai") << u"zh_CN"_s;
        QTest::newRow("en_US") << QByteArray("America/New_York") << u"en_US"_s;
    }
    void packageFrom()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, locale);
        // The old TZ is kept so the process zone goes back after the rows; tzset makes the C
        // library take up each change.
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(MmsEditorRules::packageFrom(QDate(2010, 3, 5)), u"0305"_s);
        QCOMPARE(MmsEditorRules::packageFrom(QDate(2026, 12, 31)), u"1231"_s);
        qputenv("TZ", oldZone);
        tzset();
    }
};

QTEST_MAIN(TestMmsEditorRules)
#include "tst_mms_editorrules.moc"
