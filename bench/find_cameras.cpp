// Find Cameras over an emulated camera network: the command's wall time against the sum of its parts
// measured alone (the discovery search, and every found camera's identification over the register
// link). The difference is the loader's own work: the set, the list rows, the feedback.
//
// Runs on the tool side of a lab (bench/find_cameras.sh); prints medians of several rounds.
//   bench_find_cameras [rounds] [expected cameras] [time-out ms]
// The time-out goes into the window's time-out field, which the search waits for answers (500 ms
// unless given). Exit status 1 when a round lists another number of cameras than expected.
#include "KestroclientInit.h"
#include "Unit1.h"
#include "controls/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::size_t expected = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;

    // Settings go to a folder of the bench's own.
    std::string pattern = (std::filesystem::temp_directory_path() / "tamvik-bench-XXXXXX").string();
    const std::filesystem::path dataHome = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);

    KestroclientInitialize();
    int status = 0;
    {
        TTntForm1 form;
        form.Start();
        if (argc > 3)
            form.EditTimeout.setText(controls::fromSystem(argv[3]));
        const auto timeoutMs = static_cast<std::uint32_t>(form.ReadTimeoutField(5));

        std::vector<double> command, discovery, identification, overhead, ratio, own;
        for (int round = 0; round < rounds; ++round) {
            // The command as the operator runs it.
            auto start = Clock::now();
            form.FindCameras();
            const double whole = millisecondsSince(start);
            if (form.cameras.size() != expected) {
                std::fprintf(stderr, "round %d: %zu cameras listed, %zu expected (%s)\n", round,
                             form.cameras.size(), expected, controls::toUtf8(form.StateLabel.text()).c_str());
                status = 1;
                break;
            }

            // Its parts alone: the search ...
            SetCamera search;
            start = Clock::now();
            search.Find(1, timeoutMs);
            const double found = millisecondsSince(start);
            // ... and one identification per found camera.
            start = Clock::now();
            for (const KestroAddrInherit& address : search.Cameras()) {
                form.client.SetHost(address.IpText());
                form.client.UpdateCamera();
            }
            const double identified = millisecondsSince(start);

            // The loader's own steps, timed directly: the set refilled and the rows made.
            start = Clock::now();
            {
                const TTntForm1::Cameras kept = form.cameras;
                form.cameras.clear();
                for (const TTntForm1::Camera& camera : kept)
                    form.cameras.insert(TTntForm1::Camera(camera, camera.description));
                form.FillCameraList();
            }
            own.push_back(millisecondsSince(start));

            const double parts = found + identified;
            command.push_back(whole);
            discovery.push_back(found);
            identification.push_back(identified);
            overhead.push_back(whole - parts);
            ratio.push_back(100.0 * (whole - parts) / parts);
            if (std::getenv("BENCH_VERBOSE"))
                std::printf("round %d: command %.1f discovery %.1f identification %.1f\n", round, whole,
                            found, identified);
        }
        if (status == 0) {
            std::printf("Find Cameras over %zu emulated cameras, time-out %u ms, %d rounds (medians):\n",
                        expected, timeoutMs, rounds);
            std::printf("  command wall time      %9.1f ms\n", median(command));
            std::printf("  discovery alone        %9.1f ms\n", median(discovery));
            std::printf("  identifications alone  %9.1f ms (%.2f ms per camera)\n", median(identification),
                        median(identification) / static_cast<double>(expected));
            std::printf("  loader overhead        %9.1f ms = %.2f %% of the parts (target below 10 %%)\n",
                        median(overhead), median(ratio));
            std::printf("  list refill alone      %9.3f ms = %.3f %% of the command\n", median(own),
                        100.0 * median(own) / median(command));
        }
    }
    KestroclientFinalize();
    std::error_code error;
    std::filesystem::remove_all(dataHome, error);
    return status;
}
