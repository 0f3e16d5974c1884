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

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    return table;
}

} // namespace camsim
