// Power-on registers of the base line's H.264 models: 1305, 1315, 1605, 2045, 2595.
#include "families/Tables.h"

namespace camsim {

PowerOnTable h264PowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> rows = {
        // --- geometry window, image size and quality ---

        // --- image controls ---
        // the UXGA sensor's older firmware keeps the second roll pair: upright is 0x1105
        {4, 32, 0x1105, 1605},

        // --- exposure, lighting and flicker ---
        {3, 13, 50, 1315}, // the low-light group of the HD and HIRES models
        // the exposure window's width and height (76, 77): the whole sensor
        {3, 76, 1280, 1305},
        {3, 77, 1024, 1305},
        {3, 76, 1280, 1315},
        {3, 77, 1024, 1315},
        {3, 76, 1600, 1605},
        {3, 77, 1184, 1605},
        {3, 76, 2048, 2045},
        {3, 77, 1536, 2045},
        {3, 76, 2592, 2595},
        {3, 77, 1944, 2595},

        // --- motion detection ---

        // --- iris and day/night ---
        // the SXGA and UXGA models count the reposition periods in units of 1/72 s
        {3, 99, 21600, 1305},
        {3, 101, 2160, 1305},
        {3, 99, 21600, 1605},
        {3, 101, 2160, 1605},

        // --- multi-sensor and small-camera ---

    };
    // the groups it shares with other families first, then its own rows
    static const std::vector<PowerOnRegister> table =
        withGroups({lowLightPowerOn(20), exposureWindowPowerOn(), irisDayNightPowerOn()}, rows);
    return table;
}

} // namespace camsim
