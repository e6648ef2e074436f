/*
 * Computes the MMS editor's derived values without any widget: where the phone view places a
 * slide's picture, the slide size line, the over-limit refusal with its kilobyte figure, whether
 * the size advice shows, and the subject's UTF-8 length and trimming. pictureGeometry(path) finds
 * the kind from the extension, reads a picture's size through SlidePicture, and hands both to the
 * kind-and-size overload. pictureStretched uses the same size tests to say whether that rectangle
 * scales the picture. No function keeps state between calls.
 */
#include "MmsEditorRules.h"

#include "SlidePicture.h"

#include <QDate>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace MmsEditorRules {

namespace {

// x / 2 rounded to the nearest integer, halves to even.
int halfToEven(int x)
{
    // Floor of x / 2 for either sign; for example, x = -3 gives -2 here, where plain integer
    // division would give -1.
    const int floorHalf = x >= 0 ? x / 2 : -((-x + 1) / 2);
    if (x % 2 == 0)
        return floorHalf;
    // An odd x lies halfway, so the even neighbour wins: x = 5 gives 2, x = 7 gives 4, and x = -3
    // stays at -2.
    return floorHalf % 2 == 0 ? floorHalf : floorHalf + 1;
}

QString kilobytes4(qint64 bytes)
{
    return QString::asprintf("%.4f", double(bytes) / 1024.0);
}

} // namespace

PictureKind pictureKind(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Checked after the suffix is read; an empty path has an empty suffix anyway, so the order
    // does not change the result.
    if (path.isEmpty())
        return PictureKind::None;
    if (suffix == u"gif"_s || suffix == u"jpg"_s)
        return PictureKind::Picture;
    if (suffix == u"3gp"_s)
        return PictureKind::Video;
    return PictureKind::None;
}

bool pictureStretched(PictureKind kind, const QSize &naturalSize)
{
    if (kind == PictureKind::Video)
        return true;
    if (kind != PictureKind::Picture || !naturalSize.isValid())
        return false;
    // Only the natural size decides this, so it matches pictureGeometry's cases: a 200 x 100
    // picture is stretched, and a 100 x 167 one is not.
    return naturalSize.width() > PictureBoxSide || naturalSize.height() > PictureBoxSide;
}

QRect pictureGeometry(PictureKind kind, const QSize &naturalSize)
{
    if (kind == PictureKind::Video)
        return QRect(PictureBoxLeft, PictureBoxTop, PictureBoxSide, PictureBoxSide);
    if (kind != PictureKind::Picture || !naturalSize.isValid())
        return QRect(PictureBoxLeft, PictureBoxTop, PictureBoxSide, 0);
    const int w = naturalSize.width();
    const int h = naturalSize.height();
    // Wider than the box means full width starting at the box's left edge, whatever the height. A
    // 200 x 100 picture gives (27, 123, 167, 100).
    if (w > PictureBoxSide)
        return QRect(PictureBoxLeft, PictureBoxTop, PictureBoxSide, qMin(h, PictureBoxSide));
    // Centring offset: a 100-pixel-wide picture leaves 67 pixels, and halfToEven(67) = 34 (33.5
    // rounded to even), so left = 61.
    const int left = PictureBoxLeft + halfToEven(PictureBoxSide - w);
    // Only the height is clamped here, and the width stays as it is: a 100 x 300 picture gives
    // (61, 123, 100, 167).
    if (h > PictureBoxSide)
        return QRect(left, PictureBoxTop, w, PictureBoxSide);
    return QRect(left, PictureBoxTop, w, h);
}

QRect pictureGeometry(const QString &path)
{
    const PictureKind kind = pictureKind(path);
    QSize size;
    // If the header cannot be read, the size is invalid and the overload returns a zero-height
    // rectangle.
    if (kind == PictureKind::Picture && !SlidePicture::naturalSize(path, &size))
        size = QSize();
    return pictureGeometry(kind, size);
}

QString sizeLine(int current, int count, qint64 totalBytes, qint64 pictureBytes, qint64 soundBytes,
                 qint64 textBytes)
{
    // A file of 2048 bytes on one slide shows "3.0000" as the total. With no slides the total is
    // shown unchanged.
    const qint64 total = count > 0 ? totalBytes + 1024 : totalBytes;
    QString text = u"第@1帧/共@2帧  彩信大小约为：@3k  图片/视频：@4k  铃声：@5k  文字：@6k"_s;
    text.replace(u"@1"_s, QString::number(current));
    text.replace(u"@2"_s, QString::number(count));
    text.replace(u"@3"_s, kilobytes4(total));
    text.replace(u"@4"_s, kilobytes4(pictureBytes));
    text.replace(u"@5"_s, kilobytes4(soundBytes));
    text.replace(u"@6"_s, kilobytes4(textBytes));
    return text;
}

// For example, 1536 bytes give 150 hundredths, so "1.5". 52 bytes give 1300 / 256 = 5 with 20 left
// over, so "0.05".
QString kilobytesText(qint64 bytes)
{
    // Hundredths of a kilobyte, exactly: bytes * 100 / 1024 = bytes * 25 / 256.
    const qint64 scaled = bytes * 25;
    qint64 hundredths = scaled / 256;
    const qint64 rest = scaled % 256;
    // A remainder of exactly 128 is half a hundredth; it rounds up only when that makes the
    // hundredths even.
    if (rest * 2 > 256 || (rest * 2 == 256 && hundredths % 2 != 0))
        ++hundredths;
    QString text = QString::number(hundredths / 100);
    const qint64 fraction = hundredths % 100;
    if (fraction != 0) {
        text += u'.' + QString::number(fraction).rightJustified(2, u'0');
        // The two-digit fraction can end in at most one zero, because a fraction of zero never
        // reaches here; chopping one character gives the shortest form.
        if (text.endsWith(u'0'))
            text.chop(1);
    }
    return text;
}

QString overLimitText(qint64 showSize, qint64 limitKb)
{
    return u"生成的彩信文件大小为："_s + QString::number(showSize) + u"字节("_s + kilobytesText(showSize)
           + u"K),超过 "_s + QString::number(limitKb) + u"K 不能发送,请重新编辑。"_s;
}

bool showsSizeAdvice(const QString &productText)
{
    // Text with no colon never shows the advice.
    const qsizetype colon = productText.indexOf(u':');
    if (colon < 0)
        return false;
    bool ok = false;
    // Surrounding blanks are ignored, so " 116 : name" counts as 116. Non-numeric text fails the
    // conversion and returns false.
    const int id = productText.left(colon).trimmed().toInt(&ok, 10);
    return ok && (id == 108 || id == 116);
}

int subjectLength(const QString &subject)
{
    // Measured in UTF-8, so one Chinese character counts as 3 and thirty of them fill the 90-byte
    // limit.
    return int(subject.toUtf8().size());
}

QString subjectLengthText(const QString &subject)
{
    return u"当前长度:"_s + QString::number(subjectLength(subject)) + u"字符; 最大长度:90字符"_s;
}

QString fittedSubject(const QString &subject)
{
    QString text = subject;
    // The "|" characters are removed before measuring, so they never count toward the limit.
    text.remove(u'|');
    while (subjectLength(text) > SubjectLimit) {
        const qsizetype n = text.size();
        // A surrogate pair is chopped as a unit, so the cut never leaves half a character. Each
        // pass drops one character and measures again.
        text.chop(n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate() ? 2 : 1);
    }
    return text;
}

QString packageFrom(const QDate &day)
{
    // Two-digit month followed by two-digit day.
    return day.toString(u"MMdd"_s);
}

} // namespace MmsEditorRules
