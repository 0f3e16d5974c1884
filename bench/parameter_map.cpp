// Reading every parameter a camera offers through the accessor maps, against the bare TFTP
// exchanges of the register requests those reads make, in one run on the emulator on loopback.
//
// One walk calls the getter of every parameter that the capability tables offer the camera (a mini
// H.264 QXGA camera on current firmware, so that every such getter answers) through
// KestroClient::Parameter. The emulator's request log of one walk gives the register requests it
// needs. They are replayed twice: as bare register round trips of the same client (its page
// selection and RegisterGet, without the parameter model: the walk's target is 1.2 times these), and
// as the lock-step TFTP exchange of each from a plain socket (the limit that the register link's own
// benchmark sets its 1.5 against). The three forms are interleaved; the ratios are of their medians.
// Needs port 69 on 127.0.1.1: run it inside a private network namespace as root
// (bench/parameter_map.sh). Exit status 1 when the ratio misses its target (not with
// BENCH_CHECK_ONLY, bench/targets.h).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "Emulator.h"
#include "KestroClient.h"
#include "register_exchange.h"
#include "targets.h"

namespace {

using namespace bench_register;

constexpr double kTarget = 1.2;

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    useHeapStreams();

    const auto emulator = startCamera(true);
    if (!emulator)
        return 2;
    camsim::Emulator& emu = *emulator;

    KestroClient client(1);
    client.SetHost(kCameraText);
    const auto record = client.UpdateCamera();
    std::vector<CAMERA_PARAMETER> offered;
    for (const auto& [p, getter] : client.Getters())
        if (KestroClientInherit1::AvailableTable().Is(p, record))
            offered.push_back(p);
    long sink = 0;
    const auto walk = [&] {
        for (CAMERA_PARAMETER p : offered)
            sink += client.Parameter(p);
    };

    // the register requests of one walk
    emu.clearRequests();
    walk();
    struct Register {
        int page;
        int reg;
    };
    std::vector<Register> registers;
    std::vector<std::vector<std::uint8_t>> requests;
    for (const auto& r : emu.requests()) {
        Register one{};
        if (std::sscanf(r.fileName.c_str(), "getreg?page=%d;reg=%d;", &one.page, &one.reg) != 2) {
            std::fprintf(stderr, "a getter sent %s, which is no register read\n", r.fileName.c_str());
            return 2;
        }
        registers.push_back(one);
        requests.push_back(BareRead::request(r.fileName));
    }
    emu.clearRequests();
    const auto roundTrips = [&] {
        for (const Register& r : registers) {
            client.SetPage(r.page);
            sink += client.RegisterGet(static_cast<std::uint8_t>(r.reg));
        }
    };
    BareRead bare(kCameraIp);
    const auto replay = [&] {
        for (const auto& rrq : requests)
            bare.run(rrq);
    };

    for (int i = 0; i < 5; ++i) { // warm every path
        walk();
        roundTrips();
        replay();
        emu.clearRequests();
    }
    std::vector<double> walkUs, tripsUs, replayUs;
    for (int round = 0; round < rounds; ++round) {
        auto w = timeEach(1, walk);
        auto t = timeEach(1, roundTrips);
        auto b = timeEach(1, replay);
        emu.clearRequests();
        walkUs.insert(walkUs.end(), w.begin(), w.end());
        tripsUs.insert(tripsUs.end(), t.begin(), t.end());
        replayUs.insert(replayUs.end(), b.begin(), b.end());
    }

    const double walkMedian = medianUs(walkUs);
    const double tripsMedian = medianUs(tripsUs);
    const double replayMedian = medianUs(replayUs);
    const double ratio = walkMedian / tripsMedian;
    std::printf("offered getters through the maps: %zu, register requests of one walk: %zu (%d rounds)\n",
                offered.size(), requests.size(), rounds);
    std::printf("bare TFTP exchanges of those requests:       median %9.1f us\n", replayMedian);
    std::printf("bare register round trips of the client:     median %9.1f us  ratio %.2f to the exchanges\n",
                tripsMedian, tripsMedian / replayMedian);
    std::printf("every offered getter through the maps:       median %9.1f us  ratio %.2f to the round trips "
                "(target <= %.1f), %.2f to the exchanges\n",
                walkMedian, ratio, kTarget, walkMedian / replayMedian);
    std::printf("machine load (1, 5, 15 min): %s\n", machineLoad().c_str());
    return sink == -1 ? 1 : bench_targets::status(ratio <= kTarget);
}
