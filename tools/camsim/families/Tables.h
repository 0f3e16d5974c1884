// The power-on tables of the families, one source file each; familyPowerOn picks the camera's.
#pragma once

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

} // namespace camsim
