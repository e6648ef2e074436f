#pragma once
// Puts the files handed over in update/ (update/handover.ini names them) in place under the
// program folder, through the journaled install: a kill at any moment leaves a folder that the
// next start (of the program or of the updater) makes whole, old or new.
//
// Each hand-over is worked on once: when the install is done the record is merged into
// update/installed.ini and the installed copies leave update/; a refused one becomes
// update/refused.ini, with why kept for the next start to tell. The program never hands the
// same list over again, so a failure here can never keep it from showing its login.

#include "UpdateInstall.h"

#include <QString>
#include <QStringList>

#include <functional>

class Relaylift
{
public:
    explicit Relaylift(const QString &programFolder);

    // True when every file was put in place. On false nothing under the program folder changed
    // and error() says why (or the test seam stopped it: stopped() is true).
    bool install();
    QString error() const { return m_result.error; }
    QStringList installed() const { return m_result.installed; }
    bool stopped() const { return m_result.outcome == UpdateInstall::Outcome::Stopped; }

    // Records that the hand-over was not installed (logged with why): it is not tried again.
    void refuse(const QString &why);

    // Test seams: called before each target is replaced (false fails that target); and the
    // number of changes after which the install stops as a kill would (-1: never).
    std::function<bool(const QString &target)> beforeSwap;
    int stopAfterSteps = -1;

    // Appends a line to update/relaylift.log.
    void log(const QString &line) const;

private:
    QString m_folder;
    UpdateInstall::Result m_result;
};
