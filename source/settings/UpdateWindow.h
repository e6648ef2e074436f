#pragma once
// The update window: created at start-up, before the login window reads its keys, so that its
// creation loads the update proxy of curlogin.dat. This release never shows it; the update runs
// in the background from the main window. It also decides, at start, whether a complete
// download is handed over to the updater.

#include <QDialog>

class QLabel;
class QProgressBar;

namespace Ui { class UpdateWindow; }

class UpdateWindow : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget *parent = nullptr);
    ~UpdateWindow() override;

    Ui::UpdateWindow *m_ui;
    QLabel *statusLabel() const;
    QProgressBar *progressBar() const;

    // -1 when update/ holds a complete download newer than this release and the updater is
    // there; 0 otherwise (logged with Code:30401 when something is wrong with it).
    static int canRunUpdater();
    // Starts the updater with "1" and requests the quit; false (logged) when it did not start,
    // and start-up goes on.
    static bool runUpdater();
};

extern UpdateWindow *g_updateWindow;
