// The ports that TFTP transfers bind to, in a private namespace whose ports only this test takes,
// through the TFTP client with the port source on a clock of its own: ports in use are passed over
// without a second wait for the pace, a refused bind leaves no descriptor behind, the kernel's choice
// is never a port held against the camera (a crowded range waits for the first hold instead, three
// times at the most, and one without a port left fails at once), a
// transfer's port is held against its own camera from the transfer's end while another camera has it
// at once, and a camera's transfers against tftpd-hpa go at an even pace without reusing a port.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdLocalPorts.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/Files.h"
#include "support/PortClock.h"
#include "support/Ports.h"
#include "support/ScopedSetting.h"
#include "support/Tftpd.h"
#include "support/UdpPeer.h"
#include "support/netns.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <thread>

using namespace tamvik::test;
using namespace std::chrono_literals;

namespace {

using Time = std::chrono::nanoseconds;

uint32_t addressOf(const char* text)
{
    GIdAddress address;
    address.SetIp(text);
    return address.GetIp();
}

// A client whose transfers take the given time on the clock, as seen from their end hook, and which
// notes the local port of each transfer it makes.
class TimedClient : public GIdTFTPClient {
public:
    PortClock* clock = nullptr;
    std::chrono::nanoseconds lasting{};
    uint16_t lastPort = 0;

protected:
    void DoConnected(uint8_t) override { lastPort = platform::sock::localPort(GetSocket()); }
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
    // The message of the GIdException that a Get to the client's host ends with; empty when none.
    std::string failureOfAGet()
    {
        GMemoryStream into;
        try {
            client.Get("a", into);
        } catch (const GIdException& e) {
            return e.what();
        }
        return {};
    }
    TimedClient client;
};

// Every list of ports here lies in 40000 .. 49999. In the test's namespace the kernel's own choices
// (the servers' ports, tftpd-hpa's sockets, a transfer's fallback) lie above it, so that no peer's
// socket sits on a port that a test counts on, unless the test says so.
class KernelRangeAboveTheLists : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (inPrivateNetns())
            range.emplace(kPortRangeFile, "50000 60999\n");
    }
    void TearDown() override { range.reset(); }

private:
    std::optional<ScopedSetting> range;
};
[[maybe_unused]] ::testing::Environment* const kernelRange =
    ::testing::AddGlobalTestEnvironment(new KernelRangeAboveTheLists);

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator{}));
}

} // namespace

TEST(GIdLocalPorts, TransfersPassOverPortsInUse)
{
    TAMVIK_REQUIRE_NETNS();
    PortClock clock;
    GIdLocalPorts source({40000, 40001, 40002}, 10000, clock, [](uint32_t) { return 0; });
    UdpPeer server(0u);
    Requester requester(source, server.port());
    std::optional<UdpPeer> onLoopback(std::in_place, UdpPeer::kLoopback, 40000);
    UdpPeer onAny(0u, 40001);

    // Held by a socket on 127.0.0.1 and by one on 0.0.0.0: both passed over, and held by no one.
    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 40002);
    EXPECT_EQ(source.HoldLeft(40000, addressOf("127.0.0.1")), 0u);
    EXPECT_EQ(source.HoldLeft(40001, addressOf("127.0.0.1")), 0u);

    // Every port refused for another camera: the kernel chooses one outside the list.
    std::optional<UdpPeer> onThird(std::in_place, UdpPeer::kLoopback, 40002);
    const uint16_t chosen = requester.requestPort("127.0.0.2", server);
    EXPECT_NE(chosen, 0);
    EXPECT_TRUE(chosen < 40000 || chosen > 40002) << chosen;

    // 40000, free again, is the next transfer's.
    onLoopback.reset();
    EXPECT_EQ(requester.requestPort("127.0.0.2", server), 40000);
}

TEST(GIdLocalPorts, ARefusedBindCostsNoSecondWaitAndLeavesNoDescriptor)
{
    // A camera past its burst of 100 ports waits its share, about 123 ms, for each transfer. The next
    // port in turn is bound by another socket: the transfer goes out from the one after it, having
    // waited one share, not two. A hundred and fifty transfers, each passing over such a port, leave
    // the process with the descriptors it had.
    TAMVIK_REQUIRE_NETNS();
    PortClock clock;
    GIdLocalPorts source(range(40100, 100), 10000, clock, [](uint32_t) { return 0; });
    UdpPeer server(0u);
    Requester requester(source, server.port());
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(requester.requestPort("127.0.0.1", server), 40100 + i);
    const Time before = clock.Now();
    ASSERT_EQ(requester.requestPort("127.0.0.1", server), 40140);
    const Time share = clock.Now() - before;
    ASSERT_GT(share, 100ms);
    {
        UdpPeer inTheWay(0u, 40141);
        const Time start = clock.Now();
        EXPECT_EQ(requester.requestPort("127.0.0.1", server), 40142);
        EXPECT_LE(clock.Now() - start, share + share / 4) << "one share of the pace";
    }

    // Every other port of a list of its own taken by another socket.
    GIdLocalPorts crowded(range(40300, 400), 10000, clock, [](uint32_t) { return 0; });
    std::list<UdpPeer> others;
    for (uint16_t port = 40300; port < 40700; port += 2)
        others.emplace_back(0u, port);
    Requester another(crowded, server.port());
    another.requestPort("127.0.0.3", server);
    const std::size_t open = openDescriptors();
    for (int i = 0; i < 150; ++i) {
        const uint16_t port = another.requestPort("127.0.0.3", server);
        ASSERT_EQ(port % 2, 1) << port;
    }
    EXPECT_EQ(openDescriptors(), open);
}

TEST(GIdLocalPorts, ATransferThatGetsNoSocketGivesItsPortBack)
{
    // The process may open no further descriptor: the transfer's new socket cannot be made, the Get
    // fails with "[GIdDatagram] CreateSock() failed", and the port it had taken is held against the
    // camera no more. The next transfer goes on with the port after it.
    TAMVIK_REQUIRE_NETNS();
    PortClock clock;
    GIdLocalPorts source(range(40500, 100), 10000, clock, [](uint32_t) { return 0; });
    UdpPeer server(0u);
    Requester requester(source, server.port());
    requester.client.SetHost("127.0.0.1");
    {
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
        // The lowest free descriptor is the next one a socket would get: no more than it may be open.
        const int lowest = ::dup(0);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit none = before;
        none.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        const std::string failure = requester.failureOfAGet();
        setrlimit(RLIMIT_NOFILE, &before);
        EXPECT_EQ(failure, "[GIdDatagram] CreateSock() failed");
    }
    EXPECT_EQ(source.HoldLeft(40500, addressOf("127.0.0.1")), 0u);
    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 40501) << "the next transfer goes on";
}

TEST(GIdLocalPorts, ACrowdedRangeWaitsForTheFirstHoldInsteadOfTakingTheKernelsHeldPort)
{
    // The kernel's range is 41000 to 41004, and so is the source's list. A transfer to the camera
    // takes 41000 and ends at 1000 ms. Then other sockets take 41001 to 41004: the only port the
    // kernel can still give is 41000, held against the camera until 11000 ms. The next transfer
    // goes out from 41000 only then, and the one after it, the range still crowded, 10 s after that.
    TAMVIK_REQUIRE_NETNS();
    const ScopedSetting kernel(kPortRangeFile, "41000 41004\n");
    PortClock clock;
    GIdLocalPorts source(range(41000, 5), 10000, clock, [](uint32_t) { return 0; });
    UdpPeer server(0u, 6969);
    Requester requester(source, server.port());
    requester.client.clock = &clock;

    clock.Set(1000ms);
    ASSERT_EQ(requester.requestPort("127.0.0.1", server), 41000);
    std::list<UdpPeer> others;
    for (uint16_t port = 41001; port <= 41004; ++port)
        others.emplace_back(0u, port);
    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 41000);
    EXPECT_EQ(clock.Now(), 11000ms);
    EXPECT_EQ(requester.requestPort("127.0.0.1", server), 41000);
    EXPECT_EQ(clock.Now(), 21000ms);

    // Another camera has the port at once.
    EXPECT_EQ(requester.requestPort("127.0.0.2", server), 41000);
    EXPECT_EQ(clock.Now(), 21000ms);
}

TEST(GIdLocalPorts, ATransferFailsAtOnceWhenTheKernelHasNoPortLeft)
{
    // The kernel's range is the list, 41000 to 41004; 41000 is held against the camera until 11 s, and
    // other sockets have bound all five. The transfer passes over each port of the list and, the
    // kernel having none left to give, fails with "[GIdDatagram] CreateSock() failed" at once: it
    // does not wait for the hold to end, and sends no request.
    TAMVIK_REQUIRE_NETNS();
    const ScopedSetting kernel(kPortRangeFile, "41000 41004\n");
    PortClock clock;
    GIdLocalPorts source(range(41000, 5), 10000, clock, [](uint32_t) { return 0; });
    clock.Set(1s);
    ASSERT_TRUE(source.Claim(41000, addressOf("127.0.0.1")));
    source.Ended(41000, addressOf("127.0.0.1"));
    UdpPeer server(0u, 6969);
    Requester requester(source, server.port());
    requester.client.SetHost("127.0.0.1");
    std::list<UdpPeer> others;
    for (uint16_t port = 41000; port <= 41004; ++port)
        others.emplace_back(0u, port);
    EXPECT_EQ(requester.failureOfAGet(), "[GIdDatagram] CreateSock() failed");
    EXPECT_EQ(clock.Slept(), Time{});
    EXPECT_FALSE(server.receive(0ms)) << "no request was sent";
}

TEST(GIdLocalPorts, ATransferGivesUpAfterThreeWaitsForHeldPortsThatOthersTakeMeanwhile)
{
    // The kernel's range is the list, 41000 to 41004; 41004 is bound by another socket, and the other
    // four are held against the camera until 10, 11, 12 and 13 s. A transfer at 3 s finds the
    // kernel's choice held each time and waits for the first hold to end; each time another socket
    // takes the port that came free. After its third wait the transfer gives up with
    // "[GIdDatagram] CreateSock() failed" instead of waiting on.
    TAMVIK_REQUIRE_NETNS();
    const ScopedSetting kernel(kPortRangeFile, "41000 41004\n");
    GateClock gate;
    GIdLocalPorts source(range(41000, 5), 10000, gate, [](uint32_t) { return 0; });
    const uint32_t camera = addressOf("127.0.0.1");
    for (uint16_t port = 41000; port <= 41003; ++port) {
        gate.Set(std::chrono::seconds(port - 41000));
        ASSERT_TRUE(source.Claim(port, camera));
        source.Ended(port, camera);
    }
    std::list<UdpPeer> others;
    others.emplace_back(0u, 41004);
    gate.Set(3s);
    UdpPeer server(0u, 6969);
    Requester requester(source, server.port());
    requester.client.SetHost("127.0.0.1");
    std::string failure;
    std::thread transfer([&] {
        failure = requester.failureOfAGet();
        gate.Done();
    });
    for (int wait = 1; wait <= 3; ++wait) {
        ASSERT_TRUE(gate.AwaitSleep(wait)) << "wait " << wait << ": " << failure;
        gate.Set(std::chrono::seconds(9 + wait));
        others.emplace_back(0u, static_cast<uint16_t>(41000 + wait - 1));
        gate.Release();
    }
    const bool waitedOn = gate.AwaitSleep(4);
    gate.Open();
    transfer.join();
    EXPECT_FALSE(waitedOn) << "a fourth wait";
    EXPECT_EQ(failure, "[GIdDatagram] CreateSock() failed");
    EXPECT_FALSE(server.receive(0ms)) << "no request was sent";
}

TEST(GIdLocalPorts, ATransfersPortIsHeldAgainstItsOwnCameraFromItsEnd)
{
    // One port. A Get to 127.0.0.1 at 1000 ms takes it and lasts 2 s; a Get to 127.0.0.2 right after
    // takes it again without a wait; the next Get to 127.0.0.1 has it only 10 s after the first
    // one's end.
    TAMVIK_REQUIRE_NETNS();
    PortClock clock;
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

TEST(GIdLocalPorts, TransfersToACameraGoAtAnEvenPaceWithoutReusingAPort)
{
    // Gets of a small file from tftpd-hpa for 60 s of the source's time, each lasting 120 us of it, on
    // a list of 100 ports. The first 20 go at once; no Get waits more than the one taker's share of
    // the hold, 10 s / 100, and the slack (GIdLocalPorts.h); no Get's port is one that an earlier Get
    // used within 10 s; and over the last 30 s the camera has its 10 ports a second.
    TAMVIK_REQUIRE_NETNS();
    Tftpd server(6970);
    ASSERT_TRUE(server.running());
    server.writeFile("small", patternBytes(100, 5));
    PortClock clock;
    GIdLocalPorts source(range(42000, 100), 10000, clock, [](uint32_t) { return 0; });
    TimedClient client;
    client.SetPortSource(source);
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    client.SetBlockSize(1450);
    client.clock = &clock;
    client.lasting = 120us;

    std::map<uint16_t, Time> lastUse;
    Time longestWait{};
    int reused = 0, late = 0, atOnce = 0;
    bool paced = false;
    while (clock.Now() < 60s) {
        const Time before = clock.Now();
        GMemoryStream into;
        client.Get("small", into);
        ASSERT_EQ(into.GetSize(), 100u);
        const Time end = clock.Now();
        const Time wait = end - before - 120us;
        longestWait = std::max(longestWait, wait);
        paced = paced || wait > Time{};
        atOnce += paced ? 0 : 1;
        const auto last = lastUse.find(client.lastPort);
        reused += last != lastUse.end() && end - 120us - last->second < 10s;
        lastUse[client.lastPort] = end;
        late += end >= 30s;
    }
    EXPECT_GE(atOnce, 20);
    EXPECT_LE(longestWait, Time(10s) / 100 + GIdLocalPorts::kQueueSlack) << longestWait.count() << " ns";
    EXPECT_EQ(reused, 0);
    EXPECT_GE(late, 240);
    EXPECT_LE(late, 301);
}
