// The test's own side of a UDP exchange: one close-on-exec socket bound to an IPv4 address and port.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "UniqueFd.h"
#include "support/Bytes.h"
#include "support/Packets.h"
#include "support/Waits.h"

namespace tamvik::test {

// Whether a datagram waits to be read on the socket, waiting at most the time-out for one.
bool readable(int fd, std::chrono::milliseconds timeout);

class UdpPeer {
public:
    static constexpr std::uint32_t kLoopback = 0x7f000001; // 127.0.0.1
    static constexpr std::chrono::milliseconds kWait = kAnswerDue;

    // ReuseAddress binds beside another socket on the same port (the emulator's discovery socket
    // sits on 0.0.0.0:69 that way).
    enum class Sharing { Exclusive, ReuseAddress };

    // ip in host order; port 0 takes a free one.
    explicit UdpPeer(std::uint32_t ip = kLoopback, std::uint16_t port = 0,
                     Sharing sharing = Sharing::Exclusive);
    // ip as dotted text ("0.0.0.0", "127.0.0.2").
    explicit UdpPeer(const std::string& ip, std::uint16_t port = 0);

    std::uint32_t ip() const { return ip_; }
    std::uint16_t port() const { return port_; }
    int fd() const { return socket_.get(); }
    // Lets the socket send to broadcast addresses.
    void allowBroadcast();

    void sendTo(std::uint32_t ip, std::uint16_t port, const Bytes& datagram);
    // To a port of 127.0.0.1.
    void sendTo(std::uint16_t port, const Bytes& datagram) { sendTo(kLoopback, port, datagram); }
    // To the sender of a datagram received before.
    void reply(const Datagram& to, const Bytes& datagram) { sendTo(to.ip, to.port, datagram); }

    // The next datagram within the time-out, or nothing.
    std::optional<Datagram> receive(std::chrono::milliseconds timeout = kWait);
    // True when nothing arrives within the time-out.
    bool silent(std::chrono::milliseconds timeout);

private:
    platform::UniqueFd socket_;
    std::uint32_t ip_ = 0;
    std::uint16_t port_ = 0;
};

} // namespace tamvik::test
