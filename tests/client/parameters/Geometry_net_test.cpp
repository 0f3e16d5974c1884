// Geometry parameters on every emulated model family that offers them: the main cases of the table
// with the emulator's requests and registers read afterwards, and the getters of fresh cameras; and
// on one emulated camera, the width writers with a mains frequency of 50 or 60 and with any other,
// and the position setters with a partner size below the least, and the window setters with a
// partner that the camera holds otherwise than the client caches it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FamilyCases.h"
#include "support/EmulatorConfig.h"
#include "support/GeometryCases.h"
#include "support/Raised.h"
#include "support/netns.h"

namespace {

using namespace tamvik::test;

class GeometryOnFamilies : public FamilyCasesTest {};

// A case holds on the family cameras whose largest sensor is its model's (the window bounds) and
// whose flicker registers are its model's (what the width writers' lighting sends).
bool sameSensor(const ParameterCase& c, const KestroClientInherit1::Camera& record)
{
    KestroClientInherit1::Camera model;
    model.modelCode = c.camera.model;
    const auto& sizes = KestroClientInherit1::SensorSizeMaxTable();
    const auto& flicker = KestroClientInherit1::LightingCoefsTable();
    const bool flickerHeld = flicker.Has(0, model.modelCode);
    return sizes.Width(model) == sizes.Width(record) && sizes.Height(model) == sizes.Height(record) &&
           IsCompactModel(model.modelCode) == (record.compactLine != 0) &&
           flickerHeld == flicker.Has(0, record.modelCode) &&
           (!flickerHeld || flicker.Registers(0, model.modelCode) == flicker.Registers(0, record.modelCode));
}

TEST_F(GeometryOnFamilies, MainCases)
{
    const auto cases = geometryCases();
    // the current firmware, and one before the current sensor-size registers
    for (std::uint32_t firmware : {kFamilyFirmware, 51616u}) {
        SCOPED_TRACE("firmware " + std::to_string(firmware));
        std::vector<ParameterCase> onFirmware;
        for (const auto& c : cases)
            if (c.camera.firmware == firmware)
                onFirmware.push_back(c);
        identifyFamilies(firmware);
        run(onFirmware, sameSensor);
    }
}

// A geometry value that its accessor can give on some model.
bool validGeometry(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpSENSOR_LEFT:
    case cpSENSOR_TOP:
    case cpREQUEST_LEFT:
    case cpREQUEST_TOP:
        return v >= 0 && v <= 3648 - 240;
    case cpSENSOR_WIDTH:
    case cpSENSOR_HEIGHT:
    case cpREQUEST_WIDTH:
    case cpREQUEST_HEIGHT:
        return v >= 240 && v <= 3648;
    case cpWIDTH:
    case cpHEIGHT: // 0: the compact pair and the multi-sensor models have no nominal size
        return v == 0 || (v >= 240 && v <= 3648);
    case cpSENSOR_BLACK_WHITE_LEFT:
        return v >= 0 && v <= 960;
    case cpSENSOR_BLACK_WHITE_TOP:
        return v >= 0 && v <= 784;
    case cpSENSOR_BLACK_WHITE_WIDTH:
        return v >= 320 && v <= 1280;
    case cpSENSOR_BLACK_WHITE_HEIGHT:
        return v >= 240 && v <= 1024;
    case cpQUALITY:
    case cpQUALITY_FULL:
    case cpQUALITY_HALF:
    case cpQUALITY_ZOOM:
        return v >= 1 && v <= 21;
    case cpRESOLUTION:
        return v == imFULL || v == imHALF || v == imZOOM;
    case cpREQUESTED_BLOCK_SIZE:
        return v == 1450 || v == 2904;
    default: // double scan, per-cent flag
        return v == 0 || v == 1;
    }
}

// Fresh cameras of every family answer each geometry getter they offer, on the current firmware, on
// one before the current sensor-size registers and on one before the regime qualities exist.
TEST_F(GeometryOnFamilies, FreshCamerasAnswerEveryGetter)
{
    for (std::uint32_t firmware : {kFamilyFirmware, 51616u, 40820u}) {
        SCOPED_TRACE("firmware " + std::to_string(firmware));
        identifyFamilies(firmware);
        checkPowerOn({ParameterGroup::Geometry}, validGeometry);
    }
}

// One emulated camera of the model on the current firmware, with the mains frequency and registers
// given, identified by a client of its own; its requests are cleared after the identification.
class GeometryOnOneCamera : public ::testing::Test {
protected:
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }

    void identify(std::uint16_t model, std::uint16_t mains,
                  const std::vector<camsim::RegisterValue>& registers)
    {
        camsim::CameraConfig c;
        c.ip = 0x7f000201u; // 127.0.2.1
        c.mac = {0x02, 0x4b, 0x56, 0x00, 0x15, 0x01};
        c.model = model;
        c.firmware = kFamilyFirmware;
        c.reg118 = 5;
        c.proc = kFamilyLogic;
        c.mains = mains;
        c.registers = registers;
        emu = std::make_unique<camsim::Emulator>(configOf({c}));
        emu->start();
        client.SetHost(camsim::ipv4Text(c.ip));
        client.UpdateCamera();
        emu->clearRequests();
    }

    StreamCallbacks callbacks;
    std::unique_ptr<camsim::Emulator> emu;
    LinkTestClient client{1};
};

using Cache = std::int32_t KestroClientInherit1::*;

// A window setter on a camera that holds registers (page 3) as given: its requests in order, the
// register it leaves with a value, and the window cache of that register afterwards.
struct WindowWrite {
    const char* name;
    std::uint16_t model;
    std::vector<camsim::RegisterValue> holds;
    void (KestroClient::*setter)(long);
    long value;
    Log requests;
    unsigned reg;
    std::uint16_t written;
    Cache cache;
};

// The width writers, through the size setter and through the position setter that shrinks its
// partner width: the requests up to the width write, the width register and its value.
const WindowWrite kWidthWrites[] = {
    {"SensorWidth",
     cmQXGA,
     {{3, 70, 0}, {3, 72, 1280}},
     &KestroClient::SensorWidth,
     640,
     {"get 3.70", "set 3.72=640"},
     72,
     640,
     &LinkTestClient::sensorWidth},
    // 1600 + 640 passes 2048: the width is cut to 448
    {"SensorLeftShrinksTheWidth",
     cmQXGA,
     {{3, 70, 0}, {3, 72, 640}},
     &KestroClient::SensorLeft,
     1600,
     {"get 3.72", "set 3.70=1600", "set 3.72=448"},
     72,
     448,
     &LinkTestClient::sensorWidth},
    {"BlackWhiteWidth",
     cmQXGA_COMPACT,
     {{3, 81, 0}, {3, 83, 1280}},
     &KestroClient::SensorBlackWhiteWidth,
     640,
     {"get 3.81", "set 3.83=640"},
     83,
     640,
     &LinkTestClient::blackWhiteWidth},
    // 960 + 640 passes 1280: the width is cut to 320
    {"BlackWhiteLeftShrinksTheWidth",
     cmQXGA_COMPACT,
     {{3, 81, 0}, {3, 83, 640}},
     &KestroClient::SensorBlackWhiteLeft,
     960,
     {"get 3.83", "set 3.81=960", "set 3.83=320"},
     83,
     320,
     &LinkTestClient::blackWhiteWidth},
};

// A camera whose register 37 holds a mains frequency other than 50 or 60 in its high byte (0, or a
// byte such as 7 or 55, which identification keeps as it reads) has no frequency for the flicker
// registers: each width writer writes its width and cache, re-applies no lighting (no flicker
// register, register 37 as it was) and reports no failure.
TEST_F(GeometryOnOneCamera, WidthWritersWithAMainsFrequencyOtherThan50Or60)
{
    for (std::uint16_t mains : {0, 7, 55}) {
        for (const auto& w : kWidthWrites) {
            SCOPED_TRACE(std::string(w.name) + " at mains " + std::to_string(mains));
            identify(w.model, mains, w.holds);
            ASSERT_EQ(client.lighting, mains);
            const std::uint16_t held = emu->reg(0, 3, 37);
            ASSERT_EQ(held >> 8, mains);
            EXPECT_EQ(raised<EVKException>([&] { (client.*w.setter)(w.value); }), kNoException);
            EXPECT_EQ(requestLog(*emu, 0), w.requests);
            EXPECT_EQ(emu->reg(0, 3, w.reg), w.written);
            EXPECT_EQ(client.*w.cache, w.written);
            EXPECT_EQ(emu->reg(0, 3, 37), held);
            EXPECT_EQ(client.lighting, mains);
            EXPECT_EQ(client.trace, "[KestroClientBase] RegisterSet.F") << "the width write is the last step";
            // only the width writers skip it: the setters whose last step is the lighting still fail
            EXPECT_EQ(raised<EVKParameterOutOfRange>([&] { client.ShortExposures(10); }),
                      "lighting must be 50 or 60");
        }
    }
}

// At 50 or 60 Hz each width writer re-applies the lighting for its new width. The low-light
// registers read 0 (no mode, so no short-exposure scaling) and register 37 holds 20 short exposures.
TEST_F(GeometryOnOneCamera, WidthWritersReapplyFiftyOrSixtyHertz)
{
    struct Reapply {
        std::uint16_t mains;
        WindowWrite write;
    };
    const Reapply cases[] = {
        // 458333 / (640 + 398) into register 4, then 60 * 256 + 20 into register 37
        {60,
         {"SensorWidth",
          cmQXGA,
          {{3, 70, 0}, {3, 72, 1280}, {3, 7, 0}, {3, 11, 0}, {3, 13, 0}, {3, 37, 60 << 8 | 20}},
          &KestroClient::SensorWidth,
          640,
          {"get 3.70", "set 3.72=640", "get 3.7", "get 3.11", "get 3.13", "set 3.4=442", "get 3.37",
           "set 3.37=15380"},
          72,
          640,
          &LinkTestClient::sensorWidth}},
        // register 4 follows the sensor width, 550000 / (2048 + 414); register 88 the new black-white
        // width, 550000 / (640 + 267); 50 * 256 + 20 into register 37 after each
        {50,
         {"BlackWhiteWidth",
          cmQXGA_COMPACT,
          {{3, 72, 2048},
           {3, 81, 0},
           {3, 83, 1280},
           {3, 7, 0},
           {3, 90, 0},
           {3, 11, 0},
           {3, 89, 0},
           {3, 37, 50 << 8 | 20}},
          &KestroClient::SensorBlackWhiteWidth,
          640,
          {"get 3.81", "set 3.83=640", "get 3.7", "get 3.90", "get 3.11", "get 3.89", "set 3.4=223",
           "get 3.37", "set 3.37=12820", "set 3.88=606", "get 3.37", "set 3.37=12820"},
          83,
          640,
          &LinkTestClient::blackWhiteWidth}},
    };
    for (const auto& [mains, w] : cases) {
        SCOPED_TRACE(std::string(w.name) + " at mains " + std::to_string(mains));
        identify(w.model, mains, w.holds);
        ASSERT_EQ(client.lighting, mains);
        EXPECT_EQ(raised<EVKException>([&] { (client.*w.setter)(w.value); }), kNoException);
        EXPECT_EQ(requestLog(*emu, 0), w.requests);
        EXPECT_EQ(emu->reg(0, 3, w.reg), w.written);
        EXPECT_EQ(client.*w.cache, w.written);
        EXPECT_EQ(client.lighting, mains);
    }
}

// A position setter whose camera holds a partner size below the least (a width of 10, a height of
// 100, a request window of no width) writes the least size (320 wide, 240 high) as its partner, as a
// size setter would, and never a width of 0.
TEST_F(GeometryOnOneCamera, PositionSettersKeepThePartnerAtTheLeastSize)
{
    const WindowWrite writes[] = {
        // the width 10 would round to 0; with mains at 50 Hz the lighting follows for the width 320:
        // 550000 / (320 + 398) = 766 into register 4, and 50 into the high byte of register 37
        {"SensorLeft",
         cmQXGA,
         {{3, 70, 0}, {3, 72, 10}, {3, 7, 0}, {3, 11, 0}, {3, 13, 0}, {3, 37, 50 << 8}},
         &KestroClient::SensorLeft,
         64,
         {"get 3.72", "set 3.70=64", "set 3.72=320", "get 3.7", "get 3.11", "get 3.13", "set 3.4=766",
          "get 3.37", "set 3.37=12800"},
         72,
         320,
         &LinkTestClient::sensorWidth},
        // the height 100 would be aligned to 96
        {"SensorTop",
         cmQXGA,
         {{3, 71, 0}, {3, 73, 100}},
         &KestroClient::SensorTop,
         64,
         {"get 3.73", "set 3.71=64", "set 3.73=240"},
         73,
         240,
         &LinkTestClient::sensorHeight},
        {"BlackWhiteTop",
         cmQXGA_COMPACT,
         {{3, 82, 0}, {3, 84, 100}},
         &KestroClient::SensorBlackWhiteTop,
         64,
         {"get 3.84", "set 3.82=64", "set 3.84=240"},
         84,
         240,
         &LinkTestClient::blackWhiteHeight},
        // left and right corner both at 64: the bound (the sensor width), the partner width 0 (right
        // minus left), then the left and the right corner 128 + 320
        {"RequestLeft",
         cmQXGA,
         {{3, 72, 1280}, {3, 103, 64}, {3, 105, 64}},
         &KestroClient::RequestLeft,
         128,
         {"get 3.72", "get 3.105", "get 3.103", "set 3.103=128", "get 3.103", "set 3.105=448"},
         105,
         448,
         nullptr},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        identify(w.model, 50, w.holds);
        EXPECT_EQ(raised<EVKException>([&] { (client.*w.setter)(w.value); }), kNoException);
        EXPECT_EQ(requestLog(*emu, 0), w.requests);
        EXPECT_EQ(emu->reg(0, 3, w.reg), w.written);
        if (w.cache)
            EXPECT_EQ(client.*w.cache, w.written);
        else
            EXPECT_EQ(client.requestWidth, 320);
    }
}

// A camera whose partner another client or a state file has changed after the identification, out
// of bounds or in them (the client still caches the value it read then): the setter writes the
// partner aligned and kept within bounds even where that equals the cache, so that the window ends
// within the sensor and camera and cache agree again. The mains frequency is 0, so the width writers
// re-apply no lighting.
TEST_F(GeometryOnOneCamera, WindowSettersWriteAPartnerTheCameraChanged)
{
    struct Changed {
        camsim::RegisterValue later;
        WindowWrite write;
    };
    const Changed cases[] = {
        {{3, 72, 10},
         {"SensorLeft",
          cmQXGA,
          {{3, 70, 0}, {3, 72, 320}},
          &KestroClient::SensorLeft,
          64,
          {"get 3.72", "set 3.70=64", "set 3.72=320"},
          72,
          320,
          &LinkTestClient::sensorWidth}},
        // 3000 is past the 2048 of the sensor: 64 + 2048 is cut to 1984, the width cached
        {{3, 72, 3000},
         {"SensorLeftPastTheSensor",
          cmQXGA,
          {{3, 70, 0}, {3, 72, 1984}},
          &KestroClient::SensorLeft,
          64,
          {"get 3.72", "set 3.70=64", "set 3.72=1984"},
          72,
          1984,
          &LinkTestClient::sensorWidth}},
        // the full width 2048 from 64 passes the sensor: cut to the 1984 cached
        {{3, 72, 2048},
         {"SensorLeftWithTheFullWidth",
          cmQXGA,
          {{3, 70, 0}, {3, 72, 1984}},
          &KestroClient::SensorLeft,
          64,
          {"get 3.72", "set 3.70=64", "set 3.72=1984"},
          72,
          1984,
          &LinkTestClient::sensorWidth}},
        // the width 2048 from the left 64 passes the sensor: the left moves to the 0 cached
        {{3, 70, 64},
         {"SensorWidthFromALeftMoved",
          cmQXGA,
          {{3, 70, 0}, {3, 72, 1984}},
          &KestroClient::SensorWidth,
          2048,
          {"get 3.70", "set 3.72=2048", "set 3.70=0"},
          70,
          0,
          &LinkTestClient::sensorLeft}},
        {{3, 73, 100},
         {"SensorTop",
          cmQXGA,
          {{3, 71, 0}, {3, 73, 240}},
          &KestroClient::SensorTop,
          64,
          {"get 3.73", "set 3.71=64", "set 3.73=240"},
          73,
          240,
          &LinkTestClient::sensorHeight}},
        {{3, 83, 10},
         {"BlackWhiteLeft",
          cmQXGA_COMPACT,
          {{3, 81, 0}, {3, 83, 320}},
          &KestroClient::SensorBlackWhiteLeft,
          64,
          {"get 3.83", "set 3.81=64", "set 3.83=320"},
          83,
          320,
          &LinkTestClient::blackWhiteWidth}},
        {{3, 83, 1280},
         {"BlackWhiteLeftWithTheFullWidth",
          cmQXGA_COMPACT,
          {{3, 81, 0}, {3, 83, 1216}},
          &KestroClient::SensorBlackWhiteLeft,
          64,
          {"get 3.83", "set 3.81=64", "set 3.83=1216"},
          83,
          1216,
          &LinkTestClient::blackWhiteWidth}},
        {{3, 84, 100},
         {"BlackWhiteTop",
          cmQXGA_COMPACT,
          {{3, 82, 0}, {3, 84, 240}},
          &KestroClient::SensorBlackWhiteTop,
          64,
          {"get 3.84", "set 3.82=64", "set 3.84=240"},
          84,
          240,
          &LinkTestClient::blackWhiteHeight}},
    };
    for (const auto& [later, w] : cases) {
        SCOPED_TRACE(w.name);
        identify(w.model, 0, w.holds);
        ASSERT_EQ(client.*w.cache, w.written) << "the identification cached the partner in bounds";
        emu->setReg(0, later.page, later.reg, later.value);
        EXPECT_EQ(raised<EVKException>([&] { (client.*w.setter)(w.value); }), kNoException);
        EXPECT_EQ(requestLog(*emu, 0), w.requests);
        EXPECT_EQ(emu->reg(0, 3, w.reg), w.written);
        EXPECT_EQ(client.*w.cache, w.written);
    }
}

} // namespace
