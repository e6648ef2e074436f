#pragma once
// Looks at the windows while a sending run shows its progress window: the check runs once, at
// the first turn of the event loop that finds the progress window visible. Runs process their
// pending messages while the progress window shows, which is when the check comes.

#include <QTimer>

#include <functional>

class SubmitProgressWindow;

// The progress window a run shows, wherever it is docked; nullptr while none is shown.
SubmitProgressWindow *shownSubmitProgress();

class ProgressWatch
{
public:
    explicit ProgressWatch(std::function<void()> check);
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;

    // Whether the check has run.
    bool checked() const { return m_checked; }

private:
    QTimer m_timer;
    bool m_checked = false;
};
