/*
 * Turns a list of MmsSlide into a package through MmsPackageBuilder. begin gives the package name,
 * and each slide opens with addSlide. Its parts follow through a running position that each
 * addPart returns. save then writes the file and fills the package text. unencodableText is a
 * separate check over the subject and the slide texts that build does not call.
 */
#include "SlidePackager.h"

#include "Ansi.h"
#include "MmsPackageBuilder.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace SlidePackager {

int unencodableText(const QString &subject, const QList<MmsSlide> &slides)
{
    // The subject is checked first, so a bad subject reports -1 even when slide texts fail too.
    if (!Ansi::canEncode(subject))
        return -1;
    for (qsizetype i = 0; i < slides.size(); ++i) {
        if (!Ansi::canEncode(slides.at(i).text))
            return int(i) + 1;
    }
    return 0;
}

namespace {

// A file part: left out when empty, an error when it is not there.
bool addFile(MmsPackageBuilder &builder, int *position, const QString &path, MmsPartKind kind, QString *error)
{
    const QFileInfo info(path);
    QString why;
    if (!info.exists()) {
        why = u"No such file or directory"_s;
    } else {
        // A regular file of 0 bytes counts as success with no part added. A path that exists but
        // is not a regular file still goes on to addPart.
        if (info.isFile() && info.size() == 0)
            return true;
        const int next = builder.addPart(*position, path, kind, &why);
        if (next >= 0) {
            *position = next;
            return true;
        }
    }
    // The message reads as the path with native separators, a colon and the reason.
    if (error)
        *error = QDir::toNativeSeparators(path) + u": "_s + why;
    return false;
}

} // namespace

bool build(const QList<MmsSlide> &slides, const QString &from, const QString &subject, const QString &folder,
           PackagedMms *out, QString *error, TextParts textParts)
{
    MmsPackageBuilder builder;
    builder.setFrom(MmsPackageFormat::trimBlanks(from));
    builder.setSubject(MmsPackageFormat::trimBlanks(subject));
    const QString name = builder.begin();
    for (const MmsSlide &slide : slides) {
        int position = builder.addSlide(slide.duration);
        if (!slide.pictureFile.isEmpty() && !addFile(builder, &position, slide.pictureFile, MmsPartKind::Picture, error))
            return false;
        if (!slide.soundFile.isEmpty() && !addFile(builder, &position, slide.soundFile, MmsPartKind::Sound, error))
            return false;
        // UnlessEmpty keeps a text of only blanks as a part; UnlessBlank leaves it out. Either way
        // the text is added untrimmed.
        if (textParts == TextParts::UnlessEmpty ? !slide.text.isEmpty() : !MmsPackageFormat::isBlank(slide.text))
            position = builder.addPart(position, slide.text, MmsPartKind::Text);
    }
    // save receives out->text directly. The other fields of out are set only after a non-negative
    // byte count; a negative one fails the build.
    const qint64 written = builder.save(folder, error, &out->text);
    if (written < 0)
        return false;
    out->fileName = name + u".ems"_s;
    out->packageSize = written;
    out->realSize = builder.realSize();
    out->frames = int(slides.size());
    return true;
}

} // namespace SlidePackager
