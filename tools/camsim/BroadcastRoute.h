// A way out for the discovery broadcast in a private network namespace that holds only loopback.
//
// A namespace made by `unshare -n` has no route for 255.255.255.255, so the broadcast fails with
// "network unreachable". addBroadcastRoute gives it a veth pair, both ends up, an address on one end
// and the default route through it:
//
//   camlan (10.77.0.1/24, default route) <--veth--> camlan-peer
//
// The kernel then sends the broadcast out of camlan and also delivers a copy to the local sockets
// bound to 0.0.0.0 port 69, which is where the emulator listens for it; each camera's reply comes
// from its own 127.x address. The copy that crosses the veth carries a local source address and is
// dropped, so every camera answers once.
#pragma once

#include <string>

namespace camsim {

// True when the process runs in a network namespace made for it: not that of process 1 (the
// machine's own), and holding no interface but loopback and the pair below.
bool inPrivateNamespace();

// Adds the veth pair and route above (nothing when "camlan" exists already). Throws
// std::runtime_error in the machine's own namespace, for an address that is no IPv4 prefix, or
// when a step fails.
void addBroadcastRoute(const std::string& address = "10.77.0.1/24");

} // namespace camsim
