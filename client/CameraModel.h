// Model codes that a camera reports in page 3 register 122, and the codes of registers 98 and 116.
#pragma once

#include <array>
#include <cstdint>

// The model code as the camera reports it. The last decimal digits carry family traits: every H.264
// model ends in 5, and a code ending in 55 marks sub-line A (no known model ends in 55).
enum CAMERA_MODEL : std::uint32_t {
    cmSXGA = 1300,
    cmSXGA_H264 = 1305,
    cmSXGA_H264_R = 1315,
    cmGENERIC = 1000,
    cmUXGA = 1600,
    cmUXGA_H264 = 1605,
    cmHD_H264 = 1935,
    cmQXGA = 2040,
    cmQXGA_H264 = 2045,
    cmQXGA_COMPACT = 2060,
    cmQXGA_COMPACT_H264 = 2065,
    cmQSXGA = 2590,
    cmQSXGA_H264 = 2595,
    cmHIRES_H264 = 3645,
    cmMULTI = 8000,
    cmMULTI_H264 = 8005,
    cmMULTI_ALT = 8080,
    cmMULTI_ALT_H264 = 8085,
};

// The eighteen known codes, in the order of the model table.
inline constexpr std::array<CAMERA_MODEL, 18> kCameraModels = {
    cmSXGA,  cmSXGA_H264,  cmSXGA_H264_R,  cmGENERIC,           cmUXGA,  cmUXGA_H264,  cmHD_H264,
    cmQXGA,  cmQXGA_H264,  cmQXGA_COMPACT, cmQXGA_COMPACT_H264, cmQSXGA, cmQSXGA_H264, cmHIRES_H264,
    cmMULTI, cmMULTI_H264, cmMULTI_ALT,    cmMULTI_ALT_H264,
};

// Register 116 codes of sub-line A, one per base-line model (SXGA, UXGA, QXGA, QSXGA).
inline constexpr std::array<std::uint32_t, 4> kSubLineACodes = {1355, 1655, 2055, 2655};

// Register 116 values that mark the other sub-lines: ending in 25 is sub-line C, ending in 10 or 15
// is sub-line B. These are example values of those forms; the client tests the last two digits.
inline constexpr std::uint32_t kSubLineBCode = 1310;
inline constexpr std::uint32_t kSubLineCCode = 1325;

// Family traits of a model code.
constexpr bool IsKnownModel(std::uint32_t code)
{
    for (auto m : kCameraModels)
        if (m == code)
            return true;
    return false;
}

constexpr bool IsBaseLineModel(std::uint32_t code)
{
    return code == cmSXGA || code == cmUXGA || code == cmQXGA || code == cmQSXGA;
}

constexpr bool IsMultiSensorModel(std::uint32_t code)
{
    return code == cmMULTI || code == cmMULTI_H264 || code == cmMULTI_ALT || code == cmMULTI_ALT_H264;
}

constexpr bool IsMultiSensorAltModel(std::uint32_t code)
{
    return code == cmMULTI_ALT || code == cmMULTI_ALT_H264;
}

constexpr bool IsCompactModel(std::uint32_t code)
{
    return code == cmQXGA_COMPACT || code == cmQXGA_COMPACT_H264;
}

// Models that carry register 116 (sub-line codes, or the cmSXGA_H264_R code).
constexpr bool IsRegister116Model(std::uint32_t code)
{
    return code == cmSXGA_H264 || code == cmUXGA_H264 || code == cmQXGA_H264 || code == cmQSXGA_H264 ||
           code == cmHD_H264;
}

constexpr bool IsH264Code(std::uint32_t code)
{
    return code % 10 == 5;
}

constexpr bool IsSubLineACode(std::uint32_t code)
{
    for (auto c : kSubLineACodes)
        if (c == code)
            return true;
    return false;
}
