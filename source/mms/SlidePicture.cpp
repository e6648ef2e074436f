/*
 * Reads a picture file once through PickedFile, with the package part-size limit, then either
 * measures it from its header or decodes it. JPEG data goes to JpegImage for both. Anything else
 * goes through a QImageReader over an in-memory buffer, whose error codes are turned into
 * messages. slideImage picks what a slide shows: the blank slide, the video mark or the decoded
 * picture. blankSlide and videoMark paint the first two directly.
 */
#include "SlidePicture.h"

#include "JpegImage.h"
#include "MmsPackageFormat.h"
#include "PickedFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace SlidePicture {

bool isVideo(const QString &path)
{
    // Only the extension decides; the file's content is never read.
    return path.endsWith(u".3gp"_s, Qt::CaseInsensitive);
}

namespace {

// Why Qt's reader could not read a picture, in the words of the windows: its own text is English.
QString readerProblem(const QImageReader &reader)
{
    // UnknownError falls through to the general message below.
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
        return u"图片文件不存在"_s;
    case QImageReader::DeviceError:
        return u"无法读取图片文件"_s;
    case QImageReader::UnsupportedFormatError:
        return u"不支持的图片格式"_s;
    case QImageReader::InvalidDataError:
        return u"图片数据无效或已损坏"_s;
    case QImageReader::UnknownError:
        break;
    }
    return u"无法读取图片数据"_s;
}

} // namespace

bool readPicture(const QString &path, QByteArray *bytes, QString *error)
{
    QString reason;
    // MaxPartFileBytes is passed as the limit, so no picture larger than a package part is
    // accepted.
    if (PickedFile::read(path, MmsPackageFormat::MaxPartFileBytes, bytes, &reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

bool naturalSizeOf(const QByteArray &bytes, QSize *size, QString *error)
{
    if (JpegImage::looksLikeJpeg(bytes))
        return JpegImage::sizeOf(bytes, size, error);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // size() reads the header only, so no pixels are decoded just to measure.
    const QSize s = reader.size();
    if (!s.isValid()) {
        if (error)
            *error = readerProblem(reader);
        return false;
    }
    if (size)
        *size = s;
    return true;
}

QImage loadFrom(const QByteArray &bytes, const QSize &box, QString *error)
{
    if (JpegImage::looksLikeJpeg(bytes))
        return JpegImage::decode(bytes, box, error);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Scaling happens only when either side exceeds the box, so a smaller picture decodes at its
    // own size. 1600x1200 into a 140x200 box gives 140x105. expandedTo keeps a very thin picture
    // from scaling to zero.
    if (size.isValid() && box.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = readerProblem(reader);
    return image;
}

bool naturalSize(const QString &path, QSize *size, QString *error)
{
    QByteArray bytes;
    // The header check works on the bytes already read, so the file is opened once.
    return readPicture(path, &bytes, error) && naturalSizeOf(bytes, size, error);
}

QImage load(const QString &path, const QSize &box, QString *error)
{
    QByteArray bytes;
    if (!readPicture(path, &bytes, error))
        return QImage();
    return loadFrom(bytes, box, error);
}

QImage slideImage(const QString &path, const QSize &box)
{
    // An empty path means a slide without a picture, not an error.
    if (path.isEmpty())
        return blankSlide(box).toImage();
    if (isVideo(path))
        return videoMark(box).toImage();
    return load(path, box);
}

QPixmap blankSlide(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    // The border is inset by one pixel on the right and bottom, because drawRect with a 1-pixel
    // pen reaches one pixel past the rectangle's size.
    painter.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    return pixmap;
}

QPixmap videoMark(const QSize &size)
{
    // A dark screen with a play triangle: the video itself is not decoded for a mark.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF screen = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(4, 4, -4, -4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    painter.drawRoundedRect(screen, 4, 4);
    // The triangle is sized from half the shorter screen side. A 60x40 screen gives side 20:
    // points about 6.7 left of centre, 10 above and below, and a tip 10 right.
    const qreal side = qMin(screen.width(), screen.height()) / 2;
    const QPointF centre = screen.center();
    const QPointF triangle[] = {centre + QPointF(-side / 3, -side / 2), centre + QPointF(-side / 3, side / 2),
                                centre + QPointF(side / 2, 0)};
    painter.setBrush(Qt::white);
    painter.drawPolygon(triangle, 3);
    return pixmap;
}

} // namespace SlidePicture
