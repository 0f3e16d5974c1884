// The table of motion detection cases, run against the scripted camera and the emulated families.
#pragma once

#include <vector>

#include "parameters/ParameterCaseTypes.h"

namespace tamvik::test {

// Every case of the motion detection accessors; the main ones also run on the families.
std::vector<ParameterCase> motionDetectionCases();

} // namespace tamvik::test
