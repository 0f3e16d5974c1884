// rtnetlink client and IP helper against the kernel, in a private namespace, checked with iproute2.
#include <gtest/gtest.h>

#include "IpHelper.h"
#include "Netlink.h"
#include "support/netns.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

using tamvik::test::captureShell;
using tamvik::test::runShell;

namespace {

// inet_addr gives network byte order, the same form the netlink structures and the helper compare
// against.
uint32_t addr(const char* dotted)
{
    return inet_addr(dotted);
}

// Runs f and returns the errno carried by a std::system_error, or 0 when f returns normally. Other
// exceptions pass through.
int errnoOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

// A veth pair tnl0/tnl1 in the test's own namespace.
class NetlinkNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        ASSERT_EQ(
            runShell(
                "ip link add tnl0 type veth peer name tnl1 && ip link set tnl0 up && ip link set tnl1 up"),
            0);
        // ip -o link show prints "index: name: ..." on one line, so the first colon-separated
        // field is the interface index.
        index0 = static_cast<uint32_t>(std::stoul(captureShell("ip -o link show dev tnl0 | cut -d: -f1")));
        index1 = static_cast<uint32_t>(std::stoul(captureShell("ip -o link show dev tnl1 | cut -d: -f1")));
        // made is set only after both links exist and their indices were read, so TearDown deletes
        // tnl0 only when SetUp got that far. Deleting one end of a veth pair also removes its
        // peer.
        made = true;
    }
    void TearDown() override
    {
        if (made)
            runShell("ip link del tnl0");
    }

    // The returned pointer points into links and is valid only while that vector lives.
    const platform::NetworkInterface* find(const std::vector<platform::NetworkInterface>& links,
                                           const char* name)
    {
        auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.name == name; });
        return it == links.end() ? nullptr : &*it;
    }

    bool made = false;
    uint32_t index0 = 0;
    uint32_t index1 = 0;
};

} // namespace

TEST_F(NetlinkNet, InterfacesCarryTheirAddressesPrefixesAndStableHandles)
{
    ASSERT_EQ(runShell("ip addr add 192.168.7.5/24 dev tnl0 && ip addr add 10.9.0.1/16 dev tnl0 && "
                       "ip addr add 192.168.7.6/24 dev tnl1"),
              0);
    platform::Netlink netlink;
    auto links = netlink.interfaces();
    // Interfaces come back ordered by index.
    ASSERT_TRUE(
        std::is_sorted(links.begin(), links.end(), [](auto& a, auto& b) { return a.index < b.index; }));
    const auto* lo = find(links, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_TRUE(lo->isLoopback());
    const auto* tnl0 = find(links, "tnl0");
    ASSERT_NE(tnl0, nullptr);
    EXPECT_FALSE(tnl0->isLoopback());
    EXPECT_EQ(tnl0->index, index0);
    // Both addresses on tnl0 are listed in the order they were added, each with its own prefix
    // length.
    ASSERT_EQ(tnl0->addresses.size(), 2u);
    EXPECT_EQ(tnl0->addresses[0].address, addr("192.168.7.5"));
    EXPECT_EQ(tnl0->addresses[0].prefixLength, 24);
    EXPECT_EQ(tnl0->addresses[1].address, addr("10.9.0.1"));
    EXPECT_EQ(tnl0->addresses[1].prefixLength, 16);

    const auto* tnl1 = find(links, "tnl1");
    ASSERT_NE(tnl1, nullptr);
    ASSERT_EQ(tnl1->addresses.size(), 1u);
    // Handles are nonzero and differ both between addresses on one link and across links.
    uint32_t h0 = tnl0->addresses[0].handle, h1 = tnl0->addresses[1].handle, h2 = tnl1->addresses[0].handle;
    EXPECT_NE(h0, 0u);
    EXPECT_NE(h0, h1);
    EXPECT_NE(h0, h2);

    // A second read gives the same handles; a handle names its triple.
    auto again = platform::Netlink().interfaces();
    EXPECT_EQ(find(again, "tnl0")->addresses[0].handle, h0);
    EXPECT_EQ(find(again, "tnl1")->addresses[0].handle, h2);
    // addressOfHandle is static and gives back the interface, address and prefix the handle was
    // made from.
    auto triple = platform::Netlink::addressOfHandle(h1);
    ASSERT_TRUE(triple.has_value());
    EXPECT_EQ(triple->interfaceIndex, index0);
    EXPECT_EQ(triple->address, addr("10.9.0.1"));
    EXPECT_EQ(triple->prefixLength, 16);
    // The same address under another prefix is another address.
    ASSERT_EQ(runShell("ip addr del 10.9.0.1/16 dev tnl0 && ip addr add 10.9.0.1/24 dev tnl0"), 0);
    EXPECT_NE(find(platform::Netlink().interfaces(), "tnl0")->addresses[1].handle, h1);
}

TEST_F(NetlinkNet, AddAndDeleteAnAddress)
{
    platform::Netlink netlink;
    // The kernel derives the broadcast address from the /24 prefix, and the shell output checks
    // for it.
    netlink.addAddress(index0, addr("1.1.1.4"), 24);
    EXPECT_NE(captureShell("ip -o -4 addr show dev tnl0").find("inet 1.1.1.4/24 brd 1.1.1.255"),
              std::string::npos);
    // Adding the same address again fails with EEXIST, and an unknown interface index fails with
    // ENODEV. Both failures surface as std::system_error.
    EXPECT_EQ(errnoOf([&] { netlink.addAddress(index0, addr("1.1.1.4"), 24); }), EEXIST);
    EXPECT_EQ(errnoOf([&] { netlink.addAddress(99999, addr("1.1.1.5"), 24); }), ENODEV);

    netlink.deleteAddress(index0, addr("1.1.1.4"), 24);
    EXPECT_EQ(captureShell("ip -o -4 addr show dev tnl0"), "");
    // Deleting an address that is already gone fails with EADDRNOTAVAIL.
    EXPECT_EQ(errnoOf([&] { netlink.deleteAddress(index0, addr("1.1.1.4"), 24); }), EADDRNOTAVAIL);
}

TEST_F(NetlinkNet, NeighboursAreListedAndDeleted)
{
    ASSERT_EQ(runShell("ip addr add 192.168.7.5/24 dev tnl0 && "
                       "ip neigh add 192.168.7.77 lladdr 02:00:00:00:00:77 dev tnl0 nud permanent && "
                       "ip neigh add 192.168.7.78 lladdr 02:00:00:00:00:78 dev tnl0 nud stale"),
              0);
    platform::Netlink netlink;
    auto neighbours = netlink.neighbours();
    auto it = std::find_if(neighbours.begin(), neighbours.end(),
                           [](const auto& n) { return n.address == addr("192.168.7.77"); });
    ASSERT_NE(it, neighbours.end());
    EXPECT_EQ(it->interfaceIndex, index0);
    // The link address is six bytes long, and its last byte matches the lladdr given to ip neigh.
    EXPECT_EQ(it->linkAddressLength, 6);
    EXPECT_EQ(it->linkAddress[5], 0x77);
    EXPECT_TRUE(it->state & NUD_PERMANENT);

    // Deleting one neighbour leaves the stale one in place. Deleting the same neighbour a second
    // time fails with ENOENT.
    netlink.deleteNeighbour(index0, addr("192.168.7.77"));
    EXPECT_EQ(captureShell("ip neigh show 192.168.7.77"), "");
    EXPECT_NE(captureShell("ip neigh show 192.168.7.78"), "");
    EXPECT_EQ(errnoOf([&] { netlink.deleteNeighbour(index0, addr("192.168.7.77")); }), ENOENT);
}

TEST_F(NetlinkNet, IpHelperListsAdaptersWithoutLoopbackAndWorksByHandle)
{
    ASSERT_EQ(runShell("ip addr add 192.168.7.5/24 dev tnl0 && "
                       "ip neigh add 192.168.7.77 lladdr 02:00:00:00:00:77 dev tnl0 nud permanent"),
              0);
    platform::NetlinkIpHelper helper;
    std::vector<platform::IpAdapterInfo> adapters;
    ASSERT_EQ(helper.GetAdaptersInfo(adapters), platform::kNoError);
    // The loopback is left out, so only the veth pair appears, in index order.
    ASSERT_EQ(adapters.size(), 2u); // tnl0 and tnl1, no loopback
    EXPECT_LT(adapters[0].index, adapters[1].index);
    auto byName = [&](const char* name) {
        return *std::find_if(adapters.begin(), adapters.end(),
                             [&](const auto& a) { return a.adapterName == name; });
    };
    EXPECT_EQ(byName("tnl0").index, index0);
    ASSERT_EQ(byName("tnl0").ipAddressList.size(), 1u);
    EXPECT_EQ(byName("tnl0").ipAddressList[0].ipAddress, "192.168.7.5");
    EXPECT_EQ(byName("tnl0").ipAddressList[0].ipMask, "255.255.255.0");
    EXPECT_TRUE(byName("tnl1").ipAddressList.empty());

    uint32_t context = 0, instance = 0;
    // A mask with non-contiguous bits has no prefix length and is refused. The errno EINVAL itself
    // comes back as the helper's return value.
    EXPECT_EQ(helper.AddIPAddress(addr("1.1.2.3"), addr("255.0.255.0"), index1, context, instance),
              uint32_t(EINVAL));
    // The context written out is the handle that GetAdaptersInfo later reports for this address,
    // as checked below.
    ASSERT_EQ(helper.AddIPAddress(addr("1.1.2.3"), addr("255.255.255.0"), index1, context, instance),
              platform::kNoError);
    EXPECT_NE(captureShell("ip -o -4 addr show dev tnl1").find("1.1.2.3/24"), std::string::npos);
    ASSERT_EQ(helper.GetAdaptersInfo(adapters), platform::kNoError);
    ASSERT_EQ(byName("tnl1").ipAddressList.size(), 1u);
    EXPECT_EQ(byName("tnl1").ipAddressList[0].context, context);
    // Adding the same address a second time is refused.
    EXPECT_NE(helper.AddIPAddress(addr("1.1.2.3"), addr("255.255.255.0"), index1, context, instance),
              platform::kNoError);
    EXPECT_EQ(helper.DeleteIPAddress(context), platform::kNoError);
    EXPECT_EQ(captureShell("ip -o -4 addr show dev tnl1"), "");
    // A context that no longer exists is refused, and so is zero.
    EXPECT_NE(helper.DeleteIPAddress(context), platform::kNoError);
    EXPECT_NE(helper.DeleteIPAddress(0), platform::kNoError);

    std::vector<platform::MibIpNetRow> table;
    ASSERT_EQ(helper.GetIpNetTable(table), platform::kNoError);
    auto row = std::find_if(table.begin(), table.end(),
                            [](const auto& r) { return r.addr == addr("192.168.7.77"); });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->index, index0);
    EXPECT_EQ(row->physAddrLen, 6u);
    // A neighbour added as permanent is reported with the static row type.
    EXPECT_EQ(row->type, platform::kIpNetTypeStatic);
    EXPECT_EQ(helper.DeleteIpNetEntry(*row), platform::kNoError);
    EXPECT_EQ(captureShell("ip neigh show 192.168.7.77"), "");
    // Deleting the same row a second time fails.
    EXPECT_NE(helper.DeleteIpNetEntry(*row), platform::kNoError);
}
