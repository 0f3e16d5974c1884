// Local ports of transfer sockets: each camera takes them in turn, a port is held against its camera
// only, hand-outs slow to an even pace when a camera's ports run short, the source keeps its own
// time, and no port is shared by consecutive transfers of one client.
#include <gtest/gtest.h>

#include "Clock.h"
#include "GException.h"
#include "GIdLocalPorts.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/PortClock.h"
#include "support/UdpPeer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <latch>
#include <map>
#include <set>
#include <thread>
#include <vector>

using namespace tamvik::test;
using namespace std::chrono_literals;
namespace ps = platform::sock;

namespace {

using Time = std::chrono::nanoseconds;

using TestClock = PortClock;

constexpr uint32_t kCameraA = 0x0a01000a;
constexpr uint32_t kCameraB = 0x0a010014;

std::vector<uint16_t> range(uint16_t first, std::size_t count)
{
    std::vector<uint16_t> ports;
    for (std::size_t i = 0; i < count; ++i)
        ports.push_back(static_cast<uint16_t>(first + i));
    return ports;
}

GIdLocalPorts::StartOf startAt(std::map<uint32_t, std::size_t> starts)
{
    return [starts](uint32_t camera) { return starts.count(camera) ? starts.at(camera) : 0; };
}

// One port taken and bound for a transfer to the camera, as the TFTP client does.
uint16_t use(GIdLocalPorts& source, uint32_t camera)
{
    const uint16_t port = source.Take(camera);
    source.Bound(port, camera);
    return port;
}

std::vector<uint16_t> take(GIdLocalPorts& source, uint32_t camera, int count)
{
    std::vector<uint16_t> ports;
    for (int i = 0; i < count; ++i)
        ports.push_back(use(source, camera));
    return ports;
}

} // namespace

TEST(GIdLocalPorts, UsablePortsAreTheRangeWithoutTheReservedOnes)
{
    using Ranges = std::vector<ps::PortRange>;
    EXPECT_EQ(GIdLocalPorts::Usable({100, 110}, Ranges{{102, 104}, {109, 109}, {200, 300}}),
              (std::vector<uint16_t>{100, 101, 105, 106, 107, 108, 110}));
    EXPECT_EQ(GIdLocalPorts::Usable({65534, 65535}, Ranges{}), (std::vector<uint16_t>{65534, 65535}))
        << "the last port of all ends the range";
    EXPECT_TRUE(GIdLocalPorts::Usable({100, 101}, Ranges{{90, 120}}).empty());
    EXPECT_EQ(GIdLocalPorts::Usable(ps::kDefaultEphemeralPorts, Ranges{}).size(), 28232u);
}

TEST(GIdLocalPorts, EachCameraTakesThePortsInTurnFromItsOwnStart)
{
    // Camera A starts at place 8 of 10 ports, camera B at place 5. Neither waits for the other: the
    // ports held against A are B's at once.
    TestClock clock;
    GIdLocalPorts source(range(5000, 10), 10000, clock, startAt({{kCameraA, 8}, {kCameraB, 5}}));
    EXPECT_EQ(take(source, kCameraA, 3), (std::vector<uint16_t>{5008, 5009, 5000}));
    EXPECT_EQ(take(source, kCameraB, 5), (std::vector<uint16_t>{5005, 5006, 5007, 5008, 5009}));
    EXPECT_EQ(clock.Slept(), Time{}) << "no camera holds three quarters of the list: nobody waits";
    EXPECT_EQ(source.HoldLeft(5008, kCameraA), 10000u);
    EXPECT_EQ(source.HoldLeft(5008, kCameraB), 10000u);
    EXPECT_EQ(source.HoldLeft(5005, kCameraA), 0u);

    GIdLocalPorts none({}, 10000, clock, startAt({}));
    EXPECT_EQ(none.Take(kCameraA), 0);
}

TEST(GIdLocalPorts, APortComesBackToItsCameraNoSoonerThanItsHoldAfterItsTransfer)
{
    // One port: taken by A at 0 ms, its transfer ended at 3000 ms. A has it again at 13000 ms, 10 s
    // after the end; B has it at once. A transfer that ends later moves the hold on with it.
    TestClock clock;
    GIdLocalPorts source({7000}, 10000, clock, startAt({}));
    ASSERT_EQ(use(source, kCameraA), 7000);
    clock.Advance(3000ms);
    source.Ended(7000, kCameraA);
    EXPECT_EQ(source.HoldLeft(7000, kCameraA), 10000u);
    EXPECT_EQ(source.Take(kCameraB), 7000);
    EXPECT_EQ(clock.Now(), 3000ms) << "no wait for another camera";

    EXPECT_EQ(use(source, kCameraA), 7000);
    EXPECT_EQ(clock.Now(), 13000ms);
    clock.Advance(9000ms);
    source.Ended(7000, kCameraA);
    EXPECT_EQ(source.Take(kCameraA), 7000);
    EXPECT_EQ(clock.Now(), 32000ms) << "10 s after the transfer that ended at 22000 ms";

    source.Ended(7001, kCameraA);
    EXPECT_EQ(source.HoldLeft(7001, kCameraA), 0u) << "a port not in the list";

    // A transfer that outlasts the hold of its hand-out (a long upload) holds its port from its end
    // all the same, though the camera had been forgotten meanwhile.
    GIdLocalPorts other({7100}, 10000, clock, startAt({}));
    ASSERT_EQ(use(other, kCameraA), 7100);
    clock.Advance(15000ms);
    other.Ended(7100, kCameraA);
    EXPECT_EQ(other.Take(kCameraA), 7100);
    EXPECT_EQ(clock.Now(), 57000ms) << "10 s after the end at 47000 ms";
}

TEST(GIdLocalPorts, APortWhoseBindIsRefusedIsPassedOverWithoutAHoldOrASecondWait)
{
    // Camera A has used half of 100 ports: its next Take waits for its pace. That port's bind is
    // refused (another socket has it): the port after it comes without a second wait, and the
    // refused one is not held against A.
    TestClock clock;
    GIdLocalPorts source(range(6000, 100), 10000, clock, startAt({}));
    take(source, kCameraA, 50);
    ASSERT_EQ(clock.Slept(), Time{});
    EXPECT_EQ(source.Take(kCameraA), 6050);
    const Time paced = clock.Now();
    EXPECT_GT(paced, Time{}) << "the pace of a camera that holds half the list";
    EXPECT_EQ(source.TakeAnother(kCameraA), 6051);
    EXPECT_EQ(clock.Now(), paced) << "no second wait";
    source.Bound(6051, kCameraA);
    EXPECT_EQ(source.HoldLeft(6050, kCameraA), 0u);
    EXPECT_EQ(source.HoldLeft(6051, kCameraA), 10000u);
}

TEST(GIdLocalPorts, HandOutsSlowToAnEvenPaceWhenACamerasPortsRunShort)
{
    // One camera takes ports back to back for 60 s, each transfer taking the given time, and its
    // transfer ends right after. The test keeps its own record of each port's last use: no port
    // comes back within 10 s. The case's first ports go out at full speed; after that no single
    // wait and no gap between hand-outs passes the case's limits, and over the last 30 s the camera
    // has as many ports as its transfers can use, at most the list's length every hold time (10 s).
    struct Case {
        std::size_t ports;
        Time transfer;
        Time longestWait;
        Time longestGap;
        std::size_t fullSpeed; // hand-outs before the first wait
    };
    const Case cases[] = {
        {28232, 120us, 100ms, 1s, 21174}, // the kernel's default range, register reads on loopback
        {28232, 250us, 100ms, 1s, 21174},
        {28232, 1ms, 0ms, 1s, 10000}, // a camera that never holds three quarters of the list never waits
        {100, 120us, 1s, 1s, 50},     // a narrow range
        {5, 120us, 6s, 6s, 3},        // barely more than a client's pool
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ports << " ports, transfers of " << c.transfer.count() << " ns");
        TestClock clock;
        GIdLocalPorts source(range(20000, c.ports), 10000, clock, startAt({{kCameraA, 17}}));
        std::map<uint16_t, Time> lastUse;
        Time longestGap{}, longestWait{}, previous{};
        std::size_t handOuts = 0, lateHandOuts = 0, reused = 0, burst = 0;
        bool burstOver = false;
        while (clock.Now() < 60s) {
            const Time before = clock.Now();
            const uint16_t port = use(source, kCameraA);
            const Time at = clock.Now();
            if (at != before)
                burstOver = true;
            else if (!burstOver)
                ++burst;
            longestWait = std::max(longestWait, at - before);
            if (handOuts > 0)
                longestGap = std::max(longestGap, at - previous);
            const auto last = lastUse.find(port);
            reused += last != lastUse.end() && at - last->second < 10s;
            previous = at;
            ++handOuts;
            lateHandOuts += at >= 30s && at < 60s;
            clock.Advance(c.transfer);
            source.Ended(port, kCameraA);
            lastUse[port] = clock.Now();
        }
        EXPECT_EQ(reused, 0u) << "ports taken again within 10 s of their last use";
        EXPECT_GE(burst, std::min(c.fullSpeed, handOuts)) << "hand-outs before the first wait";
        EXPECT_LE(longestWait, c.longestWait) << longestWait.count() << " ns";
        EXPECT_LE(longestGap, c.longestGap) << longestGap.count() << " ns";
        const double perSecond = static_cast<double>(lateHandOuts) / 30.0;
        const double limit =
            std::min(static_cast<double>(c.ports) / 10.0, static_cast<double>(1s / c.transfer));
        EXPECT_GE(perSecond, 0.8 * limit);
        EXPECT_LE(perSecond, limit);
    }
}

TEST(GIdLocalPorts, ThreadsOfOneCameraShareOneTurn)
{
    // Four threads, started together, take 2500 ports each for one camera from a list of 20000:
    // every port of the first half once, none twice, and nobody waits.
    constexpr int kThreads = 4;
    constexpr int kEach = 2500;
    TestClock clock;
    GIdLocalPorts source(range(20000, 20000), 10000, clock, startAt({}));
    std::vector<std::vector<uint16_t>> taken(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            taken[t] = take(source, kCameraA, kEach);
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<uint16_t> all;
    for (const auto& ports : taken)
        all.insert(all.end(), ports.begin(), ports.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, range(20000, kThreads * kEach));
    EXPECT_EQ(clock.Slept(), Time{});
}

TEST(GIdLocalPorts, ACameraIsForgottenOnceItsHoldsHaveEnded)
{
    // A thousand cameras of one transfer each leave nothing behind once their holds are over; a
    // camera whose transfer ended later is kept until its own hold is.
    TestClock clock;
    GIdLocalPorts source(range(30000, 100), 10000, clock, startAt({}));
    for (uint32_t camera = 1; camera <= 1000; ++camera)
        source.Ended(use(source, camera), camera);
    EXPECT_EQ(source.Cameras(), 1000u);
    clock.Advance(5000ms);
    source.Ended(30000, 7);
    clock.Advance(5000ms);
    EXPECT_EQ(source.Cameras(), 1u);
    EXPECT_EQ(source.HoldLeft(30000, 7), 5000u);
    clock.Advance(5000ms);
    EXPECT_EQ(source.Cameras(), 0u);
}

TEST(GIdLocalPorts, TheProcessSourceKeepsItsOwnTime)
{
    // The program's clock, which a test may replace, times nothing here: a hold taken under a
    // virtual program clock still runs when that clock jumps a minute on.
    platform::VirtualClock program(5000000);
    platform::ScopedClock scoped(program);
    GIdLocalPorts& ports = GIdLocalPorts::Process();
    constexpr uint32_t kCamera = 0x0a0b0c0d;
    const uint16_t port = use(ports, kCamera);
    ASSERT_NE(port, 0);
    program.advance(60000);
    EXPECT_GT(ports.HoldLeft(port, kCamera), 0u);
    ports.Ended(port, kCamera);
    program.advance(60000);
    EXPECT_GT(ports.HoldLeft(port, kCamera), 0u);
}

TEST(GIdLocalPorts, ConsecutiveTransfersOfOneClientShareNoPort)
{
    // Each Get sends its request from a new socket and, answered by no one, ends at once (a time-out
    // of 0 ms polls). Thousands of requests in a row come from as many ports: chosen by the kernel at
    // random, some would meet again by chance (about 280 pairs among 4000 of 28232 ports).
    const int transfers = static_cast<int>(std::min<std::size_t>(4000, GIdLocalPorts::Process().Size() / 2));
    ASSERT_GT(transfers, 1000) << "the ephemeral port range is too narrow for this test";
    UdpPeer server;
    GIdTFTPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    client.SetTimeout(0);
    std::set<uint16_t> ports;
    int repeated = 0;
    for (int i = 0; i < transfers; ++i) {
        GMemoryStream into;
        EXPECT_THROW(client.Get("a", into), GIdETimeout);
        const auto request = server.receive();
        ASSERT_TRUE(request) << "request " << i;
        repeated += ports.insert(request->port).second ? 0 : 1;
    }
    EXPECT_EQ(repeated, 0) << "requests sent from a port that an earlier one of the last " << transfers
                           << " had used";
}
