// camsim: runs an emulated camera network until it is interrupted.
//
//   camsim [--config FILE] [--cameras N] [--set KEY=VALUE]... [--emulator KEY=VALUE]... [--log]
//
//   --config FILE        cameras and settings from a configuration file (see Config.h)
//   --cameras N          N more cameras from one template: the camera keys given with --set
//                        (ip and mac are the first camera's; they count up)
//   --set KEY=VALUE      a camera key of the template
//   --emulator KEY=VALUE an emulator setting (tftp_port, discovery_bind, ...)
//   --log                one line per request on standard output
//
// Once every socket is bound it prints "camsim: ready, N cameras" on standard output.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "Config.h"
#include "Emulator.h"

namespace {

void usage()
{
    std::cerr << "usage: camsim [--config FILE] [--cameras N] [--set KEY=VALUE]... "
                 "[--emulator KEY=VALUE]... [--log]\n";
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

} // namespace

int main(int argc, char** argv)
{
    camsim::Config config;
    camsim::CameraConfig templ;
    std::size_t generated = 0;
    bool log = false;
    try {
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
                generated = static_cast<std::size_t>(std::stoul(value()));
            } else if (arg == "--set") {
                auto [k, v] = splitPair(value());
                templ.set(k, v);
            } else if (arg == "--emulator") {
                settings.push_back(splitPair(value()));
            } else if (arg == "--log") {
                log = true;
            } else {
                usage();
                return 2;
            }
        }
        for (const auto& [k, v] : settings)
            config.settings.set(k, v);
        if (generated != 0)
            config.addRange(templ, generated);
    } catch (const std::exception& e) {
        std::cerr << "camsim: " << e.what() << "\n";
        return 2;
    }
    if (config.cameras.empty()) {
        std::cerr << "camsim: no cameras configured\n";
        usage();
        return 2;
    }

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
