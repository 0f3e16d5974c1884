// The main cases of a parameter table against the emulator: one identified camera of every model
// family (and mini cameras of the single-sensor ones), each case run on every camera that offers
// its parameter and matches its record, the emulator's requests and registers read afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Emulator.h"
#include "ParameterCase.h"
#include "support/LinkTestClient.h"

namespace tamvik::test {

// The firmware and logic version of every family camera: the main cases are written for them.
inline constexpr std::uint32_t kFamilyFirmware = 65200;
inline constexpr std::uint16_t kFamilyLogic = 64100;

// One camera of each family, non-mini cameras first; with register 118 at 5 and, at kFamilyFirmware,
// every parameter its model has offered.
std::vector<camsim::CameraConfig> familyCameras(std::uint32_t firmware = kFamilyFirmware);

// Whether a case written for its camera record holds on another camera's record: the same
// multi-sensor flag and firmware; for the mini camera's parameters the same mini flag, and for the
// gamma getter the same side of its test of the logic version (register 120).
bool holdsOn(const ParameterCase& c, const KestroClientInherit1::Camera& record);

// The emulator's register requests since the last clear, in the scripted camera's log form.
Log requestLog(const camsim::Emulator& emu, std::size_t camera);

class FamilyCasesTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Fresh family cameras running this firmware, each identified by a client of its own.
    void identifyFamilies(std::uint32_t firmware);

    // A parameter that the capability tables list but whose accessor refuses on that camera.
    using Refuses = std::function<bool(CAMERA_PARAMETER, const KestroClientInherit1::Camera&)>;

    // Every getter of the groups (the parameter list's group column) that a fresh camera of each
    // family offers (the mini camera's only on mini cameras, whose parameters every model lists; none
    // that refuses(p, record) names) answers with a value valid(p, value) accepts, for every sensor of
    // a multi-sensor camera.
    using Groups = std::vector<ParameterGroup>;
    using Valid = std::function<bool(CAMERA_PARAMETER, long)>;
    void checkPowerOn(const Groups& groups, const Valid& valid, const Refuses& refuses = {});

    // Whether a case also holds on a camera beyond holdsOn, for tables whose encodings differ by model.
    using Holds = std::function<bool(const ParameterCase&, const KestroClientInherit1::Camera&)>;

    // Every main case on every family camera that offers its parameter and matches its record.
    void run(const std::vector<ParameterCase>& cases, const Holds& alsoHolds = {});

    StreamCallbacks callbacks;
    std::unique_ptr<camsim::Emulator> emu;
    std::vector<std::unique_ptr<LinkTestClient>> clients;
};

} // namespace tamvik::test
