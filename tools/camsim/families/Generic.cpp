// Power-on registers of the generic model 1000 and of any model code the emulator does not know.
#include "families/Tables.h"

namespace camsim {

PowerOnTable genericPowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> rows = {
        // --- geometry window, image size and quality ---

        // --- image controls ---
        // the generic camera's older firmware keeps the second roll pair: upright is 0x1105
        {4, 32, 0x1105},

        // --- exposure, lighting and flicker ---

        // --- motion detection ---

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    // the groups it shares with other families first, then its own rows
    static const std::vector<PowerOnRegister> table = withGroups({lowLightPowerOn(20)}, rows);
    return table;
}

} // namespace camsim
