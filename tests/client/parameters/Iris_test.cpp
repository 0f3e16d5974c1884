// Iris and day/night parameters against the scripted register camera, in both protocols, and the
// refusal of parameter writes to the page register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "ParameterCase.h"
#include "support/IrisCases.h"

namespace {

using namespace tamvik::test;
using namespace tamvik::test::iris;

class IrisCases : public ScriptedCaseTest {};

TEST_P(IrisCases, Case)
{
    run();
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
        const auto a = accessorOf(client, r.parameter);
        EXPECT_EQ(raised<EVKNotSupported>([&] { (client.*a.setter)(9); }), r.setter);
        EXPECT_EQ(raised<EVKNotSupported>([&] { (client.*a.getter)(); }), r.getter);
    }
    EXPECT_TRUE(log().empty());
}

// Only a multi-sensor camera has no iris. The compact pair keeps its black-and-white window (left 81,
// width 83, height 84) from the enable, gain and speed setters and takes the reposition setters
// (96 to 101); every other model, the generic code among them, takes every iris setter. Each
// setter's write as its encoding gives it: on with register 81 read as 0 is 7, speed 10, gain 100,
// 3 steps 2^2 = 4, 1 second 72 (1440 units per 20 s on the SXGA and UXGA pairs) or else 60.
TEST_F(Iris, EverySetterOnEverySingleSensorModel)
{
    const std::uint32_t models[] = {cmGENERIC,    cmSXGA,       cmSXGA_H264,    cmSXGA_H264_R,      cmUXGA,
                                    cmUXGA_H264,  cmHD_H264,    cmQXGA,         cmQXGA_H264,        cmQSXGA,
                                    cmQSXGA_H264, cmHIRES_H264, cmQXGA_COMPACT, cmQXGA_COMPACT_H264};
    const struct {
        CAMERA_PARAMETER parameter;
        const char* name;
        long value;
        int reg;
        bool blackWhiteWindow; // the compact pair's
    } setters[] = {
        {cpIRIS_ENABLED, "IrisEnable", 1, 81, true},
        {cpIRIS_SPEED, "IrisSpeed", 10, 84, true},
        {cpIRIS_GAIN, "IrisGain", 100, 83, true},
        {cpIRIS_REPOSITION_F_STOPS, "IrisReposFStops", 3, 96, false},
        {cpIRIS_REPOSITION_F_STOPS_MIN, "IrisReposFStopsMin", 3, 97, false},
        {cpIRIS_REPOSITION_PERIOD, "IrisReposPeriod", 1, 99, false},
        {cpIRIS_REPOSITION_STABLE_PERIOD, "IrisReposStabPeriod", 1, 101, false},
    };
    for (const std::uint32_t model : models) {
        const bool compact = model == cmQXGA_COMPACT || model == cmQXGA_COMPACT_H264;
        const bool fine = model == cmSXGA || model == cmSXGA_H264 || model == cmUXGA || model == cmUXGA_H264;
        useModel(model, 65200);
        for (const auto& s : setters) {
            SCOPED_TRACE(std::to_string(model) + " " + s.name);
            camera.setReg(3, s.reg, 0);
            camera.clearLog();
            const auto a = accessorOf(client, s.parameter);
            if (compact && s.blackWhiteWindow) {
                EXPECT_EQ(raised<EVKNotSupported>([&] { (client.*a.setter)(s.value); }),
                          "[SDK] camera " + std::to_string(model) + " does not support " + s.name + "(" +
                              std::to_string(s.value) + ")");
                EXPECT_TRUE(log().empty());
                continue;
            }
            const long written = s.parameter == cpIRIS_ENABLED ? 7
                                 : s.reg == 96 || s.reg == 97  ? 4
                                 : s.reg == 99 || s.reg == 101 ? (fine ? 72 : 60)
                                                               : s.value;
            const std::string write = "set 3." + std::to_string(s.reg) + "=" + std::to_string(written);
            EXPECT_EQ(raised<EVKException>([&] { (client.*a.setter)(s.value); }), kNoException);
            const Log expected = s.parameter == cpIRIS_ENABLED ? Log{"get 3.81", write} : Log{write};
            EXPECT_EQ(log(), expected);
        }
    }
}

// The accessor map by number still refuses an iris parameter that the capability tables do not
// offer the model, before anything is sent.
TEST_F(Iris, ParameterByNumberRefusesWhatTheModelDoesNotOffer)
{
    useModel(cmGENERIC, 65200);
    EXPECT_EQ(raised<EVKNotSupported>([&] { client.Parameter(cpIRIS_GAIN, 100); }),
              "[SDK] Parameter() camera 1000 ver 65200 does not support SET property cpIRIS_GAIN value 100, "
              "reason(0,0,0x0)");
    useModel(cmQXGA_COMPACT, 65200);
    EXPECT_EQ(
        raised<EVKNotSupported>([&] { client.Parameter(cpIRIS_REPOSITION_F_STOPS, 3); }),
        "[SDK] Parameter() camera 2060 ver 65200 does not support SET property cpIRIS_REPOSITION_F_STOPS "
        "value 3, reason(0,0,0x0)");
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

} // namespace
