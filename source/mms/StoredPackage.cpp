/*
 * load checks the package text, writes its work copy and unpacks that copy. importFile skips the
 * check and the copy and unpacks the chosen path directly. unpack builds a local LoadedPackage and
 * moves it into *out only when unpacking succeeds, so *out is unchanged on any failure.
 */
#include "StoredPackage.h"

#include "MmsPackageUnpacker.h"

namespace StoredPackage {

namespace {

bool unpack(const QString &programFolder, const QString &path, LoadedPackage *out, QString *error)
{
    MmsPackageUnpacker unpacker(programFolder);
    LoadedPackage loaded;
    if (!unpacker.unpackSlides(path, &loaded.slides, error))
        return false;
    loaded.from = unpacker.from();
    loaded.subject = unpacker.subject();
    // The shared files object takes the paths the unpacker wrote, so the slides' files live as
    // long as some holder keeps it.
    loaded.files = std::make_shared<MmsPackageFormat::UnpackedFiles>(unpacker.writtenPaths());
    *out = std::move(loaded);
    return true;
}

} // namespace

bool check(QByteArrayView text, QString *error)
{
    MmsPackageContent content;
    if (!MmsPackageUnpacker::parse(text, &content, error))
        return false;
    for (const MmsPackageSlide &slide : std::as_const(content.slides)) {
        // A null target checks only that the duration parses.
        if (!MmsPackageFormat::parseSlideDuration(slide.duration, nullptr)) {
            *error = MmsPackageFormat::invalidDurationText();
            return false;
        }
    }
    return true;
}

bool load(const QString &programFolder, const QString &fileName, QByteArrayView text, LoadedPackage *out,
          QString *error)
{
    if (!check(text, error))
        return false;
    const QString path = MmsPackageFormat::writeWorkCopy(programFolder, fileName, text, error);
    // An empty path counts as failure, and nothing is unpacked then.
    return !path.isEmpty() && unpack(programFolder, path, out, error);
}

bool importFile(const QString &programFolder, const QString &path, LoadedPackage *out, QString *error)
{
    return unpack(programFolder, path, out, error);
}

} // namespace StoredPackage
