// The model codes of each family, the choice of a camera's power-on table, and the power-on layer of
// a camera's configuration.
#include "PowerOn.h"

#include "Config.h"
#include "RegisterPages.h"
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

namespace {

// Writes a value the configuration gives as unsigned into its 16-bit register.
struct Setter {
    RegisterPages& pages;
    void operator()(unsigned page, unsigned reg, unsigned value) const
    {
        pages.setReg(page, reg, static_cast<std::uint16_t>(value));
    }
};

// The request window as corners, its quality and resolution, and the multi-sensor windows.
void windowRegisters(const CameraConfig& c, RegisterPages& pages)
{
    const Setter set{pages};
    const unsigned right = c.windowLeft + c.windowWidth;
    const unsigned bottom = c.windowTop + c.windowHeight;
    set(3, 103, c.windowLeft);
    set(3, 104, c.windowTop);
    set(3, 105, right);
    set(3, 106, bottom);
    set(3, 107, c.quality);
    set(3, 108, c.resolution);
    // Multi-sensor windows: full (212..215), half in units of two pixels (216..219), zoom per sensor.
    set(3, 212, c.windowLeft);
    set(3, 213, right);
    set(3, 214, c.windowTop);
    set(3, 215, bottom);
    set(3, 216, c.windowLeft / 2u);
    set(3, 217, right / 2u);
    set(3, 218, c.windowTop / 2u);
    set(3, 219, bottom / 2u);
    for (unsigned s = 0; s < 4; ++s) {
        set(3, 220 + s, c.windowLeft);
        set(3, 224 + s, right);
        set(3, 228 + s, c.windowTop);
        set(3, 232 + s, bottom);
    }
}

} // namespace

void loadDefaults(const CameraConfig& c, RegisterPages& pages)
{
    pages.clear();
    // The layers of PowerOn.h: the common table, the family's, the configuration, its "reg.P.R" keys.
    for (const auto& r : commonPowerOn())
        pages.setReg(r.page, r.reg, r.value);
    for (const auto& r : familyPowerOn(familyOf(c.model)))
        if (r.model == 0 || r.model == c.model)
            pages.setReg(r.page, r.reg, r.value);
    const Setter set{pages};
    set(0, 6, c.blockSize == 2904 ? 725 : 0);
    set(3, 122, c.model);
    if (c.modelAlt)
        set(3, 98, *c.modelAlt);
    if (c.variant)
        set(3, 116, *c.variant);
    set(3, 123, c.firmware);
    set(3, 26, c.mini ? 0xAAAA : 0);
    set(3, 66, c.dayNight ? 222 : 0);
    set(6, 130, c.dayNight ? 222 : 0);
    set(3, 118, c.reg118);
    set(3, 120, c.proc);
    set(3, 121, c.net);
    // The mains frequency goes into the high byte of the exposure register (multi-sensor: 241 + s,
    // where 37 is sensor 0's third low-light register); its low byte keeps the tables' count of
    // short exposures.
    const auto mains = [&](unsigned reg) {
        set(3, reg, static_cast<unsigned>(c.mains) << 8 | (pages.reg(3, reg) & 0xFFu));
    };
    if (familyOf(c.model) != Family::MultiSensor)
        mains(37);
    for (unsigned s = 0; s < 4; ++s)
        mains(241 + s);
    for (unsigned i = 0; i < c.text.size() && i < 5; ++i)
        set(3, 171 + i, static_cast<unsigned char>(c.text[i]));
    // Sensor size and its old-firmware form. Registers 83 and 84 are not the sensor's: the base
    // models keep the iris gain and speed there, the compact pair its black-white window's size.
    set(3, 72, c.sensorWidth);
    set(3, 73, c.sensorHeight);
    set(4, 3, c.sensorHeight + 7u);
    set(4, 4, c.sensorWidth + 7u);
    windowRegisters(c, pages);
    // The extended motion mode is bit 5 of each motion control register; its other bits keep the
    // tables' values.
    const auto motionControl = [&](unsigned page, unsigned reg) {
        set(page, reg, (pages.reg(page, reg) & ~0x20u) | (c.image.motionExtended ? 0x20u : 0u));
    };
    motionControl(3, 109);
    for (unsigned s = 0; s < 4; ++s)
        motionControl(6, 56 + s);
    set(7, 7, c.board);
    for (const auto& r : c.registers)
        pages.setReg(r.page, r.reg, r.value);
}

} // namespace camsim
