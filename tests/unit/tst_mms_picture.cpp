// The picture loader of slides: JPEG through libjpeg with its warnings counted, GIF through Qt,
// sizes from the header, decodes scaled to their box, and damaged files refused.
#include "JpegImage.h"
#include "SlidePicture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

using namespace Qt::StringLiterals;

namespace {

QString picture(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/pictures/"_s + name;
}

bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A small real picture in one colour, written by libjpeg itself: YCbCr (4:2:0) from RGB, or
// Adobe CMYK with four full components.
QByteArray encodeJpeg(const QSize &size, bool cmyk, bool progressive)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = cmyk ? 4 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    QByteArray row(size.width() * cinfo.input_components, char(0x60));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW line = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// The same file with its frame header claiming another size: the scans stay those of the
// small picture, so only what the header makes the decoder set aside grows.
QByteArray withClaimedSize(QByteArray jpeg, const QSize &claimed)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = char(claimed.height() >> 8);
            jpeg[i + 6] = char(claimed.height() & 0xFF);
            jpeg[i + 7] = char(claimed.width() >> 8);
            jpeg[i + 8] = char(claimed.width() & 0xFF);
            return jpeg;
        }
    }
    return {};
}

} // namespace

class TestMmsPicture : public QObject
{
    Q_OBJECT

private slots:
    void naturalSize_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide jpeg") << u"wide_300x100.jpg"_s << QSize(300, 100);
        QTest::newRow("small jpeg") << u"small_100x50.jpg"_s << QSize(100, 50);
        QTest::newRow("grey jpeg") << u"gray_120x200.jpg"_s << QSize(120, 200);
        QTest::newRow("photo") << u"photo_2400x1600.jpg"_s << QSize(2400, 1600);
        // The header is whole; only the picture data is cut.
        QTest::newRow("truncated jpeg") << u"truncated.jpg"_s << QSize(300, 100);
        QTest::newRow("gif") << u"small_40x30.gif"_s << QSize(40, 30);
    }
    void naturalSize()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QSize read;
        QString error;
        QVERIFY2(SlidePicture::naturalSize(picture(file), &read, &error), qPrintable(error));
        QCOMPARE(read, size);
    }

    void brokenFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("words");
        // The decoders' reasons reach the windows in their language; a failed open gives the system's.
        QTest::addColumn<bool>("decoderReason");
        // libjpeg decodes a cut file "successfully" with grey rows and a warning.
        QTest::newRow("truncated jpeg") << u"truncated.jpg"_s << u"Premature end of JPEG file"_s << true;
        QTest::newRow("header cut") << u"truncated_header.jpg"_s << QString() << true;
        QTest::newRow("garbage after the marker") << u"garbage_after_soi.jpg"_s << QString() << true;
        QTest::newRow("empty") << u"empty.jpg"_s << QString() << true;
        QTest::newRow("text named .jpg") << u"not_a_picture.jpg"_s << QString() << true;
        QTest::newRow("missing") << u"gone.jpg"_s << QString() << false;
        QTest::newRow("gif cut in its header") << u"truncated.gif"_s << QString() << true;
    }
    void brokenFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, words);
        QFETCH(bool, decoderReason);
        QString error;
        QVERIFY(SlidePicture::load(picture(file), QSize(167, 167), &error).isNull());
        QVERIFY(!error.isEmpty());
        if (decoderReason)
            QVERIFY2(error.contains(QRegularExpression(u"[\\x{4e00}-\\x{9fff}]"_s)), qPrintable(error));
        if (!words.isEmpty())
            QVERIFY2(error.contains(words), qPrintable(error));
        // Whatever the box, and straight from the bytes too.
        QVERIFY(SlidePicture::load(picture(file), QSize(), nullptr).isNull());
        if (file.endsWith(u".jpg"_s)) {
            QFile f(picture(file));
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            QVERIFY(JpegImage::decode(bytes, QSize(70, 55)).isNull());
        }
    }

    void headerOfBrokenFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("header cut") << u"truncated_header.jpg"_s;
        QTest::newRow("empty") << u"empty.jpg"_s;
        QTest::newRow("text") << u"not_a_picture.jpg"_s;
        QTest::newRow("missing") << u"gone.jpg"_s;
    }
    void headerOfBrokenFiles()
    {
        QFETCH(QString, file);
        QSize size(1, 1);
        QString error;
        QVERIFY(!SlidePicture::naturalSize(picture(file), &size, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(size, QSize(1, 1));
    }

    void decodedToTheBox_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("size");
        QTest::newRow("photo into the phone view") << u"photo_2400x1600.jpg"_s << QSize(167, 167) << QSize(167, 111);
        QTest::newRow("photo into a thumbnail") << u"photo_2400x1600.jpg"_s << QSize(70, 55) << QSize(70, 46);
        QTest::newRow("photo at full size") << u"photo_2400x1600.jpg"_s << QSize() << QSize(2400, 1600);
        QTest::newRow("wide into the player") << u"wide_300x100.jpg"_s << QSize(105, 105) << QSize(105, 35);
        QTest::newRow("never enlarged") << u"small_100x50.jpg"_s << QSize(167, 167) << QSize(100, 50);
        QTest::newRow("grey") << u"gray_120x200.jpg"_s << QSize(70, 55) << QSize(33, 55);
        QTest::newRow("gif") << u"small_40x30.gif"_s << QSize(20, 20) << QSize(20, 15);
    }
    void decodedToTheBox()
    {
        QFETCH(QString, file);
        QFETCH(QSize, box);
        QFETCH(QSize, size);
        QString error;
        const QImage image = SlidePicture::load(picture(file), box, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), size);
    }

    void colours()
    {
        // The wide picture runs from red at the left to blue at the right.
        const QImage wide = JpegImage::read(picture(u"wide_300x100.jpg"_s), QSize());
        QVERIFY(near(wide.pixel(2, 2), qRgb(255, 0, 0), 40));
        QVERIFY(near(wide.pixel(297, 97), qRgb(0, 0, 255), 40));
        // Scaled through libjpeg's eighths and then to the box, the colours stay.
        const QImage photo = JpegImage::read(picture(u"photo_2400x1600.jpg"_s), QSize(167, 167));
        QVERIFY(near(photo.pixel(1, 1), qRgb(255, 255, 0), 40));
        QVERIFY(near(photo.pixel(165, 109), qRgb(255, 0, 255), 40));
        const QImage grey = JpegImage::read(picture(u"gray_120x200.jpg"_s), QSize());
        QCOMPARE(grey.format(), QImage::Format_Grayscale8);
        QVERIFY(near(grey.pixel(1, 1), qRgb(255, 255, 255)));
        const QImage gif = SlidePicture::load(picture(u"small_40x30.gif"_s), QSize());
        QVERIFY(near(gif.pixel(10, 10), qRgb(255, 128, 0), 2));
    }

    void whatASlideShows()
    {
        const QSize box(105, 105);
        QCOMPARE(SlidePicture::slideImage(QString(), box), SlidePicture::blankSlide(box).toImage());
        QCOMPARE(SlidePicture::slideImage(u"/nowhere/clip.3GP"_s, box), SlidePicture::videoMark(box).toImage());
        QVERIFY(SlidePicture::slideImage(picture(u"truncated.jpg"_s), box).isNull());
        QCOMPARE(SlidePicture::slideImage(picture(u"small_100x50.jpg"_s), box).size(), QSize(100, 50));
    }

    // A few KB whose header claims a huge frame must be refused before the decoder sets aside
    // memory for it: a progressive file keeps its coefficients for the whole frame, whatever
    // the box it is shown in.
    void hugeFrameRefused_data()
    {
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<bool>("cmyk");
        QTest::addColumn<bool>("progressive");
        QTest::newRow("progressive claiming 30000 x 30000") << QSize(30000, 30000) << false << true;
        QTest::newRow("baseline claiming 30000 x 30000") << QSize(30000, 30000) << false << false;
        QTest::newRow("progressive one pixel over the frame limit") << QSize(8193, 8192) << false << true;
        // Within the frame limit, but four full components need more than the decoder may take.
        QTest::newRow("progressive CMYK at the frame limit") << QSize(8192, 8192) << true << true;
    }
    void hugeFrameRefused()
    {
        QFETCH(QSize, claimed);
        QFETCH(bool, cmyk);
        QFETCH(bool, progressive);
        const QByteArray small = encodeJpeg(QSize(64, 48), cmyk, progressive);
        // The real picture decodes, so the refusal below is the claimed size alone.
        QString error;
        QVERIFY2(!JpegImage::decode(small, QSize(167, 167), &error).isNull(), qPrintable(error));
        const QByteArray huge = withClaimedSize(small, claimed);
        QVERIFY(!huge.isEmpty());
        QVERIFY(huge.size() < 4096);
        for (const QSize box : {QSize(167, 167), QSize(70, 55), QSize()}) {
            error.clear();
            QVERIFY(JpegImage::decode(huge, box, &error).isNull());
            QCOMPARE(error, u"图片过大，超出可读取的上限"_s);
        }
        // The header alone still tells what the file claims.
        QTemporaryDir dir;
        QFile file(dir.filePath(u"huge.jpg"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(huge) == huge.size());
        file.close();
        QSize size;
        QVERIFY(SlidePicture::naturalSize(file.fileName(), &size));
        QCOMPARE(size, claimed);
        QVERIFY(SlidePicture::load(file.fileName(), QSize(167, 167), &error).isNull());
        QCOMPARE(error, u"图片过大，超出可读取的上限"_s);
    }

    void jpegSignature()
    {
        QVERIFY(JpegImage::looksLikeJpeg(QByteArrayView("\xFF\xD8\xFF\xE0", 4)));
        QVERIFY(!JpegImage::looksLikeJpeg(QByteArrayView("\xFF\xD8", 2)));
        QVERIFY(!JpegImage::looksLikeJpeg(QByteArrayView("GIF89a")));
    }
};

QTEST_MAIN(TestMmsPicture)
#include "tst_mms_picture.moc"
