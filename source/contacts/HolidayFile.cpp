#include "HolidayFile.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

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

// The declared encoding decides, except that GB2312 is read as the superset GB18030: files of
// other programs hold characters beyond GB2312 under that name.
QString decodeText(const QByteArray &bytes)
{
    static const QRegularExpression declared(uR"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9_\-]+)["'])"_s);
    const QString head = QString::fromLatin1(bytes.left(200));
    const QRegularExpressionMatch m = declared.match(head);
    QString codec = m.hasMatch() ? m.captured(1).toUpper() : u"GB18030"_s;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        codec = u"UTF-8"_s;
    if (codec == u"GB2312"_s || codec == u"GBK"_s || codec == u"CP936"_s)
        codec = u"GB18030"_s;
    QStringDecoder decoder(codec.toLatin1().constData());
    if (!decoder.isValid())
        decoder = QStringDecoder("GB18030");
    QString text = decoder(bytes);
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

ReadResult decode(const QByteArray &bytes)
{
    ReadResult result;
    QXmlStreamReader xml(decodeText(bytes));
    // Positional: the root element, its first child element, and every element within that.
    int depth = 0;
    bool sawRoot = false;
    bool inList = false;
    bool listDone = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.error = file.errorString();
        return result;
    }
    return decode(file.readAll());
}

bool write(const QString &fileName, const QList<Holiday> &holidays, QString *errorText)
{
    // The reason names the file: the box shows it to the user as it is.
    const auto fail = [&](const QString &reason) {
        *errorText = reason + u"（"_s + QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()) + u"）"_s;
        return false;
    };
    removeSaveLeftovers(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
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
