// The two mains-frequency tables: flicker constants per model and the register values once expected.
#include <cmath>
#include <initializer_list>

#include "EVKException.h"
#include "GUtil.h"
#include "KestroClientInherit1.h"

namespace {

using Models = std::initializer_list<CAMERA_MODEL>;

// One row of the flicker table at 50 Hz; the 60 Hz constant is k * 5 / 6, rounded down.
struct FlickerRow {
    Models models;
    std::uint8_t reg;
    // Added to the sensor width before dividing, unless the caller asks for the fixed blank of
    // 900.
    std::int32_t blank;
    std::int32_t k50;
};

// The compact pair's second register, which takes the black-white window's width.
constexpr std::uint8_t kCompactBlackWhiteRegister = 88;

// The 60 Hz constant is derived from k50: 550000 * 5 / 6 gives 458333, and 810000 gives 675000.
const std::initializer_list<FlickerRow> kFlicker = {
    {{cmSXGA, cmSXGA_H264, cmUXGA, cmUXGA_H264}, 4, 332, 550000},
    {{cmQXGA, cmQXGA_H264}, 4, 398, 550000},
    {{cmQSXGA, cmQSXGA_H264, cmHIRES_H264, cmHD_H264, cmSXGA_H264_R}, 4, 674, 810000},
    {{cmMULTI, cmMULTI_H264, cmMULTI_ALT, cmMULTI_ALT_H264}, 5, 417, 550000},
    {{cmQXGA_COMPACT, cmQXGA_COMPACT_H264}, 4, 414, 550000},
    {{cmQXGA_COMPACT, cmQXGA_COMPACT_H264}, kCompactBlackWhiteRegister, 267, 550000},
};

// Fixed register values per model and register, one for each mains frequency, used as they stand.
struct ConformityRow {
    Models models;
    std::uint8_t reg;
    std::int32_t at50;
    std::int32_t at60;
};

const std::initializer_list<ConformityRow> kConformity = {
    {{cmSXGA, cmSXGA_H264}, 4, 341, 284},
    {{cmGENERIC}, 4, 270, 225},
    {{cmUXGA, cmUXGA_H264}, 4, 285, 237},
    {{cmQXGA, cmQXGA_H264}, 4, 238, 199},
    {{cmQSXGA, cmQSXGA_H264, cmHIRES_H264, cmHD_H264, cmSXGA_H264_R}, 4, 251, 209},
    {{cmMULTI, cmMULTI_H264, cmMULTI_ALT, cmMULTI_ALT_H264}, 5, 272, 227},
    {{cmQXGA_COMPACT, cmQXGA_COMPACT_H264}, kCompactBlackWhiteRegister, 355, 296},
    {{cmQXGA_COMPACT, cmQXGA_COMPACT_H264}, 4, 235, 196},
};

constexpr std::int32_t kFixBlank = 900;

} // namespace

KestroClientInherit1::LightingCoefs::LightingCoefs()
{
    for (const auto& row : kFlicker) {
        for (auto model : row.models) {
            // Index 0 holds the 50 Hz constants and index 1 the 60 Hz ones; a compact model sits
            // in two rows, so it gets both register 4 and register 88.
            rows[0][model][row.reg] = {row.k50, row.blank};
            rows[1][model][row.reg] = {row.k50 * 5 / 6, row.blank};
        }
    }
}

KestroClientInherit1::LightingCoefs::~LightingCoefs() = default;

// False for a mains index other than 0 or 1, or for a model the table does not list.
bool KestroClientInherit1::LightingCoefs::Has(int mains, std::uint32_t model) const
{
    auto it = rows.find(mains);
    return it != rows.end() && it->second.contains(model);
}

const KestroClientInherit1::LightingCoefs::RegisterMap&
KestroClientInherit1::LightingCoefs::Registers(int mains, std::uint32_t model) const
{
    // at() throws std::out_of_range for an unknown index or model, so callers test Has first.
    return rows.at(mains).at(model);
}

std::int32_t KestroClientInherit1::LightingCoefs::Value(const Coefficient& coefficient, std::int32_t width,
                                                        std::int32_t fix)
{
    // Example: k 550000, width 1280, blank 332 gives a row of 1612; 550000 / 1612 is about 341.19,
    // and rounding gives 341.
    const double row = static_cast<double>(width) + (fix ? kFixBlank : coefficient.second);
    // Only a width at or below minus the blank reaches this, such as -332 with blank 332.
    if (row <= 0)
        throw EVKParameterOutOfRange(
            formatText("[SDK] Lighting() Lighting sensor width %d incorrect", width));
    // k is at most 810000 and the row at least 1, so the step fits
    return static_cast<std::int32_t>(std::trunc(coefficient.first / row + 0.5));
}

KestroClientInherit1::LightingConformity::LightingConformity()
{
    for (const auto& row : kConformity) {
        for (auto model : row.models) {
            // Each value is stored exactly as the table gives it, with no scaling for 60 Hz.
            rows[0][model][row.reg] = row.at50;
            rows[1][model][row.reg] = row.at60;
        }
    }
}

KestroClientInherit1::LightingConformity::~LightingConformity() = default;
