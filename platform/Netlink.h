// rtnetlink client: IPv4 interfaces and addresses, address add/delete, neighbour dump/delete.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "UniqueFd.h"

namespace platform {

// One IPv4 address of an interface. Addresses are in network byte order (first octet in the
// lowest-addressed byte). The handle is our own stable value for (interface, address, prefix):
// the same triple always gets the same handle within the process, and no two triples share one.
struct Ipv4Address {
    uint32_t interfaceIndex = 0;
    uint32_t address = 0;
    uint8_t prefixLength = 0;
    uint32_t handle = 0;
};

// One network interface (link) with its IPv4 addresses in the kernel's order.
struct NetworkInterface {
    uint32_t index = 0;
    std::string name;
    std::string alias;
    uint32_t flags = 0; // IFF_* flags of the link
    std::vector<Ipv4Address> addresses;

    bool isLoopback() const;
};

// One IPv4 neighbour (address-resolution) entry.
struct Neighbour {
    uint32_t interfaceIndex = 0;
    uint32_t address = 0; // network order
    uint8_t linkAddressLength = 0;
    std::array<uint8_t, 8> linkAddress{};
    uint16_t state = 0; // NUD_* state
    uint8_t flags = 0;  // NTF_* flags
};

// A NETLINK_ROUTE socket. Move-only; closes its descriptor. Every failure is a std::system_error
// carrying the kernel's errno (for example EEXIST for an address that is already there).
class Netlink {
public:
    Netlink();
    ~Netlink();
    Netlink(Netlink&& other) noexcept;
    Netlink& operator=(Netlink&& other) noexcept;
    Netlink(const Netlink&) = delete;
    Netlink& operator=(const Netlink&) = delete;

    // Every link with its IPv4 addresses, in ascending index order.
    std::vector<NetworkInterface> interfaces();
    // Every IPv4 address of every link, in the kernel's dump order.
    std::vector<Ipv4Address> addresses();
    void addAddress(uint32_t interfaceIndex, uint32_t address, uint8_t prefixLength);
    void deleteAddress(uint32_t interfaceIndex, uint32_t address, uint8_t prefixLength);

    std::vector<Neighbour> neighbours();
    void deleteNeighbour(uint32_t interfaceIndex, uint32_t address);

    // The stable handle of (interface, address, prefix), made on first use; never 0.
    static uint32_t addressHandle(uint32_t interfaceIndex, uint32_t address, uint8_t prefixLength);
    // The triple a handle stands for; nothing for a handle never given out.
    static std::optional<Ipv4Address> addressOfHandle(uint32_t handle);

private:
    using Handler = std::function<void(uint16_t type, std::span<const uint8_t> payload)>;
    void dump(uint16_t type, std::span<const uint8_t> request, const Handler& handler);
    // The parsed replies of type replyType of one dump.
    template <typename T, typename Parse>
    std::vector<T> collect(uint16_t type, std::span<const uint8_t> request, uint16_t replyType, Parse parse);
    void transact(uint16_t type, uint16_t flags, std::span<const uint8_t> request);
    uint32_t send(uint16_t type, uint16_t flags, std::span<const uint8_t> request);
    std::span<const uint8_t> receive();

    UniqueFd fd_;
    uint32_t sequence_ = 0;
    std::vector<uint8_t> buffer_;
};

// Parsers of the kernel's replies, exposed for tests. Each takes the bytes after the netlink
// message header, never reads past them, and returns nothing for a message it cannot use.
namespace netlink_detail {

// Calls handler for each complete message in one datagram; returns false when a header is
// malformed (the rest of the datagram is then ignored).
bool forEachMessage(std::span<const uint8_t> datagram,
                    const std::function<void(uint16_t type, uint16_t flags, uint32_t sequence,
                                             std::span<const uint8_t> payload)>& handler);
std::optional<Ipv4Address> parseAddress(std::span<const uint8_t> payload);
std::optional<NetworkInterface> parseLink(std::span<const uint8_t> payload);
std::optional<Neighbour> parseNeighbour(std::span<const uint8_t> payload);

} // namespace netlink_detail

} // namespace platform
