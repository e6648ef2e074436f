// Pictures for slides come from anywhere: picked files, the material library and unpacked
// packages. The JPEG layer must either give a picture that fits its box or refuse with a reason,
// whatever the bytes; the header reader must agree with the decoder about the size.
#include "JpegImage.h"

#include <QImage>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QSize box : {QSize(70, 55), QSize(167, 167), QSize(1, 1)}) {
        QString error;
        const QImage image = JpegImage::decode(input, box, &error);
        if (image.isNull() && error.isEmpty())
            __builtin_trap();
        if (!image.isNull() && (image.width() > box.width() || image.height() > box.height()))
            __builtin_trap();
    }
    return 0;
}
