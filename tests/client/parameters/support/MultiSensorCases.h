// The table of multi-sensor and mini-camera cases, run against the scripted camera and the emulated families.
#pragma once

#include <vector>

#include "parameters/ParameterCaseTypes.h"

namespace tamvik::test {

// Every case of the multi-sensor and mini-camera accessors; the main ones also run on the families.
std::vector<ParameterCase> multiSensorAndSmallCameraCases();

} // namespace tamvik::test
