// An 8 MiB firmware upload ("j_set") to an emulated camera through a network that duplicates 5 % of
// the datagrams in both directions (nftables rules in this private namespace): every upload must
// succeed with the camera's copy byte for byte. Prints, per block size, the blocks an upload needs,
// the DATA packets it sent (resends included), the datagrams the network duplicated and the time.
//   bench_upload_duplicates [runs] [percent]
// Needs root in a private network namespace (bench/upload_duplicates.sh). Exit status 1 when an
// upload failed or the camera's copy differs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "Emulator.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "nft_faults.h"
#include "upload_rig.h"

namespace {

constexpr std::uint32_t kCameraIp = 0x7f000105; // 127.0.1.5
constexpr const char* kCameraText = "127.0.1.5";
constexpr std::uint32_t kImageBytes = 8u << 20;

// An upload client that counts the DATA packets it sends.
class CountingClient : public GIdTFTPClient {
public:
    unsigned sent = 0;

protected:
    void DoWork(uint8_t, uint32_t, uint32_t) override { ++sent; }
};

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const unsigned percent = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 5;
    if (!bench_rig::inPrivateNamespace()) {
        std::fprintf(stderr, "%s: run it in a private network namespace (bench/upload_duplicates.sh)\n",
                     argv[0]);
        return 2;
    }
    camsim::Emulator emu(bench_rig::cameras(kCameraIp, 1));
    emu.start();

    GMemoryStream image;
    image.Resize(kImageBytes);
    for (std::uint32_t i = 0; i < kImageBytes; ++i)
        image.GetMemory()[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);

    int failures = 0;
    std::printf("8 MiB upload through %u %% duplicates, %d runs per block size\n", percent, runs);
    for (std::uint32_t blockSize : {1450u, 2904u}) {
        for (int run = 0; run < runs; ++run) {
            if (!bench_faults::apply(kCameraText, true, percent)) {
                std::fprintf(stderr, "%s: the nftables rules were refused\n", argv[0]);
                return 2;
            }
            CountingClient upload;
            upload.SetHost(kCameraText);
            upload.SetPort(69);
            upload.SetBlockSize(blockSize);
            upload.SetTimeout(500);
            image.SetPosition(0);
            const auto t0 = std::chrono::steady_clock::now();
            const char* outcome = "ok";
            try {
                upload.Put(image, "j_set");
            } catch (const std::exception& e) {
                outcome = e.what();
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            const long duplicated = bench_faults::counted();
            bench_faults::clear();
            const camsim::Bytes copy = emu.upload(0);
            const bool same =
                copy.size() == kImageBytes && std::equal(copy.begin(), copy.end(), image.GetMemory());
            if (std::string_view(outcome) != "ok" || !same)
                ++failures;
            std::printf("  blksize %u: %u blocks needed, %u sent, %ld datagrams duplicated, %7.1f ms, %s, "
                        "camera's copy %s\n",
                        blockSize, kImageBytes / blockSize + 1, upload.sent, duplicated, ms, outcome,
                        same ? "identical" : "differs");
        }
    }
    emu.stop();
    std::printf("%d of %d uploads failed or differ\n", failures, 2 * runs);
    return failures == 0 ? 0 : 1;
}
