// Network namespace guards and small shell helpers for tests.
#include "support/netns.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tamvik::test {

namespace {
// Two paths name the same file when their device and inode numbers match; if either stat fails,
// the result is false.
bool sameFile(const char* a, const char* b)
{
    struct stat sa {
    }, sb{};
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

// Both the environment marker set to exactly "1" and a network namespace different from PID 1's
// are needed.
bool inPrivateNetns()
{
    const char* marker = std::getenv("TAMVIK_NETNS");
    if (marker == nullptr || std::string(marker) != "1")
        return false;
    // The marker alone could leak through the environment: make sure we really left PID 1's namespace.
    return !sameFile("/proc/self/ns/net", "/proc/1/ns/net");
}

bool inPrivateMountNamespace()
{
    return !sameFile("/proc/self/ns/mnt", "/proc/1/ns/mnt");
}

std::string netnsSkipReason()
{
    // The message depends only on whether the effective user is root.
    if (geteuid() != 0)
        return "needs root to make a private network namespace; run as root (CI does)";
    return "must run inside a private network namespace (scripts/netns-run)";
}

int runShell(const std::string& command)
{
    int status = std::system(command.c_str());
    if (status == -1)
        return -1;
    // Returns -1 when system itself failed, the exit code after a normal exit, and 128 plus the
    // signal number when the command was killed, so SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string captureShell(const std::string& command)
{
    std::string out;
    // pclose as the deleter closes the pipe and waits for the command, discarding its status; if
    // the command cannot be started, the result is an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Reads in 4096-byte chunks until fread returns 0 at end of output or on error.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

} // namespace tamvik::test
