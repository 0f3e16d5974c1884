// A camera client's pool on a port list barely longer than its four sockets, in a private namespace
// whose ports only this test takes: every read still gets a port of the list, at the pace its holds
// allow, and no port comes back to the camera within its hold.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "GException.h"
#include "GIdLocalPorts.h"
#include "support/LinkTestClient.h"
#include "support/PortClock.h"
#include "support/UdpPeer.h"
#include "support/netns.h"

using namespace tamvik::test;
using namespace std::chrono_literals;

TEST(PoolLocalPorts, APoolWorksOnAListOnePortLongerThanItsSockets)
{
    // Five ports for four pool clients, each of which keeps its socket between transfers: twenty
    // register reads of the newer protocol to a camera that never answers (each ends at once with
    // its time-out of 0 ms). Each request comes from a port of the list, 10 s or more after that
    // port's last use, and the reads go on at about the list's pace, about five reads every 10 s.
    TAMVIK_REQUIRE_NETNS();
    PortClock clock;
    GIdLocalPorts source({41000, 41001, 41002, 41003, 41004}, 10000, clock, [](uint32_t) { return 0; });
    StreamCallbacks callbacks;
    UdpPeer camera;
    LinkTestClient client(1);
    for (unsigned c = 0; c < client.pool->Count(); ++c)
        client.pool->At(c).SetPortSource(source);
    client.oldProtocol = 0;
    client.SetPoolPort(camera.port());
    client.SetTimeout(0);
    client.SetTransferTimeout(0);

    std::map<std::uint16_t, std::chrono::nanoseconds> lastUse;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(client.RegisterGet(static_cast<std::uint8_t>(i)), GIdETimeout);
        const auto request = camera.receive();
        ASSERT_TRUE(request);
        ASSERT_GE(request->port, 41000);
        ASSERT_LE(request->port, 41004);
        if (const auto last = lastUse.find(request->port); last != lastUse.end()) {
            EXPECT_GE(clock.Now() - last->second, 10s) << request->port;
        }
        lastUse[request->port] = clock.Now();
    }
    EXPECT_EQ(lastUse.size(), 5u);
    EXPECT_LE(clock.Now(), 50s) << "20 reads at about five every 10 s";
}
