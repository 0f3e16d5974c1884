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
    run(imageControlCases());
}

// What a fresh emulated camera of every family reads, as the emulator's power-on tables write it
// (the registers of one sensor, the same for each sensor of a multi-sensor camera, and the older
// firmware's codes of the same values): brightness 0, auto exposition on, saturation 100, sharpness
// 2, red and blue balance 0, illumination 0, the picture upright, gamma 60, the privacy mask off; the
// binning that only the high-resolution camera offers on by night and off by day and for 1080p.
bool isPowerOnValue(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpAUTO_EXPOSITION:
    case cpBIN_NIGHT:
        return v == 1;
    case cpSATURATION:
        return v == 100;
    case cpSHARPNESS:
        return v == 2;
    case cpGAMMA:
        return v == 60;
    default: // brightness, colour balance, illumination, roll, binning by day and 1080p, privacy mask
        return v == 0;
    }
}

// Fresh cameras of every family answer each picture control they offer with its power-on value, on
// the current firmware and on the older ones whose encodings differ (before 50412: roll pairs, page
// 2 saturation codes, page 1 sharpness; up to 51718 the roll of register 17).
TEST_F(ImageControlsOnFamilies, FreshCamerasAnswerEveryGetter)
{
    for (std::uint32_t firmware : {kFamilyFirmware, 51000u, 50000u}) {
        SCOPED_TRACE("firmware " + std::to_string(firmware));
        identifyFamilies(firmware);
        checkPowerOn({ParameterGroup::ImageControl}, isPowerOnValue);
    }
}

} // namespace
