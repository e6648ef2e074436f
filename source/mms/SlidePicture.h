#pragma once
// Loads a slide's picture for drawing in a box: the decode is scaled down to the box from the
// size in the file's header, so a huge photo never costs its full size in memory. Pictures are
// never enlarged.

#include <QImage>
#include <QSize>
#include <QString>

namespace SlidePicture {
// A ".3gp" file (any case) is a video: it is shown by a mark, not by its content.
bool isVideo(const QString &path);
// The picture scaled to fit the box with its proportions kept; a null image with *error set
// when the file is missing or not a picture.
QImage load(const QString &path, const QSize &box, QString *error = nullptr);
}
