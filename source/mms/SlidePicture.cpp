#include "SlidePicture.h"

#include <QImageReader>

using namespace Qt::StringLiterals;

namespace SlidePicture {

bool isVideo(const QString &path)
{
    return path.endsWith(u".3gp"_s, Qt::CaseInsensitive);
}

QImage load(const QString &path, const QSize &box, QString *error)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && box.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

} // namespace SlidePicture
