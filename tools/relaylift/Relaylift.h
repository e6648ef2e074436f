#pragma once
// Puts the files of a complete download (update/ with its update.ini) in place under the
// program folder. All or nothing: every file is first copied beside its target under a
// temporary name, then the targets are swapped in one after another with the replaced files
// kept aside, and any failure puts every replaced file back.

#include <QString>
#include <QStringList>

#include <functional>

class Relaylift
{
public:
    explicit Relaylift(const QString &programFolder);

    // True when every file was put in place. On false nothing under the program folder changed
    // and error() says why.
    bool install();
    QString error() const { return m_error; }
    QStringList installed() const { return m_installed; }

    // Test seam: called before each target is swapped in; returning false fails that target.
    std::function<bool(const QString &target)> beforeSwap;

    // Appends a line to update/relaylift.log.
    void log(const QString &line) const;

private:
    bool fail(const QString &why);

    QString m_folder;
    QString m_error;
    QStringList m_installed;
};
