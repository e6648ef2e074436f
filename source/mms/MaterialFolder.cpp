/*
 * Works the library folders on disk through std::filesystem, converting paths with QFile's local
 * 8-bit encoding. Listing helpers read folders with symlink_status, so links are never entered,
 * and sort entries by name. listFiles builds table rows by matching masks and reading each file's
 * third column. copyFile streams one file into a QSaveFile within MaxFileBytes. copyDirectory
 * first collects every file breadth-first and then copies each with copyFile. deleteDirectory
 * recurses by hand so that links are removed rather than followed.
 */
#include "MaterialFolder.h"

#include "Log.h"
#include "MmsPackageFormat.h"
#include "PickedFile.h"
#include "SaveFile.h"
#include "SlidePicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Encoded with QFile::encodeName, so fromPath's decodeName gives back the same QString.
fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString errorText(const std::error_code &error, const fs::path &path)
{
    return QString::fromLocal8Bit(error.message()) + u": "_s + fromPath(path);
}

// A file or folder that failed, as the user is told it.
QString shownFailure(const QString &path, const QString &reason)
{
    return QDir::toNativeSeparators(path) + u"："_s + reason;
}

// Case is ignored first, and ties are broken by the case-sensitive compare, so the order is total.
// Example: "A.jpg" and "a.jpg" tie when case is ignored, then "A.jpg" sorts first.
bool byName(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

const QString ListingFailed = u"Code:32401,执行[TFrm_SourceLibrary.GetFileListExtend_OnlyFile]时发生错误,"_s;
const QString PictureFailed = u"Code:36001,执行[TFrm_SourceLibrary.GetFileListExtend_OnlyFile]时发生错误,"_s;
const QString TreeFailed = u"Code:23401,执行[GetFileListExtend_OnlyPath]时发生错误,"_s;
const QString CopyFailed = u"Code:89701,执行[FileCopyFile]时发生错误,"_s;
const QString CopyListingFailed = u"Code:91801,执行[FileCopyDirectory]时发生错误,"_s;

// The regular files and the sub-folders of one folder, each by name; links are neither. A folder
// that cannot be read is logged once; a FIFO, a device or a socket in it is a failure of its own.
void entriesOf(const fs::path &folder, const QString &failureLog, QList<fs::path> *files, QList<fs::path> *folders,
               QStringList *failures = nullptr)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // Any iterator error ends the loop. Entries already taken are kept.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        // symlink_status describes a link itself, not its target. An entry whose status cannot be
        // read comes back as none or not_found and so reaches the last branch.
        const fs::file_type type = it->symlink_status(statusError).type();
        if (type == fs::file_type::regular && files)
            files->append(it->path());
        else if (type == fs::file_type::directory && folders)
            folders->append(it->path());
        else if (type != fs::file_type::symlink && type != fs::file_type::regular && type != fs::file_type::directory &&
                 files && failures)
            // A FIFO, a device or a socket is no file to copy: said with what it is, never opened.
            failures->append(PickedFile::refusal(fromPath(it->path()), -1));
    }
    // One failure per unreadable folder, both logged and, when asked for, listed for the user.
    if (error) {
        LogError(failureLog + errorText(error, folder));
        if (failures)
            failures->append(shownFailure(fromPath(folder), QString::fromLocal8Bit(error.message())));
    }
    // Only the last path component is compared, so files from different folders sort among
    // themselves only per call.
    const auto order = [](const fs::path &a, const fs::path &b) {
        return byName(fromPath(a.filename()), fromPath(b.filename()));
    };
    if (files)
        std::sort(files->begin(), files->end(), order);
    if (folders)
        std::sort(folders->begin(), folders->end(), order);
}

// The caller must supply at least offset + 4 bytes. Example: bytes 44 AC 00 00 give 0xAC44 =
// 44100.
quint32 littleEndian32(const QByteArray &bytes, int offset)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + offset);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// "*" any run of characters (folder separators too), "?" one character, letter case ignored.
bool matchesMask(QStringView text, QStringView mask)
{
    qsizetype t = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starText = 0;
    // Greedy matching that backtracks to the last "*". Example: "a.JPG" against "*.jpg": the star
    // first takes nothing, "." fails against "a", so the star takes "a" and the rest matches
    // case-folded.
    while (t < text.size()) {
        if (m < mask.size() && mask.at(m) == u'*') {
            starMask = m++;
            starText = t;
        } else if (m < mask.size()
                   && (mask.at(m) == u'?' || mask.at(m).toCaseFolded() == text.at(t).toCaseFolded())) {
            ++m;
            ++t;
        } else if (starMask >= 0) {
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest. An empty mask matches only empty text.
    while (m < mask.size() && mask.at(m) == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

namespace MaterialFolder {

// Always uses "/". An empty appPath gives the relative "素材库/".
QString libraryRoot(const QString &appPath)
{
    return withTrailingSeparator(appPath) + u"素材库/"_s;
}

QString libraryFolder(const QString &appPath, const QString &libraryName)
{
    return libraryRoot(appPath) + libraryName + u'/';
}

bool ensureLibraries(const QString &appPath)
{
    bool ok = true;
    // The root comes first because create_directory makes one level only, and each library folder
    // needs the root to exist.
    for (const QString &folder : {libraryRoot(appPath), libraryFolder(appPath, u"图片素材库"_s),
                                  libraryFolder(appPath, u"视频素材库"_s), libraryFolder(appPath, u"铃声素材库"_s)}) {
        std::error_code error;
        const fs::path path = toPath(folder);
        if (!fs::is_directory(path, error)) {
            // This overwrites the error from is_directory, so ok reflects only whether creation
            // failed.
            fs::create_directory(path, error);
            ok = ok && !error;
        }
    }
    return ok;
}

Library library(const QString &libraryName)
{
    Library l;
    l.name = libraryName;
    // Exact name comparisons. Any other name, including an empty one, falls to the picture branch.
    if (libraryName == u"视频素材库"_s) {
        l.kind = Kind::Videos;
        l.masks = u"*.3gp"_s;
        l.addCaption = u"添加视频"_s;
        l.thirdColumn = u"长度"_s;
        l.fileFilter = u"视频文件(*.3gp)"_s;
    } else if (libraryName == u"铃声素材库"_s) {
        l.kind = Kind::Ringtones;
        l.masks = u"*.mid;*.amr"_s;
        l.addCaption = u"添加铃声"_s;
        l.thirdColumn = u"长度"_s;
        l.fileFilter = u"铃声文件(mid;amr) (*.mid *.amr)"_s;
    } else {
        l.kind = Kind::Pictures;
        l.masks = u"*.jpg;*.gif"_s;
        l.addCaption = u"添加图片"_s;
        l.thirdColumn = u"尺寸"_s;
        l.fileFilter = u"图片文件(jpg;gif) (*.jpg *.gif)"_s;
    }
    return l;
}

QString withTrailingSeparator(const QString &path)
{
    // Either separator counts, so a native Windows path is not given a second one.
    if (path.isEmpty() || path.endsWith(u'/') || path.endsWith(u'\\'))
        return path;
    return path + u'/';
}

bool matchesAnyMask(const QString &text, const QString &masks)
{
    // Pieces are trimmed and empty ones skipped, so "*.mid; *.amr;" gives two masks. An empty
    // masks string matches nothing.
    for (const QString &mask : masks.split(u';', Qt::SkipEmptyParts)) {
        if (matchesMask(QStringView(text), QStringView(mask).trimmed()))
            return true;
    }
    return false;
}

QList<FolderNode> subFolders(const QString &folder)
{
    QList<FolderNode> nodes;
    QList<fs::path> folders;
    // No file list is passed, so FIFOs and devices here are neither listed nor reported.
    entriesOf(toPath(folder), TreeFailed, nullptr, &folders);
    for (const fs::path &path : std::as_const(folders)) {
        FolderNode node;
        node.name = fromPath(path.filename());
        node.path = withTrailingSeparator(fromPath(path));
        // Recursion goes as deep as the folder tree. The path has its separator before the call,
        // which the children need.
        node.children = subFolders(node.path);
        nodes.append(node);
    }
    return nodes;
}

bool rowFor(const QString &path, const Library &library, Row *row, const QString &pictureErrorLog)
{
    const QFileInfo info(path);
    row->name = info.fileName();
    const int dot = row->name.lastIndexOf(u'.');
    // The extension is taken from the last dot and keeps that dot: "a.b.jpg" gives ".jpg", a name
    // without a dot gives an empty one. Name, size and path are filled even when false is
    // returned.
    row->extension = dot >= 0 ? row->name.mid(dot) : QString();
    row->size = info.size();
    row->path = path;
    switch (library.kind) {
    case Kind::Pictures: {
        QSize size;
        QString error;
        if (!SlidePicture::naturalSize(path, &size, &error)) {
            LogError(pictureErrorLog + error);
            return false;
        }
        row->third = QString::number(size.width()) + u'X' + QString::number(size.height());
        break;
    }
    case Kind::Videos:
        row->third = u"未知"_s;
        break;
    case Kind::Ringtones:
        row->third = soundLengthText(path);
        break;
    }
    return true;
}

QList<Row> listFiles(const QString &folder, const Library &library)
{
    QList<Row> rows;
    const fs::path dir = toPath(folder);
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        // A folder that is not there lists nothing; one that cannot be looked at is said.
        if (error && error != std::errc::no_such_file_or_directory)
            LogError(ListingFailed + errorText(error, dir));
        return rows;
    }
    // Links to files are listed as the files they show (only deleting and copying keep off them).
    fs::directory_iterator it(dir, error);
    QList<fs::path> files;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        // A link to a file passes and is listed. A broken link sets statusError and is dropped.
        if (!it->is_directory(statusError) && !statusError)
            files.append(it->path());
    }
    if (error)
        LogError(ListingFailed + errorText(error, dir));
    std::sort(files.begin(), files.end(), [](const fs::path &a, const fs::path &b) {
        return byName(fromPath(a.filename()), fromPath(b.filename()));
    });
    for (const fs::path &file : std::as_const(files)) {
        const QString path = fromPath(file);
        // The whole path is matched, so the leading "*" of each library mask also spans the folder
        // part.
        if (!matchesAnyMask(path, library.masks))
            continue;
        Row row;
        if (!rowFor(path, library, &row, PictureFailed))
            continue;
        // Numbering counts only the rows kept, so a skipped file leaves no gap.
        row.number = int(rows.size()) + 1;
        rows.append(row);
    }
    return rows;
}

QString soundLengthText(const QString &path)
{
    // The suffix is compared in lower case, so ".WAV" counts as ".wav".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"wav"_s)
        return wavDurationText(path);
    if (suffix == u"mid"_s || suffix == u"amr"_s)
        return u"未知"_s;
    return u"0"_s;
}

QString wavDurationText(const QString &path)
{
    QFile file;
    QString error;
    if (PickedFile::openRegular(path, &file, &error) != PickedFile::Opened::Open)
        return u"未知"_s;
    // The offsets are fixed and assume the data chunk starts at byte 36. Example: 88200 data bytes
    // at 44100 per second give "2.00s".
    const QByteArray header = file.read(44);
    if (header.size() < 44)
        return u"未知"_s;
    const quint32 bytesPerSecond = littleEndian32(header, 28);
    const quint32 dataSize = littleEndian32(header, 40);
    if (bytesPerSecond == 0)
        return u"未知"_s;
    return QString::asprintf("%.2fs", double(dataSize) / double(bytesPerSecond));
}

bool copyFile(const QString &source, const QString &target, QString *error)
{
    const auto failed = [error](const QString &path, const QString &reason) {
        LogError(CopyFailed + reason + u": "_s + path);
        if (error)
            *error = shownFailure(path, reason);
        return false;
    };
    const fs::path from = toPath(source);
    const fs::path to = toPath(target);
    std::error_code fsError;
    // equivalent follows links, so a target link pointing at the source also counts as the same
    // file and nothing is copied.
    if (fs::exists(fs::symlink_status(to, fsError)) && fs::equivalent(from, to, fsError) && !fsError)
        return true;
    // Only a regular file no larger than a slide's part is taken into the library: a FIFO or a
    // device would hold the copy, or never end it.
    QFile in;
    QString refusal = PickedFile::refusal(source, MaxFileBytes);
    // An empty refusal means the size and type were accepted. openRegular may still fill it.
    if (refusal.isEmpty())
        PickedFile::openRegular(source, &in, &refusal);
    if (!refusal.isEmpty()) {
        LogError(CopyFailed + refusal);
        if (error)
            *error = refusal;
        return false;
    }
    // A link at the target is replaced as a link; the file it points to stays as it is.
    fsError.clear();
    // Removed first so that the QSaveFile creates a new file in the link's place instead of
    // writing through it.
    if (fs::is_symlink(fs::symlink_status(to, fsError))) {
        fs::remove(to, fsError);
        if (fsError)
            return failed(target, QString::fromLocal8Bit(fsError.message()));
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so each early
    // cancelWriting leaves the old target untouched.
    QSaveFile out(target);
    if (!openSaveFile(out))
        return failed(target, out.errorString());
    QByteArray chunk;
    qint64 copied = 0;
    // Chunks of 1 MiB. The limit is checked before the write, so no more than MaxFileBytes bytes
    // ever reach the save file.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        PickedFile::countBytesRead(chunk.size());
        copied += chunk.size();
        // A file that grows past the limit while it is copied is refused, not cut.
        if (copied > MaxFileBytes) {
            out.cancelWriting();
            return failed(source, PickedFile::refusal(source, MaxFileBytes));
        }
        if (out.write(chunk) != chunk.size()) {
            const QString reason = writeFailureReason(out);
            out.cancelWriting();
            return failed(target, reason);
        }
    }
    // A read error also ends the loop with an empty chunk. This check stops a short copy from
    // being committed.
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return failed(source, in.errorString());
    }
    QString reason;
    if (!commitSaveFile(out, &reason))
        return failed(target, reason);
    return true;
}

CopyOutcome copyDirectory(const QString &source, const QString &target, bool recurse)
{
    CopyOutcome outcome;
    const fs::path targetPath = toPath(withTrailingSeparator(target));
    // Every file first, so that what the copies add is never listed again.
    QList<fs::path> files;
    // A queue, so folders are walked breadth-first. Per folder, files and sub-folders come in name
    // order.
    QList<fs::path> pending{toPath(withTrailingSeparator(source))};
    while (!pending.isEmpty()) {
        const fs::path folder = pending.takeFirst();
        QList<fs::path> here;
        QList<fs::path> folders;
        entriesOf(folder, CopyListingFailed, &here, recurse ? &folders : nullptr, &outcome.failures);
        files += here;
        for (const fs::path &sub : std::as_const(folders)) {
            std::error_code error;
            // An equivalence error, such as a missing target, counts as not equivalent, so that
            // folder is walked.
            if (!fs::equivalent(sub, targetPath, error))
                pending.append(sub);
        }
    }
    const QString targetFolder = withTrailingSeparator(target);
    for (const fs::path &file : std::as_const(files)) {
        QString error;
        // The tree is flattened, so a later file of the same name replaces the earlier copy, and
        // both count as copied.
        if (copyFile(fromPath(file), targetFolder + fromPath(file.filename()), &error))
            ++outcome.copied;
        else
            outcome.failures.append(error);
    }
    return outcome;
}

bool deleteDirectory(const QString &path)
{
    const fs::path dir = toPath(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(dir, error);
    // When the status cannot be read, success means nothing is there.
    if (error)
        return !fs::exists(status);
    // A link, even one to a folder, is removed as one entry.
    if (status.type() != fs::file_type::directory)
        return fs::remove(dir, error) && !error;
    bool ok = true;
    QList<fs::path> entries;
    fs::directory_iterator it(dir, error);
    // All entries are collected before anything is removed, so the iteration is not disturbed by
    // the deletions.
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.append(it->path());
    ok = ok && !error;
    for (const fs::path &entry : std::as_const(entries)) {
        std::error_code entryError;
        if (fs::symlink_status(entry, entryError).type() == fs::file_type::directory)
            ok = deleteDirectory(fromPath(entry)) && ok;
        else
            ok = fs::remove(entry, entryError) && !entryError && ok;
    }
    error.clear();
    fs::remove(dir, error);
    return ok && !error;
}

bool deleteFile(const QString &path)
{
    std::error_code error;
    // fs::remove returns false when nothing was there, so deleting a missing file reports false.
    return fs::remove(toPath(path), error) && !error;
}

}
