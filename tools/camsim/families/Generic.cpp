// Power-on registers of the generic model 1000 and of any model code the emulator does not know.
#include "families/Tables.h"

namespace camsim {

PowerOnTable genericPowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---

        // --- image controls ---
        // the generic camera's older firmware keeps the second roll pair: upright is 0x1105
        {4, 32, 0x1105},

        // --- exposure, lighting and flicker ---
        // low-light mode 0 (registers 7, 11, 13), 5 short exposures in the low byte of register 37 (the
        // configuration's mains frequency goes into its high byte)
        {3, 7, 8},
        {3, 11, 1},
        {3, 13, 20},
        {3, 37, 5},

        // --- motion detection ---

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    return table;
}

} // namespace camsim
