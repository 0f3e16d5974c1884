// Register reads under sustained load: one client reading one camera, and sixteen clients on sixteen
// threads each reading a camera of its own, each for many seconds, beside the bare exchange of the
// same reads from a new socket per exchange (the fair limit: the least a client must do that gives
// every transfer a port of its own) in the same run.
//
// A client gives each transfer a new local port and holds a port against its camera for a while after
// using it, so that no late packet of an earlier transfer is taken for a reply. This shows what that
// costs over time: for each form, the reads a second, the longest single call and the whole seconds
// in which no read ended. The targets: no call over 1 s and no second without a read in any form,
// and the sixteen clients at 0.8 of the exchange's rate or better. Needs port 69 on 127.0.2.x: run
// it inside a private network namespace as root (bench/register_load.sh does that).
//   bench_register_load [seconds per form]     (default 25)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConfigValues.h"
#include "Emulator.h"
#include "GException.h"
#include "KestroClient.h"
#include "register_exchange.h"
#include "targets.h"

namespace {

using namespace bench_register;

constexpr std::uint32_t kFirstCamera = 0x7f000201; // 127.0.2.1
constexpr int kCameras = 16;
constexpr const char* kReadName = "getreg?page=3;reg=122;";
constexpr double kLongestCallS = 1.0;
constexpr double kRateTarget = 0.8;

struct Figures {
    double readsPerSecond = 0;
    double longestCallMs = 0;
    int secondsWithoutARead = 0;
    long failed = 0;
};

// Runs read on each of threads threads (thread i reads camera i) for the given seconds, all starting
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
    start = Clock::now();
    go = true;
    // The emulator's log of requests would grow by every read.
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_until(start + std::chrono::seconds(s + 1));
        emu.clearRequests();
    }
    for (auto& worker : workers)
        worker.join();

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
    figures.secondsWithoutARead = static_cast<int>(std::count(perSecond.begin(), perSecond.end(), 0));
    return figures;
}

void print(const char* form, const Figures& f)
{
    std::printf("  %-40s %9.0f reads/s  longest call %8.2f ms  seconds without a read %2d  failed %ld\n",
                form, f.readsPerSecond, f.longestCallMs, f.secondsWithoutARead, f.failed);
}

bool withinTargets(const Figures& f)
{
    return f.longestCallMs <= kLongestCallS * 1000 && f.secondsWithoutARead == 0 && f.failed == 0;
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
    std::vector<std::unique_ptr<KestroClient>> clients;
    for (int i = 0; i < kCameras; ++i) {
        const std::uint32_t ip = kFirstCamera + static_cast<std::uint32_t>(i);
        bare.push_back(std::make_unique<BareRead>(ip, Port::PerExchange));
        clients.push_back(std::make_unique<KestroClient>(i + 1));
        clients.back()->SetHost(camsim::ipv4Text(ip));
        clients.back()->UpdateCamera();
        clients.back()->SetPage(3);
    }
    emu.clearRequests();
    const auto exchange = [&](int i) {
        try {
            bare[static_cast<std::size_t>(i)]->run(rrq);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto clientRead = [&](int i) {
        try {
            clients[static_cast<std::size_t>(i)]->RegisterGet(122);
            return true;
        } catch (const GException&) {
            return false;
        }
    };

    std::printf("machine load (1, 5, 15 min): %s; %d s per form, one after the other\n",
                machineLoad().c_str(), seconds);
    const Figures bareOne = runFor(1, seconds, emu, exchange);
    const Figures clientOne = runFor(1, seconds, emu, clientRead);
    const Figures bareMany = runFor(kCameras, seconds, emu, exchange);
    const Figures clientMany = runFor(kCameras, seconds, emu, clientRead);
    std::printf("register reads of page 3 register 122, newer protocol, on loopback\n");
    print("fresh-socket exchange, 1 camera", bareOne);
    print("KestroClient, 1 client", clientOne);
    print("fresh-socket exchange, 16 cameras", bareMany);
    print("KestroClient, 16 clients on 16 cameras", clientMany);
    const double ratio = clientMany.readsPerSecond / bareMany.readsPerSecond;
    std::printf("  16 clients at %.2f of the exchange's rate (target >= %.1f), 1 client at %.2f\n", ratio,
                kRateTarget, clientOne.readsPerSecond / bareOne.readsPerSecond);
    std::printf("  machine load afterwards: %s\n", machineLoad().c_str());
    const bool met = ratio >= kRateTarget && withinTargets(bareOne) && withinTargets(clientOne) &&
                     withinTargets(bareMany) && withinTargets(clientMany);
    std::printf("targets (no call over %.0f s, no second without a read, no failure, the ratio): %s\n",
                kLongestCallS, met ? "met" : "MISSED");
    return bench_targets::status(met);
}
