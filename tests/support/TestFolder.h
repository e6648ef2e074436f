#pragma once
// A throw-away program folder for tests: a copy of the built program folder (or an empty one)
// in a temporary directory, made the program's AppPath while the object lives.

#include <QString>
#include <QTemporaryDir>

class TestFolder
{
public:
    // withProgramFiles: copy the files the build lays out in the program folder (settings, OEM,
    // data.~db, the programs), and nothing a run of the program may have added there.
    // subfolder: the program folder is this folder inside the temporary one (a name with blanks
    // or quotes, for instance).
    explicit TestFolder(bool withProgramFiles = true, const QString &imageDir = QString(),
                        const QString &subfolder = QString());
    ~TestFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const;                       // with trailing '/'
    QString filePath(const QString &name) const;
    bool writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_oldAppPath;
};
