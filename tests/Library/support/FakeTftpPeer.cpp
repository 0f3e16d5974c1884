// A scripted TFTP peer on loopback for tests.
#include "FakeTftpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tamvik::test {

Bytes request(uint8_t opcode, const std::string& name, const std::string& blockSize)
{
    Bytes zero{0};
    return Bytes{0, opcode} + bytesOf(name) + zero + bytesOf("netascii") + zero + bytesOf("blksize") + zero +
           bytesOf(blockSize) + zero;
}

Bytes oack(const std::string& value)
{
    return Bytes{0, 6} + bytesOf("blksize") + Bytes{0} + bytesOf(value) + Bytes{0};
}

Bytes dataPacket(uint32_t block, const Bytes& payload)
{
    return Bytes{0, 3, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)} + payload;
}

Bytes ackPacket(uint32_t block)
{
    return Bytes{0, 4, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}

Bytes errorPacket(uint16_t code, const std::string& text)
{
    return Bytes{0, 5, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)} + bytesOf(text) +
           Bytes{0};
}

Bytes patternBytes(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        uint8_t b = static_cast<uint8_t>(x >> 16);
        if (b == 0x0a || b == 0x0d)
            b = static_cast<uint8_t>(b + 0x20);
        out[i] = b;
    }
    return out;
}

PeerSocket::PeerSocket(const char* address)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("peer socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ::inet_addr(address);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("peer bind");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

PeerSocket::~PeerSocket()
{
    ::close(fd_);
}

bool PeerSocket::receive(Bytes& out, uint16_t& from, int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    out.resize(70000);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ssize_t n = ::recvfrom(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0)
        return false;
    out.resize(static_cast<size_t>(n));
    from = ntohs(a.sin_port);
    return true;
}

bool PeerSocket::silent(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 0;
}

void PeerSocket::sendTo(uint16_t port, const Bytes& datagram)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

FakeTftpPeer::FakeTftpPeer() = default;

FakeTftpPeer::~FakeTftpPeer()
{
    join();
}

void FakeTftpPeer::run(std::function<void(FakeTftpPeer&)> script)
{
    thread_ = std::thread([this, script = std::move(script)] { script(*this); });
}

void FakeTftpPeer::join()
{
    if (thread_.joinable())
        thread_.join();
}

Bytes FakeTftpPeer::takeRequest()
{
    Bytes out;
    uint16_t from = 0;
    EXPECT_TRUE(listen.receive(out, from)) << "no request came";
    clientPort = from;
    return out;
}

Bytes FakeTftpPeer::take(int timeoutMs)
{
    Bytes out;
    uint16_t from = 0;
    if (!transfer.receive(out, from, timeoutMs))
        return {};
    return out;
}

} // namespace tamvik::test
