// Local ports of transfer sockets: each camera takes them in turn, a port is its taker's from the
// hand-out and held against its camera only, the turn finds a free port however far ahead, hand-outs
// slow to an even pace when a camera's ports run short, one camera's takers wait their fair share in
// the order they came (more takers than ports too), the burst counts the transfers that run and no
// others, a taker inside a wait keeps its camera known and leaves nothing behind however the wait
// ends, the source keeps its own time, and no port is shared by consecutive transfers of one client.
#include <gtest/gtest.h>

#include "Clock.h"
#include "GException.h"
#include "GIdLocalPorts.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/PortClock.h"
#include "support/Ports.h"
#include "support/UdpPeer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tamvik::test;
using namespace std::chrono_literals;
namespace ps = platform::sock;

namespace {

using Time = std::chrono::nanoseconds;

constexpr uint32_t kCameraA = 0x0a01000a;
constexpr uint32_t kCameraB = 0x0a010014;

GIdLocalPorts::StartOf startAt(std::map<uint32_t, std::size_t> starts)
{
    return [starts](uint32_t camera) { return starts.count(camera) ? starts.at(camera) : 0; };
}

// One transfer to the camera, as the TFTP client makes it: the port taken, and the transfer ended at
// once.
uint16_t use(GIdLocalPorts& source, uint32_t camera)
{
    const uint16_t port = source.Take(camera);
    source.Ended(port, camera);
    return port;
}

// The ports from first on, as many as the count, each used by one transfer to the camera that ended
// now: held against it for the hold from now.
void holdFromNow(GIdLocalPorts& source, uint32_t camera, uint16_t first, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto port = static_cast<uint16_t>(first + i);
        ASSERT_TRUE(source.Claim(port, camera)) << port;
        source.Ended(port, camera);
    }
}

// A thread that lives on the shared simulated time: it sleeps until the time, does its work and
// takes no further part.
std::thread onSimTime(SharedSimClock& clock, Time from, std::function<void()> work)
{
    return std::thread([&clock, from, work = std::move(work)] {
        clock.Sleep(from);
        work();
        clock.Leave();
    });
}

std::vector<uint16_t> take(GIdLocalPorts& source, uint32_t camera, int count)
{
    std::vector<uint16_t> ports;
    for (int i = 0; i < count; ++i)
        ports.push_back(use(source, camera));
    return ports;
}

// The test's own record of each port's last use: no port comes back within the hold of its hand-out
// or of its transfer's end.
class UseRecord {
public:
    // Returns false when the port comes back too soon.
    bool Taken(uint16_t port, Time at)
    {
        std::lock_guard lock(mutex);
        const auto last = lastUse.find(port);
        const bool soon = last != lastUse.end() && at - last->second < 10s;
        lastUse[port] = at;
        return !soon;
    }
    void Ended(uint16_t port, Time at)
    {
        std::lock_guard lock(mutex);
        lastUse[port] = at;
    }

private:
    std::mutex mutex;
    std::map<uint16_t, Time> lastUse;
};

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
    // Camera A starts at place 8 of 100 ports, camera B at place 5. Neither waits for the other: the
    // ports held against A are B's at once.
    PortClock clock;
    GIdLocalPorts source(range(5000, 100), 10000, clock, startAt({{kCameraA, 98}, {kCameraB, 5}}));
    EXPECT_EQ(take(source, kCameraA, 3), (std::vector<uint16_t>{5098, 5099, 5000}));
    EXPECT_EQ(take(source, kCameraB, 5), (std::vector<uint16_t>{5005, 5006, 5007, 5008, 5009}));
    EXPECT_EQ(clock.Slept(), Time{}) << "no camera holds enough of the list to be paced";
    EXPECT_EQ(source.HoldLeft(5098, kCameraA), 10000u);
    EXPECT_EQ(source.HoldLeft(5098, kCameraB), 0u);
    EXPECT_EQ(source.HoldLeft(5005, kCameraB), 10000u);
    EXPECT_EQ(source.HoldLeft(5005, kCameraA), 0u);

    GIdLocalPorts none({}, 10000, clock, startAt({}));
    EXPECT_EQ(none.Take(kCameraA), 0);
    EXPECT_EQ(none.TakeAnother(kCameraA), 0);
    EXPECT_TRUE(none.Claim(5000, kCameraA));
    none.AwaitFirstEnd(kCameraA);
    EXPECT_EQ(clock.Slept(), Time{});
}

TEST(GIdLocalPorts, APortIsItsTakersFromTheHandOutAndHeldFromItsEnd)
{
    // Two takers of camera A in a row, neither ended yet: two ports. A's port is held from its
    // hand-out at 0 ms, and again from its transfer's end at 9000 ms.
    PortClock clock;
    GIdLocalPorts source(range(7000, 100), 10000, clock, startAt({}));
    const uint16_t first = source.Take(kCameraA);
    const uint16_t second = source.Take(kCameraA);
    EXPECT_NE(first, second);
    EXPECT_EQ(source.HoldLeft(first, kCameraA), 10000u);
    source.Refused(second, kCameraA);
    EXPECT_EQ(source.HoldLeft(second, kCameraA), 0u) << "a refused port is held no more";

    clock.Set(9000ms);
    EXPECT_EQ(source.HoldLeft(first, kCameraA), 1000u) << "held from the hand-out";
    source.Ended(first, kCameraA);
    EXPECT_EQ(source.HoldLeft(first, kCameraA), 10000u) << "held from the end";
    EXPECT_EQ(source.HoldLeft(first, kCameraB), 0u);
    source.Refused(first, kCameraA);
    EXPECT_EQ(source.HoldLeft(first, kCameraA), 10000u) << "an ended transfer's hold is no taker's to drop";
    source.Ended(7100, kCameraA);
    EXPECT_EQ(source.HoldLeft(7100, kCameraA), 0u) << "a port not in the list";

    // The only port of a list comes back to A 10 s after the end of its transfer at 3000 ms.
    clock.Set(0ms);
    GIdLocalPorts single({7200}, 10000, clock, startAt({}));
    ASSERT_EQ(single.Take(kCameraA), 7200);
    clock.Set(3000ms);
    single.Ended(7200, kCameraA);
    EXPECT_EQ(single.Take(kCameraA), 7200);
    EXPECT_EQ(clock.Now(), 13000ms);

    // A transfer that outlasts the hold of its hand-out (a long upload) holds its port from its end
    // all the same, though the camera had been forgotten meanwhile.
    GIdLocalPorts other({7300}, 10000, clock, startAt({}));
    const uint16_t port = other.Take(kCameraA);
    clock.Advance(15000ms);
    EXPECT_EQ(other.Cameras(), 0u);
    other.Ended(port, kCameraA);
    EXPECT_EQ(other.Take(kCameraA), 7300);
    EXPECT_EQ(clock.Now(), 38000ms) << "10 s after the end at 28000 ms";
}

TEST(GIdLocalPorts, TheKernelsChoiceIsTheCamerasOnlyWhenNotHeldAgainstIt)
{
    PortClock clock;
    GIdLocalPorts source(range(7200, 10), 10000, clock, startAt({}));
    const uint16_t held = use(source, kCameraA);
    EXPECT_FALSE(source.Claim(held, kCameraA));
    EXPECT_TRUE(source.Claim(held, kCameraB));
    EXPECT_TRUE(source.Claim(7205, kCameraA));
    EXPECT_EQ(source.HoldLeft(7205, kCameraA), 10000u) << "the kernel's port is held from its claim";
    EXPECT_TRUE(source.Claim(6000, kCameraA)) << "a port not in the list";

    clock.Advance(3000ms);
    source.AwaitFirstEnd(kCameraA);
    EXPECT_EQ(clock.Now(), 10000ms);
    EXPECT_TRUE(source.Claim(held, kCameraA));
}

TEST(GIdLocalPorts, TheTurnFindsAFreePortHoweverFarAheadItLies)
{
    // Camera A holds the ports from its turn on, all but one far ahead (a straggler's, say, whose
    // transfer ended late elsewhere in the list); it gets that one at once, in a short list and in
    // one of the kernel's default length alike.
    struct Case {
        std::size_t ports;
        std::size_t held; // from place 0 on; the one after them is free
    };
    for (const Case c : {Case{100, 30}, Case{28232, 10000}}) {
        SCOPED_TRACE(c.ports);
        PortClock clock;
        GIdLocalPorts source(range(20000, c.ports), 10000, clock, startAt({}));
        holdFromNow(source, kCameraA, 20000, c.held);
        EXPECT_EQ(source.Take(kCameraA), 20000 + c.held);
        EXPECT_EQ(clock.Slept(), Time{});
    }
}

TEST(GIdLocalPorts, APortWhoseBindIsRefusedIsPassedOverWithoutAHoldOrASecondWait)
{
    // Camera A has used a fifth of 100 ports: its next Take waits for its pace. At 50 ms a second
    // taker of A comes, and its pace is later still. The first one's port is refused (another socket
    // has it): the port after it comes without a second wait, before the second taker's, and the
    // refused one is not held against A. Both takers live on one simulated time.
    SharedSimClock clock(2);
    GIdLocalPorts source(range(6000, 100), 10000, clock, startAt({}));
    Time paced{}, again{}, second{};
    uint16_t port = 0, another = 0, secondPort = 0;
    std::thread first = onSimTime(clock, Time{}, [&] {
        take(source, kCameraA, 20);
        port = source.Take(kCameraA);
        paced = clock.Now();
        source.Refused(port, kCameraA);
        another = source.TakeAnother(kCameraA);
        again = clock.Now();
    });
    std::thread later = onSimTime(clock, 50ms, [&] {
        secondPort = source.Take(kCameraA);
        second = clock.Now();
    });
    first.join();
    later.join();
    EXPECT_EQ(port, 6020);
    EXPECT_GT(paced, 50ms) << "the pace of a camera that holds a fifth of a short list";
    EXPECT_EQ(another, 6021);
    EXPECT_EQ(again, paced) << "no second wait";
    EXPECT_EQ(secondPort, 6022);
    EXPECT_GT(second, paced);
    EXPECT_EQ(source.HoldLeft(6020, kCameraA), 0u);
    EXPECT_EQ(source.HoldLeft(6021, kCameraA),
              std::chrono::ceil<std::chrono::milliseconds>(paced + 10s - second).count())
        << "held from its hand-out";
}

TEST(GIdLocalPorts, ATakerThatTriesAgainIsServedFirstWhenEveryPortIsHeld)
{
    // Every port of the list is held against the camera until 10 s. A transfer whose port was
    // refused tries again at 1 s and waits; other takers come before it and after it. When the holds
    // end, the one trying again has the first port in turn, and the others theirs in the order they
    // came, each transfer ending at once. Each case names the takers and when they come.
    struct Taker {
        Time at;
        bool again; // a retry (TakeAnother) rather than a Take
        uint16_t port;
        Time served;
    };
    struct Case {
        const char* name;
        std::size_t ports;
        std::vector<Taker> takers;
    };
    const Case cases[] = {
        {"a retry, then a later taker, on two ports", 2, {{1s, true, 20000, 10s}, {2s, false, 20001, 10s}}},
        {"a retry joining a queue, then a later taker, on one port",
         1,
         {{0s, false, 20000, 20s}, {1s, true, 20000, 10s}, {2s, false, 20000, 30s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedSimClock clock(static_cast<int>(c.takers.size()));
        GIdLocalPorts source(range(20000, c.ports), 10000, clock, startAt({}));
        holdFromNow(source, kCameraA, 20000, c.ports);
        std::vector<std::pair<uint16_t, Time>> got(c.takers.size());
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < c.takers.size(); ++t)
            threads.push_back(onSimTime(clock, c.takers[t].at, [&, t] {
                const uint16_t port =
                    c.takers[t].again ? source.TakeAnother(kCameraA) : source.Take(kCameraA);
                got[t] = {port, clock.Now()};
                source.Ended(port, kCameraA);
            }));
        for (auto& thread : threads)
            thread.join();
        for (std::size_t t = 0; t < c.takers.size(); ++t) {
            EXPECT_EQ(got[t].first, c.takers[t].port) << "taker " << t;
            EXPECT_EQ(got[t].second, c.takers[t].served) << "taker " << t;
        }
    }
}

TEST(GIdLocalPorts, ATakerThatFindsEveryPortHeldSleepsUntilTheHoldThatBringsItsPort)
{
    // The three ports of the list are held against the camera until 10 s, 11 s and 12 s. Four takers
    // come at 2 s, one after the other: the first sleeps until the first hold ends, the second until
    // the second, the third until the third; the fourth's port is one that a taker ahead has yet to
    // take and give back, and it sleeps until the last hold ends. Then each has a port.
    GateClock clock;
    GIdLocalPorts source(range(20000, 3), 10000, clock, startAt({}));
    for (uint16_t i = 0; i < 3; ++i) {
        clock.Set(std::chrono::seconds(i));
        holdFromNow(source, kCameraA, static_cast<uint16_t>(20000 + i), 1);
    }
    clock.Set(2s);
    std::vector<uint16_t> ports(4);
    std::vector<std::thread> takers;
    for (std::size_t t = 0; t < 4; ++t) {
        takers.emplace_back([&, t] { ports[t] = source.Take(kCameraA); });
        clock.AwaitSleep(static_cast<int>(t) + 1);
    }
    EXPECT_EQ(clock.Asked(), (std::vector<Time>{10s, 11s, 12s, 12s}));
    clock.Open();
    for (auto& taker : takers)
        taker.join();
    EXPECT_EQ(std::count(ports.begin(), ports.end(), 0), 0);
}

TEST(GIdLocalPorts, HandOutsSlowToAnEvenPaceWhenACamerasPortsRunShort)
{
    // One camera takes ports back to back for 60 s, each transfer taking the given time, and its
    // transfer ends right after. No port comes back within 10 s. The case's first ports go out at full
    // speed; after that no single wait passes the camera's even share of the hold, 10 s / N, by more
    // than the slack (GIdLocalPorts.h), and over the last 30 s the camera has as many ports as its
    // transfers can use, at most the list's length every hold time (10 s).
    struct Case {
        std::size_t ports;
        Time transfer;
        std::size_t fullSpeed; // hand-outs before the first wait
    };
    const Case cases[] = {
        {28232, 120us, 21174}, // the kernel's default range, register reads on loopback
        {28232, 250us, 21174},
        {28232, 1ms, 10000}, // a camera that never holds three quarters of the list never waits
        {2000, 120us, 1500},
        {100, 120us, 20}, // a narrow range
        {5, 120us, 0},    // barely more than a client's pool
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ports << " ports, transfers of " << c.transfer.count() << " ns");
        PortClock clock;
        GIdLocalPorts source(range(20000, c.ports), 10000, clock, startAt({{kCameraA, 17}}));
        UseRecord record;
        Time longestWait{};
        std::size_t lateHandOuts = 0, reused = 0, burst = 0;
        bool burstOver = false;
        while (clock.Now() < 60s) {
            const Time before = clock.Now();
            const uint16_t port = source.Take(kCameraA);
            const Time at = clock.Now();
            if (at != before)
                burstOver = true;
            else if (!burstOver)
                ++burst;
            longestWait = std::max(longestWait, at - before);
            reused += record.Taken(port, at) ? 0 : 1;
            lateHandOuts += at >= 30s && at < 60s;
            clock.Advance(c.transfer);
            source.Ended(port, kCameraA);
            record.Ended(port, clock.Now());
        }
        EXPECT_EQ(reused, 0u) << "ports taken again within 10 s of their last use";
        EXPECT_GE(burst, c.fullSpeed) << "hand-outs before the first wait";
        const Time share = Time(10s) / static_cast<Time::rep>(c.ports);
        EXPECT_LE(longestWait, share + GIdLocalPorts::kQueueSlack) << longestWait.count() << " ns";
        const double perSecond = static_cast<double>(lateHandOuts) / 30.0;
        const double limit =
            std::min(static_cast<double>(c.ports) / 10.0, static_cast<double>(1s / c.transfer));
        EXPECT_GE(perSecond, 0.8 * limit);
        EXPECT_LE(perSecond, limit);
    }
}

TEST(GIdLocalPorts, TheBurstCountsTheTakersThatWaited)
{
    // Every one of 100 ports is held against the camera until 10 s. At 1 s two transfers wait for that
    // first hold to end (their kernel's ports were held); at 2 s two more take ports and wait in the
    // queue: four takers at once. All four have their ports at 10 s and end at once. At 10.5 s the
    // camera counts them still (within the hold): of the 5 ports that go at full speed for four
    // takers (GIdLocalPorts.h), it holds 4, so one more goes at once and the next waits for the pace.
    // Had it counted only the taker then, 20 would go at once.
    SharedSimClock clock(5);
    GIdLocalPorts source(range(20000, 100), 10000, clock, startAt({}));
    holdFromNow(source, kCameraA, 20000, 100);
    std::vector<std::thread> threads;
    std::vector<Time> served(4);
    for (std::size_t t = 0; t < 4; ++t)
        threads.push_back(onSimTime(clock, t < 2 ? 1s : 2s, [&, t] {
            uint16_t port = 0;
            if (t < 2) {
                source.AwaitFirstEnd(kCameraA);
                port = source.TakeAnother(kCameraA);
            } else {
                port = source.Take(kCameraA);
            }
            served[t] = clock.Now();
            source.Ended(port, kCameraA);
        }));
    int atOnce = 0;
    threads.push_back(onSimTime(clock, 10500ms, [&] {
        for (int i = 0; i < 30; ++i) {
            const Time before = clock.Now();
            source.Ended(source.Take(kCameraA), kCameraA);
            atOnce += clock.Now() == before ? 1 : 0;
        }
    }));
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(served, std::vector<Time>(4, 10s));
    EXPECT_EQ(atOnce, 1);
}

TEST(GIdLocalPorts, TheBurstCountsNoTransferThatHasEnded)
{
    // Camera A of 100 ports, read every 5 s for a minute (so that it stays known), also has a
    // transfer from 0 s that outlasts its port's hold (a firmware upload ending at 62 s), or a run of
    // refused binds at 0 s, or a transfer that waits for its first hold to end at 30 s (the kernel's
    // port was held). By 72 s every hold has ended and the camera has had one taker at once for a
    // hold time: its burst is one taker's, 20 ports (GIdLocalPorts.h).
    struct Case {
        const char* name;
        int refused;
        Time end;            // of the transfer that starts at 0 s
        bool awaitsFirstEnd; // at 30 s
    };
    for (const Case c : {Case{"a transfer of 62 s", 0, 62s, false}, Case{"five refused binds", 5, 0s, false},
                         Case{"a wait for the first hold to end", 0, 0s, true}}) {
        SCOPED_TRACE(c.name);
        PortClock clock;
        GIdLocalPorts source(range(20000, 100), 10000, clock, startAt({}));
        uint16_t port = source.Take(kCameraA);
        for (int i = 0; i < c.refused; ++i) {
            source.Refused(port, kCameraA);
            port = source.TakeAnother(kCameraA);
        }
        for (Time t = 0s; t <= 62s; t += t < 60s ? 5s : 2s) {
            clock.Set(t);
            if (t == c.end)
                source.Ended(port, kCameraA);
            use(source, kCameraA);
            if (c.awaitsFirstEnd && t == 30s)
                source.AwaitFirstEnd(kCameraA); // until 35 s
        }
        // The count sweeps: the next sweep, which would forget the camera, is not due at 72 s.
        clock.Set(71s);
        ASSERT_EQ(source.Cameras(), 1u);
        clock.Set(72s);
        int atOnce = 0;
        for (int i = 0; i < 30; ++i) {
            use(source, kCameraA);
            atOnce += clock.Now() == 72s ? 1 : 0;
        }
        EXPECT_EQ(atOnce, 20);
    }
}

TEST(GIdLocalPorts, TakersOfOneCameraWaitTheirFairShare)
{
    constexpr std::size_t kUnstated = ~std::size_t{0};
    // T threads take ports for one camera back to back for 40 simulated seconds, all on one simulated
    // time, each transfer taking the given time. A taker that came before another has its port no
    // later; the first ports go at full speed, as many as GIdLocalPorts.h says where it says; no port
    // comes back within 10 s; together they get as many ports as the list gives a
    // camera, N / 10 a second, or as their transfers can use; and no single wait exceeds the figure of
    // GIdLocalPorts.h for a list of N ports. Where each transfer takes a while, every thread's first
    // one is still going when the next thread takes its port, so the camera counts all T takers as
    // its burst begins: T x 10 s / N + the slack, with fewer ports than takers too. Transfers that end
    // at once do not overlap, so the burst may be one taker's: T x (10 s / N + the slack). Neither
    // passes T x 10 s / (N / 4).
    struct Case {
        std::size_t ports;
        int threads;
        Time transfer;
        std::size_t burst = kUnstated; // hand-outs before the first wait, where GIdLocalPorts.h says
    };
    const Case cases[] = {
        {100, 4, 120us, 5},
        {28232, 16, 120us, 21174}, // up to 23 takers
        {2000, 8, 120us},
        {100, 1, 120us, 20},
        {28232, 1, 120us, 21174},
        {100, 4, 0us},
        {28232, 16, 0us},
        // More takers than ports: each port goes to the first waiting taker as its hold ends.
        {1, 2, 120us},
        {5, 16, 120us},
        {100, 101, 120us},
        {5, 16, 0us},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " takers on " << c.ports << " ports, transfers of "
                                        << c.transfer.count() << " ns");
        SharedSimClock clock(c.threads);
        GIdLocalPorts source(range(20000, c.ports), 10000, clock, startAt({}));
        UseRecord record;
        std::mutex mutex;
        // (when a taker came, when it had its port) of every take.
        std::vector<std::pair<Time, Time>> takes;
        std::size_t reused = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < c.threads; ++t)
            threads.emplace_back([&] {
                std::vector<std::pair<Time, Time>> mine;
                std::size_t wrong = 0;
                while (clock.Now() < 40s) {
                    const Time before = clock.Now();
                    const uint16_t port = source.Take(kCameraA);
                    const Time at = clock.Now();
                    mine.emplace_back(before, at);
                    wrong += record.Taken(port, at) ? 0 : 1;
                    clock.Sleep(c.transfer);
                    source.Ended(port, kCameraA);
                    record.Ended(port, clock.Now());
                }
                clock.Leave();
                std::lock_guard lock(mutex);
                takes.insert(takes.end(), mine.begin(), mine.end());
                reused += wrong;
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(reused, 0u) << "ports taken again within 10 s of their last use";

        // The takes by the time they came, those of one instant together: none is served before the
        // latest of those that came earlier.
        std::sort(takes.begin(), takes.end());
        Time longestWait{}, latestEarlier{}, latestNow{};
        std::size_t overtaken = 0, late = 0, burst = 0;
        bool waited = false;
        for (std::size_t i = 0; i < takes.size(); ++i) {
            const auto [came, served] = takes[i];
            waited = waited || served != came;
            burst += waited ? 0 : 1;
            if (i > 0 && takes[i - 1].first < came)
                latestEarlier = latestNow;
            latestNow = std::max(latestNow, served);
            overtaken += served < latestEarlier ? 1 : 0;
            longestWait = std::max(longestWait, served - came);
            late += served >= 20s && served < 40s;
        }
        EXPECT_EQ(overtaken, 0u) << "takers served before one that came earlier";
        if (c.burst != kUnstated) {
            EXPECT_EQ(burst, c.burst) << "hand-outs before the first wait";
        }

        const auto n = static_cast<Time::rep>(c.ports);
        Time bound = c.transfer > Time{} ? c.threads * Time(10s) / n + GIdLocalPorts::kQueueSlack
                                         : c.threads * (Time(10s) / n + GIdLocalPorts::kQueueSlack);
        if (n >= 4)
            bound = std::min(bound, c.threads * Time(10s) / (n / 4)); // a quarter of the list kept back
        EXPECT_LE(longestWait, bound) << "longest wait " << longestWait.count() << " ns";
        const double perSecond = static_cast<double>(late) / 20.0;
        double limit = static_cast<double>(c.ports) / 10.0;
        if (c.transfer > Time{})
            limit = std::min(limit, c.threads / std::chrono::duration<double>(c.transfer).count());
        EXPECT_GE(perSecond, 0.8 * limit);
        EXPECT_LE(perSecond, limit * 1.01);
    }
}

TEST(GIdLocalPorts, ThreadsOfOneCameraShareOneTurn)
{
    // Four threads, started together, take 2500 ports each for one camera from a list of 20000:
    // every port of the first half once, none twice, and nobody waits.
    constexpr int kThreads = 4;
    constexpr int kEach = 2500;
    PortClock clock;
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

TEST(GIdLocalPorts, ACameraIsForgottenOnceItsHoldsHaveEndedAndNoTakerIsInside)
{
    // A thousand cameras of one transfer each leave nothing behind once their holds are over; a
    // camera whose transfer ended later is kept until its own hold is.
    PortClock clock;
    GIdLocalPorts source(range(30000, 100), 10000, clock, startAt({}));
    for (uint32_t camera = 1; camera <= 1000; ++camera)
        use(source, camera);
    EXPECT_EQ(source.Cameras(), 1000u);
    clock.Advance(5000ms);
    source.Ended(30000, 7);
    clock.Advance(5000ms);
    EXPECT_EQ(source.Cameras(), 1u);
    EXPECT_EQ(source.HoldLeft(30000, 7), 5000u);
    clock.Advance(5000ms);
    EXPECT_EQ(source.Cameras(), 0u);

    // Camera A's second taker waits for the hold of the only port. When that hold ends, camera B's
    // hand-out sweeps the cameras before A's taker wakes: A, with a taker waiting and no hold left,
    // is kept, and its taker's port is held against it.
    GateClock gate;
    GIdLocalPorts single({7300}, 10000, gate, startAt({}));
    use(single, kCameraA);
    uint16_t second = 0;
    std::thread taker([&] { second = single.Take(kCameraA); });
    gate.AwaitSleeper();
    gate.Set(10000ms);
    EXPECT_EQ(single.Take(kCameraB), 7300);
    gate.Open();
    taker.join();
    EXPECT_EQ(second, 7300);
    EXPECT_EQ(single.HoldLeft(7300, kCameraA), 10000u);

    // So is a camera whose transfer waits for its first hold to end (the kernel's port was held
    // against it), past that end and before the transfer wakes.
    GateClock awaitGate;
    GIdLocalPorts awaited({7400}, 10000, awaitGate, startAt({}));
    use(awaited, kCameraA);
    std::thread transfer([&] { awaited.AwaitFirstEnd(kCameraA); });
    awaitGate.AwaitSleeper();
    awaitGate.Set(10000ms);
    EXPECT_EQ(awaited.Cameras(), 1u) << "a camera whose transfer waits for its first hold";
    awaitGate.Open();
    transfer.join();

    // And so is a camera whose taker was served while it slept, until that taker has woken: its
    // thread may wake after its port's hold has ended (a debugger stopped it, or a loaded machine
    // ran it late). Both ports are held until 10 s, when a retry serves itself and the sleeping
    // taker; the retry's port is refused, and at 20 s the sleeper's port is held no more.
    GateClock lateGate;
    GIdLocalPorts pair(range(7500, 2), 10000, lateGate, startAt({}));
    holdFromNow(pair, kCameraA, 7500, 2);
    uint16_t late = 0;
    std::thread sleeper([&] { late = pair.Take(kCameraA); });
    lateGate.AwaitSleeper();
    lateGate.Set(10000ms);
    const uint16_t retried = pair.TakeAnother(kCameraA);
    pair.Refused(retried, kCameraA);
    lateGate.Set(20000ms);
    EXPECT_EQ(pair.Cameras(), 1u) << "a camera whose served taker has yet to wake";
    lateGate.Open();
    sleeper.join();
    EXPECT_EQ(late, retried == 7500 ? 7501 : 7500);
    EXPECT_EQ(pair.Cameras(), 0u) << "once that taker has its port, and its hold has ended";
}

TEST(GIdLocalPorts, AWaitLeftByAnExceptionLeavesNothingBehind)
{
    // The only port is held against camera A until 10 s. At 0 s a taker's wait ends in an exception
    // (its clock's sleep throws, which the clock may). Two takers that come at 1 s and 2 s have the
    // port in the order they came, at 10 s and at 20 s (the first one's transfer ends at once), and a
    // minute after the last hold has ended the camera is forgotten. All on one simulated time.
    class ThrowsOnce : public GIdLocalPorts::Clock {
    public:
        explicit ThrowsOnce(SharedSimClock& shared) : time(shared) {}
        Time Now() override { return time.Now(); }
        void SleepUntil(Time until) override
        {
            if (!thrown.exchange(true))
                throw std::runtime_error("the sleep was cut short");
            time.SleepUntil(until);
        }

    private:
        SharedSimClock& time;
        std::atomic<bool> thrown{false};
    };
    struct Case {
        const char* wait;
        std::function<void(GIdLocalPorts&)> call;
    };
    const Case cases[] = {
        {"Take", [](GIdLocalPorts& source) { source.Take(kCameraA); }},
        {"TakeAnother", [](GIdLocalPorts& source) { source.TakeAnother(kCameraA); }},
        {"AwaitFirstEnd", [](GIdLocalPorts& source) { source.AwaitFirstEnd(kCameraA); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        SharedSimClock shared(3);
        ThrowsOnce clock(shared);
        GIdLocalPorts source({20000}, 10000, clock, startAt({}));
        holdFromNow(source, kCameraA, 20000, 1);
        std::thread cut =
            onSimTime(shared, Time{}, [&] { EXPECT_THROW(c.call(source), std::runtime_error); });
        std::vector<Time> served(2);
        std::vector<std::thread> takers;
        for (std::size_t t = 0; t < 2; ++t)
            takers.push_back(onSimTime(shared, 1s + t * 1s, [&, t] {
                source.Ended(source.Take(kCameraA), kCameraA);
                served[t] = shared.Now();
            }));
        cut.join();
        for (auto& taker : takers)
            taker.join();
        EXPECT_EQ(served, (std::vector<Time>{10s, 20s}));
        shared.SleepUntil(90s);
        EXPECT_EQ(source.Cameras(), 0u);
    }
}

TEST(GIdLocalPorts, TheProcessSourceKeepsItsOwnTime)
{
    // The program's clock, which a test may replace, times nothing here: a hold taken under a
    // virtual program clock still runs when that clock jumps a minute on.
    platform::VirtualClock program(5000000);
    platform::ScopedClock scoped(program);
    GIdLocalPorts& ports = GIdLocalPorts::Process();
    constexpr uint32_t kCamera = 0x0a0b0c0d;
    const uint16_t port = ports.Take(kCamera);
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
