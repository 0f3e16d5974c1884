// Picture controls on every emulated model family that offers them: the main cases of the table,
// with the emulator's requests and registers read afterwards.
#include <gtest/gtest.h>

#include "FamilyCases.h"
#include "support/ImageControlCases.h"

namespace {

using namespace tamvik::test;

class ImageControlsOnFamilies : public FamilyCasesTest {};

TEST_F(ImageControlsOnFamilies, MainCases)
{
    run(imageControlCases(), {ImageControlAccessors()});
}

// A picture control value that its accessor accepts (so a setter could write it back).
bool validPictureControl(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpBRIGHTNESS:
        return v >= -99 && v <= 99;
    case cpSATURATION:
        return v == 0 || v == 25 || v == 37 || v == 50 || v == 75 || v == 100 || v == 125;
    case cpSHARPNESS:
        return v >= 0 && v <= 4;
    case cpBLUE:
    case cpRED:
        return v >= -10 && v <= 10;
    case cpILLUMINATION:
        return v >= 0 && v <= 3;
    case cpROLL:
        return v == 0 || v == 180;
    case cpGAMMA:
        return v >= 1 && v <= 100;
    case cpPRIVACY_MASK_ENABLED:
        return v >= 0 && v <= 65535;
    default: // the switches
        return v == 0 || v == 1;
    }
}

// Fresh cameras of every family answer each picture control they offer, on the current firmware and
// on the older ones whose encodings differ (before 50412: roll pairs, page 2 saturation codes, page
// 1 sharpness; up to 51718 the roll of register 17).
TEST_F(ImageControlsOnFamilies, FreshCamerasAnswerEveryGetter)
{
    for (std::uint32_t firmware : {kFamilyFirmware, 51000u, 50000u}) {
        SCOPED_TRACE("firmware " + std::to_string(firmware));
        identifyFamilies(firmware);
        checkPowerOn({ImageControlAccessors()}, validPictureControl);
    }
}

} // namespace
