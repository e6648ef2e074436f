#pragma once
// Puts the files handed over in update/ (update/handover.ini names them) in place under the
// program folder. All or nothing: every file is first copied beside its target under a
// temporary name, then the targets are swapped in one after another with the replaced files
// kept aside, and any failure puts every replaced file back.
//
// Each hand-over is worked on once: when the install is done the record is merged into
// update/installed.ini and the installed copies leave update/; a refused one becomes
// update/refused.ini. The program never hands the same list over again, so a failure here can
// never keep it from showing its login.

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

    // Records that the hand-over was not installed (logged with why): it is not tried again.
    void refuse(const QString &why);

    // Test seam: called before each target is swapped in; returning false fails that target.
    std::function<bool(const QString &target)> beforeSwap;

    // Appends a line to update/relaylift.log.
    void log(const QString &line) const;

private:
    bool fail(const QString &why);
    void recordInstalled(const QString &handOver, const QStringList &sections);

    QString m_folder;
    QString m_error;
    QStringList m_installed;
};
