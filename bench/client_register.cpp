// Register access and identification against the emulator on loopback, beside the bare TFTP exchanges
// that one register read needs (the limits), all in one run.
//
// A register read under the newer protocol is one TFTP read of a two-byte file:
//   RRQ -> OACK, ACK 0 -> DATA 1, ACK 1
// so its limit is two request/reply round trips and a last acknowledgement. The bare forms send
// exactly these datagrams from a plain socket: the wire's limit from one socket kept for every
// exchange, and the fair limit from a new socket bound to a port of its own for each exchange, the
// least a client must do that gives every transfer its own transfer identifier (as ours does, so
// that a late packet of an earlier transfer is never taken for a reply). The client's form goes
// through the pool, the transfer hooks and the stream, and is set against the fair limit. An
// identification's time per access is set against fair exchanges timed in blocks of the same length,
// since a median over whole blocks keeps the slow exchanges that a median over single exchanges
// drops. Needs port 69 on 127.0.1.1: run it inside a private network namespace as root
// (bench/client_register.sh does that).
//   bench_client_register [runs]          (default 2000 register reads of each form)
//   bench_client_register runs FORM       only one form, runs times, for a profiler (perf record,
//                                         strace -c): wire, fair, read or identify
// Exit status 1 when a ratio misses its target (not with BENCH_CHECK_ONLY, bench/targets.h).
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

constexpr const char* kReadName = "getreg?page=3;reg=122;";
constexpr double kReadTarget = 1.1;
constexpr double kIdentificationTarget = 1.2;

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    useHeapStreams();

    const auto emulator = startCamera();
    if (!emulator)
        return 2;
    camsim::Emulator& emu = *emulator;

    KestroClient client(1);
    client.SetHost(kCameraText);
    client.UpdateCamera();
    emu.clearRequests();
    client.UpdateCamera();
    const auto accessesPerIdentification = emu.requests().size();

    BareRead wireRead(kCameraIp, Port::Shared);
    BareRead fairRead(kCameraIp, Port::PerExchange);
    const auto rrq = BareRead::request(kReadName);
    const auto wire = [&] { wireRead.run(rrq); };
    const auto fair = [&] { fairRead.run(rrq); };
    // as many exchanges back to back as one identification makes, timed as one: its per-exchange
    // median carries the same share of slow exchanges as an identification's does
    const auto inBlocks = [&](const auto& exchange) {
        return [&exchange, count = accessesPerIdentification] {
            for (std::size_t i = 0; i < count; ++i)
                exchange();
        };
    };
    const auto read = [&] {
        client.SetPage(3);
        client.RegisterGet(122);
    };
    const auto identify = [&] {
        client.UpdateCamera();
        emu.clearRequests();
    };
    for (int i = 0; i < 50; ++i) { // warm every path
        wire();
        fair();
        read();
    }
    if (argc > 2) {
        const std::string form = argv[2];
        const auto loop = [&](const auto& f) {
            for (int i = 0; i < runs; ++i) {
                f();
                if (i % 40 == 39) // as often as the timed rounds do
                    emu.clearRequests();
            }
            return 0;
        };
        if (form == "wire")
            return loop(wire);
        if (form == "fair")
            return loop(fair);
        if (form == "read")
            return loop(read);
        if (form == "identify")
            return loop(identify);
        std::fprintf(stderr, "unknown form %s: wire, fair, read or identify\n", form.c_str());
        return 2;
    }
    // interleave the forms so that all see the same machine
    std::vector<double> wireUs, fairUs, wireBlockUs, fairBlockUs, readUs, identUs;
    const auto keep = [](std::vector<double>& all, const std::vector<double>& some) {
        all.insert(all.end(), some.begin(), some.end());
    };
    const int rounds = 50; // short rounds, so that a change of the machine's load falls on every form
    const int identifications = std::max(1, runs / rounds / 8);
    for (int round = 0; round < rounds; ++round) {
        keep(wireUs, timeEach(runs / rounds, wire));
        keep(fairUs, timeEach(runs / rounds, fair));
        keep(wireBlockUs, timeEach(identifications, inBlocks(wire)));
        keep(fairBlockUs, timeEach(identifications, inBlocks(fair)));
        keep(readUs, timeEach(runs / rounds, read));
        emu.clearRequests();
        keep(identUs, timeEach(identifications, identify));
    }

    const double accesses = static_cast<double>(accessesPerIdentification);
    const double wireMedian = medianUs(wireUs);
    const double fairMedian = medianUs(fairUs);
    const double readMedian = medianUs(readUs);
    const double identMedian = medianUs(identUs);
    const double perAccess = identMedian / accesses;
    const double wirePerAccess = medianUs(wireBlockUs) / accesses;
    const double fairPerAccess = medianUs(fairBlockUs) / accesses;
    const double readRatio = readMedian / fairMedian;
    const double identRatio = perAccess / fairPerAccess;
    std::printf("machine load (1, 5, 15 min): %s, %zu runs of each register read form\n",
                machineLoad().c_str(), readUs.size());
    std::printf("bare TFTP exchange of one register read, one socket kept (wire limit):  median %7.1f us\n",
                wireMedian);
    std::printf("bare TFTP exchange from a new socket bound per exchange (fair limit):   median %7.1f us"
                "  (%+.1f us for the socket)\n",
                fairMedian, fairMedian - wireMedian);
    std::printf("KestroClient::RegisterGet:                                              median %7.1f us"
                "  ratio %.2f to the fair limit (target <= %.1f), %.2f to the wire limit\n",
                readMedian, readRatio, kReadTarget, readMedian / wireMedian);
    std::printf("KestroClient::UpdateCamera:                                             median %7.1f us"
                "  %zu register accesses\n",
                identMedian, accessesPerIdentification);
    std::printf("  per register access:                                                  median %7.1f us\n",
                perAccess);
    std::printf("bare exchanges in blocks of %3zu, per exchange, fair limit:              median %7.1f us"
                "  identification ratio %.2f (target <= %.1f)\n",
                accessesPerIdentification, fairPerAccess, identRatio, kIdentificationTarget);
    std::printf("bare exchanges in blocks of %3zu, per exchange, wire limit:              median %7.1f us"
                "  identification ratio %.2f\n",
                accessesPerIdentification, wirePerAccess, perAccess / wirePerAccess);
    return bench_targets::status(readRatio <= kReadTarget && identRatio <= kIdentificationTarget);
}
