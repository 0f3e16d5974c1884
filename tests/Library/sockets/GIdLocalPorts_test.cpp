// Local ports of transfer sockets: handed out in turn, held after each hand-out, one turn for all
// threads, and no port shared by consecutive transfers of one client.
#include <gtest/gtest.h>

#include "Clock.h"
#include "GException.h"
#include "GIdComponent.h"
#include "GIdLocalPorts.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/UdpPeer.h"

#include <algorithm>
#include <cstddef>
#include <latch>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace tamvik::test;
namespace ps = platform::sock;

namespace {

// A clock that stands still while a caller sleeps on it, as if other callers looked meanwhile.
class StillClock : public platform::Clock {
public:
    void sleep(uint32_t ms) override { slept += ms; }
    uint32_t tickCount() override { return ticks; }
    platform::LocalTime localTime() override { return {}; }
    uint32_t ticks = 0;
    uint32_t slept = 0;
};

std::vector<uint16_t> portsOf(GIdLocalPorts& source, int count)
{
    std::vector<uint16_t> ports;
    for (int i = 0; i < count; ++i)
        ports.push_back(source.Take().port);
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

TEST(GIdLocalPorts, PortsGoRoundInTurnFromTheStart)
{
    platform::VirtualClock clock;
    GIdLocalPorts source({5000, 5001, 5002, 5003}, 6, 10000, clock);
    EXPECT_EQ(portsOf(source, 4), (std::vector<uint16_t>{5002, 5003, 5000, 5001})) << "start 6 is place 2";
    clock.advance(10000);
    EXPECT_EQ(portsOf(source, 5), (std::vector<uint16_t>{5002, 5003, 5000, 5001, 5002}));

    GIdLocalPorts none({}, 3, 10000, clock);
    EXPECT_EQ(none.Take().port, 0);
}

TEST(GIdLocalPorts, APortComesBackNoSoonerThanItsHold)
{
    // Three ports handed out at 0, 1000 and 2000 ms: the fourth hand-out is the first port again,
    // once its 10 s are over (8000 ms later), the fifth the second port 1000 ms after that. A port
    // whose hold has ended is handed out at once.
    platform::VirtualClock clock;
    GIdLocalPorts source({7000, 7001, 7002}, 0, 10000, clock);
    EXPECT_EQ(source.Take().port, 7000);
    clock.advance(1000);
    EXPECT_EQ(source.Take().port, 7001);
    clock.advance(1000);
    EXPECT_EQ(source.Take().port, 7002);
    EXPECT_EQ(clock.totalSlept(), 0u);

    EXPECT_EQ(source.Take().port, 7000);
    EXPECT_EQ(clock.totalSlept(), 8000u);
    EXPECT_EQ(clock.tickCount(), 10000u);
    EXPECT_EQ(source.Take().port, 7001);
    EXPECT_EQ(clock.totalSlept(), 9000u);
    clock.advance(20000);
    EXPECT_EQ(source.Take().port, 7002);
    EXPECT_EQ(clock.totalSlept(), 9000u);

    // A port handed out after a wait is held from the end of that wait: while the caller sleeps,
    // the whole hold still lies ahead of the wait's end.
    StillClock still;
    GIdLocalPorts one({7010}, 0, 10000, still);
    one.Take();
    one.Take();
    EXPECT_EQ(still.slept, 10000u);
    EXPECT_EQ(one.HoldLeft(7010), 20000u);

    // Tick counts of a clock since replaced (a test's, far ahead of the real one) hold nothing.
    still.ticks = 5000000;
    GIdLocalPorts other({7020}, 0, 10000, still);
    other.Take();
    still.ticks = 1000;
    EXPECT_EQ(other.HoldLeft(7020), 0u);
    other.Take();
    EXPECT_EQ(still.slept, 10000u) << "no wait";
}

TEST(GIdLocalPorts, APortGivenBackKeepsTheHoldOfItsLastUse)
{
    // 7100 used at 0 ms; at 4000 ms 7101 is taken and given back (its bind was refused). The next
    // turn gives 7101 at once and 7100 only when its hold from 0 ms is over.
    platform::VirtualClock clock;
    GIdLocalPorts source({7100, 7101}, 0, 10000, clock);
    source.Take();
    clock.advance(4000);
    source.Untake(source.Take());
    EXPECT_EQ(source.Take().port, 7100);
    EXPECT_EQ(clock.totalSlept(), 6000u);
    EXPECT_EQ(source.Take().port, 7101);
    EXPECT_EQ(clock.totalSlept(), 6000u);
}

TEST(GIdLocalPorts, APortIsHeldFromTheCloseOfItsSocket)
{
    // 7200 handed out at 0 ms and its socket closed at 9000 ms: it comes back at 19000 ms, not at
    // 10000 ms, since its transfer's server may send to it until 5 s after the close.
    platform::VirtualClock clock;
    GIdLocalPorts source({7200}, 0, 10000, clock);
    source.Take();
    EXPECT_EQ(source.HoldLeft(7200), 10000u);
    clock.advance(9000);
    source.Release(7200);
    EXPECT_EQ(source.HoldLeft(7200), 10000u);
    clock.advance(2000);
    EXPECT_EQ(source.HoldLeft(7200), 8000u);
    EXPECT_EQ(source.Take().port, 7200);
    EXPECT_EQ(clock.totalSlept(), 8000u);
    EXPECT_EQ(clock.tickCount(), 19000u);

    source.Release(7201);
    EXPECT_EQ(source.HoldLeft(7201), 0u) << "a port not in the list";
}

TEST(GIdLocalPorts, RenewedSocketsHoldTheirPortsFromTheirClose)
{
    // The process's source, timed by the program's clock: a socket renewed at 0 ms and again at
    // 7000 ms holds its first port until 8000 ms later than that port's close, and its second port
    // from its destruction on.
    platform::VirtualClock clock(5000000);
    platform::ScopedClock scoped(clock);
    GIdLocalPorts& ports = GIdLocalPorts::Process();
    std::optional<GIdDatagram> socket(std::in_place);
    socket->Renew();
    const uint16_t first = ps::localPort(socket->GetSocket());
    ASSERT_EQ(ports.HoldLeft(first), 10000u) << first;
    clock.advance(7000);
    socket->Renew();
    const uint16_t second = ps::localPort(socket->GetSocket());
    ASSERT_NE(second, first);
    clock.advance(1000);
    EXPECT_EQ(ports.HoldLeft(first), 9000u) << "held from the close at 7000 ms";
    EXPECT_EQ(ports.HoldLeft(second), 9000u);
    clock.advance(1000);
    socket.reset();
    EXPECT_EQ(ports.HoldLeft(second), 10000u) << "held from the close at 9000 ms";
}

TEST(GIdLocalPorts, ThreadsShareOneTurn)
{
    // Four threads, started together, take 5000 ports each from a list of 20000: every port once,
    // none twice.
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<uint16_t> list;
    for (int i = 0; i < kThreads * kEach; ++i)
        list.push_back(static_cast<uint16_t>(20000 + i));
    platform::VirtualClock clock;
    GIdLocalPorts source(list, 17, 10000, clock);
    std::vector<std::vector<uint16_t>> taken(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            taken[t] = portsOf(source, kEach);
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<uint16_t> all;
    for (const auto& ports : taken)
        all.insert(all.end(), ports.begin(), ports.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, list);
    EXPECT_EQ(clock.totalSlept(), 0u);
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
