// Emulator configurations for the client tests: the cameras given, answering on their own addresses.
#include "support/EmulatorConfig.h"

namespace tamvik::test {

camsim::Config configOf(const std::vector<camsim::CameraConfig>& cameras)
{
    camsim::Config config;
    config.settings.discoveryBind = std::nullopt;
    for (const auto& c : cameras)
        config.add(c);
    return config;
}

} // namespace tamvik::test
