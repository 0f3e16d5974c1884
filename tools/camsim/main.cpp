// camsim: runs an emulated camera network until it is interrupted.
//
//   camsim [--config FILE] [--cameras N] [--set KEY=VALUE]... [--emulator KEY=VALUE]... [--log]
//          [--list-addresses]
//
//   --config FILE        cameras and settings from a configuration file (see Config.h)
//   --cameras N          N more cameras from one template: the camera keys given with --set
//                        (ip and mac are the first camera's; they count up)
//   --set KEY=VALUE      a camera key of the template
//   --emulator KEY=VALUE an emulator setting (tftp_port, discovery_bind, ...)
//   --log                one line per request on standard output
//   --list-addresses     print every camera's address, one a line, and end
//
// Once every socket is bound it prints "camsim: ready, N cameras" on standard output.
//
//   camsim --discover [--to ADDRESS] [--timeout MS]
//
// sends one discovery query (to 255.255.255.255 port 69 unless --to names another address) and
// prints every datagram that comes back within MS milliseconds of the one before (default 500):
//   reply from 10.1.0.1:69 32 bytes mac=02:4b:56:01:00:01 ip=10.1.0.1
//   malformed from 10.1.0.2:69 21 bytes
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Camera.h"
#include "Config.h"
#include "Emulator.h"
#include "Udp.h"

namespace {

void usage()
{
    std::cerr << "usage: camsim [--config FILE] [--cameras N] [--set KEY=VALUE]... "
                 "[--emulator KEY=VALUE]... [--log] [--list-addresses]\n"
                 "       camsim --discover [--to ADDRESS] [--timeout MS]\n";
}

std::pair<std::string, std::string> splitPair(const std::string& text)
{
    auto eq = text.find('=');
    if (eq == std::string::npos)
        throw camsim::ConfigError("expected KEY=VALUE: \"" + text + "\"");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

const char* opcodeName(std::uint16_t opcode)
{
    return opcode == 1 ? "RRQ" : opcode == 2 ? "WRQ" : "?";
}

// Sends the discovery query and prints what comes back.
int discover(std::uint32_t to, int timeoutMs)
{
    namespace udp = camsim::udp;
    udp::Fd socket;
    try {
        socket = udp::bind(0, 0, false);
    } catch (const std::system_error& e) {
        std::cerr << "camsim: " << e.what() << "\n";
        return 1;
    }
    const int fd = socket.get();
    int one = 1;
    int buffer = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::string query(camsim::kDiscoverySignature);
    query.push_back('\x01');
    const sockaddr_in target = udp::address(to, 69);
    if (::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target) < 0) {
        std::perror("camsim: send");
        return 1;
    }
    std::uint8_t packet[2048];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, timeoutMs) > 0) {
        sockaddr_in from{};
        const auto n = udp::receive(fd, packet, from);
        if (!n)
            break;
        const std::size_t size = *n;
        const std::string source = udp::addressText(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        const bool wellFormed =
            size == 32 && std::memcmp(packet, camsim::kDiscoverySignature, camsim::kSignatureLength) == 0 &&
            packet[21] == 1;
        if (!wellFormed) {
            std::printf("malformed from %s %zu bytes\n", source.c_str(), size);
            continue;
        }
        std::array<std::uint8_t, 6> mac{};
        std::memcpy(mac.data(), packet + 22, 6);
        std::uint32_t ip = std::uint32_t{packet[28]} << 24 | std::uint32_t{packet[29]} << 16 |
                           std::uint32_t{packet[30]} << 8 | packet[31];
        std::printf("reply from %s %zu bytes mac=%s ip=%s\n", source.c_str(), size,
                    camsim::macText(mac).c_str(), camsim::ipv4Text(ip).c_str());
    }
    std::fflush(stdout);
    return 0;
}

// What the command line asks for.
struct Options {
    camsim::Config config;
    bool log = false;
    bool list = false;
    bool discovery = false;
    std::uint32_t discoverTo = 0xffffffffu;
    int timeoutMs = 500;
};

// Reads the command line into options; false (after the usage text) for an option it does not know.
// Throws camsim::ConfigError (or another std::exception) for a value it refuses.
bool parseOptions(int argc, char** argv, Options& options)
{
    camsim::Config& config = options.config;
    camsim::CameraConfig templ;
    std::size_t generated = 0;
    std::vector<std::pair<std::string, std::string>> settings;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw camsim::ConfigError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--config") {
            auto loaded = camsim::Config::load(value());
            config.settings = loaded.settings;
            for (auto& c : loaded.cameras)
                config.add(c);
        } else if (arg == "--cameras") {
            generated = camsim::parseNumberAs<std::size_t>(value(), 65536);
        } else if (arg == "--set") {
            auto [k, v] = splitPair(value());
            templ.set(k, v);
        } else if (arg == "--emulator") {
            settings.push_back(splitPair(value()));
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg == "--list-addresses") {
            options.list = true;
        } else if (arg == "--discover") {
            options.discovery = true;
        } else if (arg == "--to") {
            options.discoverTo = camsim::parseIpv4(value());
        } else if (arg == "--timeout") {
            options.timeoutMs = camsim::parseNumberAs<int>(value(), 86400000);
        } else {
            usage();
            return false;
        }
    }
    for (const auto& [k, v] : settings)
        config.settings.set(k, v);
    if (generated != 0)
        config.addRange(templ, generated);
    return true;
}

// Runs the camera network until SIGINT or SIGTERM.
int serve(camsim::Config config, bool log)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the emulator's thread inherits the mask

    const std::size_t count = config.cameras.size();
    camsim::Emulator emulator(std::move(config));
    if (log) {
        emulator.onRequest([](const camsim::RequestRecord& r) {
            std::printf("camera %zu from %s:%u %s \"%s\" blksize=%u\n", r.camera,
                        camsim::ipv4Text(r.clientIp).c_str(), r.clientPort, opcodeName(r.opcode),
                        r.fileName.c_str(), r.blockSize);
            std::fflush(stdout);
        });
    }
    try {
        emulator.start();
    } catch (const std::exception& e) {
        std::cerr << "camsim: " << e.what() << "\n";
        return 1;
    }
    std::printf("camsim: ready, %zu cameras\n", count);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    emulator.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        if (!parseOptions(argc, argv, options))
            return 2;
    } catch (const std::exception& e) {
        std::cerr << "camsim: " << e.what() << "\n";
        return 2;
    }
    if (options.discovery)
        return discover(options.discoverTo, options.timeoutMs);
    if (options.list) {
        for (const auto& c : options.config.cameras)
            std::printf("%s\n", camsim::ipv4Text(c.ip).c_str());
        return 0;
    }
    if (options.config.cameras.empty()) {
        std::cerr << "camsim: no cameras configured\n";
        usage();
        return 2;
    }
    return serve(std::move(options.config), options.log);
}
