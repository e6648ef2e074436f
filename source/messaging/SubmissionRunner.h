#pragma once
// The row-by-row sending run shared by the senders: the rows' service calls go one after another
// on a worker thread of the run while the window thread keeps painting and answering the
// progress window's stop button. Rows are prepared and their outcomes handled on the window
// thread, in order; the runner feeds the progress window, asks to confirm a stop after the row
// in flight and tells an accepted, refused and unanswered row apart in one place. The caller
// shows its own texts.
//
// A run is a held call: the user's input is refused while it is out (but for the progress
// window, which is part of the run), and a quit of the program, or the close of the sending
// window, gives it up at once. The service may have taken the row that was out: the run names
// it in the log as of unknown outcome and hands nothing of its answer back.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

struct CSubmitState;
class QDateTime;
class SubmitProgressWindow;

struct SubmissionOutcome
{
    enum Kind : quint8 {
        Accepted,
        Refused,
        // The request left and no answer said what became of it: it may have been accepted.
        Unknown,
        // The call failed and the service cannot have acted on it (text: why).
        CallFailed,
        // Something on this side broke before an answer could be read.
        LocalError,
    };
    Kind kind = Refused;
    // The package id when accepted, the refusal, or why no answer came.
    QString text;
    // A line for the error log, written on the window thread when the outcome arrives.
    QString errorLog;
};

class SubmissionRunner : public QObject
{
    Q_OBJECT
public:
    // When a press on the stop button ends the run.
    enum class StopCheck : quint8 {
        // After the row in flight when it was pressed.
        AfterRow,
        // After the row that started after the press (the earlier release reads the flag before
        // its pending messages).
        OneRowLate,
        // The run cannot be stopped.
        Never,
    };

    using Call = std::function<SubmissionOutcome()>;

    struct Rows
    {
        int count = 0;
        // Window thread, for every row before the first call: the call for row `index` (run on
        // the worker). May throw std::exception, which ends the run as a local error once the
        // rows before it have gone.
        std::function<Call(int index)> prepare;
        // Window thread: after an accepted row (its outcome carries the package id), before a
        // stop is looked at.
        std::function<void(int index, const SubmissionOutcome &outcome)> accepted;
        // What the log names of a row given up while out: its product and how many numbers
        // it went to.
        QString product;
        std::function<qsizetype(int index)> numberCount = [](int) { return qsizetype(1); };
    };

    struct Result
    {
        // GivenUp: a quit or the close of the sending window ended the run before it was
        // through; nothing is to be shown, and the rows out are in the log.
        enum End : quint8
        {
            AllAccepted,
            Stopped,
            Failed,
            LocalError,
            GivenUp
        };
        End end = AllAccepted;
        // Rows the service confirmed.
        int accepted = 0;
        // The outcome that ended a failed run (Refused, Unknown or CallFailed).
        SubmissionOutcome failure;
        // What broke, for LocalError.
        QString error;
    };

    // The progress window's "done" after n accepted rows is n + doneOffset. The user's input is
    // held while the run is out; a quit gives it up, and so does closing `owner`'s window when
    // one is given (the main window, for the compose page: its close is the quit).
    SubmissionRunner(QWidget *owner, SubmitProgressWindow *progress, StopCheck stopCheck, int doneOffset = 0,
                     QObject *parent = nullptr);

    // Runs the rows one by one and returns when the run has ended. The window thread runs its
    // event loop meanwhile; nothing is left running on the worker on return.
    Result run(const Rows &rows);

    // The one reading of a submission answer: state 0 is an acceptance with its package id, any
    // other state a refusal with its text; a call that failed after its request left is unknown
    // (it may have been accepted), any other failure of the call is CallFailed with its message.
    static SubmissionOutcome answerOf(const std::function<CSubmitState()> &call);

    // A row of the row-by-row senders: a disconnected network sends nothing, and a failed call
    // that cannot have been accepted is a refusal asking to check the network. `errorLogPrefix`
    // heads the error-log line of a failed call.
    static SubmissionOutcome submit(const std::function<CSubmitState()> &call, const QString &errorLogPrefix);

    // Closes a run's progress window, unlocking its caller, frees it and forgets it: the one end
    // of every sender's progress window.
    static void releaseProgress(QPointer<SubmitProgressWindow> &progress);

    // Called with each runner as its run begins, before its first row (a seam for watching runs).
    static void setRunWatcher(std::function<void(SubmissionRunner *)> watcher);
    // Called on the worker thread before each row's call (a seam for tests; set it from the
    // run watcher).
    void setBeforeCall(std::function<void(int index)> hook);

signals:
    // The row's outcome has reached the window thread.
    void rowFinished(int index, int kind);

private:
    // The log line of a row given up before its outcome was taken: accepted with its id, or of
    // unknown outcome after `confirmedBefore` rows the service confirmed.
    static void logGivenUp(const Rows &rows, int index, const QDateTime &startedAt, const SubmissionOutcome &outcome,
                           int confirmedBefore);

    QPointer<QWidget> m_owner;
    QPointer<SubmitProgressWindow> m_progress;
    StopCheck m_stopCheck;
    int m_doneOffset;
    std::function<void(int index)> m_beforeCall;
};
