// A bare UDP socket for tests that talk to the emulator packet by packet.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace camsim::test {

using Bytes = std::vector<std::uint8_t>;

// One received packet with its sender. The accessors read the first four bytes as two big-endian
// 16-bit fields: for bytes {0, 3, 1, 2, ...} opcode() is 3 and number() is 258.
struct Datagram {
    Bytes bytes;
    std::uint32_t ip = 0; // host order
    std::uint16_t port = 0;
    std::uint16_t opcode() const
    {
        // A packet too short for the field gives 0 instead of reading past the end.
        return bytes.size() >= 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : 0;
    }
    std::uint16_t number() const
    {
        return bytes.size() >= 4 ? static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]) : 0;
    }
    // Counts only the bytes after the four-byte header, so a bare header and a shorter packet both
    // give 0.
    std::size_t payload() const { return bytes.size() >= 4 ? bytes.size() - 4 : 0; }
};

class UdpPeer {
public:
    explicit UdpPeer(std::uint32_t bindIp = 0x7f000001);
    ~UdpPeer();
    // Copying is deleted so that exactly one destructor closes the descriptor.
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    void sendTo(std::uint32_t ip, std::uint16_t port, const Bytes& bytes);
    // The next datagram within the time-out, or nullopt.
    std::optional<Datagram> receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Request packets as a client builds them.
Bytes request(std::uint16_t opcode, const std::string& name,
              const std::vector<std::pair<std::string, std::string>>& options = {},
              const std::string& mode = "octet");
Bytes ack(std::uint16_t block);
Bytes data(std::uint16_t block, const Bytes& payload);
Bytes discoveryQuery();

inline UdpPeer::UdpPeer(std::uint32_t bindIp)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(bindIp);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("bind");
}

inline UdpPeer::~UdpPeer()
{
    ::close(fd_);
}

inline void UdpPeer::sendTo(std::uint32_t ip, std::uint16_t port, const Bytes& bytes)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

inline std::optional<Datagram> UdpPeer::receive(std::chrono::milliseconds timeout)
{
    pollfd p{fd_, POLLIN, 0};
    // A time-out and a poll error both give nullopt, as does a failing recvfrom below.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    Datagram d;
    // 65536 bytes hold any UDP payload, so no datagram is cut short; the buffer is shrunk to the
    // received length afterwards.
    d.bytes.resize(65536);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0)
        return std::nullopt;
    d.bytes.resize(static_cast<std::size_t>(n));
    // Converted to host order, the same order sendTo takes, so a reply can go straight back to
    // d.ip and d.port.
    d.ip = ntohl(from.sin_addr.s_addr);
    d.port = ntohs(from.sin_port);
    return d;
}

inline Bytes request(std::uint16_t opcode, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& options, const std::string& mode)
{
    // The first byte is always 0 and the second holds only the opcode's low byte. Then come the
    // name, the mode and each option key and value, each followed by a 0 byte: request(1, "a")
    // gives {0, 1, 'a', 0, 'o', 'c', 't', 'e', 't', 0}.
    Bytes out{0, static_cast<std::uint8_t>(opcode)};
    auto put = [&out](const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    };
    put(name);
    put(mode);
    for (const auto& [k, v] : options) {
        put(k);
        put(v);
    }
    return out;
}

inline Bytes ack(std::uint16_t block)
{
    // Opcode 4, then the block number with its high byte first.
    return Bytes{0, 4, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block & 0xff)};
}

inline Bytes data(std::uint16_t block, const Bytes& payload)
{
    // Opcode 3, then the block number with its high byte first, then the payload unchanged.
    Bytes out{0, 3, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block & 0xff)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes discoveryQuery()
{
    const char signature[] = "Veskara_Optics-Kestro";
    // Copies the 21 characters without the string's terminator, then adds the type byte 1. That
    // gives the signature-then-0x01 layout that isDiscoveryQuery tests.
    Bytes out(signature, signature + 21);
    out.push_back(1);
    return out;
}

} // namespace camsim::test
