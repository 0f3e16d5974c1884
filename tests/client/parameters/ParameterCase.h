// Tables of parameter accessor cases: one call through a group's accessor list on a given camera
// record, the register accesses it must make in order, and its outcome; run against the scripted
// register camera under both protocols.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "ParameterGroups.h"
#include "support/Raised.h"
#include "support/RegisterCamera.h"

namespace tamvik::test {

// 2^32: a long that 32 bits would cut to 0.
inline constexpr long k2To32 = 1L << 32;

struct CaseRegister {
    int page;
    int reg;
    std::uint16_t value;
};
using CaseRegisters = std::vector<CaseRegister>;
using Log = std::vector<std::string>;

// The camera record and client state a case runs on.
struct CaseCamera {
    std::uint32_t model;
    std::uint32_t firmware;
    std::int32_t sensor = 0;       // the selected sensor index
    std::uint32_t reg120 = 64100;  // the record's register 120 (the logic version)
    bool mini = false;             // the record's miniCamera
    std::int32_t msResolution = 0; // the multi-sensor resolution cached by the client
    bool dayNight = false;         // the record's dayNight
    // The window caches, the mains frequency and the lighting fix, as identification left them.
    std::int32_t sensorLeft = 0;
    std::int32_t sensorTop = 0;
    std::int32_t sensorWidth = 0;
    std::int32_t sensorHeight = 0;
    std::int32_t blackWhiteLeft = 0;
    std::int32_t blackWhiteTop = 0;
    std::int32_t blackWhiteWidth = 0;
    std::int32_t blackWhiteHeight = 0;
    std::int32_t lighting = 0;
    std::int32_t lightingFix = 0;
};

constexpr CaseCamera single(std::uint32_t model, std::uint32_t firmware = 65200)
{
    return {model, firmware};
}

enum class Fails { none, outOfRange, unknown, cameraUnknown, notSupported, refused };

struct Outcome {
    Fails kind = Fails::none;
    const char* message = "";
};

inline Outcome outOfRange(const char* message)
{
    return {Fails::outOfRange, message};
}
inline Outcome unknown(const char* message)
{
    return {Fails::unknown, message};
}
inline Outcome cameraUnknown(const char* message)
{
    return {Fails::cameraUnknown, message};
}
inline Outcome notSupported(const char* message)
{
    return {Fails::notSupported, message};
}
// An EVKException of the family's base type.
inline Outcome refused(const char* message)
{
    return {Fails::refused, message};
}

// The setter with a value, or the getter and the value it must return.
struct Call {
    bool setter;
    long value;
};
inline Call set(long value)
{
    return {true, value};
}
inline Call get(long result)
{
    return {false, result};
}

struct ParameterCase {
    const char* name; // letters and digits: the test's name
    CAMERA_PARAMETER parameter;
    CaseCamera camera;
    CaseRegisters before; // every other register reads 0
    Call call;
    // Every register access in order, as the scripted camera logs it under the older protocol: a
    // page selection is "set 127=P". Under the newer protocol the same accesses without those.
    Log log;
    Outcome outcome = {};
    const char* trace = nullptr; // the client's trace text afterwards, where the case tests it
    bool main = false;           // also run on every emulated family that offers the parameter
};

inline void PrintTo(const ParameterCase& c, std::ostream* os)
{
    *os << c.name;
}

inline void PrintTo(RegisterCamera::Protocol protocol, std::ostream* os)
{
    *os << (protocol == RegisterCamera::Protocol::older ? "older" : "newer");
}

using Groups = std::vector<std::span<const ParameterAccessor>>;

// The entry of p in the groups' accessor lists.
inline const ParameterAccessor& accessorOf(const Groups& groups, CAMERA_PARAMETER p)
{
    for (const auto& group : groups)
        for (const auto& a : group)
            if (a.parameter == p)
                return a;
    throw std::logic_error("parameter " + std::to_string(int(p)) + " is in none of the groups");
}

// The log under the newer protocol, where a page selection sends nothing.
inline Log withoutPageSelections(const Log& log)
{
    Log out;
    for (const auto& line : log)
        if (line.rfind("set 127=", 0) != 0)
            out.push_back(line);
    return out;
}

// The page the last selection of the log left, or otherwise.
inline int pageLeft(const Log& log, int otherwise)
{
    int page = otherwise;
    for (const auto& line : log)
        if (line.rfind("set 127=", 0) == 0)
            page = std::stoi(line.substr(8));
    return page;
}

// Registers the log reads, each with the value it must read: the case's own or 0.
inline CaseRegisters registersRead(const ParameterCase& c)
{
    std::map<std::pair<int, int>, std::uint16_t> regs;
    for (const auto& line : c.log) {
        int page = 0, reg = 0;
        if (std::sscanf(line.c_str(), "get %d.%d", &page, &reg) == 2)
            regs[{page, reg}] = 0;
    }
    for (const auto& r : c.before)
        regs[{r.page, r.reg}] = r.value;
    CaseRegisters out;
    for (const auto& [key, value] : regs)
        out.push_back({key.first, key.second, value});
    return out;
}

// The last value the log writes into each register (page selections aside).
inline CaseRegisters registersWritten(const Log& log)
{
    std::map<std::pair<int, int>, std::uint16_t> regs;
    for (const auto& line : log) {
        int page = 0, reg = 0, value = 0;
        if (std::sscanf(line.c_str(), "set %d.%d=%d", &page, &reg, &value) == 3)
            regs[{page, reg}] = static_cast<std::uint16_t>(value);
    }
    CaseRegisters out;
    for (const auto& [key, value] : regs)
        out.push_back({key.first, key.second, value});
    return out;
}

// Sets the client's window caches, mains frequency and lighting fix as the case asks.
template <typename Client> void applyCaches(Client& client, const CaseCamera& c)
{
    client.sensorLeft = c.sensorLeft;
    client.sensorTop = c.sensorTop;
    client.sensorWidth = c.sensorWidth;
    client.sensorHeight = c.sensorHeight;
    client.blackWhiteLeft = c.blackWhiteLeft;
    client.blackWhiteTop = c.blackWhiteTop;
    client.blackWhiteWidth = c.blackWhiteWidth;
    client.blackWhiteHeight = c.blackWhiteHeight;
    client.lighting = c.lighting;
    client.lightingFix = c.lightingFix;
}

// Sets the client's record and state as the case asks (the family flags follow the model).
template <typename Client> void applyCamera(Client& client, const CaseCamera& c)
{
    client.camera.firmwareVersion = c.firmware;
    client.camera.reg120 = c.reg120;
    client.camera.miniCamera = c.mini ? 1 : 0;
    client.sensorIndex = c.sensor;
    client.msResolution = c.msResolution;
    client.camera.dayNight = c.dayNight ? 1 : 0;
    applyCaches(client, c);
    // the quality table of the firmware, as identification selects it
    client.JpegQuality().SelectConformity(c.firmware);
}

// Makes the case's call through its accessor entry and checks the outcome and a getter's result.
inline void checkCall(KestroClient& client, const ParameterAccessor& a, const ParameterCase& c)
{
    long result = 0;
    auto call = [&] {
        if (c.call.setter)
            (client.*a.setter)(c.call.value);
        else
            result = (client.*a.getter)();
    };
    ASSERT_TRUE(c.call.setter ? a.setter != nullptr : a.getter != nullptr);
    switch (c.outcome.kind) {
    case Fails::none:
        EXPECT_EQ(raised<EVKException>(call), kNoException);
        if (!c.call.setter) {
            EXPECT_EQ(result, c.call.value);
        }
        break;
    case Fails::outOfRange:
        EXPECT_EQ(raised<EVKParameterOutOfRange>(call), c.outcome.message);
        break;
    case Fails::unknown:
        EXPECT_EQ(raised<EVKParameterUnknown>(call), c.outcome.message);
        break;
    case Fails::cameraUnknown:
        EXPECT_EQ(raised<EVKCameraUnknown>(call), c.outcome.message);
        break;
    case Fails::notSupported:
        EXPECT_EQ(raised<EVKNotSupported>(call), c.outcome.message);
        break;
    case Fails::refused:
        EXPECT_EQ(raised<EVKException>(call), c.outcome.message);
        break;
    }
}

using ScriptedParam = std::tuple<RegisterCamera::Protocol, ParameterCase>;

// One case against the scripted camera: the calls, the exact register accesses, the page left
// selected and the trace text.
class ScriptedCaseTest : public RegisterCameraTest, public ::testing::WithParamInterface<ScriptedParam> {
protected:
    ScriptedCaseTest() : RegisterCameraTest(std::get<0>(GetParam())) {}

    void run(const Groups& groups)
    {
        const auto& [protocol, c] = GetParam();
        useModel(c.camera.model, c.camera.firmware);
        applyCamera(client, c.camera);
        for (const auto& r : c.before)
            camera.setReg(r.page, r.reg, r.value);
        constexpr int kNoPage = 99; // no accessor uses it, so a selection shows
        client.page = kNoPage;
        client.trace = "(before)";
        checkCall(client, accessorOf(groups, c.parameter), c);
        EXPECT_EQ(log(), protocol == RegisterCamera::Protocol::older ? c.log : withoutPageSelections(c.log));
        EXPECT_EQ(client.page, pageLeft(c.log, kNoPage)) << "page left selected";
        if (c.trace) {
            EXPECT_EQ(client.trace, c.trace);
        }
    }
};

inline std::string scriptedName(const ::testing::TestParamInfo<ScriptedParam>& info)
{
    const bool older = std::get<0>(info.param) == RegisterCamera::Protocol::older;
    return std::string(std::get<1>(info.param).name) + (older ? "_older" : "_newer");
}

// Runs a table under both protocols.
#define TAMVIK_SCRIPTED_CASES(Fixture, table)                                                                \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Cases, Fixture,                                                                                      \
        ::testing::Combine(::testing::Values(::tamvik::test::RegisterCamera::Protocol::newer,                \
                                             ::tamvik::test::RegisterCamera::Protocol::older),               \
                           ::testing::ValuesIn(table)),                                                      \
        ::tamvik::test::scriptedName)

} // namespace tamvik::test
