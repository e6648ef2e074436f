#pragma once
#include <functional>

namespace NetProbe {
// True when an interface other than loopback is up, running and has an address.
bool isNetworkConnected();
void setProbe(std::function<bool()> probe);  // tests; empty restores the real probe
}
