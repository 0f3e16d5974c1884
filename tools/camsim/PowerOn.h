// Power-on register values of the emulated cameras: one table per model family and one for all.
//
// A fresh camera's pages are filled in four layers, each over the one before:
//   1. the common table (commonPowerOn)         values every family powers on with
//   2. its family's table (familyPowerOn)       values of the family, or of one model of it
//   3. the values that follow from its configuration (model code, firmware, sensor, window,
//      mains, ...: loadDefaults)
//   4. the configuration's "reg.P.R" keys
// Every register no layer names reads 0.
//
// A new power-on value is one row in families/<Family>.cpp (families/Common.cpp for all of them,
// families/Shared.cpp for a group of rows that several families name), under the comment of its
// parameter group: {page, register, value}, or {page, register, value, model} for one model of the
// family, after the family's row (a family's own rows follow its groups' rows). A value that depends on the
// configuration (sensor, window, firmware, mains, ...) belongs to layer 3 instead, and a register
// layer 3 sets overrides the tables: move it out of layer 3 to give it a table value.
#pragma once

#include <cstdint>
#include <span>

namespace camsim {

// The model families, told apart by the model code of page 3 register 122.
enum class Family {
    Generic,     // 1000, and any code the emulator does not know
    BaseLine,    // 1300, 1600, 2040, 2590
    H264,        // the base line's H.264 models 1305, 1315, 1605, 2045, 2595
    HD,          // 1935
    HiRes,       // 3645
    Compact,     // the compact pair 2060, 2065
    MultiSensor, // 8000, 8005, 8080, 8085
};

inline constexpr Family kFamilies[] = {Family::Generic, Family::BaseLine, Family::H264,       Family::HD,
                                       Family::HiRes,   Family::Compact,  Family::MultiSensor};

Family familyOf(std::uint16_t model);

// One power-on value. A row with a model code applies to that model only; rows apply in their
// order, so a model's own row follows the family's row for the same register.
struct PowerOnRegister {
    std::uint16_t page = 0;
    std::uint8_t reg = 0;
    std::uint16_t value = 0;
    std::uint16_t model = 0; // 0: every model of the family
};

using PowerOnTable = std::span<const PowerOnRegister>;

PowerOnTable commonPowerOn();
PowerOnTable familyPowerOn(Family family);

struct CameraConfig;
class RegisterPages;

// The pages a camera of the configuration powers on with: emptied, then the four layers above.
void loadDefaults(const CameraConfig& config, RegisterPages& pages);

} // namespace camsim
