#pragma once
// Holding the user's input while the program does something the user must wait for (a product
// switch, a call to the service): the window thread goes on painting and running its timers and
// queued steps, so the window never turns white nor is reported as not responding.
//
// A held call refuses the clicks and keys made while it is out, as a busy window would: they were
// aimed at the window as it stood before the answer, and given later they would start the same
// call again, or a call of a window the answer has hidden meanwhile. A window's close is not
// refused: the window answers it at once (the main window asks whether to quit). Once the window
// that made the call has been closed, or the program is quitting, the call is given up: every
// held call only reads, and nobody is left to take its answer.

#include "AsyncTask.h"
#include "HttpClient.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <type_traits>
#include <utility>

class QWidget;

namespace InputHold {

// What the window thread handles during a timed hold (wait): the user's input stays queued and
// arrives once the hold ends.
inline constexpr QEventLoop::ProcessEventsFlags HeldEvents{QEventLoop::ExcludeUserInputEvents};

// What the user does with keys, pointer, pen and touch: what a busy window, or one a modal box
// covers, refuses.
bool isUserInput(QEvent::Type type);

// The longest a held call keeps the user waiting, connecting and every exchange included: the
// limit a service call is known to end within, so that no answer dripping in keeps the user for
// longer than a silent service would.
inline constexpr int CallLimitMs = 120000;
// The limit for held calls started from now on (tests shorten it); CallLimitMs unless set.
void setCallLimit(int milliseconds);
int callLimit();

// Waits the given time with input held. A quit of the program ends the wait early.
void wait(unsigned milliseconds);

// While it lives: refuses the user's input to every window but a dialog opened meanwhile, and
// gives the call up once `owner`'s window is closed or the program quits.
class Gate : public QObject
{
public:
    explicit Gate(QWidget *owner);
    ~Gate() override;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    const std::atomic_bool *givenUp() const { return &m_givenUp; }

    // Input aimed at `part` or inside it is let through: a part of the work held for, such as
    // the stop button of a sending run, not a window the work would answer to.
    void letThrough(QWidget *part);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool reachesNewDialog(QObject *watched) const;
    bool reachesPartLetThrough(QObject *watched, QEvent *event) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_dialogAtStart;
    QPointer<QWidget> m_partLetThrough;
    bool m_closing = false; // the user's close of the window is being handled
    int m_quitWatch = -1;
    std::atomic_bool m_givenUp{false};
};

// Runs `task` on a thread of its own while input is held as above and returns what it returns
// (see AsyncTask::runAndWait); its transfers end within callLimit(). Throws AsyncTask::Abandoned
// when the call was given up. What the task reads must be copied on the window thread first.
template <typename Task> auto runAndWait(QWidget *owner, Task task)
{
    const Gate gate(owner);
    // Asked for while the program is already ending: the call is not made at all.
    if (gate.givenUp()->load())
        throw AsyncTask::Abandoned();
    const qint64 limit = callLimit();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    if constexpr (std::is_invocable_v<Task &, const AsyncTask::Post &>) {
        return AsyncTask::runAndWait(
            [&task, end, limit](const AsyncTask::Post &post) {
                const HttpClient::ThreadDeadline bound(end, limit);
                return task(post);
            },
            QEventLoop::AllEvents, gate.givenUp());
    } else {
        return AsyncTask::runAndWait(
            [&task, end, limit] {
                const HttpClient::ThreadDeadline bound(end, limit);
                return task();
            },
            QEventLoop::AllEvents, gate.givenUp());
    }
}

// Runs `task`, local work that writes (the database), on a thread of its own with the user's
// input refused as during a call. It is never given up, not even by a quit: what it waits for must
// not be left half known, and its caller bounds it.
template <typename Task> auto runLocalAndWait(Task task)
{
    const Gate gate(nullptr);
    return AsyncTask::runAndWait(std::move(task), QEventLoop::AllEvents);
}

} // namespace InputHold
