// Every benchmark program started once with small counts, for correctness alone: each must end with
// exit status 0. The table gives each program of bench/ its small arguments and the way it runs; a
// program of bench/ without an entry fails the test, so that no benchmark is left out. Speed targets
// do not count here (BENCH_CHECK_ONLY, bench/targets.h): a busy machine makes no verdict. A wrong
// value, a failed transfer or an image that the camera did not receive byte for byte still fails the
// program, and so the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/netns.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tamvik::test;

namespace {

// Where a program runs.
enum class Place {
    // As it is, in this test's private network namespace: the one that its driver's netns-run gives
    // it (port 69 on 127.0.1.x, nftables rules of its own).
    Namespace,
    // Through its driver bench/<name>.sh, given the build folder first: a lab of namespaces of its
    // own (scripts/lab), or the servers and peers that the driver starts beside it.
    Driver,
};

struct Program {
    std::string name; // bench/<name>.cpp builds bench_<name>
    Place place;
    std::vector<std::string> arguments; // the program's, or its driver's after the build folder
    std::vector<std::pair<std::string, std::string>> environment;
};

const std::vector<Program>& programs()
{
    static const std::vector<Program> table = {
        // cameras of the lab
        {"camsim_discovery", Place::Driver, {"5"}, {}},
        // register reads of each form
        {"client_register", Place::Namespace, {"50"}, {}},
        // cameras of the lab, rounds, the search's time-out in ms (seconds to spare for the answers)
        {"find_cameras", Place::Driver, {"5", "1", "3000"}, {}},
        // rounds
        {"parameter_map", Place::Namespace, {"3"}, {}},
        // seconds of each case
        {"pool", Place::Namespace, {"--benchmark_min_time=0.01"}, {}},
        // seconds of each form
        {"register_load", Place::Namespace, {"1"}, {}},
        // 5 % of the datagrams duplicated, 100 reads and 1 s at least, the client set up as the window's
        {"register_soak", Place::Namespace, {"dup", "5", "100", "window", "1"}, {}},
        // saves of each form
        {"state_save", Place::Namespace, {"2"}, {}},
        // one run of each transfer, on any CPU
        {"tftp", Place::Driver, {}, {{"RUNS", "1"}, {"CPUS", ""}}},
        // uploads of each form
        {"upload", Place::Namespace, {"2"}, {}},
        // uploads of each block size
        {"upload_duplicates", Place::Namespace, {"1"}, {}},
    };
    return table;
}

// Test names and messages show a program by its name.
void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

// Much longer than any of the small runs takes, so that only a program that hangs reaches it.
constexpr auto kLimit = 300s;

const fs::path kSource = TAMVIK_SOURCE_DIR;
const fs::path kBuild = TAMVIK_BINARY_DIR;

TEST(BenchPrograms, EveryProgramOfTheFolderHasAnEntry)
{
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(kSource / "bench"))
        if (entry.path().extension() == ".cpp")
            sources.push_back(entry.path().stem().string());
    ASSERT_FALSE(sources.empty());
    for (const std::string& name : sources) {
        const bool listed = std::any_of(programs().begin(), programs().end(),
                                        [&](const Program& program) { return program.name == name; });
        EXPECT_TRUE(listed) << "bench/" << name << ".cpp has no entry in the table of this test";
    }
}

class BenchProgram : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }
};

TEST_P(BenchProgram, RunsOnceWithSmallCountsAndEndsWithStatusZero)
{
    const Program& program = GetParam();
    const fs::path binary = kBuild / "bench" / ("bench_" + program.name);
    ASSERT_TRUE(fs::exists(binary)) << binary << " is not built";

    std::vector<std::string> argv;
    if (program.place == Place::Driver)
        argv = {"bash", (kSource / "bench" / (program.name + ".sh")).string(), kBuild.string()};
    else
        argv = {binary.string()};
    argv.insert(argv.end(), program.arguments.begin(), program.arguments.end());

    std::vector<std::unique_ptr<ScopedEnv>> environment;
    environment.push_back(std::make_unique<ScopedEnv>("BENCH_CHECK_ONLY", "1"));
    for (const auto& [name, value] : program.environment)
        environment.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));

    const TempFolder folder("tamvik-bench-run");
    const fs::path output = folder / "output";
    ChildProcess run(argv, output);
    ASSERT_TRUE(run.started()) << argv[0];
    const auto status = run.waitFor(kLimit);
    if (!status)
        run.stop();
    ASSERT_TRUE(status.has_value()) << "did not end within " << kLimit.count() << " s:\n" << readFile(output);
    EXPECT_EQ(*status, 0) << readFile(output);
}

INSTANTIATE_TEST_SUITE_P(Table, BenchProgram, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& entry) { return entry.param.name; });

} // namespace
