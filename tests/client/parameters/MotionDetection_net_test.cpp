// Motion detection on every emulated model family that offers it: the main cases of the table, what
// a fresh camera answers, and the zone masks as they arrive in the camera's registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "FamilyCases.h"
#include "support/MotionDetectionCases.h"

namespace {

using namespace tamvik::test;

class MotionDetectionOnFamilies : public FamilyCasesTest {};

TEST_F(MotionDetectionOnFamilies, MainCases)
{
    run(motionDetectionCases());
}

// A motion detection value that its setter accepts back (the zone-mask getters return an address).
bool validMotionDetection(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpMD_MODE:
        return v == 0 || v == 2;
    case cpMD_LEVEL_THRESH:
    case cpMD_TOTAL_ZONES:
        return v >= 1 && v <= 255;
    case cpMD_ZONE_SIZE:
        return v >= 1 && v <= 15;
    case cpMD_DETAIL:
        return v >= 0 && v <= 15 * 15;
    case cpMD_EXPLOSURE_SENSITIVITY:
        return v >= 0 && v <= 1020;
    case cpMD_MATRIX:
    case cpMD_MATRIX_EXT:
        return v != 0;
    default: // the switches
        return v == 0 || v == 1;
    }
}

TEST_F(MotionDetectionOnFamilies, FreshCamerasAnswerEveryGetter)
{
    checkPowerOn({ParameterGroup::MotionDetection}, validMotionDetection);
    for (auto& client : clients) {
        if (!KestroClientInherit1::AvailableTable().Is(cpMD_DETAIL, client->GetCamera()))
            continue;
        const long size = client->MdZoneSize();
        EXPECT_LE(client->MdDetail(), size * size) << "model " << client->GetCamera().modelCode;
    }
}

// The 64-zone mask in page 3 registers 33 to 36 (multi-sensor sensor 2: page 6 registers 76 to 79),
// the extended one of sensor 2 in page 8 registers 128 to 191; where the extended mask would reach
// the page register (a single-sensor camera's page 6, sensor 1's page 8) nothing reaches the camera.
TEST_F(MotionDetectionOnFamilies, ZoneMasksArriveInTheCamerasRegisters)
{
    const auto& available = KestroClientInherit1::AvailableTable();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        LinkTestClient& client = *clients[i];
        const auto record = client.GetCamera();
        const bool multi = record.multiSensor != 0;
        SCOPED_TRACE("model " + std::to_string(record.modelCode));
        client.sensorIndex = multi ? 2 : 0;
        if (available.Is(cpMD_MATRIX, record)) {
            std::uint8_t mask[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
            client.MdMatrix(reinterpret_cast<long>(mask));
            const std::uint16_t sent[4] = {0x8040, 0xC020, 0xA060, 0xE010};
            for (unsigned k = 0; k < 4; ++k)
                EXPECT_EQ(emu->reg(i, multi ? 6 : 3, (multi ? 76 : 33) + k), sent[k])
                    << "mask register " << k;
            const auto* back = reinterpret_cast<const std::uint8_t*>(client.MdMatrix());
            EXPECT_EQ(back[0], 0x40);
            EXPECT_EQ(back[1], 0x80);
        }
        ASSERT_TRUE(available.Is(cpMD_MATRIX_EXT, record));
        std::uint8_t extended[128];
        for (auto& b : extended)
            b = 0x01; // travels as 0x80 in both bytes of every register
        if (multi) {
            client.MdMatrixExt(reinterpret_cast<long>(extended));
            for (unsigned reg = 128; reg < 192; ++reg)
                EXPECT_EQ(emu->reg(i, 8, reg), 0x8080) << "page 8 register " << reg;
            EXPECT_EQ(emu->reg(i, 8, 127), 0);
            EXPECT_EQ(emu->reg(i, 8, 192), 0);
            client.sensorIndex = 1;
        }
        emu->clearRequests();
        EXPECT_EQ(raised<EVKException>([&] { client.MdMatrixExt(reinterpret_cast<long>(extended)); }),
                  std::string("[SDK] MdMatrixExt() would write register 127 of page ") + (multi ? "8" : "6") +
                      ", which selects the page; nothing is written");
        EXPECT_TRUE(requestLog(*emu, i).empty()) << "nothing sent";
        EXPECT_EQ(emu->reg(i, multi ? 8 : 6, 64), 0);
        EXPECT_EQ(client.page, 3);
        client.sensorIndex = 0;
    }
}

} // namespace
