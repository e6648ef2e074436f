#pragma once
// JPEG pictures through libjpeg (the 6.2 interface) called directly. The size comes from the
// header alone, and a picture is decoded already scaled down towards the box it is drawn in, so
// a huge photo never costs its full size in memory. A header declaring a frame beyond any real
// photo is refused before decoding, and the decoder runs with a memory limit: "图片过大，超出可读取的上限".
//
// libjpeg decodes a damaged or truncated file "successfully" with warnings and grey filler; any
// warning makes the picture count as unreadable here, with the library's own words.

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

namespace JpegImage {

// True when the bytes start like a JPEG file (SOI marker).
bool looksLikeJpeg(QByteArrayView head);

// Width and height from the file's header.
bool readSize(const QString &path, QSize *size, QString *error = nullptr);
bool sizeOf(QByteArrayView bytes, QSize *size, QString *error = nullptr);

// The picture, scaled to fit the box with its proportions kept (never enlarged). An invalid box
// decodes at full size. A null image with *error set when the file is missing, not a JPEG, or
// decodes with errors or warnings.
QImage read(const QString &path, const QSize &box, QString *error = nullptr);
QImage decode(QByteArrayView bytes, const QSize &box, QString *error = nullptr);

}
