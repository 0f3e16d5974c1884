// A program a test starts and owns: stopped (SIGTERM) and waited for when the test is done with it,
// and killed by the kernel should the test end first.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "UniqueFd.h"

namespace tamvik::test {

namespace {

// The program's file: a name with a slash as it is, else the first executable of that name in PATH.
std::string programPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& output)
{
    // Everything the child needs is made before the fork, so that it calls only what is safe in the
    // child of a process with threads.
    const std::string program = argv.empty() ? std::string() : programPath(argv[0]);
    if (program.empty())
        return;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    platform::UniqueFd out;
    if (!output.empty()) {
        out.reset(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!out)
            return;
    }
    // Closed by a successful exec; a failed one sends its errno through it.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0)
        return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Killed when the thread that started it ends: a test that crashes, aborts or is killed by
        // its runner leaves no program of its own behind. It keeps the signal across the exec.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        if (out && (::dup2(out.get(), 1) < 0 || ::dup2(out.get(), 2) < 0))
            ::_exit(127);
        ::execv(program.c_str(), args.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t sent = ::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(status[1]);
    int error = 0;
    ssize_t n = 0;
    do
        n = ::read(status[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (pid_ > 0 && n != 0) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

ChildProcess::~ChildProcess()
{
    stop();
}

void ChildProcess::ended(int waitStatus)
{
    exited_ = true;
    status_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

bool ChildProcess::exited()
{
    int waitStatus = 0;
    if (pid_ > 0 && !exited_ && ::waitpid(pid_, &waitStatus, WNOHANG) == pid_)
        ended(waitStatus);
    return exited_;
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && !exited() && std::chrono::steady_clock::now() < end)
        ::usleep(20000);
    return status_;
}

void ChildProcess::stop()
{
    if (pid_ <= 0 || exited_)
        return;
    ::kill(pid_, SIGTERM);
    int waitStatus = 0;
    ::waitpid(pid_, &waitStatus, 0);
    ended(waitStatus);
}

} // namespace tamvik::test
