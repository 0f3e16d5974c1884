// A camera client's pool on a port list one port longer than its four sockets, against an emulated
// camera that answers, in a private namespace whose ports only this test takes: every read succeeds
// from a port of the list, at the pace its holds allow, and no port comes back to the camera within
// its hold.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "Emulator.h"
#include "GIdLocalPorts.h"
#include "support/EmulatorConfig.h"
#include "support/LinkTestClient.h"
#include "support/PortClock.h"
#include "support/ScopedSetting.h"
#include "support/netns.h"

using namespace tamvik::test;
using namespace std::chrono_literals;

TEST(PoolLocalPorts, APoolWorksOnAListOnePortLongerThanItsSockets)
{
    // Five ports for four pool clients, each of which keeps its socket, and so its port, between
    // transfers: twenty reads of page 3 register 122 of the newer protocol, each answered with the
    // camera's model. Each request comes from a port of the list, 10 s or more after that port's last
    // use, and the reads go on at the list's pace, five every 10 s.
    TAMVIK_REQUIRE_NETNS();
    // The emulator's transfer sockets are the kernel's choice: above the list, never on one of its ports.
    const ScopedSetting kernel(kPortRangeFile, "50000 60999\n");
    camsim::CameraConfig camera;
    camera.ip = 0x7f000301; // 127.0.3.1
    camera.model = 1300;
    camsim::Emulator emu(configOf({camera}));
    emu.start();
    PortClock clock;
    GIdLocalPorts source({41000, 41001, 41002, 41003, 41004}, 10000, clock, [](uint32_t) { return 0; });
    StreamCallbacks callbacks;
    LinkTestClient client(1);
    for (unsigned c = 0; c < client.pool->Count(); ++c)
        client.pool->At(c).SetPortSource(source);
    client.SetHost(camsim::ipv4Text(camera.ip));
    client.oldProtocol = 0;
    client.page = 3;

    std::map<std::uint16_t, std::chrono::nanoseconds> lastUse;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(client.RegisterGet(122), 1300u);
        const auto requests = emu.requests();
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(i + 1));
        const std::uint16_t port = requests.back().clientPort;
        ASSERT_GE(port, 41000);
        ASSERT_LE(port, 41004);
        if (const auto last = lastUse.find(port); last != lastUse.end()) {
            EXPECT_GE(clock.Now() - last->second, 10s) << port;
        }
        lastUse[port] = clock.Now();
    }
    EXPECT_EQ(lastUse.size(), 5u);
    EXPECT_GE(clock.Now(), 30s) << "20 reads at five every 10 s";
    EXPECT_LE(clock.Now(), 40s);
}
