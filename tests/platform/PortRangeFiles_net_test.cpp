// The kernel's files of local ports as the platform reads them, in a private namespace whose own
// copies of those files only this test writes.
#include <gtest/gtest.h>

#include "Sockets.h"
#include "support/Files.h"
#include "support/Ports.h"
#include "support/ScopedSetting.h"
#include "support/netns.h"

#include <string>
#include <vector>

using namespace tamvik::test;
namespace ps = platform::sock;

TEST(PortRangeFiles, TheNamespacesRangeAndReservedPortsAreRead)
{
    TAMVIK_REQUIRE_NETNS();
    const ScopedSetting range(kPortRangeFile, "40000 40009\n");
    const ScopedSetting reserved(kReservedPortsFile, "40002-40003,40005\n");
    ASSERT_EQ(readFile(kPortRangeFile), "40000\t40009\n");

    EXPECT_EQ(ps::ephemeralPortRange(), (ps::PortRange{40000, 40009}));
    EXPECT_EQ(ps::reservedPorts(), (std::vector<ps::PortRange>{{40002, 40003}, {40005, 40005}}));
}

TEST(PortRangeFiles, AReservedListLongerThanOneReadIsReadWhole)
{
    // Every other port of 40001 .. 43999: a text of 12000 bytes, which the kernel gives only to one read
    // from its start with room for all of it (a read further on gets nothing), more than a file
    // stream's buffer holds.
    TAMVIK_REQUIRE_NETNS();
    std::string text;
    std::vector<ps::PortRange> expected;
    for (uint16_t port = 40001; port < 44000; port += 2) {
        text += (text.empty() ? "" : ",") + std::to_string(port);
        expected.push_back({port, port});
    }
    const ScopedSetting reserved(kReservedPortsFile, text + "\n");
    // The kernel took it all: one read of a megabyte gets the whole text back.
    ASSERT_EQ(captureShell(std::string("dd bs=1M count=1 status=none if=") + kReservedPortsFile + " | wc -c"),
              std::to_string(text.size() + 1) + "\n");

    EXPECT_EQ(ps::reservedPorts(), expected);
}
