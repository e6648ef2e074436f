#include "MmsPackageUnpacker.h"

#include "Ansi.h"
#include "SaveFile.h"
#include "SmilSlideReader.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace MmsPackageFormat;

namespace {

// The fixed head of every SMIL file; readers rely on this layout.
const char SmilHead[] = "<smil>\r\n"
                        "<head>\r\n"
                        "<layout>\r\n"
                        "  <root-layout background-color=\"#FFFFFF\" width=\"132\" height=\"176\"/>\r\n"
                        "  <region id=\"Image\" width=\"132\" height=\"100\" left=\"0\" top=\"0\" fit=\"meet\"/>\r\n"
                        "  <region id=\"Text\" width=\"132\" height=\"34\" left=\"0\" top=\"100\" fit=\"scroll\"/>\r\n"
                        "</layout>\r\n"
                        "</head>\r\n"
                        "<body>\r\n";
const char SmilTail[] = "</body>\r\n"
                        "</smil>\r\n";

bool isPartTag(QStringView tag)
{
    return tag == u"img" || tag == u"text" || tag == u"audio" || tag == u"video";
}

bool decodedElementText(QXmlStreamReader &xml, QByteArray *bytes, QString *error)
{
    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    if (xml.hasError())
        return true;  // reported by the caller with the parser's words
    return decodeBase64(QByteArrayView(text.toLatin1()), bytes, error);
}

bool parseBody(QXmlStreamReader &xml, MmsPackageContent *content, QString *error)
{
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() != u"par") {
            xml.skipCurrentElement();
            continue;
        }
        MmsPackageSlide slide;
        slide.duration = xml.attributes().value(u"dur"_s).toString();
        while (xml.readNextStartElement()) {
            const QString tag = xml.qualifiedName().toString();
            if (!isPartTag(tag)) {
                xml.skipCurrentElement();
                continue;
            }
            MmsPackagePart part;
            part.tag = tag;
            part.extension = xml.attributes().value(u"src"_s).toString();
            if (!isSafePartExtension(part.extension)) {
                *error = unsafePartNameText();
                return false;
            }
            if (!decodedElementText(xml, &part.content, error))
                return false;
            slide.parts.append(std::move(part));
        }
        content->slides.append(std::move(slide));
    }
    return true;
}

} // namespace

MmsPackageUnpacker::MmsPackageUnpacker(const QString &programFolder)
    : m_tempFolder(MmsPackageFormat::tempFolder(programFolder))
{
}

bool MmsPackageUnpacker::parse(QByteArrayView text, MmsPackageContent *content, QString *error)
{
    QString localError;
    if (!error)
        error = &localError;
    if (text.size() > MaxPackageBytes) {
        *error = packageTooLargeText();
        return false;
    }
    MmsPackageContent result;
    QXmlStreamReader xml(QByteArray::fromRawData(text.data(), text.size()));
    if (!readToRoot(xml, error))
        return false;
    if (xml.isStartElement()) {
        while (xml.readNextStartElement()) {
            const QStringView name = xml.qualifiedName();
            if (name == u"from" || name == u"subject") {
                QByteArray bytes;
                if (!decodedElementText(xml, &bytes, error))
                    return false;
                (name == u"from" ? result.from : result.subject) = Ansi::fromAnsi(bytes);
            } else if (name == u"body") {
                if (!parseBody(xml, &result, error))
                    return false;
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // The rest must be well-formed too.
    if (!finishDocument(xml, error))
        return false;
    if (content)
        *content = std::move(result);
    return true;
}

bool MmsPackageUnpacker::load(const QString &packagePath, MmsPackageContent *content, QString *unpackName,
                              QString *error) const
{
    // The unpack name is the file name without the first occurrence of its extension.
    const QString fileName = QFileInfo(packagePath).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    QString name = fileName;
    if (dot >= 0)
        name.remove(name.indexOf(fileName.mid(dot)), fileName.size() - dot);
    // A backslash is a separator elsewhere; the name must stay one name inside the temp folder.
    if (name.contains(u'\\') || name.contains(u'/') || name.contains(QChar(0))) {
        *error = unsafePartNameText();
        return false;
    }
    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.size() > MaxPackageBytes) {
        *error = packageTooLargeText();
        return false;
    }
    const QByteArray text = file.read(MaxPackageBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (!parse(text, content, error))
        return false;
    *unpackName = name;
    return true;
}

QString MmsPackageUnpacker::write(const MmsPackageContent &content, const QString &unpackName, QString *error)
{
    if (!ensureFolder(m_tempFolder, error))
        return QString();
    QString smil = QString::fromLatin1(SmilHead);
    QStringList written;
    for (qsizetype i = 0; i < content.slides.size(); ++i) {
        const MmsPackageSlide &slide = content.slides.at(i);
        smil += u"  <par dur=\""_s + escapeAttribute(slide.duration) + u"\">\r\n"_s;
        for (const MmsPackagePart &part : slide.parts) {
            const QString partName = unpackName + QString::number(i) + part.extension;
            if (!saveFileWhole(m_tempFolder + partName, part.content, error))
                return QString();
            written.append(partName);
            const QString region = part.tag == u"text" ? u" region=\"Text\""_s
                                   : part.tag == u"audio" ? QString()
                                                          : u" region=\"Image\""_s;
            smil += u" <"_s + part.tag + u" src=\""_s + escapeAttribute(partName) + u'"' + region + u"/>\r\n"_s;
        }
        smil += u" </par>\r\n"_s;
    }
    smil += QString::fromLatin1(SmilTail);
    const QString smilName = unpackName + u".smil"_s;
    if (!saveFileWhole(m_tempFolder + smilName, smil.toUtf8(), error))
        return QString();
    m_fileList += written;
    m_from = content.from;
    m_subject = content.subject;
    return smilName;
}

QString MmsPackageUnpacker::unpack(const QString &packagePath, bool checkDurations, QString *error)
{
    MmsPackageContent content;
    QString unpackName;
    if (!load(packagePath, &content, &unpackName, error))
        return QString();
    if (checkDurations) {
        for (const MmsPackageSlide &slide : std::as_const(content.slides)) {
            if (!parseSlideDuration(slide.duration, nullptr)) {
                *error = invalidDurationText();
                return QString();
            }
        }
    }
    return write(content, unpackName, error);
}

QString MmsPackageUnpacker::unpackToSmil(const QString &packagePath, QString *error)
{
    QString localError;
    return unpack(packagePath, false, error ? error : &localError);
}

bool MmsPackageUnpacker::unpackSlides(const QString &packagePath, QList<MmsSlide> *slides, QString *error)
{
    QString localError;
    if (!error)
        error = &localError;
    const QString smilName = unpack(packagePath, true, error);
    return !smilName.isEmpty() && SmilSlideReader::read(m_tempFolder, smilName, slides, error);
}
