/*
 * Checks MD5HexOfString against fixed digests using Qt's data-driven testing. digest_data fills a
 * table of input text and expected lowercase hex, and digest runs once per row, fetching both
 * columns and comparing. The rows cover the standard vectors, lengths at the MD5 block edges,
 * Chinese text hashed over its GBK bytes, and blanks that must not be trimmed.
 */
#include "Md5.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstMd5 : public QObject
{
    Q_OBJECT
private slots:
    void digest_data();
    void digest();
};

void TstMd5::digest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    // RFC 1321, appendix A.5
    QTest::newRow("empty") << QString() << u"d41d8cd98f00b204e9800998ecf8427e"_s;
    QTest::newRow("a") << u"a"_s << u"0cc175b9c0f1b6a831c399e269772661"_s;
    QTest::newRow("abc") << u"abc"_s << u"900150983cd24fb0d6963f7d28e17f72"_s;
    QTest::newRow("message digest") << u"message digest"_s << u"f96b697d7cb7938d525a2f31aaf161d0"_s;
    QTest::newRow("alphabet") << u"abcdefghijklmnopqrstuvwxyz"_s << u"c3fcd3d76192e4007dfb496cca67e13b"_s;
    QTest::newRow("alphanumeric")
        << u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s
        << u"d174ab98d277d9f5a5611c2c9f419d9f"_s;
    QTest::newRow("eighty digits")
        << u"12345678901234567890123456789012345678901234567890123456789012345678901234567890"_s
        << u"57edf4a22be3c955ac49da2e2107b67a"_s;
    // Lengths around the padding and block boundaries.
    const QList<std::pair<int, QString>> lengths = {
        {55, u"ef1772b6dff9a122358552954ad0df65"_s}, {56, u"3b0c8ac703f828b04c6c197006d17218"_s},
        {63, u"b06521f39153d618550606be297466d5"_s}, {64, u"014842d480b571495a4a0363793f7367"_s},
        {65, u"c743a45e0d2e6a95cb859adae0248435"_s}, {1000, u"cabe45dcc9ae5b66ba86600cca6b8ba8"_s},
    };
    // Each pair becomes a row named like "55 x a", holding n copies of 'a'. 55 bytes plus the one
    // padding byte and the eight length bytes fill exactly one 64-byte block, so 56 is the
    // shortest text that spills into a second block, while 63, 64 and 65 sit on the edge of the
    // data block itself.
    for (const auto &[n, hex] : lengths)
        QTest::addRow("%d x a", n) << QString(n, u'a') << hex;
    // Over GBK bytes: two bytes per Chinese character, not UTF-8 or UTF-16.
    QTest::newRow("chinese gbk") << u"中文abc"_s << u"ebef11822aaf0ae4e960c880640587d2"_s;
    // Six Chinese characters, so twelve bytes under that encoding and no ASCII at all.
    QTest::newRow("chinese password") << u"短信平台密码"_s << u"5d64c3a57f23213930a4cb50882337fb"_s;
    // Nothing is trimmed before hashing.
    QTest::newRow("blanks kept") << u" abc "_s << u"01c9a8945abead949b46c77cf3245b8a"_s;
}

void TstMd5::digest()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(MD5HexOfString(text), hex);
}

QTEST_APPLESS_MAIN(TstMd5)
#include "tst_md5.moc"
