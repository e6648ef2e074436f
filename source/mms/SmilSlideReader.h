#pragma once
// The one rule by which the editor, the preview and the compose window read slides back from a
// SMIL file written by MmsPackageUnpacker: the body is the second child of the root, every
// child of the body is a slide, its first attribute the duration in milliseconds, and its
// children name the part files in the temp folder.

#include "MmsSlide.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

class SmilSlideReader
{
public:
    // Reads tempFolder + smilName. Returns false with *error set (and *slides untouched) when
    // the file cannot be read, is not such a SMIL file, names a part outside the temp folder,
    // or holds a duration that is not a whole number of milliseconds from 0 up.
    static bool read(const QString &tempFolder, const QString &smilName, QList<MmsSlide> *slides,
                     QString *error = nullptr);
    // The same over the SMIL text itself; text parts are still read from the temp folder.
    static bool readText(QByteArrayView smil, const QString &tempFolder, QList<MmsSlide> *slides,
                         QString *error = nullptr);

    // A text part as a slide shows it: every line (ended by CR, LF or CR LF) followed by CR LF.
    static QString slideText(QByteArrayView ansiBytes);
};
