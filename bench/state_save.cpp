// One full register state save of an emulated camera through the window's Save path (the per-camera
// loop over the listed and ticked camera, page selections with retries, 1120 register reads, the
// state file, the register map, progress every 16 registers) beside 1127 bare register round trips
// of the camera client (7 page selections and 1120 reads), in one run, turns interleaved.
//
// Needs port 69 on 127.0.1.3 and 127.0.1.4: run it inside a private network namespace as root
// (bench/state_save.sh). Prints the median of each form and their ratio; the save should stay under
// 1.2 times the bare round trips. Exit status 1 when a save did not write its state file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ConfigValues.h"
#include "upload_rig.h"

namespace {

constexpr std::uint32_t kCameraIp = 0x7f000103; // 127.0.1.3

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;

    // Saves write into the current folder: a private one.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tamvik-state-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    int status = 1;
    {
        // The bare round trips go to a second camera of the same kind: one camera that got both
        // forms' transfers would pass the count past which its transfer ports are handed out at a
        // slower pace, and the turns would time that pace.
        bench_rig::Rig rig(kCameraIp, 2);
        TTntForm1& form = *rig.form;
        KestroClient bareClient(2);
        bareClient.SetTimeout(1000);
        bareClient.SetHost(camsim::ipv4Text(kCameraIp + 1));
        bareClient.UpdateCamera();

        platform::VirtualClock names; // one file name per save: a millisecond apart
        platform::ScopedClock scope(names);
        // The Save command's own turn over the ticked camera, without its frame (controls, status).
        const auto save = [&] {
            names.advance(1);
            form.ForEachTickedCamera([&](const TTntForm1::Camera&) { form.SaveCameraState(); });
        };
        std::uint32_t sum = 0;
        const auto bare = [&] {
            for (std::int32_t page = 0; page <= 6; ++page)
                bareClient.SetPage(page);
            for (std::int32_t page = 0; page <= 6; ++page) {
                bareClient.SetPage(page);
                const unsigned last = page <= 2 ? 31 : 255;
                for (unsigned reg = 0; reg <= last; ++reg)
                    sum += bareClient.RegisterGet(static_cast<std::uint8_t>(reg));
            }
        };
        const auto [s, b] = bench_rig::interleaved(runs, save, bare);

        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files += entry.path().extension() == ".dat";
        std::printf("full state save, %d runs each (1120 registers, %zu files written, checksum %u)\n", runs,
                    files, sum);
        std::printf("  window's Save path             median %8.2f ms\n", s);
        std::printf("  1127 bare register round trips median %8.2f ms\n", b);
        std::printf("  ratio %.3f (target under 1.2)\n", s / b);
        // One file for each save, the warm-up's included.
        status = files == static_cast<std::size_t>(runs) + 1 ? 0 : 1;
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return status;
}
