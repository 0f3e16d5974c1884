// Picture controls on every emulated model family that offers them: the main cases of the table,
// with the emulator's requests and registers read afterwards.
#include <gtest/gtest.h>

#include "FamilyCases.h"
#include "ImageControlCases.h"

namespace {

using namespace tamvik::test;

class ImageControlsOnFamilies : public FamilyCasesTest {};

TEST_F(ImageControlsOnFamilies, MainCases)
{
    run(imageControlCases(), {ImageControlAccessors()});
}

} // namespace
