// The power-on tables of the families, one source file each; familyPowerOn picks the camera's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "PowerOn.h"

namespace camsim {

PowerOnTable genericPowerOn();
PowerOnTable baseLinePowerOn();
PowerOnTable h264PowerOn();
PowerOnTable hdPowerOn();
PowerOnTable hiResPowerOn();
PowerOnTable compactPowerOn();
PowerOnTable multiSensorPowerOn();

// A family's table: the rows of the groups it shares with other families (families/Shared.cpp),
// then its own rows, so that a model row of its own follows a group's row for the same register.
std::vector<PowerOnRegister> withGroups(std::initializer_list<std::vector<PowerOnRegister>> groups,
                                        const std::vector<PowerOnRegister>& own);

// The groups. Low-light mode 0 with register 13's value of the family, and 5 short exposures.
std::vector<PowerOnRegister> lowLightPowerOn(std::uint16_t third);
// Exposure mode 1 and the window's left and top at 0; its width and height are the family's sensor.
std::vector<PowerOnRegister> exposureWindowPowerOn();
// The iris off with its speed, gain, reposition steps and periods, and day/night on page 3.
std::vector<PowerOnRegister> irisDayNightPowerOn();

} // namespace camsim
