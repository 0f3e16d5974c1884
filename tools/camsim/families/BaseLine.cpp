// Power-on registers of the base line: 1300, 1600, 2040, 2590.
#include "families/Tables.h"

namespace camsim {

PowerOnTable baseLinePowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> rows = {
        // --- geometry window, image size and quality ---

        // --- image controls ---
        // the UXGA sensor's older firmware keeps the second roll pair: upright is 0x1105
        {4, 32, 0x1105, 1600},

        // --- exposure, lighting and flicker ---
        // the exposure window's width and height (76, 77): the whole sensor
        {3, 76, 1280, 1300},
        {3, 77, 1024, 1300},
        {3, 76, 1600, 1600},
        {3, 77, 1200, 1600},
        {3, 76, 2048, 2040},
        {3, 77, 1536, 2040},
        {3, 76, 2592, 2590},
        {3, 77, 1944, 2590},

        // --- motion detection ---

        // --- iris and day/night ---
        // the SXGA and UXGA models count the reposition periods in units of 1/72 s
        {3, 99, 21600, 1300},
        {3, 101, 2160, 1300},
        {3, 99, 21600, 1600},
        {3, 101, 2160, 1600},

        // --- multi-sensor and small-camera ---

    };
    // the groups it shares with other families first, then its own rows
    static const std::vector<PowerOnRegister> table =
        withGroups({lowLightPowerOn(20), exposureWindowPowerOn(), irisDayNightPowerOn()}, rows);
    return table;
}

} // namespace camsim
