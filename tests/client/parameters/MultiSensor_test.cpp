// Multi-sensor and mini-camera parameters against the scripted register camera, under both register
// protocols: the selected sensor, its enable bits, quad mode, bit rate, equalisation, the H.264 flag
// and the mini camera's register 25.
#include <gtest/gtest.h>

#include <vector>

#include "ImageResolution.h"
#include "ParameterCase.h"
#include "support/MultiSensorCases.h"

namespace {

using namespace tamvik::test;

class MultiSensor : public ScriptedCaseTest {};

TEST_P(MultiSensor, Case)
{
    run();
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

} // namespace
