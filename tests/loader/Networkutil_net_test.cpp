// Neighbour entries of one address are forgotten on every interface, checked with iproute2.
#include <gtest/gtest.h>

#include "Networkutil.h"
#include "support/netns.h"

#include <arpa/inet.h>

using tamvik::test::captureShell;
using tamvik::test::runShell;

TEST(NetworkutilNet, EveryEntryOfTheAddressIsDeletedAndNoOther)
{
    TAMVIK_REQUIRE_NETNS();
    // A veth pair with the address .90 as a neighbour on both ends, one entry permanent and one
    // stale, so deletion must not depend on the entry's state; .91 on tar0 is the entry that has
    // to survive.
    ASSERT_EQ(
        runShell("ip link add tar0 type veth peer name tar1 && ip link set tar0 up && ip link set tar1 up && "
                 "ip addr add 192.168.1.10/24 dev tar0 && ip addr add 192.168.1.20/24 dev tar1 && "
                 "ip neigh add 192.168.1.90 lladdr 02:00:00:00:00:90 dev tar0 nud permanent && "
                 "ip neigh add 192.168.1.90 lladdr 02:00:00:00:01:90 dev tar1 nud stale && "
                 "ip neigh add 192.168.1.91 lladdr 02:00:00:00:00:91 dev tar0 nud permanent"),
        0);
    ASSERT_NE(captureShell("ip neigh show 192.168.1.90"), "");

    int rows = 0;
    // inet_addr gives the same byte order as the table rows, so the comparison counts both .90
    // entries.
    for (const auto& row : GetArpTable())
        rows += row.addr == inet_addr("192.168.1.90");
    EXPECT_EQ(rows, 2);

    EXPECT_EQ(DeleteArpEntries("192.168.1.90"), 2);
    EXPECT_EQ(captureShell("ip neigh show 192.168.1.90"), "");
    EXPECT_NE(captureShell("ip neigh show 192.168.1.91"), "");
    // A second call finds nothing left and deletes nothing.
    EXPECT_EQ(DeleteArpEntries("192.168.1.90"), 0);
    // Deleting one veth end also removes its peer.
    runShell("ip link del tar0");
}
