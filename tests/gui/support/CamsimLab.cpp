// A camera network for window tests: camsim in a camera namespace of the test's own.
#include "support/CamsimLab.h"

#include "support/netns.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tamvik::test {
namespace {

void run(const std::string& command)
{
    if (runShell(command) != 0)
        throw std::runtime_error("lab step failed: " + command);
}

const std::string kCamsim = std::string(TAMVIK_BINARY_DIR) + "/tools/camsim/camsim";

} // namespace

CamsimLab::CamsimLab(const std::string& config)
{
    if (!inPrivateNetns())
        throw std::logic_error("the camera lab runs only in a private namespace");
    std::random_device random;
    namespace_ = "tamvik-gl-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
    char pattern[] = "/tmp/tamvik-gui-lab-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    const std::string configFile = folder_ + "/cameras.conf";
    std::ofstream(configFile) << config;

    run("ip netns add " + namespace_);
    try {
        const std::string in = "ip -n " + namespace_ + " ";
        run("ip link add gwt0 type veth peer name gwc0 netns " + namespace_);
        run("ip addr add 10.97.0.1/24 dev gwt0 && ip link set gwt0 up && ip route replace default dev gwt0");
        run(in + "link set lo up && " + in + "addr add 10.97.0.2/24 dev gwc0");
        run(kCamsim + " --config " + configFile +
            " --list-addresses | sed 's|^\\(.*\\)$|addr add \\1/32 dev gwc0|' | " + in + "-batch -");
        run(in + "link set gwc0 up && " + in + "route add default dev gwc0");
        run("ip netns exec " + namespace_ + " sysctl -qw net.ipv4.conf.all.rp_filter=0");

        const std::string logFile = folder_ + "/camsim.log";
        camsim_ = ::fork();
        if (camsim_ == 0) {
            const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execlp("ip", "ip", "netns", "exec", namespace_.c_str(), kCamsim.c_str(), "--config",
                     configFile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (log().find("camsim: ready") == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || ::waitpid(camsim_, nullptr, WNOHANG) == camsim_)
                throw std::runtime_error("camsim did not get ready: " + log());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (...) {
        if (camsim_ > 0) {
            ::kill(camsim_, SIGTERM);
            ::waitpid(camsim_, nullptr, 0);
        }
        runShell("ip netns delete " + namespace_);
        throw;
    }
}

CamsimLab::~CamsimLab()
{
    if (camsim_ > 0) {
        ::kill(camsim_, SIGTERM);
        ::waitpid(camsim_, nullptr, 0);
    }
    runShell("ip link delete gwt0 2>/dev/null; ip netns delete " + namespace_);
    runShell("rm -rf " + folder_);
}

std::string CamsimLab::log() const
{
    std::ifstream in(folder_ + "/camsim.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tamvik::test
