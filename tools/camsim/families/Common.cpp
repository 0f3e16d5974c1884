// Power-on registers that every family shares (the family tables follow and may override them).
#include "families/Tables.h"

namespace camsim {

PowerOnTable commonPowerOn()
{
    // {page, register, value}.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---

        // --- image controls ---
        // The single-sensor registers (the multi-sensor table has its own): brightness 0 (2 = 100),
        // auto exposition on (bits 0 and 3 of 1), saturation 100 (code 5 in 15; the older firmware's
        // code 69 in page 2 register 15), sharpness 2 (16; older firmware page 1 register 2 = 114),
        // red and blue balance 0 (68, 69 = 128), the roll pair of an upright picture for the older
        // firmware (page 4 register 32 = 1, page 1 register 1 = 6) and the curve of gamma 60 in 160 to
        // 170. Illumination (38), roll (17), binning (187, 188) and the privacy mask (203) power on at 0.
        {3, 1, 0x09},
        {3, 2, 100},
        {3, 15, 5},
        {2, 15, 69},
        {3, 16, 2},
        {1, 2, 114},
        {3, 68, 128},
        {3, 69, 128},
        {4, 32, 0x0001},
        {1, 1, 6},
        {3, 160, 0},
        {3, 161, 9},
        {3, 162, 17},
        {3, 163, 34},
        {3, 164, 68},
        {3, 165, 113},
        {3, 166, 149},
        {3, 167, 179},
        {3, 168, 207},
        {3, 169, 232},
        {3, 170, 255},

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
