// Model display names and the rules that choose one.
#include "ModelNames.h"

#include <array>

namespace {

// Each enumerator's position indexes the tables array in Fill, so this order must stay the same as
// that array's; a new table goes at the same position in both.
enum class Table { Base, Reg80, DayNight, SubLineA, SubLineB, SubLineBDayNight, SubLineC, SubLineCVariant };

// One name of one brand's model in one table; the brand is the key Fill groups rows under, and it
// must equal what ChooseBrand returns for the row ever to be found.
struct Row {
    Table table;
    const char* brand;
    CAMERA_MODEL model;
    const char* name;
};

// Every name is "VSK" (the maker) or "ZTN" (ZUT), a three-character model class and a two-letter
// variant mark: all names have the same length, so none is part of another.
constexpr std::array<Row, 92> kRows = {{
    // The base names: every known model but the generic code.
    {Table::Base, "VK", cmSXGA, "VSK13B-ST"},
    {Table::Base, "VK", cmSXGA_H264, "VSK13H-ST"},
    {Table::Base, "VK", cmSXGA_H264_R, "VSK13R-ST"},
    {Table::Base, "VK", cmUXGA, "VSK20B-ST"},
    {Table::Base, "VK", cmUXGA_H264, "VSK20H-ST"},
    {Table::Base, "VK", cmHD_H264, "VSK21H-ST"},
    {Table::Base, "VK", cmQXGA, "VSK30B-ST"},
    {Table::Base, "VK", cmQXGA_H264, "VSK30H-ST"},
    {Table::Base, "VK", cmQXGA_COMPACT, "VSK30C-ST"},
    {Table::Base, "VK", cmQXGA_COMPACT_H264, "VSK30K-ST"},
    {Table::Base, "VK", cmQSXGA, "VSK50B-ST"},
    {Table::Base, "VK", cmQSXGA_H264, "VSK50H-ST"},
    {Table::Base, "VK", cmHIRES_H264, "VSK99H-ST"},
    {Table::Base, "VK", cmMULTI, "VSKM8B-ST"},
    {Table::Base, "VK", cmMULTI_H264, "VSKM8H-ST"},
    {Table::Base, "VK", cmMULTI_ALT, "VSKM8A-ST"},
    {Table::Base, "VK", cmMULTI_ALT_H264, "VSKM8X-ST"},
    {Table::Base, "ZUT", cmSXGA, "ZTN13B-ST"},
    {Table::Base, "ZUT", cmUXGA, "ZTN20B-ST"},
    {Table::Base, "ZUT", cmQXGA, "ZTN30B-ST"},
    {Table::Base, "ZUT", cmQSXGA, "ZTN50B-ST"},
    {Table::Base, "ZUT", cmQXGA_COMPACT, "ZTN30C-ST"},
    {Table::Base, "ZUT", cmMULTI_ALT, "ZTNM8A-ST"},
    {Table::Base, "ZUT", cmMULTI, "ZTNM8B-ST"},
    {Table::Base, "ZUT", cmSXGA_H264, "ZTN13H-ST"},
    {Table::Base, "ZUT", cmUXGA_H264, "ZTN20H-ST"},
    {Table::Base, "ZUT", cmQXGA_H264, "ZTN30H-ST"},
    {Table::Base, "ZUT", cmQSXGA_H264, "ZTN50H-ST"},
    // Register 80 bit 1.
    {Table::Reg80, "VK", cmSXGA, "VSK13B-WX"},
    {Table::Reg80, "VK", cmUXGA, "VSK20B-WX"},
    {Table::Reg80, "VK", cmQXGA, "VSK30B-WX"},
    {Table::Reg80, "VK", cmQSXGA, "VSK50B-WX"},
    {Table::Reg80, "VK", cmSXGA_H264, "VSK13H-WX"},
    {Table::Reg80, "VK", cmUXGA_H264, "VSK20H-WX"},
    {Table::Reg80, "VK", cmQXGA_H264, "VSK30H-WX"},
    {Table::Reg80, "VK", cmQSXGA_H264, "VSK50H-WX"},
    {Table::Reg80, "ZUT", cmSXGA, "ZTN13B-WX"},
    {Table::Reg80, "ZUT", cmUXGA, "ZTN20B-WX"},
    {Table::Reg80, "ZUT", cmQXGA, "ZTN30B-WX"},
    {Table::Reg80, "ZUT", cmQSXGA, "ZTN50B-WX"},
    // Day/night.
    {Table::DayNight, "VK", cmSXGA, "VSK13B-DN"},
    {Table::DayNight, "VK", cmUXGA, "VSK20B-DN"},
    {Table::DayNight, "VK", cmQXGA, "VSK30B-DN"},
    {Table::DayNight, "VK", cmQSXGA, "VSK50B-DN"},
    {Table::DayNight, "VK", cmQXGA_COMPACT, "VSK30C-DN"},
    {Table::DayNight, "VK", cmSXGA_H264, "VSK13H-DN"},
    {Table::DayNight, "VK", cmUXGA_H264, "VSK20H-DN"},
    {Table::DayNight, "VK", cmQXGA_H264, "VSK30H-DN"},
    {Table::DayNight, "VK", cmQSXGA_H264, "VSK50H-DN"},
    {Table::DayNight, "VK", cmMULTI_ALT_H264, "VSKM8X-DN"},
    {Table::DayNight, "VK", cmMULTI_H264, "VSKM8H-DN"},
    {Table::DayNight, "VK", cmHIRES_H264, "VSK99H-DN"},
    {Table::DayNight, "VK", cmHD_H264, "VSK21H-DN"},
    {Table::DayNight, "VK", cmSXGA_H264_R, "VSK13R-DN"},
    {Table::DayNight, "ZUT", cmSXGA_H264, "ZTN13H-DN"},
    {Table::DayNight, "ZUT", cmUXGA_H264, "ZTN20H-DN"},
    {Table::DayNight, "ZUT", cmQXGA_H264, "ZTN30H-DN"},
    {Table::DayNight, "ZUT", cmQSXGA_H264, "ZTN50H-DN"},
    // Sub-line A.
    {Table::SubLineA, "VK", cmSXGA_H264, "VSK13H-LA"},
    {Table::SubLineA, "VK", cmUXGA_H264, "VSK20H-LA"},
    {Table::SubLineA, "VK", cmQXGA_H264, "VSK30H-LA"},
    {Table::SubLineA, "VK", cmQSXGA_H264, "VSK50H-LA"},
    {Table::SubLineA, "VK", cmHIRES_H264, "VSK99H-LA"},
    {Table::SubLineA, "VK", cmHD_H264, "VSK21H-LA"},
    // Sub-line B, without and with day/night.
    {Table::SubLineB, "VK", cmSXGA, "VSK13B-LB"},
    {Table::SubLineB, "VK", cmUXGA, "VSK20B-LB"},
    {Table::SubLineB, "VK", cmQXGA, "VSK30B-LB"},
    {Table::SubLineB, "VK", cmQSXGA, "VSK50B-LB"},
    {Table::SubLineB, "VK", cmSXGA_H264_R, "VSK13R-LB"},
    {Table::SubLineB, "VK", cmUXGA_H264, "VSK20H-LB"},
    {Table::SubLineB, "VK", cmHD_H264, "VSK21H-LB"},
    {Table::SubLineB, "VK", cmQXGA_H264, "VSK30H-LB"},
    {Table::SubLineB, "VK", cmQSXGA_H264, "VSK50H-LB"},
    {Table::SubLineBDayNight, "VK", cmSXGA, "VSK13B-LN"},
    {Table::SubLineBDayNight, "VK", cmUXGA, "VSK20B-LN"},
    {Table::SubLineBDayNight, "VK", cmQXGA, "VSK30B-LN"},
    {Table::SubLineBDayNight, "VK", cmQSXGA, "VSK50B-LN"},
    {Table::SubLineBDayNight, "VK", cmSXGA_H264_R, "VSK13R-LN"},
    {Table::SubLineBDayNight, "VK", cmUXGA_H264, "VSK20H-LN"},
    {Table::SubLineBDayNight, "VK", cmHD_H264, "VSK21H-LN"},
    {Table::SubLineBDayNight, "VK", cmQXGA_H264, "VSK30H-LN"},
    {Table::SubLineBDayNight, "VK", cmQSXGA_H264, "VSK50H-LN"},
    // Sub-line C, without and with its variant.
    {Table::SubLineC, "VK", cmSXGA_H264, "VSK13H-LC"},
    {Table::SubLineC, "VK", cmUXGA_H264, "VSK20H-LC"},
    {Table::SubLineC, "VK", cmHD_H264, "VSK21H-LC"},
    {Table::SubLineC, "VK", cmQXGA_H264, "VSK30H-LC"},
    {Table::SubLineC, "VK", cmQSXGA_H264, "VSK50H-LC"},
    {Table::SubLineCVariant, "VK", cmSXGA_H264, "VSK13H-LV"},
    {Table::SubLineCVariant, "VK", cmUXGA_H264, "VSK20H-LV"},
    {Table::SubLineCVariant, "VK", cmHD_H264, "VSK21H-LV"},
    {Table::SubLineCVariant, "VK", cmQXGA_H264, "VSK30H-LV"},
    {Table::SubLineCVariant, "VK", cmQSXGA_H264, "VSK50H-LV"},
}};

// Empty text when the brand has no rows in this table or no row for the model; the raw code is
// cast to CAMERA_MODEL, so an unknown code simply finds nothing.
std::string lookup(const MAP_BRAND_MODEL_STRING& table, const std::string& brand, uint32_t model)
{
    auto rows = table.find(brand);
    if (rows == table.end())
        return {};
    auto row = rows->second.find(static_cast<CAMERA_MODEL>(model));
    return row == rows->second.end() ? std::string() : row->second;
}

} // namespace

// An exact "VK" returns at once; otherwise the first of the three codes found anywhere in the
// prefix wins, so a prefix holding both "ZUT" and "RQ" gives "ZUT". Only "VK" and "ZUT" have rows
// in kRows, so an "RQ" or "KALVO" brand always ends on the maker's base names, or "UNKNOWN",
// through Name's fallback.
std::string ModelNames::ChooseBrand(const std::string& prefix)
{
    if (prefix == "VK")
        return "VK";
    for (const char* code : {"ZUT", "RQ", "KALVO"})
        if (prefix.find(code) != std::string::npos)
            return code;
    return "VK";
}

// emplace keeps an existing entry, so a second Fill neither duplicates nor replaces names, though
// it does reassign brand. Each row lands in tables[row.table] under its brand: {DayNight, "ZUT",
// cmSXGA_H264} becomes modelNamesDayNight["ZUT"][cmSXGA_H264] = "ZTN13H-DN".
void ModelNames::Fill(const std::string& prefix)
{
    brand = ChooseBrand(prefix);
    // In the order of Table.
    MAP_BRAND_MODEL_STRING* tables[] = {&modelNames,         &modelNamesReg80,
                                        &modelNamesDayNight, &modelNamesSubLineA,
                                        &modelNamesSubLineB, &modelNamesSubLineBDayNight,
                                        &modelNamesSubLineC, &modelNamesSubLineCVariant};
    for (const Row& row : kRows)
        (*tables[static_cast<int>(row.table)])[row.brand].emplace(row.model, row.name);
}

// The first set flag in this order decides: sub-line A, then B (its day/night form when dayNight
// is set), then C (its variant when subLineCVariant is set), then day/night, then register 80 bit
// 1. So dayNight with reg80Bit1 gives the day/night table, and subLineCVariant without subLineC is
// ignored.
const MAP_BRAND_MODEL_STRING& ModelNames::Table(uint32_t reg80Bit1, uint32_t dayNight, uint32_t subLineA,
                                                uint32_t subLineB, uint32_t subLineC,
                                                uint32_t subLineCVariant) const
{
    if (subLineA)
        return modelNamesSubLineA;
    if (subLineB)
        return dayNight ? modelNamesSubLineBDayNight : modelNamesSubLineB;
    if (subLineC)
        return subLineCVariant ? modelNamesSubLineCVariant : modelNamesSubLineC;
    if (dayNight)
        return modelNamesDayNight;
    if (reg80Bit1)
        return modelNamesReg80;
    return modelNames;
}

std::string ModelNames::Name(uint32_t model, uint32_t reg80Bit1, uint32_t dayNight, uint32_t subLineA,
                             uint32_t subLineB, uint32_t subLineC, uint32_t subLineCVariant) const
{
    // The brand is the one Fill chose; before Fill it is empty and every table is empty, so every
    // model comes out as "UNKNOWN".
    std::string name =
        lookup(Table(reg80Bit1, dayNight, subLineA, subLineB, subLineC, subLineCVariant), brand, model);
    // The fallback is the maker's base table, not the brand's own: a ZUT camera in the register 80
    // table with cmQXGA_COMPACT has no ZUT row there, so it is named "VSK30C-ST" rather than
    // "ZTN30C-ST".
    if (name.empty())
        name = lookup(modelNames, "VK", model);
    // Reached when even the maker's base table has no row for the code.
    if (name.empty())
        name = "UNKNOWN";
    return name;
}

// Passes the camera record's model code and six variant flags in Name's parameter order.
std::string ModelNames::Name(const KestroClientInherit1::Camera& camera) const
{
    return Name(camera.modelCode, camera.reg80Bit1, camera.dayNight, camera.subLineA, camera.subLineB,
                camera.subLineC, camera.subLineCVariant);
}

// A function-local static, built empty on the first call; the language makes that construction
// happen once even when threads race to it. Every caller shares the one instance, so a Fill
// through any reference is seen by all.
ModelNames& processModelNames()
{
    static ModelNames names;
    return names;
}
