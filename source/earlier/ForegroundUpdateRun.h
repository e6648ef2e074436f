#pragma once
// The update dialog of this release: shown modally before the login window with no close box,
// it runs ForegroundUpdateThread and closes with result 1 when the thread ends, whatever the
// outcome. When every file is in place the updater is started with "1" and the program's end is
// requested; an updater that does not start requests nothing, so the login follows.

#include <QString>

class QDialog;
class QLabel;
class QProgressBar;

namespace ForegroundUpdateRun {

struct Window
{
    QDialog *dialog = nullptr;
    QLabel *status = nullptr;
    QProgressBar *progress = nullptr;
};

// The modal result: 1 after the run, 2 when a quit request ended the dialog.
int run(const Window &window, const QString &programFolder, const QString &release, const QString &title);

}
