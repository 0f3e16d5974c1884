// Register getters and setters that identification uses, against a scripted camera's register map.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "EVKException.h"
#include "support/LinkTestClient.h"
#include "support/Raised.h"
#include "support/ScriptedTftpPeer.h"

namespace {

using tamvik::test::LinkTestClient;
using tamvik::test::PeerRequest;

// A camera that answers the newer protocol's register names from a map of (page, register).
class RegisterCamera : public ::testing::Test {
protected:
    // Every test starts on a UXGA camera at firmware 65200 with the newer protocol, so getters
    // take their single-sensor paths unless multiSensor switches them.
    void SetUp() override
    {
        peer.setReply([this](const PeerRequest& r) {
            int page = 0, reg = 0, value = 0, used = 0;
            std::lock_guard lock(mutex);
            const char* name = r.name.c_str();
            // %n stores how many characters matched; requiring name[used] to be the terminating
            // zero rejects names with anything after the last semicolon, so a name that only
            // starts like a read gets an empty reply.
            if (std::sscanf(name, "getreg?page=%d;reg=%d;%n", &page, &reg, &used) == 2 && name[used] == 0) {
                // operator[] makes a register never set read as 0, and the reply carries it high
                // byte first, e.g. 0x07FD as 07 FD.
                const auto v = regs[{page, reg}];
                return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 8),
                                                 static_cast<std::uint8_t>(v)};
            }
            // A well-formed write stores its value and is answered with an empty payload, like
            // every name that matches neither form.
            if (std::sscanf(name, "setreg?page=%d;reg=%d;val=%d;%n", &page, &reg, &value, &used) == 3 &&
                name[used] == 0)
                regs[{page, reg}] = value;
            return std::vector<std::uint8_t>{};
        });
        client.SetPoolPort(peer.port());
        client.oldProtocol = 0;
        client.camera.modelCode = cmUXGA;
        client.camera.firmwareVersion = 65200;
    }
    // The reply runs inside the peer while the test body uses these helpers, so every access to
    // regs takes the same mutex.
    int reg(int page, int r)
    {
        std::lock_guard lock(mutex);
        return regs[{page, r}];
    }
    void setReg(int page, int r, int v)
    {
        std::lock_guard lock(mutex);
        regs[{page, r}] = v;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto& r : peer.requests())
            out.push_back(r.name);
        return out;
    }
    // Sets both the model code and the multi-sensor flag, plus the resolution and sensor index
    // that the multi-sensor register choices depend on.
    void multiSensor(int resolution, int sensor)
    {
        client.camera.modelCode = cmMULTI;
        client.camera.multiSensor = 1;
        client.msResolution = resolution;
        client.sensorIndex = sensor;
    }

    tamvik::test::StreamCallbacks callbacks;
    tamvik::test::ScriptedTftpPeer peer;
    LinkTestClient client{1};
    std::mutex mutex;
    std::map<std::pair<int, int>, int> regs;
};

// Compares the message of the EVKException that f raises, so a refusal is checked by its text as
// well as its type.
template <class F> void expectRefusal(F f, const char* message)
{
    EXPECT_EQ(tamvik::test::raised<EVKException>(f), message);
}

TEST_F(RegisterCamera, CameraTimeoutAndRepeatRangesWriteNothing)
{
    expectRefusal([&] { client.TimeoutOnCamera(3001); }, "[SDK] TimeoutOnCamera() 0 <= x <= 3000");
    expectRefusal([&] { client.TimeoutOnCamera(-1); }, "[SDK] TimeoutOnCamera() 0 <= x <= 3000");
    expectRefusal([&] { client.RepeatFromCamera(6); }, "[SDK] RepeatFromCamera() 0 <= x <= 5");
    expectRefusal([&] { client.RepeatFromCamera(-1); }, "[SDK] RepeatFromCamera() 0 <= x <= 5");
    EXPECT_THROW(client.TimeoutOnCamera(3001), EVKParameterOutOfRange);
    EXPECT_THROW(client.RepeatFromCamera(6), EVKParameterOutOfRange);
    // Out-of-range arguments are refused before any transfer: the peer saw no request at all.
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(RegisterCamera, CameraTimeoutFieldsShareOneRegister)
{
    // 0xF923: top nibble 15 is the repeat, bit 11 is set, and the low bits 0x123 = 291 steps give
    // 2910 ms.
    setReg(3, 79, 0xF923); // repeat 15, bit 11 set, 0x123 steps of 10 ms
    EXPECT_EQ(client.TimeoutOnCamera(), 2910);
    EXPECT_EQ(client.RepeatFromCamera(), 15);
    client.TimeoutOnCamera(1234);
    // 1234 ms truncates to 123 steps (0x7B); the setter keeps the repeat nibble F and clears bit
    // 11. Repeat 2 then gives 0x207B, and 3000 ms gives 300 = 0x12C.
    EXPECT_EQ(reg(3, 79), 0xF07B) << "repeat kept, bit 11 cleared, 123 steps";
    client.RepeatFromCamera(2);
    EXPECT_EQ(reg(3, 79), 0x207B);
    client.TimeoutOnCamera(3000);
    EXPECT_EQ(reg(3, 79), 0x212C);

    // On a multi-sensor camera 500 ms is 50 = 0x32 steps and repeat 3 sets the top nibble, giving
    // 0x3032 in register 96.
    multiSensor(0, 2);
    client.TimeoutOnCamera(500);
    client.RepeatFromCamera(3);
    EXPECT_EQ(reg(3, 96), 0x3032);
    EXPECT_EQ(reg(3, 79), 0x212C) << "multi-sensor cameras keep it in register 96";
}

TEST_F(RegisterCamera, SensorMask)
{
    for (long i = 0; i < 4; ++i)
        EXPECT_EQ(KestroClient::SensorMask(i), 1L << i);
    for (long bad : {-1L, 4L, 100L})
        expectRefusal([&] { KestroClient::SensorMask(bad); }, "number of sensor unknown");
    EXPECT_THROW(KestroClient::SensorMask(4), EVKParameterUnknown);
}

TEST_F(RegisterCamera, MultiSensorRequestWindowFollowsResolutionAndSensor)
{
    // Resolution 2 has no window registers, so every request getter refuses it.
    multiSensor(2, 0);
    expectRefusal([&] { client.RequestLeft(); }, "[SDK] RequestLeft() bad multisensor_resolution");
    expectRefusal([&] { client.RequestTop(); }, "[SDK] RequestTop() bad multisensor_resolution");
    expectRefusal([&] { client.RequestWidth(); }, "[SDK] RequestWidth() bad multisensor_resolution");
    expectRefusal([&] { client.RequestHeight(); }, "[SDK] RequestHeight() bad multisensor_resolution");
    EXPECT_THROW(client.RequestWidth(), EVKParameterUnknown);
    EXPECT_TRUE(peer.requests().empty()) << "the refusal comes before any read";

    struct Case {
        int resolution, sensor;
        int left, top, right, bottom;
    };
    // Each row lists the page 3 registers of left, top, right and bottom for that resolution and
    // sensor.
    const Case cases[] = {{0, 1, 212, 214, 213, 215}, {1, 3, 216, 218, 217, 219}, {3, 2, 222, 230, 226, 234}};
    for (const auto& c : cases) {
        multiSensor(c.resolution, c.sensor);
        setReg(3, c.left, 100);
        setReg(3, c.top, 50);
        setReg(3, c.right, 740);
        setReg(3, c.bottom, 530);
        peer.clear();
        // Width is right minus left (740 - 100 = 640); height is bottom minus top (530 - 50 =
        // 480).
        EXPECT_EQ(client.RequestWidth(), 640) << c.resolution;
        EXPECT_EQ(client.RequestHeight(), 480) << c.resolution;
        const auto g = [](int r) { return "getreg?page=3;reg=" + std::to_string(r) + ";"; };
        EXPECT_EQ(names(), (std::vector<std::string>{g(c.right), g(c.left), g(c.bottom), g(c.top)}))
            << "edge first, then the origin";
    }
    // The last row left resolution 3 selected, and Resolution reports it.
    EXPECT_EQ(client.Resolution(), 3);
}

TEST_F(RegisterCamera, SensorWindowOfEachKind)
{
    setReg(3, 70, 8);
    setReg(3, 72, 1600);
    setReg(4, 4, 1207);
    setReg(4, 3, 907);
    EXPECT_EQ(client.SensorLeft(), 8);
    EXPECT_EQ(client.SensorWidth(), 1600);
    // Up to firmware 51616 the size comes from page 4: 1207 - 7 = 1200 wide and 907 - 7 = 900
    // high. Firmware 0 is refused as an unknown camera.
    client.camera.firmwareVersion = 51616;
    EXPECT_EQ(client.SensorWidth(), 1200) << "page 4 register 4 minus 7 up to 51616";
    EXPECT_EQ(client.SensorHeight(), 900);
    EXPECT_EQ(client.page, 4) << "the old form leaves page 4 selected";
    client.camera.firmwareVersion = 0;
    EXPECT_THROW(client.SensorWidth(), EVKCameraUnknown);

    multiSensor(1, 0);
    setReg(3, 216, 10);
    setReg(3, 217, 810);
    setReg(3, 218, 4);
    setReg(3, 219, 604);
    // At half resolution each register unit is two pixels: left 10 gives 20 and width (810 - 10) *
    // 2 gives 1600; at full resolution the same span is 800.
    EXPECT_EQ(client.SensorLeft(), 20) << "half resolution registers count two pixels";
    EXPECT_EQ(client.SensorWidth(), 1600);
    EXPECT_EQ(client.SensorHeight(), 1200);
    multiSensor(0, 0);
    setReg(3, 212, 10);
    setReg(3, 213, 810);
    EXPECT_EQ(client.SensorWidth(), 800);
}

TEST_F(RegisterCamera, LightingAndExtendedMotionMode)
{
    // Lighting is the high byte of page 3 register 37, here 60.
    setReg(3, 37, 60 << 8 | 7);
    EXPECT_EQ(client.Lighting(), 60);
    setReg(3, 109, 0x21);
    EXPECT_EQ(client.MdExtMode(), 1);
    EXPECT_EQ(client.mdExtMode, 1);
    // Only bit 5 (0x20) counts: 0x21 gives 1, and 0xFFDF, which has every bit but that one, gives
    // 0.
    setReg(3, 109, 0xFFDF);
    EXPECT_EQ(client.MdExtMode(), 0);

    // Multi-sensor cameras keep lighting in register 243 and the motion mode on page 6, and the
    // read restores page 3 afterwards.
    multiSensor(0, 2);
    setReg(3, 243, 50 << 8);
    EXPECT_EQ(client.Lighting(), 50);
    setReg(6, 58, 0x20);
    peer.clear();
    EXPECT_EQ(client.MdExtMode(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"getreg?page=6;reg=58;"}));
    EXPECT_EQ(client.page, 3) << "page 3 is selected again";
}

TEST_F(RegisterCamera, ReidentifyAsksTheCameraToStartOver)
{
    // Register 16 is read and written back unchanged (0x1234 = 4660), register 14 is cleared, and
    // then the model is read again.
    setReg(3, 16, 0x1234);
    setReg(3, 122, cmUXGA);
    setReg(3, 123, 65200);
    client.Reidentify();
    auto n = names();
    ASSERT_GE(n.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 4),
              (std::vector<std::string>{"getreg?page=3;reg=16;", "setreg?page=3;reg=16;val=4660;",
                                        "setreg?page=3;reg=14;val=0;", "getreg?page=3;reg=122;"}));
    EXPECT_EQ(client.GetCamera().modelCode, cmUXGA);

    peer.clear();
    // A multi-sensor camera instead begins by clearing register 85.
    setReg(3, 122, cmMULTI);
    multiSensor(0, 0);
    client.Reidentify();
    n = names();
    ASSERT_GE(n.size(), 2u);
    EXPECT_EQ(n[0], "setreg?page=3;reg=85;val=0;");
    EXPECT_EQ(n[1], "getreg?page=3;reg=122;");
}

} // namespace
