/*
 * Relaylift is a thin layer over UpdateInstall: it keeps the program folder as an absolute path
 * ending in "/", passes its two test seams into the install options, and keeps the result that
 * error(), installed() and stopped() read.
 */
#include "Relaylift.h"

#include <QDir>

Relaylift::Relaylift(const QString &programFolder)
    : m_folder(QDir(programFolder).absolutePath() + u'/')
{
}

void Relaylift::log(const QString &line) const
{
    UpdateInstall::log(m_folder, line);
}

void Relaylift::refuse(const QString &why)
{
    UpdateInstall::refuse(m_folder, why);
}

bool Relaylift::install()
{
    UpdateInstall::Options options;
    options.beforeSwap = beforeSwap;
    options.stopAfterSteps = stopAfterSteps;
    m_result = UpdateInstall::install(m_folder, options);
    // Only the Installed outcome counts as success; Stopped and every failure give false.
    return m_result.outcome == UpdateInstall::Outcome::Installed;
}
