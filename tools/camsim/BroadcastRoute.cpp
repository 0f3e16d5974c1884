// The veth pair and default route that let a private namespace send the discovery broadcast.
#include "BroadcastRoute.h"

#include <net/if.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "Config.h"

extern char** environ;

namespace camsim {

namespace {

// Runs ip with the arguments (no shell); throws when it fails.
void runIp(std::vector<std::string> args)
{
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run ip");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const auto& a : args)
            line += (line.empty() ? "" : " ") + a;
        throw std::runtime_error("failed: " + line);
    }
}

} // namespace

bool inPrivateNamespace()
{
    // Process 1's namespace is the machine's own. Where its link cannot be read (a container may
    // deny that even to root), the interfaces tell: a namespace made for a test starts with only
    // loopback, the machine's own has its network cards.
    struct stat own {};
    struct stat machine {};
    if (stat("/proc/self/ns/net", &own) != 0)
        return false;
    if (stat("/proc/1/ns/net", &machine) == 0 && own.st_dev == machine.st_dev && own.st_ino == machine.st_ino)
        return false;
    std::unique_ptr<struct if_nameindex, void (*)(struct if_nameindex*)> names(if_nameindex(),
                                                                               if_freenameindex);
    if (!names)
        return false;
    for (auto* n = names.get(); n->if_index != 0; ++n) {
        const std::string name = n->if_name;
        if (name != "lo" && name != "camlan" && name != "camlan-peer")
            return false;
    }
    return true;
}

void addBroadcastRoute(const std::string& address)
{
    if (!inPrivateNamespace())
        throw std::runtime_error("refusing to change the machine's own network namespace");
    auto slash = address.find('/');
    if (slash == std::string::npos)
        throw std::runtime_error("no IPv4 prefix: " + address);
    parseIpv4(address.substr(0, slash)); // throws for anything else
    const std::string length = address.substr(slash + 1);
    if (length.empty() || length.size() > 2 || length.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(length) > 32)
        throw std::runtime_error("no IPv4 prefix: " + address);
    if (if_nametoindex("camlan") != 0)
        return;
    runIp({"link", "set", "lo", "up"});
    runIp({"link", "add", "camlan", "type", "veth", "peer", "name", "camlan-peer"});
    runIp({"addr", "add", address, "dev", "camlan"});
    runIp({"link", "set", "camlan", "up"});
    runIp({"link", "set", "camlan-peer", "up"});
    runIp({"route", "add", "default", "dev", "camlan"});
}

} // namespace camsim
