// Iris and day/night parameters against the scripted register camera, in both protocols, and the
// refusal of parameter writes to the page register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "ParameterCase.h"
#include "ParameterGroups.h"
#include "support/IrisCases.h"

namespace {

using namespace tamvik::test;
using namespace tamvik::test::iris;

class IrisCases : public ScriptedCaseTest {};

TEST_P(IrisCases, Case)
{
    run({IrisAccessors()});
}

TAMVIK_SCRIPTED_CASES(IrisCases, irisCases());

class Iris : public RegisterCameraTest {};

// The reposition flag, bit 2 of register 81, which iris off clears with the enable bits.
TEST_F(Iris, RepositionFlagAndIrisOff)
{
    useModel(cmQXGA, 65200);
    camera.setReg(3, 81, 7);
    EXPECT_EQ(client.IrisReposEnable(), 4);
    client.IrisEnable(0);
    EXPECT_EQ(client.IrisReposEnable(), 0);
    EXPECT_EQ(log(), (Log{"get 3.81", "get 3.81", "set 3.81=0", "get 3.81"}));

    useModel(cmMULTI, 65200);
    EXPECT_EQ(raised<EVKNotSupported>([&] { client.IrisReposEnable(); }),
              "[SDK] IrisReposEnable() parameter is not supported");
}

// A multi-sensor camera has no iris: every iris setter and getter refuses with its own text before
// anything is sent.
TEST_F(Iris, EveryIrisAccessorRefusesAMultiSensorCameraInItsOwnWords)
{
    useModel(cmMULTI_ALT_H264, 65200);
    const struct {
        CAMERA_PARAMETER parameter;
        const char* setter;
        const char* getter;
    } refusals[] = {
        {cpIRIS_ENABLED, "[SDK] camera 8085 does not support IrisEnable(9)",
         "[SDK] IrisEnable() parameter is not supported"},
        {cpIRIS_SPEED, "[SDK] camera 8085 does not support IrisSpeed(9)",
         "[SDK] IrisSpeed() parameter is not supported"},
        {cpIRIS_GAIN, "[SDK] camera 8085 does not support IrisGain(9)",
         "[SDK] IrisGain() parameter is not supported"},
        {cpIRIS_REPOSITION_F_STOPS, "[SDK] camera 8085 does not support IrisReposFStops(9)",
         "[SDK] IrisReposFStops() parameter is not supported"},
        {cpIRIS_REPOSITION_F_STOPS_MIN, "[SDK] camera 8085 does not support IrisReposFStopsMin(9)",
         "[SDK] IrisReposFStopsMin() parameter is not supported"},
        {cpIRIS_REPOSITION_PERIOD, "[SDK] camera 8085 does not support IrisReposPeriod(9)",
         "[SDK] IrisReposPeriod() parameter is not supported"},
        {cpIRIS_REPOSITION_STABLE_PERIOD, "[SDK] camera 8085 does not support IrisReposStabPeriod(9)",
         "[SDK] IrisReposStabPeriod() parameter is not supported"},
    };
    for (const auto& r : refusals) {
        const auto& a = accessorOf({IrisAccessors()}, r.parameter);
        EXPECT_EQ(raised<EVKNotSupported>([&] { (client.*a.setter)(9); }), r.setter);
        EXPECT_EQ(raised<EVKNotSupported>([&] { (client.*a.getter)(); }), r.getter);
    }
    EXPECT_TRUE(log().empty());
}

// F(1..15) and its inverse D for every step.
TEST_F(Iris, EveryRepositionStepAndItsInverse)
{
    useModel(cmUXGA, 65200);
    const std::uint16_t codes[] = {2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64, 91, 128, 181, 255};
    for (long x = 1; x <= 15; ++x) {
        client.IrisReposFStops(x);
        EXPECT_EQ(camera.reg(3, 96), codes[x - 1]) << x;
        EXPECT_EQ(client.IrisReposFStops(), x);
        client.IrisReposFStopsMin(x);
        EXPECT_EQ(camera.reg(3, 97), codes[x - 1]) << x;
        EXPECT_EQ(client.IrisReposFStopsMin(), x);
    }
}

// The compact pair's trigger encoding 8 * 2^(x / 2) and its inverse for every step.
TEST_F(Iris, EveryCompactTriggerStepAndItsInverse)
{
    useModel(cmQXGA_COMPACT, 61000);
    const std::uint16_t codes[] = {8,   11,  16,  23,  32,   45,   64,   91,   128, 181,
                                   256, 362, 512, 724, 1024, 1448, 2048, 2896, 4096};
    for (long x = 0; x <= 18; ++x) {
        client.DayNightTriggerNight(x);
        EXPECT_EQ(camera.reg(3, 85), codes[x]) << x;
        EXPECT_EQ(client.DayNightTriggerNight(), x);
        if (x <= 6) {
            client.DayNightTriggerDay(x);
            EXPECT_EQ(camera.reg(3, 96), codes[x]) << x;
            EXPECT_EQ(client.DayNightTriggerDay(), x);
        }
    }
}

TEST(ParameterGroups, IrisListsItsTenParameters)
{
    const auto accessors = IrisAccessors();
    ASSERT_EQ(accessors.size(), 10u);
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        EXPECT_EQ(accessors[i].parameter, cpIRIS_ENABLED + i) << "14 to 23 in order";
        EXPECT_NE(accessors[i].setter, nullptr);
        EXPECT_NE(accessors[i].getter, nullptr);
    }
}

} // namespace
