// Power-on registers of the multi-sensor models: 8000, 8005, 8080, 8085.
#include "families/Tables.h"

namespace camsim {

PowerOnTable multiSensorPowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---
        // the quality index of the full, half and zoom pictures (237 to 239), as register 107's
        {3, 237, 10},
        {3, 238, 10},
        {3, 239, 10},

        // --- image controls ---
        // Per-sensor registers, base + s for the sensors 0 to 3: auto exposition on (1 to 4 = 15),
        // saturation 100 (code 5 in 41 to 44), sharpness 2 (45 to 48), red and blue balance 0 (77 to 80
        // and 81 to 84 = 128; 77 and 78 are the exposure window's height and the exposure mode too,
        // which read 128 and 0 from them), brightness 0 (132 to 135 = 100); one gamma 60 curve for all
        // sensors in page 6 registers 105 to 115. Illumination (53 to 56), roll (236) and the privacy
        // mask (page 6 register 144) power on at 0.
        {3, 1, 15},
        {3, 2, 15},
        {3, 3, 15},
        {3, 4, 15},
        {3, 41, 5},
        {3, 42, 5},
        {3, 43, 5},
        {3, 44, 5},
        {3, 45, 2},
        {3, 46, 2},
        {3, 47, 2},
        {3, 48, 2},
        {3, 77, 128},
        {3, 78, 128},
        {3, 79, 128},
        {3, 80, 128},
        {3, 81, 128},
        {3, 82, 128},
        {3, 83, 128},
        {3, 84, 128},
        {3, 132, 100},
        {3, 133, 100},
        {3, 134, 100},
        {3, 135, 100},
        {6, 105, 0},
        {6, 106, 9},
        {6, 107, 17},
        {6, 108, 34},
        {6, 109, 68},
        {6, 110, 113},
        {6, 111, 149},
        {6, 112, 179},
        {6, 113, 207},
        {6, 114, 232},
        {6, 115, 255},

        // --- exposure, lighting and flicker ---
        // each sensor's low-light mode 0 (17 + s, 29 + s, 37 + s) and 5 short exposures in the low byte
        // of 241 + s; the exposure window across the sensor (74 to 76; its height, 77, is sensor 0's red
        // balance above, and the exposure mode, 78, sensor 1's, which reads 0)
        {3, 17, 8},
        {3, 18, 8},
        {3, 19, 8},
        {3, 20, 8},
        {3, 29, 1},
        {3, 30, 1},
        {3, 31, 1},
        {3, 32, 1},
        {3, 37, 20},
        {3, 38, 20},
        {3, 39, 20},
        {3, 40, 20},
        {3, 241, 5},
        {3, 242, 5},
        {3, 243, 5},
        {3, 244, 5},
        {3, 74, 0},
        {3, 75, 0},
        {3, 76, 1600},

        // --- motion detection ---
        // Each sensor's control (56 + s), zones (60 + s) and thresholds (64 + s) on page 6, as the
        // single-sensor cameras' page 3 registers 109 to 111; the zone masks power on clear.
        {6, 56, 0x0400},
        {6, 57, 0x0400},
        {6, 58, 0x0400},
        {6, 59, 0x0400},
        {6, 60, 0x0440},
        {6, 61, 0x0440},
        {6, 62, 0x0440},
        {6, 63, 0x0440},
        {6, 64, 0x8014},
        {6, 65, 0x8014},
        {6, 66, 0x8014},
        {6, 67, 0x8014},

        // --- iris and day/night ---
        // day/night on page 6 for the cameras that have it: mode 0 (129) and day trigger 2 (128); the
        // night trigger's register, 127, is the page register, which no power-on row may name
        {6, 129, 0},
        {6, 128, 2},

        // --- multi-sensor and small-camera ---
        // All four channels on and at full resolution (208, 209 = 0x0F), no zoom window and no one
        // shot (210, 211), quad mode on (240 = 1); each sensor's bit rate 4000 at full resolution and
        // 2000 at half (page 6 registers 96 to 99 and 100 to 103, which the H.264 models read);
        // brightness and colour equalisation on (page 6 register 121 = 3).
        {3, 208, 0x0F},
        {3, 209, 0x0F},
        {3, 240, 1},
        {6, 96, 4000},
        {6, 97, 4000},
        {6, 98, 4000},
        {6, 99, 4000},
        {6, 100, 2000},
        {6, 101, 2000},
        {6, 102, 2000},
        {6, 103, 2000},
        {6, 121, 0x03},

    };
    return table;
}

} // namespace camsim
