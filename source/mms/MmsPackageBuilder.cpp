/*
 * Builds an .ems package as a list of lines: begin() writes the sender, subject and body header,
 * each addSlide appends an opening and closing par line, and addPart inserts Base64 part lines
 * just before the current closing line. Callers must call begin first and pass each place returned
 * by addSlide or addPart back to the next addPart. packageText joins the lines with CRLF and adds
 * the closing body and package lines. save writes that text under the name begin took.
 */
#include "MmsPackageBuilder.h"

#include "Ansi.h"
#include "PickedFile.h"
#include "SaveFile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString MmsPackageBuilder::begin()
{
    // Clears everything a previous package left, so one builder can be reused.
    m_lines.clear();
    m_realSize = 0;
    m_name = MmsPackageFormat::newPackageName();
    // The sender and subject are converted with Ansi::toAnsi and then Base64-encoded; each takes
    // the values set at this moment.
    m_lines << QByteArrayLiteral("<package64>")
            << "<from>" + MmsPackageFormat::encodeBase64(Ansi::toAnsi(m_from)) + "</from>"
            << "<subject>" + MmsPackageFormat::encodeBase64(Ansi::toAnsi(m_subject)) + "</subject>"
            << QByteArrayLiteral("<body>");
    return m_name;
}

int MmsPackageBuilder::addSlide(int seconds)
{
    // The seconds are multiplied in 64 bits, so a large count cannot overflow. The returned index
    // points at the "</par>" line: after begin's four lines, the first slide returns 5.
    m_lines << "<par dur=\"" + QByteArray::number(qint64(seconds) * 1000) + "ms\">" << QByteArrayLiteral("</par>");
    return int(m_lines.size()) - 1;
}

int MmsPackageBuilder::addPart(int position, const QString &value, MmsPartKind kind, QString *error)
{
    // Equal to the size is allowed, which appends at the end.
    if (position < 0 || position > m_lines.size()) {
        if (error)
            *error = u"Invalid part position %1."_s.arg(position);
        return -1;
    }
    QByteArray content;
    QByteArray src;
    if (kind == MmsPartKind::Text) {
        content = Ansi::toAnsi(value);
        src = QByteArrayLiteral(".txt");
    } else {
        // The part keeps the extension as the file name spells it; one a package may not carry
        // would make a package that no reader accepts.
        const QString fileName = QFileInfo(value).fileName();
        // Without a dot the extension is empty, and isSafePartExtension rejects it.
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : fileName.mid(dot);
        if (!MmsPackageFormat::isSafePartExtension(extension)) {
            if (error)
                *error = MmsPackageFormat::unsafePartNameText();
            return -1;
        }
        QString readError;
        if (!PickedFile::read(value, MmsPackageFormat::MaxPartFileBytes, &content, &readError)) {
            if (error)
                *error = readError;
            return -1;
        }
        src = extension.toLatin1();
    }
    // Raw part bytes are counted, not their Base64 length.
    m_realSize += content.size();
    const QByteArray tag = MmsPackageFormat::partTag(kind);
    // The line is built in place: a part can be megabytes long.
    const QByteArray open = "<" + tag + " src=\"" + src + "\">";
    const QByteArray close = "</" + tag + ">";
    QByteArray line;
    // Base64 needs (n + 2) / 3 * 4 characters; a 10-byte part takes 16.
    line.reserve(open.size() + (content.size() + 2) / 3 * 4 + close.size());
    line.append(open);
    MmsPackageFormat::appendBase64(content, &line);
    line.append(close);
    m_lines.insert(position, std::move(line));
    // The inserted line pushes "</par>" down by one, so position + 1 is where it now sits and
    // where the next part of the same slide goes.
    return position + 1;
}

QByteArray MmsPackageBuilder::packageText() const
{
    static const QByteArray closing[] = {QByteArrayLiteral("</body>"), QByteArrayLiteral("</package64>")};
    // Two extra bytes per line for the CRLF, so the text is allocated once.
    qsizetype size = 0;
    for (const QByteArray &line : m_lines)
        size += line.size() + 2;
    for (const QByteArray &line : closing)
        size += line.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray &line : m_lines)
        text.append(line).append("\r\n");
    for (const QByteArray &line : closing)
        text.append(line).append("\r\n");
    return text;
}

qint64 MmsPackageBuilder::save(const QString &folder, QString *error, QByteArray *written) const
{
    QString path = folder;
    // Only one trailing separator is removed; "/" is used to join whichever separator the folder
    // had.
    if (path.endsWith(u'/') || path.endsWith(u'\\'))
        path.chop(1);
    path += u'/' + m_name + u".ems"_s;
    const QByteArray text = packageText();
    if (!saveFileWhole(path, text, error))
        return -1;
    if (written)
        *written = text;
    // Returns the size of the text written, the same size as the file.
    return text.size();
}
