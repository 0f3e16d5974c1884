// The emulator's UDP sockets and its queue of held-back datagrams.
#include "Udp.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "Config.h"

namespace camsim::udp {

// Takes ip and port in host order and converts them to network order with htonl and htons; the
// rest of the struct, sin_zero included, stays zeroed from the value initialisation.
sockaddr_in address(std::uint32_t ip, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

std::string addressText(std::uint32_t ip, std::uint16_t port)
{
    return ipv4Text(ip) + ":" + std::to_string(port);
}

// Compares only the address and the port, both in network order, and ignores the family and
// sin_zero, so a sender filled in by receive matches a peer built by address() for the same ip and
// port.
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

Fd bind(std::uint32_t ip, std::uint16_t port, bool reuse)
{
    // SOCK_NONBLOCK is what lets receive return nullopt at once instead of waiting when no
    // datagram is queued.
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "socket");
    int one = 1;
    // SO_REUSEADDR has to be set before bind to apply to it.
    if (reuse)
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = address(ip, port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::system_error(errno, std::generic_category(), "bind " + addressText(ip, port));
    return fd;
}

// Reads back the port the kernel chose when bind was given port 0, converted to host order.
std::uint16_t boundPort(const Fd& fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

std::optional<std::size_t> receive(int fd, std::span<std::uint8_t> buffer, sockaddr_in& from)
{
    // Reset first so that a failed call leaves a zeroed sender rather than the previous one.
    from = sockaddr_in{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Any failure gives nullopt, including EAGAIN when the non-blocking socket has nothing queued;
    // an empty datagram gives 0, not nullopt.
    if (n < 0)
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

void send(int fd, const sockaddr_in& to, const Bytes& bytes, unsigned copies)
{
    // With copies 0 nothing is sent; every sendto result is ignored, so a failed copy is simply
    // lost.
    for (unsigned i = 0; i < copies; ++i)
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void Outbox::later(Clock::time_point at, int fd, const sockaddr_in& to, Bytes bytes, unsigned copies,
                   std::function<void()> sent)
{
    // The multimap puts a datagram after those already waiting for the same time, so equal times
    // leave in the order they were queued.
    waiting_.emplace(at, Waiting{fd, to, std::move(bytes), copies, std::move(sent)});
}

void Outbox::flush(Clock::time_point now)
{
    // The entry is moved out and erased before it is sent and before sent() runs, so the callback
    // may call later(); one it queues at a time no later than now is sent by this same loop.
    while (!waiting_.empty() && waiting_.begin()->first <= now) {
        Waiting w = std::move(waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        send(w.fd, w.to, w.bytes, w.copies);
        if (w.sent)
            w.sent();
    }
}

Clock::time_point Outbox::next(Clock::time_point limit) const
{
    // For example, with limit at t+50 ms and the earliest datagram at t+20 ms, the result is t+20
    // ms.
    return waiting_.empty() ? limit : std::min(limit, waiting_.begin()->first);
}

} // namespace camsim::udp
