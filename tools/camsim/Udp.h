// The emulator's UDP sockets: binding, addresses, and datagrams sent now or held back until later.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "UniqueFd.h"

namespace camsim::udp {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using Fd = platform::UniqueFd;

sockaddr_in address(std::uint32_t ip, std::uint16_t port); // host order in
std::string addressText(std::uint32_t ip, std::uint16_t port);
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b);

// A non-blocking, close-on-exec UDP socket bound to ip:port (port 0: an ephemeral one); reuse sets
// SO_REUSEADDR. Throws std::system_error.
Fd bind(std::uint32_t ip, std::uint16_t port, bool reuse);
std::uint16_t boundPort(const Fd& fd);

// Takes one waiting datagram into buffer: its length, and its sender in from; nullopt when none is
// waiting.
std::optional<std::size_t> receive(int fd, std::span<std::uint8_t> buffer, sockaddr_in& from);

// Sends the datagram copies times; a failed send is a lost datagram, as on the wire.
void send(int fd, const sockaddr_in& to, const Bytes& bytes, unsigned copies = 1);

// Datagrams held back until their time. The sockets they leave from must outlive them (clear()
// before closing them); sent runs once the datagram is out.
class Outbox {
public:
    void later(Clock::time_point at, int fd, const sockaddr_in& to, Bytes bytes, unsigned copies,
               std::function<void()> sent = {});
    // Sends every datagram whose time has come.
    void flush(Clock::time_point now);
    // The time of the next datagram, or limit when that is earlier or none is waiting.
    Clock::time_point next(Clock::time_point limit) const;
    void clear() { waiting_.clear(); }

private:
    struct Waiting {
        int fd = -1;
        sockaddr_in to{};
        Bytes bytes;
        unsigned copies = 1;
        std::function<void()> sent;
    };
    std::multimap<Clock::time_point, Waiting> waiting_;
};

} // namespace camsim::udp
