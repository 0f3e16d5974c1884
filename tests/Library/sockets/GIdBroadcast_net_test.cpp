// Broadcast to 255.255.255.255, only inside the private namespace the test runs in.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdUDPBase.h"
#include "Sockets.h"
#include "support/UdpPeer.h"
#include "support/netns.h"

#include <cerrno>
#include <string>
#include <vector>

using namespace tamvik::test;
namespace ps = platform::sock;

namespace {

// A socket that can never wait: the broadcast must not wait at all.
class NeverReady : public GIdUDPBase {
public:
    GIdTimeout Select(bool, GIdTimeout) override { throw GIdETimeout("[GIdComponent] SEND Timeout"); }
};

int broadcastOption(const GIdUDPBase& udp)
{
    int value = -1;
    int length = sizeof value;
    ps::getSockOpt(udp.GetSocket(), ps::kSolSocket, ps::kSoBroadcast, &value, &length);
    return value;
}

} // namespace

TEST(GIdBroadcast, SendsWithoutWaitingAndSwitchesTheOptionOffAgain)
{
    TAMVIK_REQUIRE_NETNS();
    NeverReady udp;
    UdpPeer listener("0.0.0.0");

    // Loopback alone has no route to the limited broadcast address: the send fails, and the option
    // stays on as the failure left it.
    try {
        udp.Broadcast("abc", 3, listener.port());
        ADD_FAILURE() << "sent without a route";
    } catch (const GIdEBroadcast& e) {
        EXPECT_STREQ(e.what(), "broadcast failed");
        EXPECT_EQ(e.code(), ENETUNREACH);
    }
    EXPECT_NE(broadcastOption(udp), 0);

    ASSERT_EQ(runShell("ip route add 255.255.255.255/32 dev lo"), 0);
    udp.Broadcast("abc", 3, listener.port());
    auto got = listener.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, bytesOf("abc"));
    EXPECT_EQ(broadcastOption(udp), 0);

    // A datagram too long for UDP fails at once.
    std::vector<char> huge(70000, 'x');
    EXPECT_THROW(udp.Broadcast(huge.data(), static_cast<int32_t>(huge.size()), listener.port()),
                 GIdEBroadcast);
    EXPECT_NE(broadcastOption(udp), 0);
    runShell("ip route del 255.255.255.255/32 dev lo");
}
