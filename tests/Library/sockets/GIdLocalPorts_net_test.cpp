// Binding to the next local port in turn, in a private namespace whose ports only this test takes:
// ports in use are passed over without being held, and the kernel chooses when all are refused.
#include <gtest/gtest.h>

#include "Clock.h"
#include "GIdLocalPorts.h"
#include "Sockets.h"
#include "support/UdpPeer.h"
#include "support/netns.h"

#include <cerrno>
#include <optional>

using namespace tamvik::test;
namespace ps = platform::sock;

namespace {

// A UDP socket of the platform layer, closed at the end of the scope.
struct Socket {
    ps::Socket s = ps::socket(ps::kAfInet, ps::kSockDgram, ps::kIpProtoUdp);
    ~Socket() { ps::closeSocket(s); }
    uint16_t port() const { return ps::localPort(s); }
};

} // namespace

TEST(GIdLocalPorts, BindPassesOverPortsInUseWithoutHoldingThem)
{
    TAMVIK_REQUIRE_NETNS();
    platform::VirtualClock clock;
    GIdLocalPorts source({40000, 40001, 40002}, 0, 10000, clock);
    std::optional<UdpPeer> onLoopback(std::in_place, UdpPeer::kLoopback, 40000);
    UdpPeer onAny(0u, 40001);

    // Held by a socket on 127.0.0.1 and by one on 0.0.0.0: both passed over.
    Socket first;
    ASSERT_EQ(source.Bind(first.s), 0);
    EXPECT_EQ(first.port(), 40002);

    // Every port refused (the last by the first socket): the kernel chooses one.
    clock.advance(10000);
    Socket second;
    ASSERT_EQ(source.Bind(second.s), 0);
    EXPECT_NE(second.port(), 0);
    EXPECT_TRUE(second.port() < 40000 || second.port() > 40002) << second.port();

    // The refusals held nothing: 40000, free again, is handed out at once.
    onLoopback.reset();
    Socket third;
    ASSERT_EQ(source.Bind(third.s), 0);
    EXPECT_EQ(third.port(), 40000);
    EXPECT_EQ(clock.totalSlept(), 0u);
}

TEST(GIdLocalPorts, BindFailsAtOnceWhenTheSocketCannotBeBound)
{
    // A socket bound already is refused for another reason than a port in use: no further port is
    // tried, the kernel's choice fails too, and the next hand-out is the port after the one tried.
    TAMVIK_REQUIRE_NETNS();
    platform::VirtualClock clock;
    GIdLocalPorts source({40010, 40011, 40012}, 0, 10000, clock);
    Socket bound;
    ASSERT_EQ(source.Bind(bound.s), 0);
    ASSERT_EQ(bound.port(), 40010);
    EXPECT_EQ(source.Bind(bound.s), ps::kSocketError);
    EXPECT_EQ(ps::lastError(), EINVAL);
    EXPECT_EQ(source.Take().port, 40012);

    // An empty list leaves the choice to the kernel.
    GIdLocalPorts none({}, 0, 10000, clock);
    Socket any;
    ASSERT_EQ(none.Bind(any.s), 0);
    EXPECT_NE(any.port(), 0);
}
