#include "HolidayFile.h"

#include "SaveFile.h"
#include "XmlChar.h"
#include "XmlLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace HolidayFile {

namespace {

QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        // Line breaks and tabs inside an attribute would read back as blanks.
        case u'\n': out += u"&#10;"_s; break;
        case u'\r': out += u"&#13;"_s; break;
        case u'\t': out += u"&#9;"_s; break;
        default: out += c;
        }
    }
    return out;
}

// A holiday list is a few hundred lines; a file far beyond this is no holiday list, and it is
// read whole into memory.
constexpr qsizetype MaxFileBytes = 8 * 1024 * 1024;
// The format nests three levels (Feast, FeastList, FeastField); every open element costs memory
// while the file is read.
constexpr int MaxDepth = 16;

bool isGbkName(const QString &codec)
{
    return codec == u"GB2312"_s || codec == u"GBK"_s || codec == u"CP936"_s || codec == u"GB18030"_s;
}

// UTF-8 that holds at least one character of three or more bytes (every Chinese character is):
// text in a GBK code page almost never reads so, so such a file was saved as UTF-8.
bool looksLikeUtf8(const QByteArray &bytes)
{
    bool wide = false;
    for (const char c : bytes) {
        if ((uchar(c) & 0xF0) >= 0xE0) {
            wide = true;
            break;
        }
    }
    if (!wide)
        return false;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    return !utf8.hasError() && !text.isEmpty();
}

// The declared encoding decides, except that GB2312 is read as the superset GB18030: files of
// other programs hold characters beyond GB2312 under that name. Bytes that are not text of that
// encoding make the file unreadable (*error): read anyway they would give names nobody wrote,
// and the next write would keep those in place of the real ones.
QString decodeText(const QByteArray &bytes, QString *error)
{
    static const QRegularExpression declared(uR"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9_\-]+)["'])"_s);
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        *error = u"the file holds a NUL byte (offset %1)"_s.arg(nul);
        return QString();
    }
    const QString head = QString::fromLatin1(bytes.left(200));
    const QRegularExpressionMatch m = declared.match(head);
    const QString named = m.hasMatch() ? m.captured(1).toUpper() : QString();
    QString codec = named.isEmpty() ? u"GB18030"_s : named;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        codec = u"UTF-8"_s;
    if (isGbkName(codec)) {
        if (looksLikeUtf8(bytes)) {
            *error = u"the file declares %1 but holds UTF-8 text"_s.arg(named.isEmpty() ? u"no encoding"_s : named);
            return QString();
        }
        codec = u"GB18030"_s;
    }
    QStringDecoder decoder(codec.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        decoder = QStringDecoder("GB18030", QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        *error = u"the file holds bytes that are not %1 text"_s.arg(codec);
        return QString();
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

QByteArray encode(const QList<Holiday> &holidays)
{
    QString text = uR"(<?xml version="1.0" encoding="GB2312"?>)"_s + u"\r\n<Feast><FeastList>\r\n"_s;
    for (const Holiday &h : holidays) {
        text += u"<FeastField FeastName=\""_s + escaped(h.name) + u"\" FeastType=\""_s + escaped(h.type)
                + u"\" FeastMonth=\""_s + escaped(h.month) + u"\" FeastDate=\""_s + escaped(h.day) + u"\"/>\r\n"_s;
    }
    text += u"</FeastList></Feast>\r\n"_s;
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

bool isWritable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || !isXmlChar(c.unicode()))
            return false;
    }
    return true;
}

ReadResult decode(const QByteArray &bytes)
{
    ReadResult result;
    if (bytes.size() > MaxFileBytes) {
        result.error = u"the file is larger than %1 bytes"_s.arg(MaxFileBytes);
        return result;
    }
    const QString text = decodeText(bytes, &result.error);
    if (!result.ok())
        return result;
    // The file has no document type: one could declare entities that expand to gigabytes.
    result.error = XmlLimits::documentProblem(text);
    if (!result.ok())
        return result;
    QXmlStreamReader xml(text);
    // Positional: the root element, its first child element, and every element within that.
    int depth = 0;
    bool sawRoot = false;
    bool inList = false;
    bool listDone = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > MaxDepth) {
                result.error = u"elements nested deeper than %1 levels (line %2)"_s.arg(MaxDepth).arg(xml.lineNumber());
                return result;
            }
            if (depth == 1) {
                sawRoot = true;
                if (xml.name() != u"Feast"_s) {
                    result.error = u"the root element is "_s + xml.name().toString() + u", not Feast"_s;
                    return result;
                }
            } else if (depth == 2 && !listDone && !inList) {
                if (xml.name() != u"FeastList"_s) {
                    result.error = u"the first element of Feast is "_s + xml.name().toString() + u", not FeastList"_s;
                    return result;
                }
                inList = true;
            } else if (depth == 3 && inList) {
                const QXmlStreamAttributes a = xml.attributes();
                result.holidays.append({a.value(u"FeastName"_s).toString(), a.value(u"FeastType"_s).toString(),
                                        a.value(u"FeastMonth"_s).toString(), a.value(u"FeastDate"_s).toString()});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2 && inList) {
                inList = false;
                listDone = true;
            }
            --depth;
        }
    }
    if (xml.hasError())
        result.error = xml.errorString() + u" (line "_s + QString::number(xml.lineNumber()) + u')';
    else if (!sawRoot)
        result.error = u"no root element"_s;
    else if (!listDone && !inList)
        result.error = u"no FeastList element"_s;
    return result;
}

ReadResult read(const QString &fileName)
{
    ReadResult result;
    QByteArray bytes;
    bool tooLarge = false;
    // Read whole before it is parsed: a read that failed part way is no shorter document.
    const FileRead outcome = readFileBlocks(
        fileName,
        [&](QByteArrayView block) {
            tooLarge = bytes.size() + block.size() > MaxFileBytes;
            if (!tooLarge)
                bytes.append(block);
            return tooLarge ? u"the file is larger than %1 bytes"_s.arg(MaxFileBytes) : QString();
        },
        &result.error);
    // Too large is what the file holds, not a failed read.
    if (tooLarge) {
        result.error = u"the file is larger than %1 bytes"_s.arg(MaxFileBytes);
        return result;
    }
    switch (outcome) {
    case FileRead::Missing:
        result.missing = true;
        result.error = QString::fromLocal8Bit(std::strerror(ENOENT));
        return result;
    case FileRead::Failed:
        result.unread = true;
        return result;
    case FileRead::Read:
        break;
    }
    return decode(bytes);
}

bool write(const QString &fileName, const QList<Holiday> &holidays, QString *errorText)
{
    // The reader stops at such a character: the holiday and every one after it would be lost.
    for (const Holiday &h : holidays) {
        if (!isWritable(h.name) || !isWritable(h.type) || !isWritable(h.month) || !isWritable(h.day)) {
            *errorText = u"节日名称含有不能保存的控制字符"_s;
            return false;
        }
    }
    // The reason names the file: the box shows it to the user as it is.
    const auto fail = [&](const QString &reason) {
        *errorText = reason + u"（"_s + QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()) + u"）"_s;
        return false;
    };
    removeSaveLeftovers(fileName);
    QSaveFile file(fileName);
    if (QString reason; !openSaveFile(file, &reason))
        return fail(reason);
    const QByteArray bytes = encode(holidays);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = writeFailureReason(file);
        file.cancelWriting();
        return fail(reason);
    }
    QString reason;
    if (!commitSaveFile(file, &reason))
        return fail(reason);
    return true;
}

}
