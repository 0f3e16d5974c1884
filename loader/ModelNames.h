// Model display names: eight tables of names by brand and model code, and the choice among them.
#pragma once

#include "CameraModel.h"
#include "KestroClientInherit1.h"

#include <cstdint>
#include <map>
#include <string>

using MAP_MODEL_STRING = std::map<CAMERA_MODEL, std::string>;
using MAP_BRAND_MODEL_STRING = std::map<std::string, MAP_MODEL_STRING>;

// The display names of the camera list and of the upgrade file checks. Each name is a short token
// without blanks that firmware file names carry, so no name is part of another. The brand ("VK" for
// the maker, "ZUT", "RQ", "KALVO" for partner firms) follows the edition's caption prefix.
class ModelNames {
public:
    // Chooses the brand from the caption prefix and fills the tables (each row once).
    void Fill(const std::string& prefix);
    // "VK" unless the prefix holds "ZUT", "RQ" or "KALVO" (searched in that order, case-sensitive).
    static std::string ChooseBrand(const std::string& prefix);

    // The display name of a model in the variant the flags select (non-zero = set); the maker's base
    // name when the brand or variant has none; "UNKNOWN" when there is no name at all.
    std::string Name(uint32_t model, uint32_t reg80Bit1, uint32_t dayNight, uint32_t subLineA,
                     uint32_t subLineB, uint32_t subLineC, uint32_t subLineCVariant) const;
    // The same for an identified camera's record.
    std::string Name(const KestroClientInherit1::Camera& camera) const;

    std::string brand; // empty until Fill
    MAP_BRAND_MODEL_STRING modelNames;
    MAP_BRAND_MODEL_STRING modelNamesReg80;
    MAP_BRAND_MODEL_STRING modelNamesDayNight;
    MAP_BRAND_MODEL_STRING modelNamesSubLineA;
    MAP_BRAND_MODEL_STRING modelNamesSubLineB;
    MAP_BRAND_MODEL_STRING modelNamesSubLineBDayNight;
    MAP_BRAND_MODEL_STRING modelNamesSubLineC;
    MAP_BRAND_MODEL_STRING modelNamesSubLineCVariant;

private:
    const MAP_BRAND_MODEL_STRING& Table(uint32_t reg80Bit1, uint32_t dayNight, uint32_t subLineA,
                                        uint32_t subLineB, uint32_t subLineC, uint32_t subLineCVariant) const;
};

// The process-wide tables and brand: empty at start, filled once by the main window's creation.
ModelNames& processModelNames();
