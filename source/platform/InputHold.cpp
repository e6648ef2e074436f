#include "InputHold.h"

#include <QTimer>

#include <chrono>

namespace InputHold {

void wait(unsigned milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), &loop, &QEventLoop::quit);
    loop.exec(HeldEvents);
}

} // namespace InputHold
