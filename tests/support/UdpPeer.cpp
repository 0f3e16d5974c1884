// The test's own side of a UDP exchange: one close-on-exec socket bound to an IPv4 address and port.
#include "support/UdpPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>

#include "Udp.h"

namespace tamvik::test {

namespace {

std::uint32_t parseIpv4(const std::string& text)
{
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        throw std::invalid_argument("not an IPv4 address: " + text);
    return ntohl(a.s_addr);
}

} // namespace

bool readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

// The emulator's socket calls serve here too: the socket does not block, so receive() waits in poll.
UdpPeer::UdpPeer(std::uint32_t ip, std::uint16_t port, Sharing sharing)
    : socket_(camsim::udp::bind(ip, port, sharing == Sharing::ReuseAddress)), ip_(ip),
      port_(camsim::udp::boundPort(socket_))
{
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
    camsim::udp::send(socket_.get(), camsim::udp::address(ip, port), datagram);
}

std::optional<Datagram> UdpPeer::receive(std::chrono::milliseconds timeout)
{
    if (!readable(socket_.get(), timeout))
        return std::nullopt;
    Datagram d;
    d.bytes.resize(65536);
    sockaddr_in from{};
    const auto n = camsim::udp::receive(socket_.get(), d.bytes, from);
    if (!n)
        return std::nullopt;
    d.bytes.resize(*n);
    d.ip = ntohl(from.sin_addr.s_addr);
    d.port = ntohs(from.sin_port);
    return d;
}

bool UdpPeer::silent(std::chrono::milliseconds timeout)
{
    return !readable(socket_.get(), timeout);
}

} // namespace tamvik::test
