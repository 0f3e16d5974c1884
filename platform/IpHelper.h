// Adapter list, address add/delete and address-resolution table in the shape the loader expects.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Result codes: 0 is success; anything else is a failure (an errno value on Linux).
inline constexpr uint32_t kNoError = 0;

// One IPv4 address of an adapter: dotted texts as listed and the address's handle (NTE context).
struct IpAddrString {
    std::string ipAddress;
    std::string ipMask;
    uint32_t context = 0;
};

// One network adapter with its IPv4 addresses in list order.
struct IpAdapterInfo {
    uint32_t index = 0;
    std::string adapterName;
    std::string description;
    std::vector<IpAddrString> ipAddressList;
};

// Entry types of an address-resolution row.
enum IpNetType : uint32_t {
    kIpNetTypeOther = 1,
    kIpNetTypeInvalid = 2,
    kIpNetTypeDynamic = 3,
    kIpNetTypeStatic = 4
};

// One row of the IPv4 address-resolution table. The address is in network order; a row is passed
// back unchanged to delete it.
struct MibIpNetRow {
    uint32_t index = 0;
    uint32_t physAddrLen = 0;
    std::array<uint8_t, 8> physAddr{};
    uint32_t addr = 0;
    uint32_t type = kIpNetTypeOther;
};

// The host's network configuration as the loader uses it. The real form works through rtnetlink;
// tests substitute their own adapter list.
class IpHelper {
public:
    virtual ~IpHelper() = default;

    // Fills the list with every adapter except loopback, ascending index; 0 on success.
    virtual uint32_t GetAdaptersInfo(std::vector<IpAdapterInfo>& adapters) = 0;
    // Adds address/mask (network order) to the adapter; on success nteContext names the new
    // address in the adapter list and for DeleteIPAddress. nteInstance is not meaningful here.
    virtual uint32_t AddIPAddress(uint32_t address, uint32_t mask, uint32_t ifIndex, uint32_t& nteContext,
                                  uint32_t& nteInstance) = 0;
    virtual uint32_t DeleteIPAddress(uint32_t nteContext) = 0;
    // Fills the table with every IPv4 neighbour row; 0 on success.
    virtual uint32_t GetIpNetTable(std::vector<MibIpNetRow>& table) = 0;
    virtual uint32_t DeleteIpNetEntry(const MibIpNetRow& row) = 0;
};

// The real host configuration over rtnetlink. Each call opens its own netlink socket.
class NetlinkIpHelper final : public IpHelper {
public:
    uint32_t GetAdaptersInfo(std::vector<IpAdapterInfo>& adapters) override;
    uint32_t AddIPAddress(uint32_t address, uint32_t mask, uint32_t ifIndex, uint32_t& nteContext,
                          uint32_t& nteInstance) override;
    uint32_t DeleteIPAddress(uint32_t nteContext) override;
    uint32_t GetIpNetTable(std::vector<MibIpNetRow>& table) override;
    uint32_t DeleteIpNetEntry(const MibIpNetRow& row) override;
};

// The helper that the loader uses by default: the one installed by installIpHelper, otherwise the
// real one. Tests that drive the loader without a private namespace install a substitute.
IpHelper& systemIpHelper();
// Installs a substitute (nullptr restores the real one) and returns the one installed before.
IpHelper* installIpHelper(IpHelper* helper);

// Prefix length of a contiguous mask in network order; -1 for a non-contiguous mask.
int prefixLengthOfMask(uint32_t mask);
// Dotted text of an address in network order.
std::string dottedText(uint32_t address);

} // namespace platform
