#pragma once
// What the MMS package (".ems") and its unpacked form have in common: the part kinds and tags,
// the strict Base64 of the package lines, the package name, the rules that keep names coming
// from a package inside their folder, and the texts of the errors a damaged package gives.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

class QXmlStreamReader;

// The kind numbers are the ones the editor and the package use.
enum class MmsPartKind { Picture = 0, Text = 1, Sound = 2, Video = 3 };

namespace MmsPackageFormat {

// A package travels whole in memory, to the service and between installations; anything
// larger than this is not a package the program built.
constexpr qint64 MaxPackageBytes = 64 * 1024 * 1024;
// A picture, sound or video travels in a package as Base64, four bytes for every three: a file
// larger than this could never fit one, so it is refused when picked, before it is read.
constexpr qint64 MaxPartFileBytes = MaxPackageBytes / 4 * 3;
// A slide's text is a few hundred bytes (the products advise messages under 50K and 90K); a
// text file of more than this is no slide's text, and the text box slows down well past it.
constexpr qint64 MaxSlideTextFileBytes = 1024 * 1024;
// The editor makes at most fifteen slides; a package with more could not be edited or shown as
// it was made, and each slide costs files in the temp folder.
constexpr int MaxSlides = 15;
// The editor puts at most a picture or a video, a sound and a text on a slide.
constexpr int MaxPartsPerSlide = 3;
// The format nests four levels (package, body, slide, part); elements of other writers get room
// below that, while a deeper package is no package and each level costs memory to read.
constexpr int MaxNesting = 16;

QString unevenBase64Text();        // "Uneven size in DecodeToStream."
QString invalidBase64Text();       // "Invalid character in Base64 text."
QString unsafePartNameText();      // "Unsafe part name in package."
QString invalidDurationText();     // "Invalid slide duration."
QString packageTooLargeText();     // "Package too large."
QString doctypeText();             // a package may not declare a document type
QString tooManySlidesText();       // "最大不能超过15帧!", the editor's own refusal
QString tooManyPartsText();        // "Too many parts in one slide."
QString nestedTooDeepText();       // "Package nested too deeply."

// Standard alphabet with "=" fill, one line whatever the length.
QByteArray encodeBase64(QByteArrayView bytes);
// The same appended to *out, which grows once.
void appendBase64(QByteArrayView bytes, QByteArray *out);
// Only text whose length is a multiple of 4, of the standard alphabet, with "=" fill at the
// very end only. On failure *error holds one of the two Base64 texts above.
bool decodeBase64(QByteArrayView text, QByteArray *bytes, QString *error);

// Lower-case hexadecimal of the local clock reading (as if it were UTC) in seconds since
// 1970 minus eight hours; at least two digits. Two names taken in one second are equal.
QString newPackageName();

// The tag of a part kind in the package ("img", "text", "audio", "video").
QByteArray partTag(MmsPartKind kind);

// A part's src is "." and 1 to 8 ASCII letters or digits, so the part file it names is a plain
// name inside the temp folder whatever the package says.
bool isSafePartExtension(QStringView src);
// A name taken from outside (a package file name, a src read back) that may be used as one
// file directly inside a folder: not empty, no folder separator, not "." or "..".
bool isPlainFileName(QStringView name);

// Blank means made only of characters up to the space, as the program has always trimmed.
QString trimBlanks(const QString &text);
bool isBlank(QStringView text);

// "120000ms" gives 120, "1500ms" 1, "0ms" 0; anything whose text before "ms" is not a whole
// number from 0 up is refused.
bool parseSlideDuration(QStringView dur, int *seconds);

// Before the stream reader sees the document: false with *error set when it declares a document
// type or gives an element more attributes than any package or SMIL writer does.
bool checkMarkup(QByteArrayView document, QString *error);
// Reads up to the root element, refusing a document type (it could declare entities).
// Returns false with *error set; true also when there is no root (finishDocument reports it).
bool readToRoot(QXmlStreamReader &xml, QString *error);
// Reads the rest of the document; false with the parser's words when it is not well-formed.
bool finishDocument(QXmlStreamReader &xml, QString *error);

inline char16_t codeOf(char c) { return char16_t(uchar(c)); }
inline char16_t codeOf(QChar c) { return c.unicode(); }

// Calls line(view) for every line of the text; a line ends at CR, LF or CR LF, and a line break
// at the very end starts no further line.
template <typename View, typename Line>
void forEachLine(View text, Line &&line)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && codeOf(text[end]) != u'\r' && codeOf(text[end]) != u'\n')
            ++end;
        line(text.sliced(start, end - start));
        if (end + 1 < n && codeOf(text[end]) == u'\r' && codeOf(text[end + 1]) == u'\n')
            ++end;
        start = end + 1;
    }
}

// XML-escapes an attribute value written between double quotes.
QString escapeAttribute(const QString &value);

// The folders under the program folder where packages are unpacked ("temp/") and where stored
// packages are copied to be read ("work/"); created when first written to.
QString tempFolder(const QString &programFolder);
QString workFolder(const QString &programFolder);
bool ensureFolder(const QString &folder, QString *error);

// Writes a file of the temp folder: nothing there outlives the run (the start-up clears it) or
// is read after a crash, so it is not synced to the disk, which for a package of many parts
// would cost more than the unpack itself. A file that cannot be written whole is removed.
bool writeThrowAwayFile(const QString &path, QByteArrayView bytes, QString *error);
// Removes every file in the temp folder: called at start-up, when no file there is in use.
void removeTempFiles(const QString &programFolder);

// The files one unpack wrote into the temp folder, held while they are shown. A file goes when
// the last holder of it lets go (an unpack of the same package by another window holds the same
// names); what a holder keeps to the end of the run goes at the next start.
class UnpackedFiles
{
public:
    explicit UnpackedFiles(const QStringList &paths);
    ~UnpackedFiles();
    UnpackedFiles(const UnpackedFiles &) = delete;
    UnpackedFiles &operator=(const UnpackedFiles &) = delete;

    QStringList paths() const { return m_paths; }
    // How many holders a file has (0: none, the file is not held).
    static int holders(const QString &path);

private:
    QStringList m_paths;
};

// Writes a stored package text to work/ under the file part of the given name only, as lines
// with CR LF after each (the form the program has always written it in). Returns the path
// written, or an empty text with *error set.
QString writeWorkCopy(const QString &programFolder, const QString &fileName, QByteArrayView text,
                      QString *error);
// The same into a folder of the user's (ending with a separator): the export of a stored package.
QString writeLinesInto(const QString &folder, const QString &fileName, QByteArrayView text, QString *error);

} // namespace MmsPackageFormat
