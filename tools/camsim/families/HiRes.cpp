// Power-on registers of the high-resolution H.264 model 3645.
#include "families/Tables.h"

namespace camsim {

PowerOnTable hiResPowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---

        // --- image controls ---
        // binning by night on, by day and for 1080p off
        {3, 187, 0x02},

        // --- exposure, lighting and flicker ---

        // --- motion detection ---

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    return table;
}

} // namespace camsim
