#include "TestFolder.h"

#include "ProgramState.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

static void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = QDir(to).filePath(rel);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
        QFile(dst).setPermissions(QFile(src).permissions() | QFileDevice::WriteOwner);
    }
}

TestFolder::TestFolder(bool withProgramFiles, const QString &imageDir, const QString &subfolder)
{
    m_oldAppPath = AppPath;
    m_path = subfolder.isEmpty() ? m_dir.path() : m_dir.filePath(subfolder);
    QDir().mkpath(m_path);
    if (withProgramFiles)
        copyTree(imageDir.isEmpty() ? QString::fromUtf8(BRISVANE_IMAGE_DIR) : imageDir, m_path);
    AppPath = path();
}

TestFolder::~TestFolder()
{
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
    QDir().mkpath(QFileInfo(filePath(name)).absolutePath());
    QFile f(filePath(name));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray TestFolder::readFile(const QString &name) const
{
    QFile f(filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
