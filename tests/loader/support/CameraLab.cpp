// A camera network for end-to-end tests: the in-process emulator in a camera namespace of the test's own.
#include "support/CameraLab.h"

#include <vector>

namespace tamvik::test {

namespace {

std::vector<std::string> addresses(const camsim::Config& config)
{
    std::vector<std::string> out;
    for (const auto& c : config.cameras)
        out.push_back(camsim::ipv4Text(c.ip));
    return out;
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
    : lab_({"10.98.0", kToolDevice, "lcc0", "tamvik-lc"}, addresses(config))
{
    config.settings.tftpPort = 69;
    config.settings.discoveryPort = 69;
    config.settings.discoveryBind = 0;
    emulator_ = std::make_unique<camsim::Emulator>(config);
    // Sockets belong to the namespace they are made in: the emulator starts inside the camera's.
    lab_.runInside([this] { emulator_->start(); });
}

CameraLab::~CameraLab() = default;

} // namespace tamvik::test
