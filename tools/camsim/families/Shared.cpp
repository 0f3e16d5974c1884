// Power-on rows that several families share: each family's table names the groups it has.
#include "families/Tables.h"

namespace camsim {

std::vector<PowerOnRegister> withGroups(std::initializer_list<std::vector<PowerOnRegister>> groups,
                                        const std::vector<PowerOnRegister>& own)
{
    std::vector<PowerOnRegister> table;
    for (const auto& group : groups)
        table.insert(table.end(), group.begin(), group.end());
    table.insert(table.end(), own.begin(), own.end());
    return table;
}

std::vector<PowerOnRegister> lowLightPowerOn(std::uint16_t third)
{
    // low-light mode 0 (registers 7, 11, 13), 5 short exposures in the low byte of register 37 (the
    // configuration's mains frequency goes into its high byte)
    return {{3, 7, 8}, {3, 11, 1}, {3, 13, third}, {3, 37, 5}};
}

std::vector<PowerOnRegister> exposureWindowPowerOn()
{
    // exposure mode 1 (78) and the exposure window from the sensor's corner (74, 75: left, top)
    return {{3, 78, 1}, {3, 74, 0}, {3, 75, 0}};
}

std::vector<PowerOnRegister> irisDayNightPowerOn()
{
    // iris off (81 = 0), speed 16, gain 64, reposition steps 4 and 2 (codes 6 and 3), periods of
    // 300 and 30 seconds in register units of 1/60 s; day/night mode 0 (64), night trigger 128 (62),
    // day trigger 2 (63)
    return {
        {3, 84, 16},    {3, 83, 64}, {3, 96, 6},   {3, 97, 3}, {3, 99, 18000},
        {3, 101, 1800}, {3, 64, 0},  {3, 62, 128}, {3, 63, 2},
    };
}

} // namespace camsim
