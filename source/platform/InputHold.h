#pragma once
// Holding the user's input while the program does something the user must wait for (a product
// switch, a call to the service): the window thread goes on painting and running its timers and
// queued steps, while keys and clicks stay in the window system's queue and arrive, in the order
// they were made, once the hold ends. For the user the work is synchronous, yet the window never
// turns white nor is reported as not responding.

#include "AsyncTask.h"

#include <QEventLoop>

#include <utility>

namespace InputHold {

// What the window thread handles while input is held.
inline constexpr QEventLoop::ProcessEventsFlags HeldEvents{QEventLoop::ExcludeUserInputEvents};

// Waits the given time with input held. A quit of the program ends the wait early.
void wait(unsigned milliseconds);

// Runs `task` on a thread of its own with input held and returns what it returns (see
// AsyncTask::runAndWait). What the task reads must be copied on the window thread first.
template <typename Task>
auto runAndWait(Task task)
{
    return AsyncTask::runAndWait(std::move(task), HeldEvents);
}

} // namespace InputHold
