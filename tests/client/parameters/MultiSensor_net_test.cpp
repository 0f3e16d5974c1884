// Multi-sensor and mini-camera parameters on every emulated model family that offers them: the main
// cases of the table, the emulator's requests and registers read afterwards, and what a picture's
// trailer tells the sensor selection.
#include <gtest/gtest.h>

#include "FamilyCases.h"
#include "GMemoryStream.h"
#include "support/EmulatorConfig.h"
#include "support/MultiSensorCases.h"
#include "support/netns.h"

namespace {

using namespace tamvik::test;

class MultiSensorOnFamilies : public FamilyCasesTest {};

TEST_F(MultiSensorOnFamilies, MainCases)
{
    run(multiSensorAndSmallCameraCases());
}

// A value of the multi-sensor and mini-camera parameters that its accessors can give.
bool validMultiSensor(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpMS_NUMBER_OF_SENSOR:
        return v >= 1 && v <= 4;
    case cpMS_CHANNEL_ENABLE:
    case cpMS_FULL_RES_ENABLE:
    case cpMS_ZOOM_WIN_ENABLE:
    case cpMS_ONE_SHOT_ENABLE:
        return v == 0 || v == 1 || v == 2 || v == 4 || v == 8;
    case cpMS_IS_ZOOMED:
        return v == 0 || v == 8;
    case cpBIT_RATE:
        return v >= 0 && v <= 65000;
    case cpSC_STROBE:
        return v == 0 || v == 0x80;
    case cpSC_OUTPUT_HIGH:
        return v == 0 || v == 0x10;
    case cpSC_OUTPUT_LOW:
        return v == 0 || v == 0x20;
    case cpSC_ALWAYS_SEND:
        return v == 0 || v == 0x02;
    case cpSC_OPTO_INPUT:
        return (v & ~0x30L) == 0;
    default: // quad mode, H.264 flag, equalisation, enabled
        return v == 0 || v == 1;
    }
}

// Fresh cameras of every family answer each of these parameters they offer.
TEST_F(MultiSensorOnFamilies, FreshCamerasAnswerEveryGetter)
{
    checkPowerOn({ParameterGroup::MultiSensor, ParameterGroup::SmallCamera}, validMultiSensor);
}

// The H.264 flag of every identified family camera follows its model code.
TEST_F(MultiSensorOnFamilies, H264FlagOfEveryFamily)
{
    for (auto& client : clients) {
        const auto record = client->GetCamera();
        EXPECT_EQ(client->H264(), IsH264Code(record.modelCode) ? 1 : 0) << record.modelCode;
        EXPECT_EQ(client->H264(), long(record.h264Capable)) << record.modelCode;
    }
}

class MultiSensorPicture : public ::testing::Test {
protected:
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }
    StreamCallbacks callbacks;
};

// A picture selects the sensor its trailer names and leaves the zoom flag, so the per-sensor
// accessors then address that sensor without any call of the sensor setter.
TEST_F(MultiSensorPicture, TrailerSelectsTheSensorAndTellsTheZoom)
{
    camsim::CameraConfig c = familyCameras()[7];
    ASSERT_EQ(c.model, cmMULTI);
    c.image.multiSensor = true;
    c.image.sensorIndex = 1;
    c.image.zoom = true;
    camsim::Emulator emu(configOf({c}));
    emu.start();
    LinkTestClient client(1);
    client.SetHost(camsim::ipv4Text(c.ip));
    client.UpdateCamera();
    EXPECT_EQ(client.MsNumberOfSensor(), 1);
    EXPECT_EQ(client.MsIsZoomed(), 0);

    GMemoryStream picture;
    client.SetImageStream(&picture);
    client.ImageDefault(0, 0, nullptr);
    EXPECT_EQ(client.MsNumberOfSensor(), 2);
    EXPECT_EQ(client.MsIsZoomed(), 8);
    client.MsChannelEnable(0);
    EXPECT_EQ(emu.reg(0, 3, 208), 0x0D) << "sensor 1's bit cleared";

    c.image.zoom = false;
    emu.setImage(0, c.image);
    client.ImageDefault(0, 0, nullptr);
    EXPECT_EQ(client.MsIsZoomed(), 0);
}

} // namespace
