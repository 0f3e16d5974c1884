// Emulator configurations for the client tests: the cameras given, answering on their own addresses.
#pragma once

#include <vector>

#include "Config.h"

namespace tamvik::test {

// A configuration of the given cameras without the discovery socket, so that only their own
// addresses answer.
camsim::Config configOf(const std::vector<camsim::CameraConfig>& cameras);

} // namespace tamvik::test
