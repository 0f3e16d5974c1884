// Power-on registers that every family shares (the family tables follow and may override them).
#include "families/Tables.h"

namespace camsim {

PowerOnTable commonPowerOn()
{
    // {page, register, value}.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---

        // --- image controls ---

        // --- exposure, lighting and flicker ---

        // --- motion detection ---
        // Single-sensor cameras keep the packed registers on page 3 (multi-sensor ones on page 6):
        // control off in the standard mode with detail 4, 64 zones of size 4, level threshold 20
        // and sensitivity 128. Both zone masks power on clear.
        {3, 109, 0x0400},
        {3, 110, 0x0440},
        {3, 111, 0x8014},

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    return table;
}

} // namespace camsim
