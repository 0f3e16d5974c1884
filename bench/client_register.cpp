// Register access and identification against the emulator on loopback, beside the bare TFTP exchange
// that one register read needs (the lock-step limit), all in one run.
//
// A register read under the newer protocol is one TFTP read of a two-byte file:
//   RRQ -> OACK, ACK 0 -> DATA 1, ACK 1
// so its limit is two request/reply round trips and a last acknowledgement. The bare form sends
// exactly these datagrams from a plain socket; the client's form goes through the pool, the transfer
// hooks and the stream. An identification's time per access is set against bare exchanges timed in
// blocks of the same length, since a median over whole blocks keeps the slow exchanges that a median
// over single exchanges drops. Needs port 69 on 127.0.1.1: run it inside a private network namespace as root
// (bench/client_register.sh does that).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Emulator.h"
#include "KestroClient.h"
#include "register_exchange.h"

namespace {

using namespace bench_register;

constexpr const char* kReadName = "getreg?page=3;reg=122;";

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

    BareRead bareRead(kCameraIp);
    const auto rrq = BareRead::request(kReadName);
    const auto bare = [&] { bareRead.run(rrq); };
    for (int i = 0; i < 50; ++i) { // warm both paths
        bare();
        client.RegisterGet(122);
    }
    // interleave the three forms so that all see the same machine
    std::vector<double> bareUs, bareBlockUs, readUs, identUs;
    const int rounds = 10;
    const int identifications = std::max(1, runs / rounds / 10);
    for (int round = 0; round < rounds; ++round) {
        auto b = timeEach(runs / rounds, bare);
        // as many bare exchanges back to back as one identification makes, timed as one: its
        // per-exchange median carries the same share of slow exchanges as an identification's does
        auto bb = timeEach(identifications, [&] {
            for (std::size_t i = 0; i < accessesPerIdentification; ++i)
                bare();
        });
        auto r = timeEach(runs / rounds, [&] {
            client.SetPage(3);
            client.RegisterGet(122);
        });
        emu.clearRequests();
        auto id = timeEach(identifications, [&] {
            client.UpdateCamera();
            emu.clearRequests();
        });
        bareUs.insert(bareUs.end(), b.begin(), b.end());
        bareBlockUs.insert(bareBlockUs.end(), bb.begin(), bb.end());
        readUs.insert(readUs.end(), r.begin(), r.end());
        identUs.insert(identUs.end(), id.begin(), id.end());
    }

    const double bareMedian = medianUs(bareUs);
    const double readMedian = medianUs(readUs);
    const double identMedian = medianUs(identUs);
    const double perAccess = identMedian / static_cast<double>(accessesPerIdentification);
    const double barePerAccess = medianUs(bareBlockUs) / static_cast<double>(accessesPerIdentification);
    std::printf("bare TFTP exchange of one register read (limit): median %8.1f us (%zu runs)\n", bareMedian,
                bareUs.size());
    std::printf(
        "KestroClient::RegisterGet:                      median %8.1f us  ratio %.2f (target <= 1.5)\n",
        readMedian, readMedian / bareMedian);
    std::printf("KestroClient::UpdateCamera:                     median %8.1f us  %zu register accesses\n",
                identMedian, accessesPerIdentification);
    std::printf(
        "  per register access:                          median %8.1f us  ratio %.2f to one exchange\n",
        perAccess, perAccess / bareMedian);
    std::printf("bare exchanges in blocks of %zu, per exchange:   median %8.1f us\n",
                accessesPerIdentification, barePerAccess);
    std::printf("  identification per access against them:       ratio %.2f (target <= 1.5)\n",
                perAccess / barePerAccess);
    return readMedian / bareMedian <= 1.5 && perAccess / barePerAccess <= 1.5 ? 0 : 1;
}
