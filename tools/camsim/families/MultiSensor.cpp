// Power-on registers of the multi-sensor models: 8000, 8005, 8080, 8085.
#include "families/Tables.h"

namespace camsim {

PowerOnTable multiSensorPowerOn()
{
    // {page, register, value} for every model of the family, {page, register, value, model} for one.
    static const std::vector<PowerOnRegister> table = {
        // --- geometry window, image size and quality ---

        // --- image controls ---

        // --- exposure, lighting and flicker ---

        // --- motion detection ---
        // Each sensor's control (56 + s), zones (60 + s) and thresholds (64 + s) on page 6, as the
        // single-sensor cameras' page 3 registers 109 to 111; the zone masks power on clear.
        {6, 56, 0x0400}, {6, 57, 0x0400}, {6, 58, 0x0400}, {6, 59, 0x0400}, {6, 60, 0x0440}, {6, 61, 0x0440},
        {6, 62, 0x0440}, {6, 63, 0x0440}, {6, 64, 0x8014}, {6, 65, 0x8014}, {6, 66, 0x8014}, {6, 67, 0x8014},

        // --- iris and day/night ---

        // --- multi-sensor and small-camera ---

    };
    return table;
}

} // namespace camsim
