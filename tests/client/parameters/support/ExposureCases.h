// The table of exposure and lighting cases, run against the scripted camera and the emulated families.
#pragma once

#include <vector>

#include "parameters/ParameterCaseTypes.h"

namespace tamvik::test::exposure {

// Every case of the exposure, lighting and flicker accessors; the main ones also run on the families.
std::vector<ParameterCase> exposureCases();

} // namespace tamvik::test::exposure
