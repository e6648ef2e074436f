#pragma once
// The one picture loader of the filmstrip, the editor's phone view and the slide player. JPEG
// goes through the JpegImage layer, GIF (and whatever else Qt reads) through Qt. The decode is
// scaled down to the box from the size in the file's header, so a huge photo never costs its
// full size in memory. Pictures are never enlarged.

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace SlidePicture {
// A ".3gp" file (any case) is a video: it is shown by a mark, not by its content.
bool isVideo(const QString &path);
// The file whole, read once (a picture is no larger than a package part); false with *error
// naming the file and why it could not be opened or read, or why it is refused.
bool readPicture(const QString &path, QByteArray *bytes, QString *error = nullptr);
// Width and height from the picture's header; false with *error set when it cannot be read.
bool naturalSizeOf(const QByteArray &bytes, QSize *size, QString *error = nullptr);
bool naturalSize(const QString &path, QSize *size, QString *error = nullptr);
// The picture scaled to fit the box with its proportions kept; a null image with *error set
// when the file is missing, not a picture, or damaged (a truncated JPEG too).
QImage loadFrom(const QByteArray &bytes, const QSize &box, QString *error = nullptr);
QImage load(const QString &path, const QSize &box, QString *error = nullptr);

// What a slide shows for its picture path: the blank slide when there is none, the video mark
// for a video, else the picture (a null image when it does not load).
QImage slideImage(const QString &path, const QSize &box);

// The blank slide drawn for a slide without picture, and the mark shown for a video.
QPixmap blankSlide(const QSize &size);
QPixmap videoMark(const QSize &size);
}
