// Register reads through a lossy or duplicating network: every read must return the value the camera
// holds or fail; a wrong value reported as right is counted and shown.
//
// One emulated camera on 127.0.1.4 holds a distinct value in every register of page 4. The client
// is identified on a clean link, then nftables rules in this private namespace drop (or duplicate)
// the given share of the datagrams in both directions, and the client reads the registers in turn,
// writing a scratch register after every eighth read (a write's reply is empty, a stale one reads 0).
//   bench_register_soak loss|dup <percent> <reads> window|default [seconds]
// The reads go on until both the count and the time (10 s unless given) are reached: the servers of
// earlier transfers send their late packets up to the emulator's resend limit (5 s) after them.
// "window" sets the client up as the loader's window does (receive and transfer time-outs of
// 1000 ms, the emulator's resend time); "default" keeps the client's 500 ms. Needs root in a private
// network namespace (bench/register_soak.sh). Exit status 1 when any read returned a wrong value.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>

#include "Emulator.h"
#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"
#include "KestroClient.h"
#include "KestroclientInit.h"
#include "Sockets.h"
#include "nft_faults.h"
#include "upload_rig.h"

namespace {

constexpr std::uint32_t kCameraIp = 0x7f000104; // 127.0.1.4
constexpr const char* kCameraText = "127.0.1.4";
constexpr unsigned kPage = 4;
constexpr std::uint8_t kScratch = 255;

std::uint16_t valueOf(unsigned reg)
{
    return static_cast<std::uint16_t>(0x1000 + reg * 17);
}

void allocate(std::uint8_t** buffer, std::uint32_t* size)
{
    *buffer = static_cast<std::uint8_t*>(std::malloc(*size));
}
void release(std::uint8_t* buffer)
{
    std::free(buffer);
}

// The client with the pool client of the last transfer in view, for the report of a wrong value.
class SoakClient : public KestroClient {
public:
    using KestroClient::KestroClient;
    std::uint16_t lastLocalPort() const { return platform::sock::localPort(pool->Current().GetSocket()); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s loss|dup <percent> <reads> window|default [seconds]\n", argv[0]);
        return 2;
    }
    const bool duplicate = std::strcmp(argv[1], "dup") == 0;
    const unsigned percent = static_cast<unsigned>(std::atoi(argv[2]));
    const int reads = std::atoi(argv[3]);
    const bool window = std::strcmp(argv[4], "window") == 0;
    const int seconds = argc > 5 ? std::atoi(argv[5]) : 10;
    if (!bench_rig::inPrivateNamespace()) {
        std::fprintf(stderr, "%s: run it in a private network namespace (bench/register_soak.sh)\n", argv[0]);
        return 2;
    }

    GExternalAllocateStream::SetAllocator(allocate);
    GExternalAllocateStream::SetDeallocator(release);
    KestroclientInitialize();

    camsim::Emulator emu(bench_rig::cameras(kCameraIp, 1));
    emu.start();
    for (unsigned reg = 0; reg < 255; ++reg)
        emu.setReg(0, kPage, reg, valueOf(reg));

    int wrong = 0;
    int i = 0;
    int failed = 0;
    int writes = 0;
    long faults = 0;
    std::map<std::string, int> failures; // message, count
    {
        SoakClient client(1);
        if (window) {
            client.SetTimeout(1000);
            client.SetTransferTimeout(1000);
        }
        client.SetHost(kCameraText);
        client.UpdateCamera();
        client.SetPage(kPage);

        if (!bench_faults::apply(kCameraText, duplicate, percent)) {
            std::fprintf(stderr, "%s: the nftables rules were refused\n", argv[0]);
            return 2;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (; i < reads || std::chrono::steady_clock::now() < end; ++i) {
            const unsigned reg = static_cast<unsigned>(i) % 255;
            try {
                const std::uint32_t got = client.RegisterGet(static_cast<std::uint8_t>(reg));
                if (got != valueOf(reg)) {
                    ++wrong;
                    const unsigned from = (got - 0x1000) / 17;
                    std::printf("  read %d: register %u gave %u (register %u holds it), client port %u\n", i,
                                reg, got, got >= 0x1000 && (got - 0x1000) % 17 == 0 ? from : 9999u,
                                client.lastLocalPort());
                }
            } catch (const std::exception& e) {
                ++failed;
                ++failures[e.what()];
            }
            if (i % 8 == 7) {
                try {
                    // The scratch register takes 16 bits: past read 65535 the written value wraps.
                    client.RegisterSet(kScratch, i & 0xffff);
                    ++writes;
                } catch (const std::exception&) {
                }
            }
        }
        faults = bench_faults::counted();
        bench_faults::clear();
    }
    emu.stop();
    KestroclientFinalize();
    std::printf("%u %% %-4s %-7s client (time-outs %s): %d reads, %d wrong, %d failed (%d writes; %ld "
                "datagrams %s)\n",
                percent, duplicate ? "dup" : "loss", window ? "window" : "default",
                window ? "1000/1000 ms" : "500/500 ms", i, wrong, failed, writes, faults,
                duplicate ? "duplicated" : "dropped");
    for (const auto& [message, count] : failures)
        std::printf("    %5d x %s\n", count, message.c_str());
    return wrong == 0 ? 0 : 1;
}
