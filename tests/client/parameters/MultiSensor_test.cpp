// Multi-sensor and mini-camera parameters against the scripted register camera, under both register
// protocols: the selected sensor, its enable bits, quad mode, bit rate, equalisation, the H.264 flag
// and the mini camera's register 25.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ImageResolution.h"
#include "ParameterCase.h"

namespace {

using namespace tamvik::test;

constexpr long k2To32 = 1L << 32;

constexpr CaseCamera multi(std::int32_t sensor, std::int32_t resolution = imFULL)
{
    return {cmMULTI_H264, 65200, sensor, 64100, false, resolution};
}
constexpr CaseCamera kMini{cmSXGA, 65200, 0, 64100, true};
constexpr CaseCamera kNotMini{cmSXGA, 65200};
constexpr CaseCamera kCompactH264{cmQXGA_COMPACT_H264, 65200};

constexpr const char* kSensorRange = "[SDK] MsNumberOfSensor() 1 <= x <= 4";
constexpr const char* kBitRateRange = "[SDK] MsBitRate() 0 <= x <= 65000";
constexpr const char* kBitRateResolution = "[SDK] MsBitRate() cpRESOLUTION is unknown";
constexpr const char* kSetterRefusal = "[SDK] parameter is not supported, only for mini-camera";
constexpr const char* kGetterRefusal = "parameter is not supported, only for mini-camera";

std::vector<ParameterCase> multiSensorAndSmallCameraCases()
{
    return {
        // the selected sensor: nothing is sent
        {"SensorNumber0",
         cpMS_NUMBER_OF_SENSOR,
         multi(1),
         {},
         set(0),
         {},
         outOfRange(kSensorRange),
         {},
         true},
        {"SensorNumber5", cpMS_NUMBER_OF_SENSOR, multi(1), {}, set(5), {}, outOfRange(kSensorRange)},
        // cut to 32 bits it would select sensor 2
        {"SensorNumberBeyond32Bits",
         cpMS_NUMBER_OF_SENSOR,
         multi(1),
         {},
         set(k2To32 + 2),
         {},
         outOfRange(kSensorRange)},
        {"SensorNumberRead", cpMS_NUMBER_OF_SENSOR, multi(2), {}, get(3), {}, {}, {}, true},

        // per-sensor enables: the sensor's bit in 208 to 211, other bits as read
        {"ChannelOnSensor3",
         cpMS_CHANNEL_ENABLE,
         multi(3),
         {{3, 208, 0x01}},
         set(1),
         {"set 127=3", "get 3.208", "set 3.208=9"},
         {},
         {},
         true},
        {"FullResOffSensor2",
         cpMS_FULL_RES_ENABLE,
         multi(2),
         {{3, 209, 0x0F}},
         set(0),
         {"set 127=3", "get 3.209", "set 3.209=11"},
         {},
         {},
         true},
        {"FullResReadOff",
         cpMS_FULL_RES_ENABLE,
         multi(2),
         {{3, 209, 0x0B}},
         get(0),
         {"set 127=3", "get 3.209"},
         {},
         {},
         true},
        {"FullResReadSensor2Bit",
         cpMS_FULL_RES_ENABLE,
         multi(2),
         {{3, 209, 0x0F}},
         get(4),
         {"set 127=3", "get 3.209"},
         {},
         {},
         true},
        {"ZoomWinOnSensor1",
         cpMS_ZOOM_WIN_ENABLE,
         multi(1),
         {},
         set(7),
         {"set 127=3", "get 3.210", "set 3.210=2"},
         {},
         {},
         true},
        {"ZoomWinRead", cpMS_ZOOM_WIN_ENABLE, multi(1), {{3, 210, 0xFF}}, get(2), {"set 127=3", "get 3.210"}},
        {"OneShotOnSensor0",
         cpMS_ONE_SHOT_ENABLE,
         multi(0),
         {{3, 211, 0xF0}},
         set(k2To32),
         {"set 127=3", "get 3.211", "set 3.211=241"},
         {},
         {},
         true},
        {"OneShotOffSensor3",
         cpMS_ONE_SHOT_ENABLE,
         multi(3),
         {{3, 211, 0xFF}},
         set(0),
         {"set 127=3", "get 3.211", "set 3.211=247"}},
        {"OneShotRead",
         cpMS_ONE_SHOT_ENABLE,
         multi(3),
         {{3, 211, 0x08}},
         get(8),
         {"set 127=3", "get 3.211"},
         {},
         {},
         true},
        // a sensor index beyond 3: the setter refuses before the camera is touched, the getter after
        {"ChannelSensor4",
         cpMS_CHANNEL_ENABLE,
         multi(4),
         {},
         set(1),
         {},
         unknown("number of sensor unknown")},
        {"ChannelReadSensor4",
         cpMS_CHANNEL_ENABLE,
         multi(4),
         {{3, 208, 0xFF}},
         get(0),
         {"set 127=3", "get 3.208"},
         unknown("number of sensor unknown")},

        // the zoom flag of the last picture: 0 until a zoomed picture came
        {"IsZoomedBeforeAnyPicture", cpMS_IS_ZOOMED, multi(0), {}, get(0), {}, {}, {}, true},

        // quad mode: register 240 written whole, bit 0 read
        {"QuadMode5",
         cpMS_QUAD_MODE,
         multi(0),
         {{3, 240, 6}},
         set(5),
         {"set 127=3", "set 3.240=1"},
         {},
         {},
         true},
        {"QuadModeOff",
         cpMS_QUAD_MODE,
         multi(0),
         {{3, 240, 3}},
         set(0),
         {"set 127=3", "set 3.240=0"},
         {},
         {},
         true},
        {"QuadModeRead3",
         cpMS_QUAD_MODE,
         multi(0),
         {{3, 240, 3}},
         get(1),
         {"set 127=3", "get 3.240"},
         {},
         {},
         true},
        {"QuadModeRead2", cpMS_QUAD_MODE, multi(0), {{3, 240, 2}}, get(0), {"set 127=3", "get 3.240"}},

        // the H.264 flag from the model code alone
        {"H264HD", cpH264, single(cmHD_H264), {}, get(1), {}},
        {"H264SxgaR", cpH264, single(cmSXGA_H264_R), {}, get(1), {}},
        {"H264MultiAlt", cpH264, single(cmMULTI_ALT_H264), {}, get(1), {}},
        {"H264Compact", cpH264, single(cmQXGA_COMPACT), {}, get(0), {}},
        {"H264Generic", cpH264, single(cmGENERIC), {}, get(0), {}},

        // bit rate: page 6 register 96 + s (full) or 100 + s (half); page 3 selected again
        {"BitRateHalfSensor0",
         cpBIT_RATE,
         multi(0, imHALF),
         {},
         set(65000),
         {"set 127=6", "set 6.100=65000", "set 127=3"},
         {},
         {},
         true},
        {"BitRateFullSensor2",
         cpBIT_RATE,
         multi(2, imFULL),
         {},
         set(0),
         {"set 127=6", "set 6.98=0", "set 127=3"},
         {},
         {},
         true},
        {"BitRate65001",
         cpBIT_RATE,
         multi(0, imHALF),
         {},
         set(65001),
         {},
         outOfRange(kBitRateRange),
         {},
         true},
        {"BitRateMinus1", cpBIT_RATE, multi(0, imHALF), {}, set(-1), {}, outOfRange(kBitRateRange)},
        {"BitRateBeyond32Bits",
         cpBIT_RATE,
         multi(0, imHALF),
         {},
         set(k2To32 + 100),
         {},
         outOfRange(kBitRateRange)},
        {"BitRateZoom", cpBIT_RATE, multi(0, imZOOM), {}, set(100), {}, cameraUnknown(kBitRateResolution)},
        {"BitRateReadZoom", cpBIT_RATE, multi(0, imZOOM), {}, get(0), {}, cameraUnknown(kBitRateResolution)},
        {"BitRateReadHalfSensor3",
         cpBIT_RATE,
         multi(3, imHALF),
         {{6, 103, 4000}},
         get(4000),
         {"set 127=6", "get 6.103", "set 127=3"},
         {},
         {},
         true},
        // the compact H.264 model: sensor 0, full resolution
        {"BitRateCompactH264",
         cpBIT_RATE,
         kCompactH264,
         {},
         set(2000),
         {"set 127=6", "set 6.96=2000", "set 127=3"},
         {},
         {},
         true},
        {"BitRateReadCompactH264",
         cpBIT_RATE,
         kCompactH264,
         {{6, 96, 1234}},
         get(1234),
         {"set 127=6", "get 6.96", "set 127=3"},
         {},
         {},
         true},

        // equalisation: page 6 register 121, brightness bit 0 and colour bit 1; page 6 stays selected
        {"EquColourOn",
         cpMS_EQU_COLOR,
         multi(0),
         {{6, 121, 1}},
         set(1),
         {"set 127=6", "get 6.121", "set 6.121=3"},
         {},
         {},
         true},
        {"EquColourRead",
         cpMS_EQU_COLOR,
         multi(0),
         {{6, 121, 3}},
         get(1),
         {"set 127=6", "get 6.121"},
         {},
         {},
         true},
        {"EquBrightnessOff",
         cpMS_EQU_BRIGHTNESS,
         multi(0),
         {{6, 121, 3}},
         set(0),
         {"set 127=6", "get 6.121", "set 6.121=2"},
         {},
         {},
         true},
        {"EquBrightnessRead",
         cpMS_EQU_BRIGHTNESS,
         multi(0),
         {{6, 121, 2}},
         get(0),
         {"set 127=6", "get 6.121"},
         {},
         {},
         true},

        // register 25: enabled 0x01, always send 0x02, output high 0x10, output low 0x20, strobe 0x80
        {"OutputHighOn",
         cpSC_OUTPUT_HIGH,
         kMini,
         {{3, 25, 0x21}},
         set(1),
         {"set 127=3", "get 3.25", "set 3.25=49"},
         {},
         {},
         true},
        {"OptoInputReadsBothOutputs",
         cpSC_OPTO_INPUT,
         kMini,
         {{3, 25, 0x31}},
         get(0x30),
         {"set 127=3", "get 3.25"},
         {},
         {},
         true},
        {"OptoInputOutputLowOnly",
         cpSC_OPTO_INPUT,
         kMini,
         {{3, 25, 0xEF}},
         get(0x20),
         {"set 127=3", "get 3.25"}},
        {"EnabledOn",
         cpSC_ENABLED,
         kMini,
         {{3, 25, 0x80}},
         set(3),
         {"set 127=3", "get 3.25", "set 3.25=129"},
         {},
         {},
         true},
        {"EnabledRead",
         cpSC_ENABLED,
         kMini,
         {{3, 25, 0xFF}},
         get(1),
         {"set 127=3", "get 3.25"},
         {},
         {},
         true},
        {"StrobeOn",
         cpSC_STROBE,
         kMini,
         {},
         set(k2To32),
         {"set 127=3", "get 3.25", "set 3.25=128"},
         {},
         {},
         true},
        {"StrobeRead",
         cpSC_STROBE,
         kMini,
         {{3, 25, 0xFF}},
         get(0x80),
         {"set 127=3", "get 3.25"},
         {},
         {},
         true},
        {"AlwaysSendOff",
         cpSC_ALWAYS_SEND,
         kMini,
         {{3, 25, 0xFF}},
         set(0),
         {"set 127=3", "get 3.25", "set 3.25=253"},
         {},
         {},
         true},
        {"AlwaysSendRead",
         cpSC_ALWAYS_SEND,
         kMini,
         {{3, 25, 0x02}},
         get(2),
         {"set 127=3", "get 3.25"},
         {},
         {},
         true},
        {"OutputLowOff",
         cpSC_OUTPUT_LOW,
         kMini,
         {{3, 25, 0x30}},
         set(0),
         {"set 127=3", "get 3.25", "set 3.25=16"},
         {},
         {},
         true},
        {"OutputHighRead", cpSC_OUTPUT_HIGH, kMini, {{3, 25, 0x30}}, get(0x10), {"set 127=3", "get 3.25"}},
        {"OutputLowRead", cpSC_OUTPUT_LOW, kMini, {{3, 25, 0x30}}, get(0x20), {"set 127=3", "get 3.25"}},
        // a camera that is not a mini camera: refused before any access
        {"EnabledNotMini", cpSC_ENABLED, kNotMini, {}, set(1), {}, notSupported(kSetterRefusal), {}, true},
        {"StrobeNotMini", cpSC_STROBE, kNotMini, {}, set(1), {}, notSupported(kSetterRefusal), {}, true},
        {"AlwaysSendNotMini",
         cpSC_ALWAYS_SEND,
         kNotMini,
         {},
         set(0),
         {},
         notSupported(kSetterRefusal),
         {},
         true},
        {"OutputHighNotMini",
         cpSC_OUTPUT_HIGH,
         kNotMini,
         {},
         set(1),
         {},
         notSupported(kSetterRefusal),
         {},
         true},
        {"OutputLowNotMini",
         cpSC_OUTPUT_LOW,
         multi(0),
         {},
         set(1),
         {},
         notSupported(kSetterRefusal),
         {},
         true},
        {"EnabledReadNotMini",
         cpSC_ENABLED,
         kNotMini,
         {},
         get(0),
         {},
         notSupported("[SDK] ScEnabled() parameter is not supported, only for mini-camera"),
         {},
         true},
        {"StrobeReadNotMini",
         cpSC_STROBE,
         kNotMini,
         {},
         get(0),
         {},
         notSupported("[SDK] ScStrobe()  parameter is not supported, only for mini-camera"),
         {},
         true},
        {"AlwaysSendReadNotMini",
         cpSC_ALWAYS_SEND,
         kNotMini,
         {},
         get(0),
         {},
         notSupported(kGetterRefusal),
         {},
         true},
        {"OutputHighReadNotMini",
         cpSC_OUTPUT_HIGH,
         kNotMini,
         {},
         get(0),
         {},
         notSupported(kGetterRefusal),
         {},
         true},
        {"OutputLowReadNotMini",
         cpSC_OUTPUT_LOW,
         kNotMini,
         {},
         get(0),
         {},
         notSupported(kGetterRefusal),
         {},
         true},
        {"OptoInputReadNotMini",
         cpSC_OPTO_INPUT,
         multi(0),
         {},
         get(0),
         {},
         notSupported(kGetterRefusal),
         {},
         true},
    };
}

class MultiSensor : public ScriptedCaseTest {};

TEST_P(MultiSensor, Case)
{
    run({MultiSensorAccessors(), SmallCameraAccessors()});
}

TAMVIK_SCRIPTED_CASES(MultiSensor, multiSensorAndSmallCameraCases());

class MultiSensorNewer : public RegisterCameraTest {};

// Sensor number 4 selects index 3, whose bit in the enable registers is 8; every per-sensor
// register follows the selection.
TEST_F(MultiSensorNewer, SelectedSensorAddressesItsRegisters)
{
    useModel(cmMULTI, 65200);
    client.msResolution = imFULL;
    for (long number = 1; number <= 4; ++number) {
        client.MsNumberOfSensor(number);
        EXPECT_EQ(client.MsNumberOfSensor(), number);
        client.MsChannelEnable(1);
        client.MsBitRate(1000 + number);
    }
    EXPECT_EQ(camera.reg(3, 208), 0x0F);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(camera.reg(6, 96 + s), 1001 + s) << "sensor " << s;
    EXPECT_EQ(client.sensorIndex, 3);
}

// On the compact H.264 model the bit rate registers of page 6 (96 to 99 full, 100 to 103 half) lie
// inside the extended motion matrix that the motion-detection parameters keep on the same page.
// This is the camera's register map: a bit rate write touches its one register and nothing else.
TEST_F(MultiSensorNewer, CompactBitRateLiesInsideTheExtendedMotionMatrix)
{
    useModel(cmQXGA_COMPACT_H264, 65200);
    client.MsBitRate(500);
    client.msResolution = imHALF;
    client.MsBitRate(600);
    EXPECT_EQ(log(), (Log{"set 6.96=500", "set 6.100=600"}));
}

TEST(MultiSensorLists, EveryParameterOnceReadOnlyOnesWithoutSetter)
{
    struct Expected {
        std::span<const ParameterAccessor> list;
        std::vector<CAMERA_PARAMETER> parameters;
        std::vector<CAMERA_PARAMETER> readOnly;
    };
    const Expected groups[] = {
        {MultiSensorAccessors(),
         {cpMS_NUMBER_OF_SENSOR, cpMS_CHANNEL_ENABLE, cpMS_FULL_RES_ENABLE, cpMS_ZOOM_WIN_ENABLE,
          cpMS_ONE_SHOT_ENABLE, cpMS_IS_ZOOMED, cpMS_QUAD_MODE, cpH264, cpBIT_RATE, cpMS_EQU_BRIGHTNESS,
          cpMS_EQU_COLOR},
         {cpMS_IS_ZOOMED, cpH264}},
        {SmallCameraAccessors(),
         {cpSC_ENABLED, cpSC_STROBE, cpSC_ALWAYS_SEND, cpSC_OUTPUT_HIGH, cpSC_OUTPUT_LOW, cpSC_OPTO_INPUT},
         {cpSC_OPTO_INPUT}},
    };
    for (const auto& g : groups) {
        ASSERT_EQ(g.list.size(), g.parameters.size());
        for (std::size_t i = 0; i < g.list.size(); ++i) {
            const auto& a = g.list[i];
            EXPECT_EQ(a.parameter, g.parameters[i]) << i;
            const bool readOnly =
                std::find(g.readOnly.begin(), g.readOnly.end(), a.parameter) != g.readOnly.end();
            EXPECT_EQ(a.setter == nullptr, readOnly) << int(a.parameter);
            EXPECT_NE(a.getter, nullptr) << int(a.parameter);
        }
    }
}

} // namespace
