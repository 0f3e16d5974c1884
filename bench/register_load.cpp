// Register reads under sustained load: one client reading one camera, sixteen clients on sixteen
// threads each reading a camera of its own, and sixteen clients on sixteen threads all reading one
// camera, each for many seconds, beside the bare exchange of the same reads from a new socket per
// exchange (the fair limit: the least a client must do that gives every transfer a port of its own)
// in the same run; the three client forms once more on a list of 100 ports.
//
// A client gives each transfer a new local port and holds a port against its camera for a while after
// using it, so that no late packet of an earlier transfer is taken for a reply. This shows what that
// costs over time: for each form, the reads a second, the process's CPU time a read (the emulator's
// included), the longest single call, the longest single wait of a transfer for its port, and the
// whole seconds in which no read ended. Each client form has
// a port source of its own, as the process's is made (the kernel's ephemeral range without its
// reserved ports) or of the 100 ports 40000 to 40099. The targets: no second without a read and no
// failure in any form; at the kernel's range no call over 100 ms, and the sixteen clients on sixteen
// cameras at 0.9 of the exchange's rate or better; on 100 ports no wait over T x 10 s / 100 + 100 ms
// for the T clients of one camera (1 or 16). Sixteen clients of sixteen cameras keep 64 of the 100
// ports bound with their pool sockets, so each camera has fewer ports than its pace counts on, and
// their waits are shown without a target. Needs port 69 on 127.0.2.x: run it inside a private network
// namespace as root (bench/register_load.sh does that).
//   bench_register_load [seconds per form]     (default 25)
//   bench_register_load seconds FORM           only the sixteen cameras' exchange or clients, for a
//                                              profiler (perf stat, perf record): exchange or clients
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "ConfigValues.h"
#include "Emulator.h"
#include "GException.h"
#include "GIdLocalPorts.h"
#include "GIdTFTPClientUse.h"
#include "KestroClient.h"
#include "register_exchange.h"
#include "targets.h"

namespace {

using namespace bench_register;

constexpr std::uint32_t kFirstCamera = 0x7f000201; // 127.0.2.1
constexpr int kCameras = 16;
constexpr const char* kReadName = "getreg?page=3;reg=122;";
constexpr double kLongestCallMs = 100;
constexpr double kRateTarget = 0.9;

struct Figures {
    double readsPerSecond = 0;
    double longestCallMs = 0;
    double longestWaitMs = -1; // the exchange waits for no port
    int secondsWithoutARead = 0;
    long failed = 0;
    double cpuUsPerRead = 0; // the whole process's, the emulator's work included
};

// The CPU time (user and system) that the process has used so far, in microseconds.
double processCpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// Runs read on each of threads threads (read(i) on thread i) for the given seconds, all starting
// together. read(i) makes one read and returns false when it failed.
Figures runFor(int threads, int seconds, camsim::Emulator& emu, const std::function<bool(int)>& read)
{
    struct Tally {
        long reads = 0;
        long failed = 0;
        Clock::duration longest{};
        std::vector<long> perSecond;
    };
    std::vector<Tally> tallies(static_cast<std::size_t>(threads));
    std::latch ready(threads + 1);
    Clock::time_point start;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Tally& tally = tallies[static_cast<std::size_t>(t)];
            tally.perSecond.assign(static_cast<std::size_t>(seconds), 0);
            ready.arrive_and_wait();
            while (!go.load())
                std::this_thread::yield();
            const Clock::time_point end = start + std::chrono::seconds(seconds);
            for (Clock::time_point before = Clock::now(); before < end;) {
                const bool ok = read(t);
                const Clock::time_point after = Clock::now();
                tally.longest = std::max(tally.longest, after - before);
                if (!ok)
                    ++tally.failed;
                else if (after < end) {
                    ++tally.reads;
                    ++tally.perSecond[static_cast<std::size_t>((after - start) / std::chrono::seconds(1))];
                }
                before = after;
            }
        });
    ready.arrive_and_wait();
    const double cpuBefore = processCpuUs();
    start = Clock::now();
    go = true;
    // The emulator's log of requests would grow by every read.
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
        emu.clearRequests();
    }
    for (auto& worker : workers)
        worker.join();
    const double cpu = processCpuUs() - cpuBefore;

    Figures figures;
    long reads = 0;
    std::vector<long> perSecond(static_cast<std::size_t>(seconds), 0);
    for (const Tally& tally : tallies) {
        reads += tally.reads;
        figures.failed += tally.failed;
        figures.longestCallMs =
            std::max(figures.longestCallMs, std::chrono::duration<double, std::milli>(tally.longest).count());
        for (std::size_t s = 0; s < perSecond.size(); ++s)
            perSecond[s] += tally.perSecond[s];
    }
    figures.readsPerSecond = static_cast<double>(reads) / seconds;
    figures.cpuUsPerRead = reads > 0 ? cpu / static_cast<double>(reads) : 0;
    figures.secondsWithoutARead = static_cast<int>(std::count(perSecond.begin(), perSecond.end(), 0));
    return figures;
}

// The machine's steady clock, keeping the longest single sleep of the port source that it times.
class WaitClock : public GIdLocalPorts::SteadyClock {
public:
    void SleepUntil(std::chrono::nanoseconds time) override
    {
        const auto before = Now();
        SteadyClock::SleepUntil(time);
        const std::int64_t waited = (Now() - before).count();
        std::int64_t longest = longestNs.load();
        while (waited > longest && !longestNs.compare_exchange_weak(longest, waited)) {
        }
    }
    double LongestMs() const { return static_cast<double>(longestNs.load()) / 1e6; }

private:
    std::atomic<std::int64_t> longestNs{0};
};

// A camera client whose pool clients can be given a port source.
class LoadClient : public KestroClient {
public:
    using KestroClient::KestroClient;
    void SetPortSource(GIdLocalPorts& source)
    {
        for (unsigned i = 0; i < pool->Count(); ++i)
            pool->At(i).SetPortSource(source);
    }
};

// One form of client reads: threads clients, client i on camera i or all on the first camera, their
// transfers taking ports from a source of the given ports (the kernel's range when empty).
Figures clientForm(int threads, bool oneCamera, std::vector<std::uint16_t> ports, int seconds,
                   camsim::Emulator& emu)
{
    if (ports.empty())
        ports = GIdLocalPorts::Usable(platform::sock::ephemeralPortRange(), platform::sock::reservedPorts());
    WaitClock clock;
    std::mt19937_64 random{std::random_device{}()};
    std::mutex randomMutex;
    GIdLocalPorts source(std::move(ports), GIdLocalPorts::kHoldMs, clock, [&](std::uint32_t) {
        std::lock_guard lock(randomMutex);
        return static_cast<std::size_t>(random());
    });
    std::vector<std::unique_ptr<LoadClient>> clients;
    for (int i = 0; i < threads; ++i) {
        const std::uint32_t ip = kFirstCamera + static_cast<std::uint32_t>(oneCamera ? 0 : i);
        clients.push_back(std::make_unique<LoadClient>(i + 1));
        clients.back()->SetHost(camsim::ipv4Text(ip));
        clients.back()->UpdateCamera();
        clients.back()->SetPage(3);
        clients.back()->SetPortSource(source);
    }
    emu.clearRequests();
    Figures figures = runFor(threads, seconds, emu, [&](int i) {
        try {
            clients[static_cast<std::size_t>(i)]->RegisterGet(122);
            return true;
        } catch (const GException&) {
            return false;
        }
    });
    figures.longestWaitMs = clock.LongestMs();
    return figures;
}

void print(const char* form, const Figures& f)
{
    char wait[32] = "         -";
    if (f.longestWaitMs >= 0)
        std::snprintf(wait, sizeof wait, "%10.2f", f.longestWaitMs);
    std::printf("  %-50s %7.0f reads/s  cpu %6.1f us/read  longest call %8.2f ms  wait %s ms  "
                "seconds without a read %2d  failed %ld\n",
                form, f.readsPerSecond, f.cpuUsPerRead, f.longestCallMs, wait, f.secondsWithoutARead,
                f.failed);
}

int usage()
{
    std::fprintf(stderr, "usage: bench_register_load [seconds per form] [exchange | clients]\n");
    return 2;
}

bool sound(const Figures& f)
{
    return f.secondsWithoutARead == 0 && f.failed == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 25);
    useHeapStreams();
    const auto emulator = startCameras(kFirstCamera, kCameras);
    if (!emulator)
        return 2;
    camsim::Emulator& emu = *emulator;

    const auto rrq = BareRead::request(kReadName);
    std::vector<std::unique_ptr<BareRead>> bare;
    for (int i = 0; i < kCameras; ++i)
        bare.push_back(
            std::make_unique<BareRead>(kFirstCamera + static_cast<std::uint32_t>(i), Port::PerExchange));
    const auto exchange = [&](int i) {
        try {
            bare[static_cast<std::size_t>(i)]->run(rrq);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    std::vector<std::uint16_t> hundred;
    for (std::uint16_t port = 40000; port < 40100; ++port)
        hundred.push_back(port);

    // One form alone, for a profiler.
    if (argc > 2) {
        const std::string form = argv[2];
        if (form == "exchange")
            print("fresh-socket exchange, 16 cameras", runFor(kCameras, seconds, emu, exchange));
        else if (form == "clients")
            print("KestroClient, 16 clients on 16 cameras", clientForm(kCameras, false, {}, seconds, emu));
        else
            return usage();
        return 0;
    }

    std::printf("machine load (1, 5, 15 min): %s; %d s per form, one after the other\n",
                machineLoad().c_str(), seconds);
    const Figures bareOne = runFor(1, seconds, emu, exchange);
    const Figures clientOne = clientForm(1, false, {}, seconds, emu);
    const Figures bareMany = runFor(kCameras, seconds, emu, exchange);
    const Figures clientMany = clientForm(kCameras, false, {}, seconds, emu);
    const Figures clientShared = clientForm(kCameras, true, {}, seconds, emu);
    const Figures narrowOne = clientForm(1, false, hundred, seconds, emu);
    const Figures narrowMany = clientForm(kCameras, false, hundred, seconds, emu);
    const Figures narrowShared = clientForm(kCameras, true, hundred, seconds, emu);
    std::printf("register reads of page 3 register 122, newer protocol, on loopback\n");
    print("fresh-socket exchange, 1 camera", bareOne);
    print("KestroClient, 1 client", clientOne);
    print("fresh-socket exchange, 16 cameras", bareMany);
    print("KestroClient, 16 clients on 16 cameras", clientMany);
    print("KestroClient, 16 clients on one camera", clientShared);
    print("100 ports: KestroClient, 1 client", narrowOne);
    print("100 ports: KestroClient, 16 clients on 16 cameras", narrowMany);
    print("100 ports: KestroClient, 16 clients on one camera", narrowShared);
    const double ratio = clientMany.readsPerSecond / bareMany.readsPerSecond;
    std::printf("  16 clients at %.2f of the exchange's rate (target >= %.1f), 1 client at %.2f\n", ratio,
                kRateTarget, clientOne.readsPerSecond / bareOne.readsPerSecond);
    std::printf("  machine load afterwards: %s\n", machineLoad().c_str());
    // On 100 ports the longest wait of T clients of one camera: T x 10 s / 100 + 100 ms.
    const auto waitWithin = [](const Figures& f, int perCamera) {
        return f.longestWaitMs <= perCamera * 100.0 + 100.0;
    };
    // The sixteen clients of sixteen cameras on 100 ports hold 64 of them with their pool sockets, so
    // that their cameras' ports run short of free ones: their waits have no such bound.
    const bool met = ratio >= kRateTarget && sound(bareOne) && sound(bareMany) && sound(clientOne) &&
                     sound(clientMany) && sound(clientShared) && sound(narrowOne) && sound(narrowMany) &&
                     sound(narrowShared) && clientOne.longestCallMs <= kLongestCallMs &&
                     clientMany.longestCallMs <= kLongestCallMs &&
                     clientShared.longestCallMs <= kLongestCallMs && waitWithin(narrowOne, 1) &&
                     waitWithin(narrowShared, kCameras);
    std::printf(
        "targets (no second without a read, no failure, at the kernel's range no call over %.0f ms and "
        "the ratio, on 100 ports the waits): %s\n",
        kLongestCallMs, met ? "met" : "MISSED");
    return bench_targets::status(met);
}
