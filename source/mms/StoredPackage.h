#pragma once
// Reading a package back into slides, the way the editor, the preview and the compose window do
// it: a stored package text is first copied to work/ under its file name, then unpacked into
// temp/ and its slides read from the SMIL file. The text is checked whole before anything is
// written, so a damaged package leaves no file behind; the files of a package that was read stay
// while LoadedPackage::files is held.

#include "MmsPackageFormat.h"
#include "MmsSlide.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

struct LoadedPackage
{
    QString from;
    QString subject;
    QList<MmsSlide> slides;
    // The files in temp/ the slides name: removed once every holder has let go of them.
    std::shared_ptr<MmsPackageFormat::UnpackedFiles> files;
};

namespace StoredPackage {

// The checks a stored package passes before it is shown, edited or sent: a whole package whose
// slides all have a duration the slide reader takes. False with the codec's error text.
bool check(QByteArrayView text, QString *error);

// A stored package (its FileName and MmsFile), below the program folder.
bool load(const QString &programFolder, const QString &fileName, QByteArrayView text, LoadedPackage *out,
          QString *error);
// An ".ems" file chosen by the user, unpacked from where it is.
bool importFile(const QString &programFolder, const QString &path, LoadedPackage *out, QString *error);

}
