/*
 * Turns a SMIL document into slides. read checks the name and reads the file within the package
 * size limit. readText takes the root's second child as the body, and readSlide fills one slide
 * from each of its children's part elements. Text parts are read from the temp folder and decoded
 * from GBK. Caps on slides, parts per slide and nesting bound the work, and a failure leaves
 * *slides untouched.
 */
#include "SmilSlideReader.h"

#include "Ansi.h"
#include "PickedFile.h"
#include "XmlNesting.h"

#include <QFile>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace MmsPackageFormat;

namespace {

QString notSlideFileText() { return u"Not a slide presentation."_s; }

bool readFileLimited(const QString &path, QByteArray *bytes, QString *error)
{
    return PickedFile::read(path, MaxPackageBytes, bytes, error);
}

// A part file named in the SMIL; only a plain name inside the temp folder is followed.
bool partPath(QXmlStreamReader &xml, const QString &tempFolder, QString *path, QString *error)
{
    const QString src = trimBlanks(xml.attributes().value(u"src"_s).toString());
    if (!isPlainFileName(src)) {
        *error = unsafePartNameText();
        return false;
    }
    *path = tempFolder + src;
    return true;
}

bool readSlide(QXmlStreamReader &xml, const QString &tempFolder, MmsSlide *slide, QString *error)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    // The first attribute is taken as the duration whatever its name, so a slide element with no
    // attributes is refused.
    if (attributes.isEmpty() || !parseSlideDuration(attributes.first().value(), &slide->duration)) {
        *error = invalidDurationText();
        return false;
    }
    int parts = 0;
    while (xml.readNextStartElement()) {
        // The count is raised before the test, so part MaxPartsPerSlide + 1 is the first one
        // refused.
        if (++parts > MaxPartsPerSlide) {
            *error = tooManyPartsText();
            return false;
        }
        const QStringView name = xml.qualifiedName();
        QString path;
        if (name == u"img" || name == u"video" || name == u"audio") {
            if (!partPath(xml, tempFolder, &path, error))
                return false;
            (name == u"audio" ? slide->soundFile : slide->pictureFile) = path;
        } else if (name == u"text") {
            QByteArray bytes;
            if (!partPath(xml, tempFolder, &path, error) || !readFileLimited(path, &bytes, error))
                return false;
            slide->text = SmilSlideReader::slideText(bytes);
        }
        // Skipping the rest of each child element, known or not, leaves the reader where the next
        // readNextStartElement finds its next sibling.
        XmlNesting::skipElement(xml, MaxNesting, nestedTooDeepText());
    }
    return true;
}

} // namespace

QString SmilSlideReader::slideText(QByteArrayView ansiBytes)
{
    const QString text = Ansi::fromAnsi(ansiBytes);
    QString out;
    // The two extra characters cover the CR LF added to a one-line text, as "a" becomes "a\r\n".
    out.reserve(text.size() + 2);
    forEachLine(QStringView(text), [&out](QStringView line) { out += line + u"\r\n"; });
    return out;
}

bool SmilSlideReader::readText(QByteArrayView smil, const QString &tempFolder, QList<MmsSlide> *slides,
                               QString *error)
{
    QString localError;
    // A null error pointer is pointed at a local, so later assignments through it never need a
    // check.
    if (!error)
        error = &localError;
    if (!checkMarkup(smil, error))
        return false;
    // fromRawData does not copy, which holds here because smil outlives the reader within this
    // call.
    QXmlStreamReader xml(QByteArray::fromRawData(smil.data(), smil.size()));
    if (!readToRoot(xml, error))
        return false;
    // The body is the root's second child, the one after the head.
    QList<MmsSlide> result;
    bool bodyFound = false;
    if (xml.isStartElement()) {
        int child = 0;
        while (xml.readNextStartElement()) {
            // Position alone picks the body: the first child and any after the second are skipped
            // whatever their names.
            if (++child != 2) {
                XmlNesting::skipElement(xml, MaxNesting, nestedTooDeepText());
                continue;
            }
            bodyFound = true;
            while (xml.readNextStartElement()) {
                // Tested before each slide is read, so exactly MaxSlides slides pass.
                if (result.size() >= MaxSlides) {
                    *error = tooManySlidesText();
                    return false;
                }
                MmsSlide slide;
                if (!readSlide(xml, tempFolder, &slide, error))
                    return false;
                result.append(std::move(slide));
            }
        }
    }
    // The whole document is checked first, so a markup error after the body is reported rather
    // than the missing body.
    if (!finishDocument(xml, error))
        return false;
    if (!bodyFound) {
        *error = notSlideFileText();
        return false;
    }
    // A null slides pointer only validates the text.
    if (slides)
        *slides = std::move(result);
    return true;
}

bool SmilSlideReader::read(const QString &tempFolder, const QString &smilName, QList<MmsSlide> *slides,
                           QString *error)
{
    QString localError;
    if (!error)
        error = &localError;
    if (!isPlainFileName(smilName)) {
        *error = unsafePartNameText();
        return false;
    }
    QByteArray smil;
    if (!readFileLimited(tempFolder + smilName, &smil, error))
        return false;
    return readText(smil, tempFolder, slides, error);
}
