// Lets a broadcast to 255.255.255.255 reach sockets on loopback, inside the test's own namespace.
#pragma once

namespace tamvik::test {

// Routes the limited broadcast through lo, so that a query sent to 255.255.255.255 comes back to
// every socket bound on this namespace's loopback. Call only after TAMVIK_REQUIRE_NETNS().
void routeBroadcastThroughLoopback();

} // namespace tamvik::test
