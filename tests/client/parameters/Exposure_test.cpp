// Exposure, lighting and flicker parameters against the scripted register camera, in both protocols.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "KestroClientInherit1.h"
#include "ParameterCase.h"
#include "ParameterGroups.h"

namespace {

using namespace tamvik::test;
using K = KestroClient;

constexpr long k2To32 = 1L << 32;

Log cat(std::initializer_list<Log> parts)
{
    Log out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The low-light getter's reads, which the lighting setter begins with.
const Log kLowLightReads = {"set 127=3", "get 3.7", "get 3.11", "get 3.13"};
const Log kCompactLowLightReads = {"set 127=3", "get 3.7", "get 3.90", "get 3.11", "get 3.89"};
Log multiLowLightReads(int s)
{
    return {"set 127=3", "get 3." + std::to_string(17 + s), "get 3." + std::to_string(29 + s),
            "get 3." + std::to_string(37 + s)};
}
// The exposure-product limit that ends the lighting setter on cmUXGA.
const Log kLimitReads = {"set 127=3", "get 3.4", "get 3.7"};

// A camera with the cached widths and lighting fix that the lighting setter computes from.
CaseCamera widths(std::uint32_t model, std::int32_t sensor, std::int32_t blackWhite = 0, std::int32_t fix = 0)
{
    CaseCamera c{model, 65200};
    c.sensorWidth = sensor;
    c.blackWhiteWidth = blackWhite;
    c.lightingFix = fix;
    return c;
}

// A camera whose cached mains frequency the re-applying setters take.
CaseCamera cachedHz(std::uint32_t model, std::int32_t hz, std::int32_t sensor = 1600, std::int32_t index = 0)
{
    CaseCamera c{model, 65200, index};
    c.lighting = hz;
    c.sensorWidth = sensor;
    return c;
}

constexpr CaseCamera at(std::uint32_t model)
{
    return {model, 65200};
}

const char* const kNotFiftyOrSixty = "lighting must be 50 or 60";
const char* const kLowLightRefusal = "LowLightMode input value is not valid";
const char* const kLeftRefusal = "0 <= cpEXPOSURE_WINDOW_LEFT <= max_width - cpEXPOSURE_WINDOW_WIDTH";
const char* const kExposureModeRefusal = "0 <= cpEXPOSURE_MODE <= 2";
const char* const kShortRefusal = "[SDK] ShortExposures() 1 <= x <= 80";

std::vector<ParameterCase> exposureCases()
{
    return {
        // cpLIGHTING
        {"Lighting55",
         cpLIGHTING,
         at(cmUXGA),
         {},
         set(55),
         {},
         outOfRange(kNotFiftyOrSixty),
         "[KestroClient] Lighting.0"},
        {"LightingBeyond32Bits",
         cpLIGHTING,
         at(cmUXGA),
         {},
         set(k2To32 + 50),
         {},
         outOfRange(kNotFiftyOrSixty)},
        {"LightingUxga50Hz",
         cpLIGHTING,
         widths(cmUXGA, 1600),
         {{3, 7, 8}, {3, 11, 1}, {3, 13, 20}, {3, 37, 0x3C14}},
         set(50),
         cat({kLowLightReads, {"set 127=3", "set 3.4=285", "get 3.37", "set 3.37=12820"}, kLimitReads}),
         {},
         nullptr,
         true},
        {"LightingUxga60Hz",
         cpLIGHTING,
         widths(cmUXGA, 1600),
         {{3, 7, 8}, {3, 11, 1}, {3, 13, 20}, {3, 37, 0x3214}},
         set(60),
         cat({kLowLightReads, {"set 127=3", "set 3.4=237", "get 3.37", "set 3.37=15380"}, kLimitReads}),
         {},
         nullptr,
         true},
        // 285 * 60 reaches 16384: register 7 becomes 16383 / 285
        {"LightingUxgaLimitsTheExposureProduct",
         cpLIGHTING,
         widths(cmUXGA, 1600),
         {{3, 7, 60}},
         set(50),
         cat({kLowLightReads,
              {"set 127=3", "set 3.4=285", "get 3.37", "set 3.37=12800"},
              kLimitReads,
              {"set 3.7=57"}}),
         {},
         nullptr,
         true},
        {"LightingUxgaH264HasNoProductLimit",
         cpLIGHTING,
         widths(cmUXGA_H264, 1600),
         {{3, 7, 60}},
         set(50),
         cat({kLowLightReads, {"set 127=3", "set 3.4=285", "get 3.37", "set 3.37=12800"}}),
         {},
         nullptr,
         true},
        {"LightingQsxga2592",
         cpLIGHTING,
         widths(cmQSXGA, 2592),
         {},
         set(50),
         cat({kLowLightReads, {"set 127=3", "set 3.4=248", "get 3.37", "set 3.37=12800"}}),
         {},
         nullptr,
         true},
        {"LightingQsxgaWithTheFix",
         cpLIGHTING,
         widths(cmQSXGA, 2592, 0, 1),
         {},
         set(50),
         cat({kLowLightReads, {"set 127=3", "set 3.4=232", "get 3.37", "set 3.37=12800"}})},
        // a fix flag kept from a cmQSXGA camera must not give 550000 / (1600 + 900) = 220
        {"LightingFixOfAnotherModelIsIgnored",
         cpLIGHTING,
         widths(cmUXGA, 1600, 0, 1),
         {},
         set(50),
         cat({kLowLightReads, {"set 127=3", "set 3.4=285", "get 3.37", "set 3.37=12800"}, kLimitReads})},
        {"LightingMode4With20ShortExposures",
         cpLIGHTING,
         widths(cmUXGA, 1600),
         {{3, 7, 1}, {3, 11, 1}, {3, 13, 20}, {3, 37, 0x3C14}},
         set(50),
         cat({kLowLightReads, {"set 127=3", "get 3.37", "set 3.4=570", "set 3.37=12820"}, kLimitReads}),
         {},
         nullptr,
         true},
        {"LightingMode4CountOfZeroBecomes10",
         cpLIGHTING,
         widths(cmUXGA, 1600),
         {{3, 7, 1}, {3, 11, 1}, {3, 13, 20}, {3, 37, 0x3C00}},
         set(50),
         cat({kLowLightReads, {"set 127=3", "get 3.37", "set 3.4=285", "set 3.37=12810"}, kLimitReads})},
        {"LightingMode4CountAbove80Becomes10",
         cpLIGHTING,
         widths(cmUXGA, 1600),
         {{3, 7, 1}, {3, 11, 1}, {3, 13, 20}, {3, 37, 0x3C51}},
         set(50),
         cat({kLowLightReads, {"set 127=3", "get 3.37", "set 3.4=285", "set 3.37=12810"}, kLimitReads})},
        {"LightingMode4MakesNoWidthCheck",
         cpLIGHTING,
         widths(cmUXGA, 31),
         {{3, 7, 1}, {3, 11, 1}, {3, 13, 20}},
         set(50),
         cat({kLowLightReads, {"set 127=3", "get 3.37", "set 3.4=1515", "set 3.37=12810"}, kLimitReads})},
        {"LightingWidth31",
         cpLIGHTING,
         widths(cmUXGA, 31),
         {},
         set(50),
         cat({kLowLightReads, {"set 127=3"}}),
         outOfRange("[SDK] Lighting() Lighting sensor width 31 incorrect")},
        {"LightingGenericHasNoFlickerRegisters",
         cpLIGHTING,
         widths(cmGENERIC, 1600),
         {},
         set(50),
         cat({kLowLightReads, {"set 127=3"}}),
         {},
         nullptr,
         true},
        {"LightingCompactUsesBothWidths",
         cpLIGHTING,
         widths(cmQXGA_COMPACT, 2048, 1024),
         {{3, 37, 0x3C07}},
         set(50),
         cat({kCompactLowLightReads,
              {"set 127=3", "set 3.4=223", "get 3.37", "set 3.37=12807", "set 3.88=426", "get 3.37",
               "set 3.37=12807"}}),
         {},
         nullptr,
         true},
        {"LightingMultiSensor2",
         cpLIGHTING,
         cachedHz(cmMULTI, 0, 1600, 2),
         {{3, 243, 0x3C03}},
         set(50),
         cat({multiLowLightReads(2), {"set 127=3", "set 3.7=273", "get 3.243", "set 3.243=12803"}}),
         {},
         nullptr,
         true},
        {"LightingMultiSensorMode4SelectsPage3Again",
         cpLIGHTING,
         cachedHz(cmMULTI_H264, 0, 1600, 1),
         {{3, 18, 1}, {3, 30, 1}, {3, 38, 20}, {3, 242, 0x3214}},
         set(50),
         cat({multiLowLightReads(1),
              {"set 127=3", "get 3.242", "set 3.6=546", "set 127=3", "set 3.242=12820"}})},
        // a negative width as long as the blank leaves no row length to divide by
        {"LightingMode4RowLengthZero",
         cpLIGHTING,
         cachedHz(cmMULTI, 0, -417),
         {{3, 17, 1}, {3, 29, 1}, {3, 37, 20}},
         set(50),
         cat({multiLowLightReads(0), {"set 127=3", "get 3.241"}}),
         outOfRange("[SDK] Lighting() Lighting sensor width -417 incorrect")},
        {"LightingGetter",
         cpLIGHTING,
         at(cmUXGA),
         {{3, 37, 0x3C05}},
         get(60),
         {"set 127=3", "get 3.37"},
         {},
         nullptr,
         true},
        {"LightingGetterMultiSensor3",
         cpLIGHTING,
         cachedHz(cmMULTI, 0, 0, 3),
         {{3, 244, 0x3200}},
         get(50),
         {"set 127=3", "get 3.244"}},

        // cpCAMERA_MODE
        {"LowLightMode3",
         cpCAMERA_MODE,
         at(cmUXGA),
         {},
         set(3),
         {},
         outOfRange(kLowLightRefusal),
         "[KestroClient] LowLightMode.0"},
        {"LowLightModeBeyond32Bits",
         cpCAMERA_MODE,
         at(cmUXGA),
         {},
         set(k2To32 + 2),
         {},
         outOfRange(kLowLightRefusal)},
        // with no cached frequency the lighting fails after the mode registers are written
        {"LowLightMode2Qsxga",
         cpCAMERA_MODE,
         at(cmQSXGA),
         {},
         set(2),
         {"set 127=3", "set 3.7=8", "set 3.11=2", "set 3.13=12"},
         outOfRange(kNotFiftyOrSixty)},
        {"LowLightMode2Hd",
         cpCAMERA_MODE,
         at(cmHD_H264),
         {},
         set(2),
         {"set 127=3", "set 3.7=8", "set 3.11=2", "set 3.13=50"},
         outOfRange(kNotFiftyOrSixty)},
        {"LowLightMode2Uxga",
         cpCAMERA_MODE,
         at(cmUXGA),
         {},
         set(2),
         {"set 127=3", "set 3.7=8", "set 3.11=2", "set 3.13=20"},
         outOfRange(kNotFiftyOrSixty)},
        {"LowLightMode1HiRes",
         cpCAMERA_MODE,
         at(cmHIRES_H264),
         {},
         set(1),
         {"set 127=3", "set 3.7=20", "set 3.11=4", "set 3.13=12"},
         outOfRange(kNotFiftyOrSixty)},
        {"LowLightMode5MultiSensor1",
         cpCAMERA_MODE,
         cachedHz(cmMULTI_ALT, 0, 0, 1),
         {},
         set(5),
         {"set 127=3", "set 3.18=50", "set 3.30=4", "set 3.38=5"},
         outOfRange(kNotFiftyOrSixty)},
        {"LowLightModeEndsWithTheLightingAtTheCachedFrequency",
         cpCAMERA_MODE,
         cachedHz(cmUXGA, 60),
         {{3, 37, 0x3214}},
         set(0),
         cat({{"set 127=3", "set 3.7=8", "set 3.11=1", "set 3.13=20"},
              kLowLightReads,
              {"set 127=3", "set 3.4=237", "get 3.37", "set 3.37=15380"},
              kLimitReads}),
         {},
         nullptr,
         true},
        // the compact pair's night trigger 20 (register 8192) is lowered to the mode's highest, 18
        {"LowLightModeCompactLowersTheNightTrigger",
         cpCAMERA_MODE,
         at(cmQXGA_COMPACT_H264),
         {{3, 85, 8192}},
         set(1),
         cat({{"set 127=3", "set 3.7=20", "set 3.90=20", "set 3.11=4", "set 3.89=2", "set 127=3", "get 3.85"},
              kCompactLowLightReads,
              {"set 127=3", "set 3.85=4096"}}),
         outOfRange(kNotFiftyOrSixty),
         nullptr,
         true},
        {"LowLightModeCompactNightTrigger18Stays",
         cpCAMERA_MODE,
         at(cmQXGA_COMPACT),
         {{3, 85, 4096}},
         set(4),
         {"set 127=3", "set 3.7=1", "set 3.90=1", "set 3.11=1", "set 3.89=1", "set 127=3", "get 3.85"},
         outOfRange(kNotFiftyOrSixty)},
        // a night-trigger register of 0 has no step: it lies below every highest step
        {"LowLightModeCompactNightTriggerRegister0",
         cpCAMERA_MODE,
         at(cmQXGA_COMPACT),
         {},
         set(5),
         {"set 127=3", "set 3.7=50", "set 3.90=50", "set 3.11=4", "set 3.89=4", "set 127=3", "get 3.85"},
         outOfRange(kNotFiftyOrSixty)},
        {"LowLightModeCompact50And20Is3",
         cpCAMERA_MODE,
         at(cmQXGA_COMPACT),
         {{3, 7, 50}, {3, 90, 20}, {3, 11, 4}, {3, 89, 4}},
         get(3),
         kCompactLowLightReads},
        {"LowLightModeSxgaH264R8And2And12Is2",
         cpCAMERA_MODE,
         at(cmSXGA_H264_R),
         {{3, 7, 8}, {3, 11, 2}, {3, 13, 12}},
         get(2),
         kLowLightReads},
        {"LowLightModeHd8And2And12Is3",
         cpCAMERA_MODE,
         at(cmHD_H264),
         {{3, 7, 8}, {3, 11, 2}, {3, 13, 12}},
         get(3),
         kLowLightReads},
        {"LowLightModeQsxga8And2And20Is2",
         cpCAMERA_MODE,
         at(cmQSXGA),
         {{3, 7, 8}, {3, 11, 2}, {3, 13, 20}},
         get(2),
         kLowLightReads,
         {},
         nullptr,
         true},
        {"LowLightModeHiRes20And4And5Is1",
         cpCAMERA_MODE,
         at(cmHIRES_H264),
         {{3, 7, 20}, {3, 11, 4}, {3, 13, 5}},
         get(1),
         kLowLightReads},

        // cpEXPOSURE_MODE
        {"ExposureMode0IsWrittenAs1",
         cpEXPOSURE_MODE,
         at(cmQXGA),
         {},
         set(0),
         {"set 127=3", "set 3.78=1"},
         {},
         nullptr,
         true},
        {"ExposureMode2",
         cpEXPOSURE_MODE,
         at(cmQXGA),
         {},
         set(2),
         {"set 127=3", "set 3.78=2"},
         {},
         nullptr,
         true},
        {"ExposureMode3", cpEXPOSURE_MODE, at(cmQXGA), {}, set(3), {}, outOfRange(kExposureModeRefusal)},
        {"ExposureModeMinus1",
         cpEXPOSURE_MODE,
         at(cmQXGA),
         {},
         set(-1),
         {},
         outOfRange(kExposureModeRefusal)},
        {"ExposureModeGetterMasks",
         cpEXPOSURE_MODE,
         at(cmQXGA),
         {{3, 78, 0xFFFE}},
         get(2),
         {"set 127=3", "get 3.78"}},
        {"ExposureModeBothBitsUnknown",
         cpEXPOSURE_MODE,
         at(cmQXGA),
         {{3, 78, 7}},
         get(0),
         {"set 127=3", "get 3.78"},
         unknown("[SDK] ExposureMode() unknown")},

        // the exposure window: left and width, top and height are partners within the model's largest
        {"WindowLeft600BesideWidth1000",
         cpEXPOSURE_WINDOW_LEFT,
         at(cmUXGA),
         {{3, 76, 1000}},
         set(600),
         {"set 127=3", "get 3.76", "set 127=3", "set 3.74=600"},
         {},
         nullptr,
         true},
        {"WindowLeft601BesideWidth1000",
         cpEXPOSURE_WINDOW_LEFT,
         at(cmUXGA),
         {{3, 76, 1000}},
         set(601),
         {"set 127=3", "get 3.76"},
         outOfRange(kLeftRefusal),
         nullptr,
         true},
        {"WindowLeftMinus1", cpEXPOSURE_WINDOW_LEFT, at(cmUXGA), {}, set(-1), {}, outOfRange(kLeftRefusal)},
        {"WindowLeftBeyond32Bits",
         cpEXPOSURE_WINDOW_LEFT,
         at(cmUXGA),
         {},
         set(k2To32 + 3),
         {"set 127=3", "get 3.76"},
         outOfRange(kLeftRefusal)},
        {"WindowLeftAtTheLongsLimit",
         cpEXPOSURE_WINDOW_LEFT,
         at(cmUXGA),
         {{3, 76, 10}},
         set(LONG_MAX),
         {"set 127=3", "get 3.76"},
         outOfRange(kLeftRefusal)},
        {"WindowWidth1000BesideLeft600",
         cpEXPOSURE_WINDOW_WIDTH,
         at(cmUXGA),
         {{3, 74, 600}},
         set(1000),
         {"set 127=3", "get 3.74", "set 127=3", "set 3.76=1000"}},
        {"WindowWidth1001BesideLeft600",
         cpEXPOSURE_WINDOW_WIDTH,
         at(cmUXGA),
         {{3, 74, 600}},
         set(1001),
         {"set 127=3", "get 3.74"},
         outOfRange("0 <= cpEXPOSURE_WINDOW_WIDTH <= max_width - cpEXPOSURE_WINDOW_LEFT")},
        {"WindowTop1000AboveHeight96",
         cpEXPOSURE_WINDOW_TOP,
         at(cmHD_H264),
         {{3, 77, 96}},
         set(1000),
         {"set 127=3", "get 3.77", "set 127=3", "set 3.75=1000"},
         {},
         nullptr,
         true},
        {"WindowTop1001AboveHeight96",
         cpEXPOSURE_WINDOW_TOP,
         at(cmHD_H264),
         {{3, 77, 96}},
         set(1001),
         {"set 127=3", "get 3.77"},
         outOfRange("0 <= cpEXPOSURE_WINDOW_TOP <= max_height - cpEXPOSURE_WINDOW_HEIGHT")},
        {"WindowHeight97BelowTop1000",
         cpEXPOSURE_WINDOW_HEIGHT,
         at(cmHD_H264),
         {{3, 75, 1000}},
         set(97),
         {"set 127=3", "get 3.75"},
         outOfRange("0 <= cpEXPOSURE_WINDOW_HEIGHT <= max_height - cpEXPOSURE_WINDOW_TOP")},
        {"WindowHeightGetter",
         cpEXPOSURE_WINDOW_HEIGHT,
         at(cmHD_H264),
         {{3, 77, 96}},
         get(96),
         {"set 127=3", "get 3.77"},
         {},
         nullptr,
         true},
        {"WindowLeftGetter",
         cpEXPOSURE_WINDOW_LEFT,
         at(cmQXGA),
         {{3, 74, 12}},
         get(12),
         {"set 127=3", "get 3.74"}},
        {"WindowTopGetter",
         cpEXPOSURE_WINDOW_TOP,
         at(cmQXGA),
         {{3, 75, 13}},
         get(13),
         {"set 127=3", "get 3.75"}},
        {"WindowWidthGetter",
         cpEXPOSURE_WINDOW_WIDTH,
         at(cmQXGA),
         {{3, 76, 14}},
         get(14),
         {"set 127=3", "get 3.76"}},

        // cpSHORT_EXPOSURES
        {"ShortExposures0", cpSHORT_EXPOSURES, at(cmUXGA), {}, set(0), {}, outOfRange(kShortRefusal)},
        {"ShortExposures81", cpSHORT_EXPOSURES, at(cmUXGA), {}, set(81), {}, outOfRange(kShortRefusal)},
        // the count stays written when the lighting that follows fails
        {"ShortExposures80KeepsTheFrequency",
         cpSHORT_EXPOSURES,
         at(cmUXGA),
         {{3, 37, 0x3214}},
         set(80),
         {"set 127=3", "get 3.37", "set 3.37=12880"},
         outOfRange(kNotFiftyOrSixty)},
        {"ShortExposuresEndWithTheLighting",
         cpSHORT_EXPOSURES,
         cachedHz(cmGENERIC, 50),
         {{3, 37, 0x3214}},
         set(1),
         cat({{"set 127=3", "get 3.37", "set 3.37=12801"}, kLowLightReads, {"set 127=3"}}),
         {},
         nullptr,
         true},
        {"ShortExposuresMultiSensor3",
         cpSHORT_EXPOSURES,
         cachedHz(cmMULTI, 0, 0, 3),
         {{3, 244, 0x3C00}},
         set(5),
         {"set 127=3", "get 3.244", "set 3.244=15365"},
         outOfRange(kNotFiftyOrSixty)},
        {"ShortExposuresGetter",
         cpSHORT_EXPOSURES,
         at(cmUXGA),
         {{3, 37, 0x3C2A}},
         get(42),
         {"set 127=3", "get 3.37"},
         {},
         nullptr,
         true},

        // cpLIGHTINGFIX: no register
        {"LightingfixQsxgaH264",
         cpLIGHTINGFIX,
         at(cmQSXGA_H264),
         {},
         set(1),
         {},
         {},
         "[KestroClient] Lightingfix.0"},
        {"LightingfixBeyond32Bits",
         cpLIGHTINGFIX,
         at(cmQSXGA),
         {},
         set(k2To32),
         {},
         outOfRange("[SDK] Lightingfix() -2147483648 <= x <= 2147483647")},
        {"LightingfixGetter", cpLIGHTINGFIX, widths(cmQSXGA, 0, 0, 7), {}, get(7), {}},
    };
}

class ExposureCases : public ScriptedCaseTest {};

TEST_P(ExposureCases, Case)
{
    run({ExposureAccessors()});
}

TAMVIK_SCRIPTED_CASES(ExposureCases, exposureCases());

class Exposure : public RegisterCameraTest {};

// The caches that the accessors keep beside their registers.
TEST_F(Exposure, CachesOfTheFrequencyTheCountAndTheFix)
{
    useModel(cmGENERIC, 65200);
    client.Lighting(60);
    EXPECT_EQ(client.lighting, 60) << "also without flicker registers";
    EXPECT_THROW(client.Lighting(55), EVKParameterOutOfRange);
    EXPECT_EQ(client.lighting, 60);

    camera.setReg(3, 37, 0x3C2A);
    client.ShortExposures();
    EXPECT_EQ(client.shortExposures, 42);

    useModel(cmQSXGA, 65200);
    client.Lightingfix(7);
    EXPECT_EQ(client.lightingFix, 7);
    useModel(cmHIRES_H264, 65200);
    client.Lightingfix(1);
    EXPECT_EQ(client.lightingFix, 0) << "only the QSXGA pair keeps the fix";
}

TEST_F(Exposure, WindowOfARecordWithoutAModelHasNoLargestSize)
{
    useModel(cmUXGA, 65200);
    client.camera.modelCode = 0;
    EXPECT_EQ(raised<EVKCameraUnknown>([&] { client.ExposureWindowWidth(10); }),
              "[KestroClientInherit1] SensorSizeMax::Width()");
    EXPECT_EQ(log(), (Log{"get 3.74"})) << "the partner is read first";
}

// Every settable mode, written by the setter, reads back through the getter in every model group.
TEST_F(Exposure, EverySettableModeReadsBackInEveryModelGroup)
{
    struct Group {
        std::uint32_t model;
        int sensor;
    };
    for (const Group g : {Group{cmUXGA, 0}, Group{cmQSXGA_H264, 0}, Group{cmHD_H264, 0},
                          Group{cmSXGA_H264_R, 0}, Group{cmQXGA_COMPACT, 0}, Group{cmMULTI_H264, 2}}) {
        useModel(g.model, 65200);
        client.sensorIndex = g.sensor;
        client.lighting = 0; // the setter then stops after the mode registers
        for (long mode : {0, 1, 2, 4, 5}) {
            EXPECT_THROW(client.LowLightMode(mode), EVKParameterOutOfRange) << g.model << " mode " << mode;
            EXPECT_EQ(client.LowLightMode(), mode) << g.model;
        }
    }
}

// A client that identified a single-sensor camera and then a multi-sensor one must not compute the
// second camera's exposure steps from the first one's width (550000 / (2048 + 417) = 223).
TEST_F(Exposure, MultiSensorIdentificationClearsTheSensorWidthOfTheCameraBefore)
{
    camera.setReg(3, 72, 2048);
    camera.setReg(3, 73, 1536);
    camera.setReg(3, 83, 1024);
    identify(cmQXGA, 65200);
    ASSERT_EQ(client.sensorWidth, 2048);
    ASSERT_EQ(client.blackWhiteWidth, 1024);

    identify(cmMULTI, 65200);
    EXPECT_EQ(client.sensorWidth, 0);
    EXPECT_EQ(client.sensorHeight, 0);
    EXPECT_EQ(client.blackWhiteWidth, 0);
    camera.clearLog();
    try {
        client.Lighting(50);
        ADD_FAILURE() << "lighting written from another camera's width";
    } catch (const EVKParameterOutOfRange& e) {
        EXPECT_STREQ(e.what(), "[SDK] Lighting() Lighting sensor width 0 incorrect");
    }
    EXPECT_EQ(log(), (Log{"get 3.17", "get 3.29", "get 3.37"})) << "nothing written";

    // once the width is known, the steps are the multi-sensor camera's own
    client.sensorWidth = 1600;
    client.Lighting(50);
    EXPECT_EQ(camera.reg(3, 5), 273);
}

TEST(LightingTables, FlickerConstantsPerModel)
{
    const auto& coefs = KestroClientInherit1::LightingCoefsTable();
    std::size_t entries = 0;
    for (const auto& [mains, models] : coefs.Rows())
        for (const auto& [model, registers] : models)
            entries += registers.size();
    EXPECT_EQ(entries, 38u);
    EXPECT_FALSE(coefs.Has(0, cmGENERIC));
    EXPECT_FALSE(coefs.Has(2, cmUXGA));

    struct Row {
        std::uint32_t model;
        std::uint8_t reg;
        std::int32_t blank, k50, k60;
    };
    const Row rows[] = {
        {cmSXGA, 4, 332, 550000, 458333},
        {cmUXGA_H264, 4, 332, 550000, 458333},
        {cmQXGA, 4, 398, 550000, 458333},
        {cmQXGA_H264, 4, 398, 550000, 458333},
        {cmQSXGA, 4, 674, 810000, 675000},
        {cmHIRES_H264, 4, 674, 810000, 675000},
        {cmHD_H264, 4, 674, 810000, 675000},
        {cmSXGA_H264_R, 4, 674, 810000, 675000},
        {cmMULTI_ALT_H264, 5, 417, 550000, 458333},
        {cmQXGA_COMPACT, 4, 414, 550000, 458333},
        {cmQXGA_COMPACT_H264, 88, 267, 550000, 458333},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(coefs.Has(0, r.model) && coefs.Has(1, r.model)) << r.model;
        EXPECT_EQ(coefs.Registers(0, r.model).at(r.reg), std::make_pair(r.k50, r.blank)) << r.model;
        EXPECT_EQ(coefs.Registers(1, r.model).at(r.reg), std::make_pair(r.k60, r.blank)) << r.model;
        EXPECT_EQ(coefs.Registers(0, r.model).size(), IsCompactModel(r.model) ? 2u : 1u) << r.model;
    }

    using Coefs = KestroClientInherit1::LightingCoefs;
    EXPECT_EQ(Coefs::Value({550000, 332}, 1600, 0), 285);
    EXPECT_EQ(Coefs::Value({458333, 332}, 1600, 0), 237);
    EXPECT_EQ(Coefs::Value({810000, 674}, 2592, 0), 248);
    EXPECT_EQ(Coefs::Value({810000, 674}, 2592, 1), 232) << "the fix takes a blank of 900";
    EXPECT_EQ(Coefs::Value({550000, 417}, 1600, 0), 273);
    EXPECT_THROW(Coefs::Value({550000, 417}, -417, 0), EVKParameterOutOfRange) << "no row length";
}

// The expected values of the conformity table are not what the setter writes for most models
// (cmQXGA at 2048 writes 225 and 187): its content is checked on its own.
TEST(LightingTables, ConformityHoldsItsOwnValues)
{
    const auto& table = KestroClientInherit1::LightingConformityTable().Rows();
    std::size_t entries = 0;
    for (const auto& [mains, models] : table)
        for (const auto& [model, registers] : models)
            entries += registers.size();
    EXPECT_EQ(entries, 40u);
    struct Row {
        std::uint32_t model;
        std::uint8_t reg;
        std::int32_t at50, at60;
    };
    const Row rows[] = {
        {cmSXGA_H264, 4, 341, 284},     {cmGENERIC, 4, 270, 225},           {cmUXGA, 4, 285, 237},
        {cmQXGA_H264, 4, 238, 199},     {cmSXGA_H264_R, 4, 251, 209},       {cmMULTI, 5, 272, 227},
        {cmQXGA_COMPACT, 88, 355, 296}, {cmQXGA_COMPACT_H264, 4, 235, 196},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(table.at(0).at(r.model).at(r.reg), r.at50) << r.model;
        EXPECT_EQ(table.at(1).at(r.model).at(r.reg), r.at60) << r.model;
    }
    EXPECT_EQ(table.at(0).at(cmQXGA_COMPACT).size(), 2u);
}

TEST(ParameterGroups, ExposureListsItsNineParameters)
{
    const CAMERA_PARAMETER expected[] = {
        cpLIGHTING,
        cpCAMERA_MODE,
        cpEXPOSURE_MODE,
        cpEXPOSURE_WINDOW_LEFT,
        cpEXPOSURE_WINDOW_TOP,
        cpEXPOSURE_WINDOW_WIDTH,
        cpEXPOSURE_WINDOW_HEIGHT,
        cpSHORT_EXPOSURES,
        cpLIGHTINGFIX,
    };
    const auto accessors = ExposureAccessors();
    ASSERT_EQ(accessors.size(), std::size(expected));
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        EXPECT_EQ(accessors[i].parameter, expected[i]);
        EXPECT_NE(accessors[i].setter, nullptr);
        EXPECT_NE(accessors[i].getter, nullptr);
    }
}

} // namespace
