// The veth pair and default route that let a private namespace send the discovery broadcast.
#include "BroadcastRoute.h"

#include <net/if.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
    struct stat own {
    }, machine{};
    if (stat("/proc/self/ns/net", &own) != 0 || stat("/proc/1/ns/net", &machine) != 0)
        return false;
    return own.st_dev != machine.st_dev || own.st_ino != machine.st_ino;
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
