#pragma once
// A throw-away program folder for tests: a copy of the built program folder (or an empty one)
// in a temporary directory, made the program's AppPath while the object lives.

#include <QString>
#include <QTemporaryDir>

class TestFolder
{
public:
    // withProgramFiles: copy every file of the built program folder (settings, OEM, data.~db, ...)
    explicit TestFolder(bool withProgramFiles = true, const QString &imageDir = QString());
    ~TestFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const;                       // with trailing '/'
    QString filePath(const QString &name) const;
    bool writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_oldAppPath;
};
