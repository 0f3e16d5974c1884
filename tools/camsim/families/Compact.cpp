// Power-on registers of the compact pair: 2060 and its H.264 model 2065.
#include "families/Tables.h"

namespace camsim {

PowerOnTable compactPowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---
        // the black-white window: the whole of its 1280 x 1024 bound (81 to 84: left, top, width, height)
        {3, 81, 0},
        {3, 82, 0},
        {3, 83, 1280},
        {3, 84, 1024},

        // --- image controls ---

        // --- exposure, lighting and flicker ---
        // low-light mode 0 (registers 7, 90, 11, 89), 5 short exposures in the low byte of register 37
        {3, 7, 8},
        {3, 90, 8},
        {3, 11, 1},
        {3, 89, 1},
        {3, 37, 5},

        // --- motion detection ---

        // --- iris and day/night ---
        // day/night mode 0 (80), night trigger step 10 (85 = 8 * 2^5), day trigger step 4 (96 = 32)
        {3, 80, 0},
        {3, 85, 256},
        {3, 96, 32},

        // --- multi-sensor and small-camera ---
        // the H.264 model's bit rate, 4000 at full and 2000 at half resolution (page 6 registers 96
        // and 100, inside the extended motion matrix's registers 64 to 127 of the same page)
        {6, 96, 4000, 2065},
        {6, 100, 2000, 2065},

    };
    return table;
}

} // namespace camsim
