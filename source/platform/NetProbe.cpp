#include "NetProbe.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace {
std::function<bool()> &probe()
{
    static std::function<bool()> p;
    return p;
}

// The host name often resolves to 127.0.1.1 on Linux, so asking the resolver would report
// "no network" on a connected machine; the interfaces themselves tell the truth.
bool interfacesUp()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
            continue;
        up = true;
        break;
    }
    freeifaddrs(list);
    return up;
}
}

namespace NetProbe {
bool isNetworkConnected() { return probe() ? probe()() : interfacesUp(); }
void setProbe(std::function<bool()> p) { probe() = std::move(p); }
}
