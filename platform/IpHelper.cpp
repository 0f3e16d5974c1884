// Adapter list, address add/delete and address-resolution table over our rtnetlink client.
#include "IpHelper.h"

#include "Netlink.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Runs a netlink operation and turns its failure into a result code.
template <typename F> uint32_t resultOf(F&& f)
{
    try {
        f();
        return kNoError;
    } catch (const std::system_error& e) {
        int code = e.code().value();
        return code > 0 ? static_cast<uint32_t>(code) : static_cast<uint32_t>(EIO);
    }
}

uint32_t maskOfPrefix(uint8_t prefixLength)
{
    return prefixLength == 0 ? 0u : htonl(0xFFFFFFFFu << (32 - prefixLength));
}

uint32_t netTypeOfState(uint16_t state)
{
    if (state & (NUD_PERMANENT | NUD_NOARP))
        return kIpNetTypeStatic;
    if (state & (NUD_INCOMPLETE | NUD_FAILED))
        return kIpNetTypeInvalid;
    if (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE))
        return kIpNetTypeDynamic;
    return kIpNetTypeOther;
}

IpHelper*& installedHelper()
{
    static IpHelper* helper = nullptr;
    return helper;
}

} // namespace

int prefixLengthOfMask(uint32_t mask)
{
    uint32_t host = ntohl(mask);
    int length = 0;
    while (length < 32 && (host & (0x80000000u >> length)))
        ++length;
    uint32_t expected = length == 0 ? 0u : 0xFFFFFFFFu << (32 - length);
    return host == expected ? length : -1;
}

std::string dottedText(uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

uint32_t NetlinkIpHelper::GetAdaptersInfo(std::vector<IpAdapterInfo>& adapters)
{
    adapters.clear();
    std::vector<NetworkInterface> links;
    uint32_t result = resultOf([&] { links = Netlink().interfaces(); });
    if (result != kNoError)
        return result;
    for (const NetworkInterface& link : links) {
        if (link.isLoopback())
            continue;
        IpAdapterInfo info;
        info.index = link.index;
        info.adapterName = link.name;
        info.description = link.alias.empty() ? link.name : link.alias;
        for (const Ipv4Address& address : link.addresses)
            info.ipAddressList.push_back({dottedText(address.address),
                                          dottedText(maskOfPrefix(address.prefixLength)), address.handle});
        adapters.push_back(std::move(info));
    }
    return kNoError;
}

uint32_t NetlinkIpHelper::AddIPAddress(uint32_t address, uint32_t mask, uint32_t ifIndex,
                                       uint32_t& nteContext, uint32_t& nteInstance)
{
    int prefixLength = prefixLengthOfMask(mask);
    if (prefixLength < 0)
        return EINVAL;
    auto prefix = static_cast<uint8_t>(prefixLength);
    uint32_t result = resultOf([&] { Netlink().addAddress(ifIndex, address, prefix); });
    if (result == kNoError) {
        nteContext = Netlink::addressHandle(ifIndex, address, prefix);
        nteInstance = 0;
    }
    return result;
}

uint32_t NetlinkIpHelper::DeleteIPAddress(uint32_t nteContext)
{
    auto address = Netlink::addressOfHandle(nteContext);
    if (!address)
        return EINVAL;
    return resultOf(
        [&] { Netlink().deleteAddress(address->interfaceIndex, address->address, address->prefixLength); });
}

uint32_t NetlinkIpHelper::GetIpNetTable(std::vector<MibIpNetRow>& table)
{
    table.clear();
    std::vector<Neighbour> neighbours;
    uint32_t result = resultOf([&] { neighbours = Netlink().neighbours(); });
    if (result != kNoError)
        return result;
    for (const Neighbour& n : neighbours) {
        MibIpNetRow row;
        row.index = n.interfaceIndex;
        row.physAddrLen = n.linkAddressLength;
        row.physAddr = n.linkAddress;
        row.addr = n.address;
        row.type = netTypeOfState(n.state);
        table.push_back(row);
    }
    return kNoError;
}

uint32_t NetlinkIpHelper::DeleteIpNetEntry(const MibIpNetRow& row)
{
    return resultOf([&] { Netlink().deleteNeighbour(row.index, row.addr); });
}

IpHelper& systemIpHelper()
{
    static NetlinkIpHelper real;
    IpHelper* installed = installedHelper();
    return installed != nullptr ? *installed : real;
}

IpHelper* installIpHelper(IpHelper* helper)
{
    return std::exchange(installedHelper(), helper);
}

} // namespace platform
