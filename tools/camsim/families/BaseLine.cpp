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
        // low-light mode 0 (registers 7, 11, 13), 5 short exposures in the low byte of register 37 (the
        // configuration's mains frequency goes into its high byte)
        {3, 7, 8},
        {3, 11, 1},
        {3, 13, 20},
        {3, 37, 5},
        // exposure mode 1 (78) and the exposure window over the whole sensor (74 to 77: left, top,
        // width, height)
        {3, 78, 1},
        {3, 74, 0},
        {3, 75, 0},
        {3, 76, 1280, 1300},
        {3, 77, 1024, 1300},
        {3, 76, 1600, 1600},
        {3, 77, 1200, 1600},
        {3, 76, 2048, 2040},
        {3, 77, 1536, 2040},
        {3, 76, 2592, 2590},
        {3, 77, 1944, 2590},

        // --- motion detection ---

        // --- iris and day/night ---
        // iris off (81 = 0), speed 16, gain 64, reposition steps 4 and 2 (codes 6 and 3), periods of
        // 300 and 30 seconds (register units of 1/60 s, 1/72 s on the SXGA and UXGA models); day/night
        // mode 0 (64), night trigger 128 (62), day trigger 2 (63)
        {3, 84, 16},
        {3, 83, 64},
        {3, 96, 6},
        {3, 97, 3},
        {3, 99, 18000},
        {3, 101, 1800},
        {3, 99, 21600, 1300},
        {3, 101, 2160, 1300},
        {3, 99, 21600, 1600},
        {3, 101, 2160, 1600},
        {3, 64, 0},
        {3, 62, 128},
        {3, 63, 2},

        // --- multi-sensor and small-camera ---

    };
    return table;
}

} // namespace camsim
