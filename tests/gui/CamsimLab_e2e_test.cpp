// The window tests' camera lab outlives no test: a test killed outright with its lab open leaves
// neither the emulator, nor the camera namespace, nor the lab's folder behind.
#include "support/CamsimLab.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace tamvik::test;

namespace {

const char* kOneCamera = "[camera]\nip = 10.97.0.10\nmac = 02:4b:56:00:07:30\nmodel = 1300\n";

// What a test with its lab open tells of it on a line of its output.
struct LabSeen {
    pid_t emulator = 0;
    ino_t cameraNamespace = 0;
    std::string folder;
};

bool readLab(const std::string& output, LabSeen& lab)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string mark;
        if (words >> mark >> lab.emulator >> lab.cameraNamespace >> lab.folder && mark == "lab:")
            return true;
    }
    return false;
}

// The emulator that a test reported, held by a pidfd once it is known to be that emulator: the process
// of that PID runs camsim in the reported camera namespace. Its signals and its end go to that process
// alone, never to another that the PID may have been given to since.
class EmulatorProcess {
public:
    explicit EmulatorProcess(const LabSeen& lab)
    {
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, lab.emulator, 0));
        if (fd_ < 0)
            return;
        const std::filesystem::path proc = "/proc/" + std::to_string(lab.emulator);
        struct stat ns {};
        std::error_code error;
        const bool known = ::stat((proc / "ns" / "net").c_str(), &ns) == 0 &&
                           ns.st_ino == lab.cameraNamespace &&
                           std::filesystem::read_symlink(proc / "exe", error).filename() == "camsim";
        // still running after the checks, so /proc showed the process that the pidfd holds
        if (!known || !running()) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~EmulatorProcess()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    bool known() const { return fd_ >= 0; }
    // False once it has ended (a zombie holds no namespace any more).
    bool running() const
    {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&p, 1, 0) == 0;
    }
    void kill() const
    {
        if (fd_ >= 0)
            ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
    }

private:
    int fd_ = -1;
};

// The processes and mounts that still refer to the network namespace of the inode: a process in
// it, or a mount of it (as ip netns add makes one) seen by any process's mount namespace.
std::vector<std::string> holdersOf(ino_t inode)
{
    const std::string mark = "net:[" + std::to_string(inode) + "]";
    std::vector<std::string> holders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (std::filesystem::read_symlink(entry.path() / "ns" / "net", error).string() == mark)
            holders.push_back("process " + pid);
        if (readFile(entry.path() / "mountinfo").find(mark) != std::string::npos)
            holders.push_back("a mount seen by process " + pid);
        if (holders.size() >= 4)
            break; // enough to tell
    }
    return holders;
}

// Polls the condition every 20 ms (no events to handle here, unlike the window tests' wait).
template <typename Condition> bool pollUntil(Condition condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

// Run by the test below in a process of its own, through scripts/netns-run as ctest runs every
// window test; never on its own.
TEST(CamsimLab, DISABLED_HoldsItsLabOpenUntilKilled)
{
    TAMVIK_REQUIRE_NETNS();
    CamsimLab lab(kOneCamera);
    struct stat ns {};
    ASSERT_EQ(::stat(("/run/netns/" + lab.namespaceName()).c_str(), &ns), 0);
    std::cout << "lab: " << lab.emulatorPid() << ' ' << ns.st_ino << ' ' << lab.folder().string()
              << std::endl;
    std::this_thread::sleep_for(600s);
}

// A test killed outright (as a runner's time-out kills it) runs no destructor: its emulator ends with
// it all the same, its camera namespace is held by no process and no mount, and its folder is gone.
TEST(CamsimLab, NothingOutlivesATestKilledWithItsLabOpen)
{
    TAMVIK_REQUIRE_NETNS();
    TempFolder here;
    const std::filesystem::path output = here / "killed-test.log";
    ChildProcess test({std::string(TAMVIK_SOURCE_DIR) + "/scripts/netns-run", "--keep", TAMVIK_BINARY_DIR,
                       std::filesystem::read_symlink("/proc/self/exe").string(),
                       "--gtest_filter=CamsimLab.DISABLED_HoldsItsLabOpenUntilKilled",
                       "--gtest_also_run_disabled_tests"},
                      output);
    ASSERT_TRUE(test.started());
    LabSeen lab;
    ASSERT_TRUE(pollUntil([&] { return readLab(readFile(output), lab) || test.exited(); }, 90s))
        << readFile(output);
    ASSERT_FALSE(test.exited()) << readFile(output);
    const EmulatorProcess emulator(lab);
    ASSERT_TRUE(emulator.known()) << "process " << lab.emulator << " is not camsim in the lab's namespace";
    ASSERT_NE(holdersOf(lab.cameraNamespace), std::vector<std::string>{}) << "the emulator runs in it";
    ::kill(test.pid(), SIGKILL);
    test.stop();

    EXPECT_TRUE(pollUntil([&] { return !emulator.running(); }, 10s)) << "the emulator outlived its test";
    EXPECT_EQ(holdersOf(lab.cameraNamespace), std::vector<std::string>{})
        << "the camera namespace outlived its test";
    EXPECT_FALSE(std::filesystem::exists(lab.folder)) << "the lab's folder outlived its test";
    if (emulator.running())
        emulator.kill();
}
