// The test's own side of a UDP exchange: one close-on-exec socket bound to an IPv4 address and port.
#include "support/UdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>

namespace tamvik::test {

namespace {

std::uint32_t parseIpv4(const std::string& text)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        throw std::invalid_argument("not an IPv4 address: " + text);
    return ntohl(a.s_addr);
}

sockaddr_in socketAddress(std::uint32_t ip, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

bool readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

} // namespace

UdpPeer::UdpPeer(std::uint32_t ip, std::uint16_t port, Sharing sharing)
    : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (!socket_)
        throw std::runtime_error("peer: no socket");
    if (sharing == Sharing::ReuseAddress) {
        const int one = 1;
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    sockaddr_in a = socketAddress(ip, port);
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("peer: cannot bind port " + std::to_string(port));
    socklen_t length = sizeof a;
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&a), &length);
    ip_ = ntohl(a.sin_addr.s_addr);
    port_ = ntohs(a.sin_port);
}

UdpPeer::UdpPeer(const std::string& ip, std::uint16_t port) : UdpPeer(parseIpv4(ip), port) {}

void UdpPeer::allowBroadcast()
{
    const int one = 1;
    if (::setsockopt(socket_.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
        throw std::runtime_error("peer: cannot allow broadcasts");
}

void UdpPeer::sendTo(std::uint32_t ip, std::uint16_t port, const Bytes& datagram)
{
    const sockaddr_in to = socketAddress(ip, port);
    ::sendto(socket_.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

std::optional<Datagram> UdpPeer::receive(std::chrono::milliseconds timeout)
{
    if (!readable(socket_.get(), timeout))
        return std::nullopt;
    Datagram d;
    d.bytes.resize(65536);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(socket_.get(), d.bytes.data(), d.bytes.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0)
        return std::nullopt;
    d.bytes.resize(static_cast<std::size_t>(n));
    d.ip = ntohl(from.sin_addr.s_addr);
    d.port = ntohs(from.sin_port);
    return d;
}

bool UdpPeer::silent(std::chrono::milliseconds timeout)
{
    return !readable(socket_.get(), timeout);
}

} // namespace tamvik::test
