/*
 * Sets up a temporary program folder. The constructor copies the build's listed image files into
 * it and points the global AppPath at it; the destructor restores the old AppPath. The folder
 * itself goes away with the QTemporaryDir member. path, filePath, writeFile and readFile all
 * resolve names against that folder, which carries a trailing slash.
 */
#include "TestFolder.h"

#include "ProgramState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

// Only the files the build lays out: a database, logs or login files that a run of the program in
// the image left behind are no part of a fresh program folder.
static void copyImage(const QString &from, const QString &to)
{
    // BRISVANE_IMAGE_FILES lists paths relative to the image, separated by '|'; empty pieces are
    // skipped.
    const QStringList files = QString::fromUtf8(BRISVANE_IMAGE_FILES).split(u'|', Qt::SkipEmptyParts);
    for (const QString &rel : files) {
        const QString src = QDir(from).filePath(rel);
        const QString dst = QDir(to).filePath(rel);
        if (!QFileInfo::exists(src)) {
            qWarning("TestFolder: the install image %s lacks %s; build again to restore it", qPrintable(from),
                     qPrintable(rel));
            // A missing file is warned about and skipped, so the folder is still built from the
            // files that remain.
            continue;
        }
        // Parent folders are made first, since QFile::copy does not create them.
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
        // Owner write is added so that files copied from a read-only image can still be changed or
        // deleted later.
        QFile(dst).setPermissions(QFile(src).permissions() | QFileDevice::WriteOwner);
    }
}

TestFolder::TestFolder(bool withProgramFiles, const QString &imageDir, const QString &subfolder)
{
    m_oldAppPath = AppPath;
    // With a subfolder, the program folder sits inside the temporary one, and mkpath creates it.
    m_path = subfolder.isEmpty() ? m_dir.path() : m_dir.filePath(subfolder);
    QDir().mkpath(m_path);
    if (withProgramFiles)
        copyImage(imageDir.isEmpty() ? QString::fromUtf8(BRISVANE_IMAGE_DIR) : imageDir, m_path);
    AppPath = path();
}

TestFolder::~TestFolder()
{
    // This runs before the members are destroyed, so AppPath is restored while the temporary
    // folder still exists.
    AppPath = m_oldAppPath;
}

QString TestFolder::path() const
{
    return m_path + u'/';
}

QString TestFolder::filePath(const QString &name) const
{
    return path() + name;
}

bool TestFolder::writeFile(const QString &name, const QByteArray &bytes) const
{
    // Parent folders are created, so a name like "a/b.ini" works. Truncate drops any old contents.
    // The result is false on an open failure or a short write.
    QDir().mkpath(QFileInfo(filePath(name)).absolutePath());
    QFile f(filePath(name));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray TestFolder::readFile(const QString &name) const
{
    QFile f(filePath(name));
    // A missing or unreadable file reads as empty bytes, just as an empty file does.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
