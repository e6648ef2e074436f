#pragma once
// Watches a window while the operator service holds the answer to one of its calls. Once the
// call has reached the service, the window is asked to paint and a click and a key are queued
// to it as a desktop sends them; once the window has painted and the event loop has turned past
// the queued input, the answer is released. What the window did meanwhile is kept for the test.
// Nothing here waits on a clock: each step waits for what the one before made happen.

#include <QObject>
#include <QStringList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class OperatorSim;

class HeldCall : public QObject
{
public:
    struct Watch
    {
        // True once the call is out (the service has logged it and holds its answer).
        std::function<bool()> callIsOut;
        // The window that must paint.
        std::function<QWidget *()> window;
        // The widget of the window that is clicked (at its centre): one a click does nothing to.
        std::function<QWidget *()> clickOn;
        // Lets the answer go.
        std::function<void()> release;
        // The call, for messages.
        QString name = QStringLiteral("call");
    };

    explicit HeldCall(Watch watch);
    // The watches of several calls made one after the other, each of them held in turn: the
    // first held from now on, each release letting the next one be held. An operation named
    // twice is its second call the second time. Each call must be a wait of its own on the
    // window thread: calls that one worker makes one after the other go on before the next
    // hold is set.
    static std::vector<std::unique_ptr<HeldCall>> inTurn(OperatorSim &sim, const QStringList &operations,
                                                         const std::function<QWidget *(const QString &)> &window,
                                                         const std::function<QWidget *(const QString &)> &clickOn);
    // `callIsOut` that also queues the desktop's close of `closed`, once, as the call is first
    // seen out (before the watch's own click and key); *queued says it was.
    static std::function<bool()> closingOnceOut(std::function<bool()> callIsOut, QWidget *closed, bool *queued);
    // `callIsOut` that also asks the program to quit (QuitRequest), once, as the call is first
    // seen out; *asked says it did.
    static std::function<bool()> quittingOnceOut(std::function<bool()> callIsOut, bool *asked);
    // The call of `operation` that the service has logged since `mark`.
    static std::function<bool()> logged(const OperatorSim &sim, qsizetype mark, const QString &operation);
    // Empty when each of them was released after its window painted with no input delivered;
    // else what went otherwise, call by call.
    static QString notHeldWell(const std::vector<std::unique_ptr<HeldCall>> &calls);
    // The operations, of those named, that the service was asked for since `mark`, in order.
    static QStringList operationsSince(const OperatorSim &sim, qsizetype mark, const QStringList &among);
    ~HeldCall() override;

    // Runs on the window thread as the call is released, while it is still out.
    void setAtRelease(std::function<void()> step) { m_atRelease = std::move(step); }

    bool released() const { return m_step == Step::Released; }
    // The window painted while the call was out.
    bool painted() const { return m_painted; }
    // Of the queued key and click, the presses that reached a widget while the call was out
    // (none when input is held; -1 before the release).
    int inputWhileOut() const { return m_inputWhileOut; }
    // Key and mouse presses that reached a widget since the watch began.
    int inputSeen() const { return m_input; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Step
    {
        WaitingForCall,
        WaitingForPaint,
        Released
    };
    void tick();

    Watch m_watch;
    std::function<void()> m_atRelease;
    QTimer m_timer;
    QPointer<QWidget> m_window;
    Step m_step = Step::WaitingForCall;
    int m_turnsSinceInput = 0;
    int m_paints = 0;
    int m_input = 0;
    int m_inputBeforeQueued = 0;
    int m_inputWhileOut = -1;
    bool m_painted = false;
};
