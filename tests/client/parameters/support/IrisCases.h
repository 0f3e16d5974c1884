// The table of iris and day/night cases, run against the scripted camera and the emulated families.
#pragma once

#include <vector>

#include "parameters/ParameterCaseTypes.h"

namespace tamvik::test::iris {

// Every case of the iris and day/night accessors; the main ones also run on the families.
std::vector<ParameterCase> irisCases();

} // namespace tamvik::test::iris
