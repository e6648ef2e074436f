#include "MmsPackageUnpacker.h"

#include "Ansi.h"
#include "PickedFile.h"
#include "SmilSlideReader.h"
#include "XmlNesting.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <array>
#include <cstring>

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

// Parts are long Base64 lines, and an XML reader takes such text one character at a time. So
// before the reader sees a package, every long run of Base64 characters that stands between a
// ">" and a "<" is lifted out and a short marker ("#", the run's number, "#") put in its place.
// Swapping a run of such characters for another run of plain characters changes nothing about the
// document's form, wherever the run stands, so the reader still judges the whole package; an
// element's text gets its runs back before it is decoded. This is done only when the package
// holds no "#" of its own (so every marker is ours) and is read as UTF-8 (so bytes are the
// characters the reader sees); otherwise the reader takes the package as it is.
constexpr qsizetype MinLiftedRun = 256;

constexpr std::array<bool, 256> makeBase64Chars()
{
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
                       || c == '/' || c == '=';
    return t;
}
constexpr std::array<bool, 256> Base64Chars = makeBase64Chars();

inline bool isBase64Char(uchar c)
{
    return Base64Chars[c];
}

struct LiftedRuns
{
    QByteArray skeleton;
    QList<QByteArrayView> runs;
};

// UTF-8 with or without its mark, and an XML declaration naming no other encoding. UTF-16 and
// UTF-32 show zero bytes among the first four.
bool readAsUtf8(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (text.first(qMin<qsizetype>(4, text.size())).contains('\0'))
        return false;
    if (!text.startsWith("<?xml"))
        return true;
    const qsizetype close = text.indexOf("?>");
    const QByteArray declaration = text.first(close < 0 ? text.size() : close).toByteArray().toLower();
    const qsizetype encoding = declaration.indexOf("encoding");
    return encoding < 0 || declaration.indexOf("utf-8", encoding) > encoding;
}

// True when runs were lifted; the skeleton then stands for the text.
bool liftRuns(QByteArrayView text, LiftedRuns *lifted)
{
    if (text.size() < MinLiftedRun || text.contains('#') || !readAsUtf8(text))
        return false;
    const char *data = text.data();
    const qsizetype n = text.size();
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < n) {
        const void *found = memchr(data + at, '>', size_t(n - at));
        if (!found)
            break;
        const qsizetype open = static_cast<const char *>(found) - data;
        qsizetype end = open + 1;
        while (end < n && isBase64Char(uchar(data[end])))
            ++end;
        if (end < n && data[end] == '<' && end - open - 1 >= MinLiftedRun) {
            if (lifted->skeleton.isEmpty())
                lifted->skeleton.reserve(n / 64 + 4096);
            lifted->skeleton.append(data + copied, open + 1 - copied);
            lifted->skeleton.append('#').append(QByteArray::number(lifted->runs.size())).append('#');
            lifted->runs.append(QByteArrayView(data + open + 1, end - open - 1));
            copied = end;
        }
        at = end > open + 1 ? end : open + 1;
    }
    if (lifted->runs.isEmpty())
        return false;
    lifted->skeleton.append(data + copied, n - copied);
    return true;
}

bool decodedElementText(QXmlStreamReader &xml, const LiftedRuns &lifted, QByteArray *bytes, QString *error)
{
    const QString text = XmlNesting::elementText(xml, MaxNesting, nestedTooDeepText());
    if (xml.hasError())
        return true;  // reported by the caller with the parser's words
    if (lifted.runs.isEmpty() || !text.contains(u'#')) {
        // A character beyond Latin-1 becomes "?", which no Base64 text holds.
        return decodeBase64(QByteArrayView(text.toLatin1()), bytes, error);
    }
    // The runs back in their places; the usual part is one marker and nothing else.
    QByteArray joined;
    QByteArrayView whole;
    int pieces = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype mark = text.indexOf(u'#', i);
        const qsizetype end = mark < 0 ? text.size() : mark;
        if (end > i) {
            joined += QStringView(text).sliced(i, end - i).toLatin1();
            ++pieces;
        }
        if (mark < 0)
            break;
        const qsizetype close = text.indexOf(u'#', mark + 1);
        bool ok = false;
        const qsizetype number = close < 0 ? -1 : QStringView(text).sliced(mark + 1, close - mark - 1).toLongLong(&ok);
        if (!ok || number < 0 || number >= lifted.runs.size()) {
            *error = invalidBase64Text();
            return false;
        }
        whole = lifted.runs.at(number);
        joined += whole;
        ++pieces;
        i = close + 1;
    }
    return decodeBase64(pieces == 1 && !whole.isNull() ? whole : QByteArrayView(joined), bytes, error);
}

bool parseBody(QXmlStreamReader &xml, LiftedRuns &lifted, MmsPackageContent *content, QString *error)
{
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() != u"par") {
            XmlNesting::skipElement(xml, MaxNesting, nestedTooDeepText());
            continue;
        }
        // Refused at the first slide too many, before the rest is read.
        if (content->slides.size() >= MaxSlides) {
            *error = tooManySlidesText();
            return false;
        }
        MmsPackageSlide slide;
        slide.duration = xml.attributes().value(u"dur"_s).toString();
        while (xml.readNextStartElement()) {
            const QString tag = xml.qualifiedName().toString();
            if (!isPartTag(tag)) {
                XmlNesting::skipElement(xml, MaxNesting, nestedTooDeepText());
                continue;
            }
            if (slide.parts.size() >= MaxPartsPerSlide) {
                *error = tooManyPartsText();
                return false;
            }
            MmsPackagePart part;
            part.tag = tag;
            part.extension = xml.attributes().value(u"src"_s).toString();
            if (!isSafePartExtension(part.extension)) {
                *error = unsafePartNameText();
                return false;
            }
            if (!decodedElementText(xml, lifted, &part.content, error))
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
    LiftedRuns lifted;
    const QByteArrayView read = liftRuns(text, &lifted) ? QByteArrayView(lifted.skeleton) : text;
    if (!checkMarkup(read, error))
        return false;
    QXmlStreamReader xml(QByteArray::fromRawData(read.data(), read.size()));
    if (!readToRoot(xml, error))
        return false;
    if (xml.isStartElement()) {
        while (xml.readNextStartElement()) {
            const QStringView name = xml.qualifiedName();
            if (name == u"from" || name == u"subject") {
                QByteArray bytes;
                if (!decodedElementText(xml, lifted, &bytes, error))
                    return false;
                (name == u"from" ? result.from : result.subject) = Ansi::fromAnsi(bytes);
            } else if (name == u"body") {
                if (!parseBody(xml, lifted, &result, error))
                    return false;
            } else {
                XmlNesting::skipElement(xml, MaxNesting, nestedTooDeepText());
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
    QFile file;
    if (PickedFile::openRegular(packagePath, &file, error) != PickedFile::Opened::Open)
        return false;
    if (file.size() > MaxPackageBytes) {
        *error = PickedFile::refusal(packagePath, MaxPackageBytes);
        return false;
    }
    const QByteArray text = file.read(MaxPackageBytes + 1);
    PickedFile::countBytesRead(text.size());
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
    m_written.clear();
    if (!ensureFolder(m_tempFolder, error))
        return QString();
    QString smil = QString::fromLatin1(SmilHead);
    QStringList names;    // bare names of the parts, in order, as fileList() gives them
    QStringList written;  // each file once
    // A package that cannot be written whole leaves nothing behind.
    const auto fail = [this, &written] {
        for (const QString &name : std::as_const(written))
            QFile::remove(m_tempFolder + name);
        return QString();
    };
    for (qsizetype i = 0; i < content.slides.size(); ++i) {
        const MmsPackageSlide &slide = content.slides.at(i);
        smil += u"  <par dur=\""_s + escapeAttribute(slide.duration) + u"\">\r\n"_s;
        for (const MmsPackagePart &part : slide.parts) {
            const QString partName = unpackName + QString::number(i) + part.extension;
            if (!writeThrowAwayFile(m_tempFolder + partName, part.content, error))
                return fail();
            names.append(partName);
            if (!written.contains(partName))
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
    if (!writeThrowAwayFile(m_tempFolder + smilName, smil.toUtf8(), error))
        return fail();
    written.append(smilName);
    for (const QString &name : std::as_const(written))
        m_written.append(m_tempFolder + name);
    m_fileList += names;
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
    if (smilName.isEmpty())
        return false;
    if (!SmilSlideReader::read(m_tempFolder, smilName, slides, error)) {
        for (const QString &path : std::as_const(m_written))
            QFile::remove(path);
        m_written.clear();
        return false;
    }
    return true;
}
