// MMS packages come from other installations and from the local table; the SMIL files they
// unpack to lie in the temp folder where anything may change them. Either reader must refuse
// what it cannot read with a reason, and nothing may be written outside the temp folder.
#include "MmsPackageUnpacker.h"
#include "SmilSlideReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

// Every file below the folder lies in its temp folder.
bool onlyInTemp(const QString &folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(it.next());
        if (!relative.startsWith(u"program/temp/"_s) && relative != u"package.ems"_s)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    MmsPackageContent content;
    const bool parsed = MmsPackageUnpacker::parse(input, &content, &error);
    if (!parsed && error.isEmpty())
        __builtin_trap();

    // Long parts are read through a shortcut that a "#" anywhere turns off; a trailing comment
    // holding one must change nothing about what is read.
    if (!input.startsWith("<?xml") && !input.left(4).contains('\0')) {
        MmsPackageContent plain;
        QString plainError;
        const bool plainParsed = MmsPackageUnpacker::parse(QByteArray(input + "<!--#-->"), &plain, &plainError);
        if (plainParsed != parsed)
            __builtin_trap();
        if (parsed) {
            if (plain.from != content.from || plain.subject != content.subject
                || plain.slides.size() != content.slides.size())
                __builtin_trap();
            for (qsizetype i = 0; i < plain.slides.size(); ++i) {
                const MmsPackageSlide &a = plain.slides.at(i);
                const MmsPackageSlide &b = content.slides.at(i);
                if (a.duration != b.duration || a.parts.size() != b.parts.size())
                    __builtin_trap();
                for (qsizetype j = 0; j < a.parts.size(); ++j) {
                    if (a.parts.at(j).content != b.parts.at(j).content || a.parts.at(j).tag != b.parts.at(j).tag)
                        __builtin_trap();
                }
            }
        }
    }

    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 0;
    const QString program = sandbox.filePath(u"program"_s);
    QDir().mkpath(program);
    {
        QFile package(sandbox.filePath(u"package.ems"_s));
        if (!package.open(QIODevice::WriteOnly) || package.write(input) != input.size())
            return 0;
    }
    MmsPackageUnpacker unpacker(program);
    QList<MmsSlide> slides;
    error.clear();
    const bool unpacked = unpacker.unpackSlides(sandbox.filePath(u"package.ems"_s), &slides, &error);
    if (!unpacked && error.isEmpty())
        __builtin_trap();
    // What parses unpacks, unless only a duration is refused.
    if (parsed && !unpacked && error != MmsPackageFormat::invalidDurationText())
        __builtin_trap();
    if (unpacked && slides.size() != content.slides.size())
        __builtin_trap();
    if (!unpacked && QFileInfo::exists(unpacker.tempFolder()))
        __builtin_trap();  // a refused package writes nothing

    // The same bytes as a SMIL file changed by hand; its text parts are read from the temp folder.
    error.clear();
    QList<MmsSlide> smilSlides;
    if (!SmilSlideReader::readText(input, unpacker.tempFolder(), &smilSlides, &error) && error.isEmpty())
        __builtin_trap();
    for (const MmsSlide &slide : std::as_const(smilSlides)) {
        for (const QString &path : {slide.pictureFile, slide.soundFile}) {
            if (!path.isEmpty() && !path.startsWith(unpacker.tempFolder()))
                __builtin_trap();
        }
    }

    if (!onlyInTemp(sandbox.path()))
        __builtin_trap();
    return 0;
}
