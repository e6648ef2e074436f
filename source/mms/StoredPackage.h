#pragma once
// Reading a package back into slides, the way the editor, the preview and the compose window do
// it: a stored package text is first copied to work/ under its file name, then unpacked into
// temp/ and its slides read from the SMIL file. The text is checked whole before anything is
// written, so a damaged package leaves no file behind.

#include "MmsSlide.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

struct LoadedPackage
{
    QString from;
    QString subject;
    QList<MmsSlide> slides;
};

namespace StoredPackage {

// A stored package (its FileName and MmsFile), below the program folder.
bool load(const QString &programFolder, const QString &fileName, QByteArrayView text, LoadedPackage *out,
          QString *error);
// An ".ems" file chosen by the user, unpacked from where it is.
bool importFile(const QString &programFolder, const QString &path, LoadedPackage *out, QString *error);

}
