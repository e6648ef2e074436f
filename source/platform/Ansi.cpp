#include "Ansi.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Ansi {

// GB18030 is a superset of GBK: decoding with it reads everything GBK wrote, and files that
// declare GB2312 too. Encoding uses GBK itself so that stored bytes stay what the format expects.
QByteArray toAnsi(const QString &text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        encoder = QStringEncoder("GB18030");
    return encoder.encode(text);
}

QString fromAnsi(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030");
    if (!decoder.isValid())
        decoder = QStringDecoder("GBK");
    return decoder.decode(bytes);
}

bool canEncode(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return fromAnsi(toAnsi(text)) == text;
    }
    return true;
}

int byteLength(const QString &text)
{
    // ASCII-only texts are the common case and need no encoder.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return int(text.size());
    return int(toAnsi(text).size());
}

QString leftBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is one character and must stay whole.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        const int bytes = ch.at(0).unicode() < 0x80 ? 1 : int(toAnsi(ch).size());
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}

} // namespace Ansi
