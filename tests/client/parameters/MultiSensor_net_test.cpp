// Multi-sensor and mini-camera parameters on every emulated model family that offers them: the main
// cases of the table, the emulator's requests and registers read afterwards, and what a picture's
// trailer tells the sensor selection.
#include <gtest/gtest.h>

#include "FamilyCases.h"
#include "GMemoryStream.h"
#include "MultiSensorCases.h"

namespace {

using namespace tamvik::test;

class MultiSensorOnFamilies : public FamilyCasesTest {};

TEST_F(MultiSensorOnFamilies, MainCases)
{
    run(multiSensorAndSmallCameraCases(), {MultiSensorAccessors(), SmallCameraAccessors()});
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
    client.MsChannelEnable(1);
    EXPECT_EQ(emu.reg(0, 3, 208) & 0x0F, 0x02) << "sensor 1's bit";

    c.image.zoom = false;
    emu.setImage(0, c.image);
    client.ImageDefault(0, 0, nullptr);
    EXPECT_EQ(client.MsIsZoomed(), 0);
}

} // namespace
