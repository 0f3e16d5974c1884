// Picture controls against the scripted register camera: encodings, ranges, pages, read-modify-write
// and the per-sensor registers of multi-sensor cameras, under both register protocols.
#include <gtest/gtest.h>

#include <vector>

#include "ParameterCase.h"
#include "support/ImageControlCases.h"

namespace {

using namespace tamvik::test;

class ImageControls : public ScriptedCaseTest {};

TEST_P(ImageControls, Case)
{
    run();
}

TAMVIK_SCRIPTED_CASES(ImageControls, imageControlCases());

class ImageControlsNewer : public RegisterCameraTest {};

// Gamma's read-back goes through the truncated pivot knot: of the exponents 1 to 100 these five
// come back as another value.
TEST_F(ImageControlsNewer, GammaReadBackDiffersForFiveExponents)
{
    useModel(cmQXGA, 65200);
    client.camera.reg120 = 64100;
    const std::pair<long, long> readBack[] = {{86, 85}, {91, 90}, {95, 94}, {98, 97}, {100, 101},
                                              {1, 1},   {60, 60}, {85, 85}, {99, 99}};
    for (const auto& [set, got] : readBack) {
        client.Gamma(set);
        EXPECT_EQ(client.Gamma(), got) << "gamma " << set;
    }
}

// The older registers of a roll also run on their own, with any nonzero angle as 180.
TEST_F(ImageControlsNewer, RollOldFirmwareTakesNonzeroAs180)
{
    useModel(cmQXGA_H264, 51000);
    client.RollOldFirmware(7);
    EXPECT_EQ(log(), (Log{"set 1.1=0", "set 4.32=49152"}));
}

// On multi-sensor cameras the per-sensor registers of the picture controls lie where a single-sensor
// camera keeps other parameters: red at 77 + s is the exposure window's height (77), the exposure
// mode (78), the camera time-out (79) and register 80; blue at 81 + s the black-white window (81 to
// 84). This is the camera's register map: each write touches its one register and nothing else.
TEST_F(ImageControlsNewer, MultiSensorColourRegistersMeetOtherParameters)
{
    useModel(cmMULTI_H264, 65200);
    for (int s = 0; s < 4; ++s) {
        client.MsNumberOfSensor(s + 1);
        client.Red(-10);
        client.Blue(10);
    }
    EXPECT_EQ(log(), (Log{"set 3.77=118", "set 3.81=138", "set 3.78=118", "set 3.82=138", "set 3.79=118",
                          "set 3.83=138", "set 3.80=118", "set 3.84=138"}));
}

} // namespace
