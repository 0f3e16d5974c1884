// Camera discovery: a broadcast query on UDP port 69 and the MAC and IPv4 address of every answer.
//
// Query, broadcast to 255.255.255.255 port 69 (22 bytes):
//
//   0                    21   22
//   +--------------------+----+
//   | Veskara_Optics-Kestro | 01 |
//   +--------------------+----+
//
// Reply, at most 128 bytes from any sender:
//
//   0                    21     22           28         32
//   +--------------------+------+------------+----------+------...
//   | (signature, skipped) | type | MAC (6)    | IPv4 (4) | ignored
//   +--------------------+------+------------+----------+------...
//
// The signature must stand somewhere in the reply; the first 21 bytes are dropped wherever it stood.
// Type 1 is an address record; other types are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

// A camera's address: the four IPv4 bytes, first octet first, then the six MAC bytes.
struct KestroAddr {
    std::uint8_t ip[4] = {0, 0, 0, 0};
    std::uint8_t mac[6] = {0, 0, 0, 0, 0, 0};

    KestroAddr() = default;
    // Dotted text of the IP address (10.0.0.255).
    std::string IpText() const;
    // The six MAC bytes as upper-case hexadecimal pairs joined by '-' (00-0A-1B-C2-3D-F4).
    std::string MacText() const;
};

struct KestroAddrInherit : KestroAddr {};

// Orders addresses by MAC alone, bytes compared unsigned from the first: a container under it holds
// each MAC once, with the address that came first.
struct CompareKestroAddr {
    bool operator()(const KestroAddr& a, const KestroAddr& b) const;
};

class SetCamera {
public:
    using Found = std::set<KestroAddrInherit, CompareKestroAddr>;

    static constexpr std::size_t kReplyBuffer = 128;
    static constexpr std::size_t kRecordSize = 10;

    SetCamera();

    // One search: at most `broadcasts` queries (0 counts as 1), each followed by a listening period
    // of timeoutMs; the search ends at the first silence of timeoutMs or at the first failure after
    // the first broadcast. A failing first broadcast raises GIdEBroadcast. Returns the number of
    // distinct MACs that answered.
    std::uint32_t Find(std::uint32_t broadcasts, std::uint32_t timeoutMs);
    const Found& Cameras() const { return found; }

    // Reads one received datagram into the found set. A datagram without the signature, with a record
    // type other than 1, or with fewer than ten bytes after a type 1, is ignored; one that ends right
    // after the 21 leading bytes raises GException (it ends a search).
    void ParseReply(std::span<const std::uint8_t> datagram);
    // False when the signature stands nowhere in the datagram; otherwise drops its first 21 bytes.
    bool StripSignature(std::span<const std::uint8_t>& datagram) const;
    // The address record at the start of a payload of at least ten bytes.
    static KestroAddrInherit ReadAddr(std::span<const std::uint8_t> payload);

    std::string signature;
    std::int32_t port;

private:
    Found found;
};
