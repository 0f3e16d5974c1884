// What a table of parameter accessor cases is written in: one call through the client's accessor maps
// on a given camera record, the register accesses it must make in order, and its outcome.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "CameraParameter.h"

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

} // namespace tamvik::test
