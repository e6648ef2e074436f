#pragma once
// Builds the editor's slides into an MMS package file: per slide its duration, then the picture
// or video (tag "img"), the sound and the text, each only when present. Files of 0 bytes are left
// out although the slide counts as not empty; a file that is missing or unreadable fails the
// build, so nothing half-built is ever stored or sent.

#include "MmsSlide.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct PackagedMms
{
    QString fileName;       // package name + ".ems"
    QByteArray text;        // the whole package
    qint64 packageSize = 0; // bytes of the written file
    qint64 realSize = 0;    // raw bytes of all parts
    int frames = 0;
};

namespace SlidePackager {

// Where a text GBK cannot hold: -1 for the subject, else the 1-based number of the slide;
// 0 when every text can be stored as it stands.
int unencodableText(const QString &subject, const QList<MmsSlide> &slides);

// When a slide's text becomes a text part: unless it is blank (a normal message), or unless it
// is empty (a personalised one, whose text goes out exactly as it was filled in).
enum class TextParts { UnlessBlank, UnlessEmpty };

// Builds the package and writes it to the folder as its name + ".ems". False with *error set
// (naming the file) when a slide's file cannot be read or the package cannot be written.
bool build(const QList<MmsSlide> &slides, const QString &from, const QString &subject, const QString &folder,
           PackagedMms *out, QString *error, TextParts textParts = TextParts::UnlessBlank);

}
