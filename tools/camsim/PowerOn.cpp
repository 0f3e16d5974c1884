// The model codes of each family and the choice of a camera's power-on table.
#include "PowerOn.h"

#include "families/Tables.h"

namespace camsim {

namespace {

struct ModelFamily {
    std::uint16_t model;
    Family family;
};

// The eighteen model codes a camera reports in page 3 register 122.
constexpr ModelFamily kModels[] = {
    {1000, Family::Generic},     {1300, Family::BaseLine},    {1600, Family::BaseLine},
    {2040, Family::BaseLine},    {2590, Family::BaseLine},    {1305, Family::H264},
    {1315, Family::H264},        {1605, Family::H264},        {2045, Family::H264},
    {2595, Family::H264},        {1935, Family::HD},          {3645, Family::HiRes},
    {2060, Family::Compact},     {2065, Family::Compact},     {8000, Family::MultiSensor},
    {8005, Family::MultiSensor}, {8080, Family::MultiSensor}, {8085, Family::MultiSensor},
};

struct FamilyTable {
    Family family;
    PowerOnTable (*table)();
};

constexpr FamilyTable kTables[] = {
    {Family::Generic, genericPowerOn},
    {Family::BaseLine, baseLinePowerOn},
    {Family::H264, h264PowerOn},
    {Family::HD, hdPowerOn},
    {Family::HiRes, hiResPowerOn},
    {Family::Compact, compactPowerOn},
    {Family::MultiSensor, multiSensorPowerOn},
};

} // namespace

Family familyOf(std::uint16_t model)
{
    for (const auto& m : kModels)
        if (m.model == model)
            return m.family;
    return Family::Generic;
}

PowerOnTable familyPowerOn(Family family)
{
    for (const auto& t : kTables)
        if (t.family == family)
            return t.table();
    return genericPowerOn();
}

} // namespace camsim
