// Lets a broadcast to 255.255.255.255 reach sockets on loopback, inside the test's own namespace.
#include "support/LoopbackBroadcast.h"

#include "support/netns.h"

#include <stdexcept>

namespace tamvik::test {

void routeBroadcastThroughLoopback()
{
    if (!inPrivateNetns())
        throw std::logic_error("broadcast routes are changed only in a private namespace");
    if (captureShell("ip route show default").find("dev lo") == std::string::npos &&
        runShell("ip route add default dev lo") != 0)
        throw std::runtime_error("cannot route the broadcast through lo");
}

} // namespace tamvik::test
