// A camera network for end-to-end tests, in a namespace made for the test.
#include "support/CameraLab.h"

#include "support/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <thread>

namespace tamvik::test {
namespace {

void run(const std::string& command)
{
    if (runShell(command) != 0)
        throw std::runtime_error("lab step failed: " + command);
}

} // namespace

camsim::CameraConfig CameraLab::camera(std::uint8_t host, std::uint16_t model)
{
    camsim::CameraConfig c;
    c.ip = (10u << 24) | (98u << 16) | host;
    c.mac = {0x02, 0x4b, 0x56, 0x00, 0x00, host};
    c.model = model;
    return c;
}

CameraLab::CameraLab(camsim::Config config)
{
    if (!inPrivateNetns())
        throw std::logic_error("the camera lab runs only in a private namespace");
    std::random_device random;
    namespace_ = "tamvik-lc-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
    run("ip netns add " + namespace_);
    try {
        const std::string in = "ip -n " + namespace_ + " ";
        run("ip link add lct0 type veth peer name lcc0 netns " + namespace_);
        run("ip addr add 10.98.0.1/24 dev lct0 && ip link set lct0 up && ip route replace default dev lct0");
        run(in + "link set lo up && " + in + "addr add 10.98.0.2/24 dev lcc0");
        for (const auto& c : config.cameras)
            run(in + "addr add " + camsim::ipv4Text(c.ip) + "/32 dev lcc0");
        run(in + "link set lcc0 up && " + in + "route add default dev lcc0");

        config.settings.tftpPort = 69;
        config.settings.discoveryPort = 69;
        config.settings.discoveryBind = 0;
        emulator_ = std::make_unique<camsim::Emulator>(config);
        // Sockets belong to the namespace they are made in: start the emulator from a thread that
        // has entered the camera namespace.
        std::exception_ptr failure;
        std::thread starter([&] {
            try {
                const int fd = ::open(("/run/netns/" + namespace_).c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                    throw std::runtime_error("cannot enter the camera namespace");
                ::close(fd);
                emulator_->start();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        starter.join();
        if (failure)
            std::rethrow_exception(failure);
    } catch (...) {
        emulator_.reset();
        runShell("ip netns delete " + namespace_);
        throw;
    }
}

CameraLab::~CameraLab()
{
    emulator_.reset();
    runShell("ip link delete lct0 2>/dev/null; ip netns delete " + namespace_);
}

std::string CameraLab::neighbours() const
{
    return captureShell("ip neigh show dev lct0");
}

} // namespace tamvik::test
