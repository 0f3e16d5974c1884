// Power-on registers of the HD H.264 model 1935.
#include "families/Tables.h"

namespace camsim {

PowerOnTable hdPowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> rows = {
        // --- geometry window, image size and quality ---

        // --- image controls ---

        // --- exposure, lighting and flicker ---
        // the exposure window's width and height (76, 77): the whole sensor
        {3, 76, 1920},
        {3, 77, 1096},

        // --- motion detection ---

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    // the groups it shares with other families first, then its own rows
    static const std::vector<PowerOnRegister> table =
        withGroups({lowLightPowerOn(50), exposureWindowPowerOn(), irisDayNightPowerOn()}, rows);
    return table;
}

} // namespace camsim
