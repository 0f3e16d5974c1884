// The ports that TFTP transfers bind to, in a private namespace whose ports only this test takes:
// ports in use are passed over, the kernel chooses when all are refused, and a transfer's port is
// held against its own camera from the transfer's end while another camera has it at once.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdLocalPorts.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/PortClock.h"
#include "support/UdpPeer.h"
#include "support/netns.h"

#include <chrono>
#include <optional>

using namespace tamvik::test;
using namespace std::chrono_literals;

namespace {

using TestClock = PortClock;

uint32_t addressOf(const char* text)
{
    GIdAddress address;
    address.SetIp(text);
    return address.GetIp();
}

// A client whose transfers take the given time on the clock, as seen from their end hook.
class TimedClient : public GIdTFTPClient {
public:
    TestClock* clock = nullptr;
    std::chrono::nanoseconds lasting{};

protected:
    void DoTransferEnd(uint8_t) override
    {
        if (clock)
            clock->Advance(lasting);
    }
};

// A client whose Gets, answered by no one, end at once and leave their request with the server.
struct Requester {
    explicit Requester(GIdLocalPorts& source, uint16_t serverPort)
    {
        client.SetPortSource(source);
        client.SetPort(serverPort);
        client.SetTimeout(0);
    }
    // The local port of the request of one Get to the host.
    uint16_t requestPort(const char* host, UdpPeer& server)
    {
        client.SetHost(host);
        GMemoryStream into;
        EXPECT_THROW(client.Get("a", into), GIdETimeout);
        const auto request = server.receive();
        return request ? request->port : 0;
    }
    TimedClient client;
};

} // namespace

TEST(GIdLocalPorts, TransfersPassOverPortsInUse)
{
    TAMVIK_REQUIRE_NETNS();
    TestClock clock;
    GIdLocalPorts source({40000, 40001, 40002}, 10000, clock, [](uint32_t) { return 0; });
    UdpPeer server(0u);
    Requester requester(source, server.port());
    std::optional<UdpPeer> onLoopback(std::in_place, UdpPeer::kLoopback, 40000);
    UdpPeer onAny(0u, 40001);

    // Held by a socket on 127.0.0.1 and by one on 0.0.0.0: both passed over.
    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 40002);

    // Every port refused: the kernel chooses one.
    std::optional<UdpPeer> onThird(std::in_place, UdpPeer::kLoopback, 40002);
    const uint16_t chosen = requester.requestPort("127.0.0.1", server);
    EXPECT_NE(chosen, 0);
    EXPECT_TRUE(chosen < 40000 || chosen > 40002) << chosen;

    // The refusals held nothing: 40000, free again, is the next transfer's at once.
    onLoopback.reset();
    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 40000);
    EXPECT_EQ(clock.Slept(), std::chrono::nanoseconds{});
}

TEST(GIdLocalPorts, ATransfersPortIsHeldAgainstItsOwnCameraFromItsEnd)
{
    // One port. A Get to 127.0.0.1 at 1000 ms takes it and lasts 2 s; a Get to 127.0.0.2 right after
    // takes it again without a wait; the next Get to 127.0.0.1 has it only 10 s after the first
    // one's end.
    TAMVIK_REQUIRE_NETNS();
    TestClock clock;
    GIdLocalPorts source({40010}, 10000, clock, [](uint32_t) { return 0; });
    UdpPeer server(0u);
    Requester requester(source, server.port());
    requester.client.clock = &clock;

    clock.Set(1000ms);
    requester.client.lasting = 2000ms;
    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 40010);
    EXPECT_EQ(clock.Now(), 3000ms);
    EXPECT_EQ(source.HoldLeft(40010, addressOf("127.0.0.1")), 10000u) << "held from the end at 3000 ms";
    requester.client.lasting = {};
    EXPECT_EQ(requester.requestPort("127.0.0.2", server), 40010);
    EXPECT_EQ(clock.Now(), 3000ms) << "no wait for another camera";
    EXPECT_EQ(source.HoldLeft(40010, addressOf("127.0.0.2")), 10000u);

    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 40010);
    EXPECT_EQ(clock.Now(), 13000ms);
}
