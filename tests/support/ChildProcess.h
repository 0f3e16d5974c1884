// A program a test starts and owns: stopped (SIGTERM) and waited for when the test is done with it,
// and killed (SIGKILL) by the kernel as soon as the thread that started it ends, so that a test that
// crashes or is killed leaves no program running. Start it on the thread that the test runs on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamvik::test {

class ChildProcess {
public:
    // Starts argv[0], looked up in PATH like a shell does, with the arguments argv. Its standard
    // output and error go to the file output (made afresh) or, when output is empty, where the
    // test's own go. started() tells whether it could be started.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& output = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True once the program has ended (on its own or by stop()).
    bool exited();
    // Waits up to limit for the program to end; then its exit status (128 + the signal's number when
    // a signal ended it), or nothing when it still runs or never started.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    // Sends SIGTERM and waits for the end; nothing when it has ended already.
    void stop();

private:
    void ended(int waitStatus);

    pid_t pid_ = -1;
    bool exited_ = false;
    std::optional<int> status_;
};

} // namespace tamvik::test
