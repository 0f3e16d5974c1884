// The table of picture control cases, run against the scripted camera and the emulated families.
#pragma once

#include <vector>

#include "parameters/ParameterCaseTypes.h"

namespace tamvik::test {

// Every case of the picture control accessors; the main ones also run on the families.
std::vector<ParameterCase> imageControlCases();

} // namespace tamvik::test
