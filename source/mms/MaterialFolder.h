#pragma once
// The files of the material library on disk: the three library folders under the program folder,
// the sub-folder tree, the rows a folder lists for one library, and copying and deleting files and
// folders. No widgets; the library window calls these and shows the result.
//
// Copying and deleting never follow a symbolic link: a link is removed as a link, a link met while
// importing a folder is left out, and a copy replaces a link at the target instead of writing
// through it into a file elsewhere.

#include "MmsPackageFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace MaterialFolder {

// "素材库" under the program folder and its three libraries.
QString libraryRoot(const QString &appPath);
QString libraryFolder(const QString &appPath, const QString &libraryName);
// Creates whatever is missing of the four folders, one level at a time; false when one cannot be
// made.
bool ensureLibraries(const QString &appPath);

enum class Kind { Pictures, Videos, Ringtones };

// What differs between the three libraries.
struct Library
{
    Kind kind = Kind::Pictures;
    QString name;         // "图片素材库", "视频素材库", "铃声素材库"
    QString masks;        // "*.jpg;*.gif" ...
    QString addCaption;   // "添加图片" ...
    QString thirdColumn;  // "尺寸" or "长度"
    QString fileFilter;   // for the file dialog of "添加", in Qt's form
};
// The library of that name; an unknown name is taken as the picture library under that name.
Library library(const QString &libraryName);

// The path with a separator appended when it has none; an empty path stays empty.
QString withTrailingSeparator(const QString &path);

// True when the text matches one of the masks (pieces between ";", wildcards "*" and "?", letter
// case ignored).
bool matchesAnyMask(const QString &text, const QString &masks);

// One folder of the tree with its sub-folders, by name.
struct FolderNode
{
    QString name;
    QString path;  // with a trailing separator
    QList<FolderNode> children;
};
// Every sub-folder of the folder, recursively. A linked folder is not descended into (a link to a
// folder above would never end). A folder that cannot be read is logged and left without
// children; the rest goes on.
QList<FolderNode> subFolders(const QString &folder);

// One row of the file list.
struct Row
{
    int number = 0;        // 1, 2, 3 in listing order
    QString name;
    QString extension;     // with its dot
    QString third;         // "20X10", "未知", "2.00s"
    qint64 size = 0;       // bytes
    QString path;
};
// The folder's files of the library, sorted by name. A picture is listed with the size its
// header gives; one without a readable header is logged and left out. A folder that does not
// exist lists nothing; one that cannot be read is logged.
QList<Row> listFiles(const QString &folder, const Library &library);
// The row of one file as listing shows it (number 0); false when a picture's header is not
// readable (logged with the given code text).
bool rowFor(const QString &path, const Library &library, Row *row, const QString &pictureErrorLog);

// The third column for a ringtone: ".wav" its duration, ".mid" and ".amr" "未知", else "0".
QString soundLengthText(const QString &path);
// Data size (offset 40) over bytes per second (offset 28) with two decimals and "s"; "未知" when
// the file is shorter than a WAV header (44 bytes) or gives 0 bytes per second.
QString wavDurationText(const QString &path);

// The largest file taken into a library: its files are a slide's parts, and a larger one could
// never travel in a package.
inline constexpr qint64 MaxFileBytes = MmsPackageFormat::MaxPartFileBytes;

// Copies the file, replacing the target, unless both name the same file. A failure is logged
// ("Code:89701") and, in *error, said as the user is told it: the file and the system's reason.
// A source that is no regular file, or is larger than MaxFileBytes, is refused with that reason.
bool copyFile(const QString &source, const QString &target, QString *error = nullptr);

// What a folder copy did: the files copied and, for each file or folder that failed, the name
// and the reason.
struct CopyOutcome
{
    int copied = 0;
    QStringList failures;
    bool complete() const { return failures.isEmpty(); }
};
// Copies every file of the folder (with recurse, of all its sub-folders too) into the target
// folder under its own name: the tree is flattened. The files are listed before the first copy,
// and the target folder (and what lies under it) is left out, so a folder imported into itself
// ends. A folder that cannot be listed is logged ("Code:91801") and the rest goes on; it and
// every file that did not copy are named in the outcome.
CopyOutcome copyDirectory(const QString &source, const QString &target, bool recurse);
// Deletes the folder with everything in it; links are removed, never followed. False when
// something stayed.
bool deleteDirectory(const QString &path);
// Deletes one file (a link as a link).
bool deleteFile(const QString &path);

}
