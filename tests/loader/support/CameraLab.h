// A camera network for end-to-end tests: a veth pair from the test's own namespace to a camera
// namespace made for the test, with the in-process emulator's sockets in the camera namespace.
//
//   test namespace   lct0 10.98.0.1/24, default route out of lct0 (the discovery broadcast leaves there)
//        | veth
//   camera namespace lcc0 10.98.0.2/24 + every camera's address; the emulator listens there
//
// Only for tests that run in a private namespace (TAMVIK_REQUIRE_NETNS first). The camera namespace
// gets a unique name and is deleted again, which also removes the veth pair.
#pragma once

#include "Emulator.h"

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
    std::string neighbours() const;

    // A camera record at 10.98.0.<host> with the MAC 02-4B-56-00-00-<host>.
    static camsim::CameraConfig camera(std::uint8_t host, std::uint16_t model);

private:
    std::string namespace_;
    std::unique_ptr<camsim::Emulator> emulator_;
};

} // namespace tamvik::test
