#pragma once
// A call of the account service that the user waits for. The client is made on the calling
// (window) thread from the address the caller read there; the call runs on a thread of its own
// while the window paints and holds the user's input, so for the user it is still synchronous.
// What `call` sends must be copied into it before: it runs on the other thread. `owner` is the
// window that asked: closing it gives the call up (AsyncTask::Abandoned).

#include "AccountService.h"
#include "InputHold.h"

#include <memory>

template <typename Call> auto callWebInfoHeld(QWidget *owner, const QString &address, Call call)
{
    const std::unique_ptr<WebInfoSoap> service = GetWebInfoSoap(false, address);
    return InputHold::runAndWait(owner, [&service, &call] { return call(*service); });
}
