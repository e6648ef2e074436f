#include "JpegImage.h"

#include "PickedFile.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

using namespace Qt::StringLiterals;

namespace {

// Far beyond any picture an MMS carries; guards the allocation for a header that lies.
constexpr qint64 MaxOutputPixels = qint64(100) * 1000 * 1000;
// The frame a header may declare, 8192 x 8192: beyond any photo a phone or camera takes. Scaling
// on output does not help a progressive file, whose coefficients libjpeg keeps for the whole
// frame while the scans arrive, so a few KB claiming 30000 x 30000 would cost gigabytes; such a
// frame is refused before decompression starts.
constexpr qint64 MaxFramePixels = qint64(8192) * 8192;
// What libjpeg itself may allocate: the whole-frame coefficients of a progressive colour picture
// at the frame limit (three full components of 2 bytes per pixel, 384 MiB) and its working rows.
// A header with more or fuller components than that is refused by the library instead of
// allocated; without a backing store it stops with an out-of-memory error.
constexpr long MaxDecoderMemory = 448L * 1024 * 1024;
// Part files and pictures picked for slides are small; a file larger than this is not read.
constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// function that set the jump point. Only plain C data lives in those functions, so nothing is
// skipped that needs a destructor.
struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// UTF-8: the words of the program's own windows.
constexpr char TooLarge[] = "图片过大，超出可读取的上限";

void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    const int code = cinfo->err->msg_code;
    // Running out of the memory limit means the picture is too large, whatever case the library
    // names; its own words ("Backing store not supported") would puzzle the user.
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
        std::strcpy(err->message, TooLarge);
    else
        (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;  // trace messages
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // The first warning says best what is wrong; the count is what callers check.
    if (cinfo->err->num_warnings == 0)
        (*cinfo->err->format_message)(cinfo, err->message);
    ++cinfo->err->num_warnings;
}

struct Session
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    bool created;
    bool cmyk;
};

bool openSession(Session *s, const unsigned char *data, unsigned long size, int boxWidth, int boxHeight)
{
    s->created = false;
    s->cmyk = false;
    s->err.message[0] = 0;
    s->cinfo.err = jpeg_std_error(&s->err.pub);
    s->err.pub.error_exit = onError;
    s->err.pub.emit_message = onMessage;
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = MaxDecoderMemory;
    jpeg_mem_src(&s->cinfo, const_cast<unsigned char *>(data), size);
    jpeg_read_header(&s->cinfo, TRUE);
    if (s->err.pub.num_warnings > 0)
        return false;

    if (boxWidth > 0 && boxHeight > 0) {
        const unsigned w = s->cinfo.image_width;
        const unsigned h = s->cinfo.image_height;
        if (w > unsigned(boxWidth) || h > unsigned(boxHeight)) {
            // The size the picture will be drawn at, proportions kept.
            const double ratio = qMin(double(boxWidth) / w, double(boxHeight) / h);
            const double targetW = w * ratio;
            const double targetH = h * ratio;
            // The smallest of libjpeg's eighths that still gives at least that size, so the
            // final scaling only ever shrinks.
            unsigned num = 8;
            for (unsigned n = 1; n < 8; ++n) {
                if (double(w) * n / 8 >= targetW && double(h) * n / 8 >= targetH) {
                    num = n;
                    break;
                }
            }
            s->cinfo.scale_num = num;
            s->cinfo.scale_denom = 8;
        }
    }
    switch (s->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        s->cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        s->cinfo.out_color_space = JCS_CMYK;
        s->cmyk = true;
        break;
    default:
        s->cinfo.out_color_space = JCS_EXT_RGBX;
        break;
    }
    jpeg_calc_output_dimensions(&s->cinfo);
    return true;
}

bool decodeRows(Session *s, unsigned char *bits, qsizetype bytesPerLine)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_start_decompress(&s->cinfo);
    JSAMPARRAY cmykRow = nullptr;
    if (s->cmyk) {
        cmykRow = (*s->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE,
                                                 s->cinfo.output_width * 4, 1);
    }
    // Adobe writes CMYK inverted; that is what nearly every CMYK JPEG is.
    const bool inverted = s->cinfo.saw_Adobe_marker;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        unsigned char *line = bits + qsizetype(s->cinfo.output_scanline) * bytesPerLine;
        if (!s->cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(&s->cinfo, &row, 1);
        } else {
            jpeg_read_scanlines(&s->cinfo, cmykRow, 1);
            const unsigned char *in = cmykRow[0];
            for (unsigned x = 0; x < s->cinfo.output_width; ++x, in += 4, line += 4) {
                unsigned c = in[0], m = in[1], y = in[2], k = in[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                line[0] = static_cast<unsigned char>(c * k / 255);
                line[1] = static_cast<unsigned char>(m * k / 255);
                line[2] = static_cast<unsigned char>(y * k / 255);
                line[3] = 255;
            }
        }
        // A truncated file yields grey rows with a warning from here on; stop at the first.
        if (s->err.pub.num_warnings > 0)
            return false;
    }
    jpeg_finish_decompress(&s->cinfo);
    return s->err.pub.num_warnings == 0;
}

void closeSession(Session *s)
{
    if (s->created)
        jpeg_destroy_decompress(&s->cinfo);
    s->created = false;
}

QString messageOf(const Session &s)
{
    if (!s.err.message[0])
        return u"不是JPEG图片"_s;
    if (std::strcmp(s.err.message, TooLarge) == 0)
        return QString::fromUtf8(TooLarge);
    // The library's own words are English: kept as the detail.
    return u"JPEG图片数据有误（%1）"_s.arg(QString::fromLocal8Bit(s.err.message));
}

bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QString reason;
    if (PickedFile::read(path, MaxFileBytes, bytes, &reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

namespace JpegImage {

bool looksLikeJpeg(QByteArrayView head)
{
    return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

bool readSize(const QString &path, QSize *size, QString *error)
{
    QByteArray bytes;
    return readFile(path, &bytes, error) && sizeOf(bytes, size, error);
}

bool sizeOf(QByteArrayView bytes, QSize *size, QString *error)
{
    if (!looksLikeJpeg(bytes))
        return fail(error, u"Not a JPEG picture."_s);
    Session s;
    const bool ok = openSession(&s, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                static_cast<unsigned long>(bytes.size()), 0, 0);
    if (ok && size)
        *size = QSize(int(s.cinfo.image_width), int(s.cinfo.image_height));
    if (!ok && error)
        *error = messageOf(s);
    closeSession(&s);
    return ok;
}

QImage decode(QByteArrayView bytes, const QSize &box, QString *error)
{
    if (!looksLikeJpeg(bytes)) {
        fail(error, u"Not a JPEG picture."_s);
        return QImage();
    }
    Session s;
    const int boxWidth = box.isValid() ? box.width() : 0;
    const int boxHeight = box.isValid() ? box.height() : 0;
    if (!openSession(&s, reinterpret_cast<const unsigned char *>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()), boxWidth, boxHeight)) {
        fail(error, messageOf(s));
        closeSession(&s);
        return QImage();
    }
    const int width = int(s.cinfo.output_width);
    const int height = int(s.cinfo.output_height);
    if (width <= 0 || height <= 0 || qint64(width) * height > MaxOutputPixels ||
        qint64(s.cinfo.image_width) * s.cinfo.image_height > MaxFramePixels) {
        fail(error, QString::fromUtf8(TooLarge));
        closeSession(&s);
        return QImage();
    }
    QImage image(width, height,
                 s.cinfo.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888);
    if (image.isNull()) {
        fail(error, QString::fromUtf8(TooLarge));
        closeSession(&s);
        return QImage();
    }
    const bool ok = decodeRows(&s, image.bits(), image.bytesPerLine());
    if (!ok)
        fail(error, messageOf(s));
    closeSession(&s);
    if (!ok)
        return QImage();
    if (box.isValid() && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage read(const QString &path, const QSize &box, QString *error)
{
    QByteArray bytes;
    if (!readFile(path, &bytes, error))
        return QImage();
    return decode(bytes, box, error);
}

} // namespace JpegImage
