// A camera network for end-to-end tests: the in-process emulator's sockets in a camera namespace of
// the test's own, the test's side at 10.98.0.1 on the veth lct0 (see VethLab).
//
// Only for tests that run in a private namespace (TAMVIK_REQUIRE_NETNS first).
#pragma once

#include "Emulator.h"
#include "support/VethLab.h"

#include <memory>
#include <string>

namespace tamvik::test {

class CameraLab {
public:
    static constexpr const char* kToolIp = "10.98.0.1";
    static constexpr const char* kToolDevice = "lct0";

    // Camera addresses must lie in 10.98.0.0/24, away from .1 and .2.
    explicit CameraLab(camsim::Config config);
    ~CameraLab();
    CameraLab(const CameraLab&) = delete;
    CameraLab& operator=(const CameraLab&) = delete;

    camsim::Emulator& emulator() { return *emulator_; }
    // The test side's neighbour table for the veth (`ip neigh show dev lct0`).
    std::string neighbours() const { return lab_.neighbours(); }

    // A camera record at 10.98.0.<host> with the MAC 02-4B-56-00-00-<host>.
    static camsim::CameraConfig camera(std::uint8_t host, std::uint16_t model);

private:
    VethLab lab_;
    std::unique_ptr<camsim::Emulator> emulator_; // ends before the namespace is deleted
};

} // namespace tamvik::test
