// The table of geometry cases, run against the scripted camera and the emulated families, and the
// camera records and refusals that the geometry tests share with it.
#pragma once

#include <cstdint>
#include <vector>

#include "parameters/ParameterCaseTypes.h"

namespace tamvik::test {

inline constexpr long kBeyond32Bits = 1L << 32;

// 2048 x 1536 at most; the cached sensor window 1280 x 1024 at 0, 0 and mains at 50 Hz.
inline constexpr CaseCamera kQxga{
    .model = cmQXGA, .firmware = 65200, .sensorWidth = 1280, .sensorHeight = 1024, .lighting = 50};
inline constexpr CaseCamera kQxgaOlder{
    .model = cmQXGA, .firmware = 51616, .sensorWidth = 1280, .sensorHeight = 1024, .lighting = 50};
// 1536 x 1140 at most, and neither left nor top is offered.
inline constexpr CaseCamera kGeneric{
    .model = cmGENERIC, .firmware = 65200, .sensorWidth = 1536, .sensorHeight = 1140, .lighting = 50};
inline constexpr CaseCamera kCompact{.model = cmQXGA_COMPACT,
                                     .firmware = 65200,
                                     .sensorWidth = 2048,
                                     .sensorHeight = 1536,
                                     .blackWhiteWidth = 1280,
                                     .blackWhiteHeight = 1024,
                                     .lighting = 50};

// 1600 x 1200 at most, the window cached as 320, 0, 640 x 480.
inline constexpr CaseCamera multiWindow(std::int32_t resolution, std::int32_t sensor = 0)
{
    return {.model = cmMULTI,
            .firmware = 65200,
            .sensor = sensor,
            .msResolution = resolution,
            .sensorLeft = 320,
            .sensorWidth = 640,
            .sensorHeight = 480,
            .lighting = 50};
}

// The camera with this window cached.
inline constexpr CaseCamera holding(CaseCamera c, std::int32_t left, std::int32_t top, std::int32_t width,
                                    std::int32_t height)
{
    c.sensorLeft = left;
    c.sensorTop = top;
    c.sensorWidth = width;
    c.sensorHeight = height;
    return c;
}

inline constexpr const char* kLeftRefusal = "left ordinate out of range";
inline constexpr const char* kTopRefusal = "top ordinate out of range";
inline constexpr const char* kWidthRefusal = "width out of range";
inline constexpr const char* kHeightRefusal = "height out of range";
inline constexpr const char* kRegisterRefusal = "register value must be less then 65536";
inline constexpr const char* kNoMainsRefusal = "lighting must be 50 or 60";
inline constexpr const char* kQualityTableRefusal = "Value of quality is not valid";

// Every case of the window, resolution, quality and block-size accessors; the main ones also run on
// the families.
std::vector<ParameterCase> geometryCases();

} // namespace tamvik::test
