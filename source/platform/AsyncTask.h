#pragma once
// Work that would hold up a window for longer than a frame runs on a thread of its own while the
// window's thread goes on handling its events, so that the window keeps painting. The caller
// still gets the result in line, as if the work had run where it was called.

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace AsyncTask {

// Hands a step to the calling thread: it runs there, in order with the other posted steps,
// before runAndWait returns. Safe to call from the task's thread only while the task runs.
using Post = std::function<void(std::function<void()>)>;

// Thrown by runAndWait instead of the task's result when the caller gave the task up while it ran:
// what it asked for is no longer wanted by anyone.
class Abandoned : public std::exception
{
public:
    const char *what() const noexcept override { return "the call was given up"; }
};

namespace detail {
inline thread_local const std::atomic_bool *givenUp = nullptr;
}

// On a task's thread: the caller has given the task up. Work that waits on the outside (a
// transfer) looks at this and stops early, so that giving up does not wait for a time-out.
inline bool isGivenUp()
{
    return detail::givenUp && detail::givenUp->load();
}

// Runs `task` on a thread of its own and returns what it returns; an exception it throws is
// thrown here. A task that takes a `const Post &` can hand steps, such as progress, to the
// calling thread. The calling thread handles its events meanwhile, which may run other handlers
// of the window: what the task reads must be its own copy or stay untouched until it ends.
// `events` is what the calling thread handles meanwhile. Setting `giveUp` (on the calling
// thread, while it waits) tells the task to stop early (isGivenUp); once the task has ended,
// runAndWait then throws Abandoned whatever the task returned.
template <typename Task>
auto runAndWait(Task task, QEventLoop::ProcessEventsFlags events = QEventLoop::AllEvents,
                const std::atomic_bool *giveUp = nullptr)
{
    constexpr bool posts = std::is_invocable_v<Task &, const Post &>;
    using Result = std::conditional_t<posts, std::invoke_result<Task &, const Post &>, std::invoke_result<Task &>>;
    using R = typename Result::type;

    // Lives on the calling thread until the task's thread has ended, so every step posted to it
    // finds it.
    QObject receiver;
    QEventLoop loop;
    bool ended = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    // A step of a task given up goes nowhere: nobody wants what it hands over.
    const Post post = [&receiver, giveUp](std::function<void()> step) {
        QMetaObject::invokeMethod(
            &receiver,
            [giveUp, step = std::move(step)] {
                if (!giveUp || !giveUp->load())
                    step();
            },
            Qt::QueuedConnection);
    };

    std::thread worker([&] {
        detail::givenUp = giveUp;
        try {
            if constexpr (std::is_void_v<R>) {
                if constexpr (posts)
                    task(post);
                else
                    task();
            } else if constexpr (posts) {
                value.emplace(task(post));
            } else {
                value.emplace(task());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued behind the task's own steps, so those have all run when the wait ends.
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                ended = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    // A quit of the whole program ends the loop, and every loop started after it returns at
    // once: wait on for the task, which cannot be left running on what this frame owns, by
    // handling the events as they come.
    while (!ended) {
        loop.exec(events);
        if (!ended)
            QCoreApplication::processEvents(events | QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    if (giveUp && giveUp->load())
        throw Abandoned();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<R>)
        return std::move(*value);
}

} // namespace AsyncTask
