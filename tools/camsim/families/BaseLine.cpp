// Power-on registers of the base line: 1300, 1600, 2040, 2590.
#include "families/Tables.h"

namespace camsim {

PowerOnTable baseLinePowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---

        // --- image controls ---
        // the UXGA sensor's older firmware keeps the second roll pair: upright is 0x1105
        {4, 32, 0x1105, 1600},

        // --- exposure, lighting and flicker ---

        // --- motion detection ---

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    return table;
}

} // namespace camsim
