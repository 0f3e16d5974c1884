// The in-process emulator hears a discovery broadcast sent in the same private namespace.
#include <gtest/gtest.h>

#include <set>

#include "BroadcastRoute.h"
#include "Emulator.h"
#include "support/UdpPeer.h"
#include "support/netns.h"

using namespace std::chrono_literals;

TEST(BroadcastNetTest, EveryCameraAnswersTheBroadcastOnceFromItsOwnAddress)
{
    TAMVIK_REQUIRE_NETNS();
    camsim::addBroadcastRoute();
    camsim::addBroadcastRoute(); // a second call finds the route in place
    camsim::Emulator emu(camsim::Config::parse("[camera 4]\nip = 127.0.0.2\nmac = 02:4b:56:00:00:02\n"));
    emu.start();

    tamvik::test::UdpPeer tool(0);
    tool.allowBroadcast();
    tool.sendTo(0xffffffffu, 69, tamvik::test::discoveryQuery());
    std::set<std::uint32_t> from;
    std::size_t count = 0;
    // Four answers are due; a fifth would be a copy, looked for a moment longer once they are in.
    while (auto d = tool.receive(count < 4 ? 5000ms : 300ms)) {
        ++count;
        ASSERT_EQ(d->bytes.size(), 32u);
        EXPECT_EQ(d->port, 69);
        EXPECT_EQ(d->ip, std::uint32_t{d->bytes[28]} << 24 | std::uint32_t{d->bytes[29]} << 16 |
                             std::uint32_t{d->bytes[30]} << 8 | d->bytes[31]);
        from.insert(d->ip);
    }
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(from, (std::set<std::uint32_t>{0x7f000002, 0x7f000003, 0x7f000004, 0x7f000005}));
    EXPECT_EQ(emu.discoveryQueries(), 1u);
}
