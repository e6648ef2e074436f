#pragma once
// Work that would hold up a window for longer than a frame runs on a thread of its own while the
// window's thread goes on handling its events, so that the window keeps painting. The caller
// still gets the result in line, as if the work had run where it was called.

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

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

// Runs `task` on a thread of its own and returns what it returns; an exception it throws is
// thrown here. A task that takes a `const Post &` can hand steps, such as progress, to the
// calling thread. The calling thread handles its events meanwhile, which may run other handlers
// of the window: what the task reads must be its own copy or stay untouched until it ends.
// `events` is what the calling thread handles meanwhile (InputHold::runAndWait leaves the user's
// input waiting).
template <typename Task>
auto runAndWait(Task task, QEventLoop::ProcessEventsFlags events = QEventLoop::AllEvents)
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
    const Post post = [&receiver](std::function<void()> step) {
        QMetaObject::invokeMethod(&receiver, std::move(step), Qt::QueuedConnection);
    };

    std::thread worker([&] {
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
        post([&] {
            ended = true;
            loop.quit();
        });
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
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<R>)
        return std::move(*value);
}

} // namespace AsyncTask
