// Identification of every camera family against the emulator, each camera on its own loopback address
// and port 69, inside the private namespace of the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EVKException.h"
#include "Emulator.h"
#include "support/EmulatorConfig.h"
#include "support/LinkTestClient.h"
#include "support/netns.h"

namespace {

using Camera = KestroClientInherit1::Camera;
using tamvik::test::configOf;
using tamvik::test::LinkTestClient;

std::uint32_t ip(unsigned last)
{
    return 0x7f000100u + last;
} // 127.0.1.x

camsim::CameraConfig camera(unsigned last, std::uint16_t model, std::uint32_t firmware)
{
    camsim::CameraConfig c;
    c.ip = ip(last);
    // The last MAC byte repeats last, so every camera built here also has its own MAC.
    c.mac = {0x02, 0x4b, 0x56, 0x00, 0x01, static_cast<std::uint8_t>(last)};
    c.model = model;
    c.firmware = firmware;
    return c;
}

// The record's words by name, so a failing case names the word.
void expectRecord(const Camera& got, const Camera& want, const std::string& what)
{
    const char* names[] = {"modelCode",      "firmwareVersion", "reg118",   "reg120",      "reg121",
                           "miniCamera",     "reg80Bit1",       "dayNight", "subLineA",    "subLineB",
                           "subLineC",       "subLineCVariant", "baseLine", "h264Capable", "multiSensor",
                           "multiSensorAlt", "compactLine"};
    static_assert(sizeof(Camera) == 17 * sizeof(std::uint32_t));
    const auto* g = reinterpret_cast<const std::uint32_t*>(&got);
    // The two casts let the record be compared as 17 consecutive 32-bit words, so the order of
    // names above must follow the order of Camera's members; the assert stops the build if the
    // record grows or gains padding.
    const auto* w = reinterpret_cast<const std::uint32_t*>(&want);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(g[i], w[i]) << what << ": word " << i << " " << names[i];
}

// One row of the family table: a label for failure messages, the emulator's camera, the record
// identification must yield, and whether the client should end on the older protocol.
struct Family {
    const char* what;
    camsim::CameraConfig config;
    Camera record;
    bool olderProtocol = false;
};

Camera rec(std::uint32_t model, std::uint32_t version)
{
    Camera c;
    c.modelCode = model;
    c.firmwareVersion = version;
    return c;
}

std::vector<Family> families()
{
    std::vector<Family> f;
    // n starts at 1 and only add advances it, so camera(n, ...) in each block takes the next free
    // address before the row is added.
    unsigned n = 1;
    auto add = [&](const char* what, camsim::CameraConfig c, Camera r) {
        // The aggregate leaves olderProtocol false; the two older-protocol rows set it afterwards
        // through f.back().
        f.push_back({what, c, r});
        ++n;
    };
    {
        auto c = camera(n, cmSXGA, 65200);
        c.reg118 = 5;
        c.proc = 11;
        c.net = 12;
        c.registers.push_back({3, 80, 3});
        auto r = rec(cmSXGA, 65200);
        // reg120 and reg121 come from the configured proc and net values; register 80 holding 3
        // yields reg80Bit1 2, the value masked to that bit (3 & 2 = 2).
        r.reg118 = 5, r.reg120 = 11, r.reg121 = 12, r.reg80Bit1 = 2, r.baseLine = 1;
        add("base line", c, r);
    }
    {
        auto c = camera(n, cmUXGA_H264, 61000);
        c.proc = 21;
        c.net = 22;
        auto r = rec(cmUXGA_H264, 61000);
        r.reg120 = 21, r.reg121 = 22, r.h264Capable = 1;
        add("H.264 with register 116, no code in it", c, r);
    }
    {
        auto c = camera(n, cmSXGA_H264, 52108);
        c.variant = cmSXGA_H264_R;
        c.reg118 = 4;
        auto r = rec(cmSXGA_H264_R, 52108);
        r.reg118 = 4, r.subLineB = 1, r.h264Capable = 1;
        add("register 116 names the R model", c, r);
    }
    {
        // not a register-116 model: 116 is read only for sub-line B, so its 25 makes no sub-line C
        auto c = camera(n, cmHIRES_H264, 64000);
        c.variant = 1325;
        c.proc = 13;
        c.net = 14;
        auto r = rec(cmHIRES_H264, 64000);
        r.reg120 = 13, r.reg121 = 14, r.h264Capable = 1;
        add("H.264 without register 116 codes", c, r);
    }
    {
        auto c = camera(n, cmQXGA_H264, 60000);
        c.variant = 2055;
        auto r = rec(cmQXGA_H264, 60000);
        r.subLineA = 1, r.h264Capable = 1;
        add("sub-line A", c, r);
    }
    {
        auto c = camera(n, cmHD_H264, 60000);
        c.variant = 1310;
        auto r = rec(cmHD_H264, 60000);
        r.subLineB = 1, r.h264Capable = 1;
        add("sub-line B", c, r);
    }
    {
        auto c = camera(n, cmQSXGA_H264, 60000);
        c.variant = 1325;
        // Register 130 holding 333 earns subLineCVariant here, while the next family's 332 leaves
        // it clear.
        c.registers.push_back({3, 130, 333});
        c.registers.push_back({3, 80, 2});
        auto r = rec(cmQSXGA_H264, 60000);
        r.subLineC = 1, r.subLineCVariant = 1, r.dayNight = 1, r.reg80Bit1 = 2, r.h264Capable = 1;
        add("sub-line C with its variant", c, r);
    }
    {
        auto c = camera(n, cmUXGA_H264, 60000);
        c.variant = 1625;
        c.registers.push_back({3, 130, 332});
        auto r = rec(cmUXGA_H264, 60000);
        r.subLineC = 1, r.dayNight = 1, r.h264Capable = 1;
        add("sub-line C without the variant", c, r);
    }
    {
        auto c = camera(n, cmQXGA, 51616);
        c.dayNight = true;
        c.proc = 5;
        c.registers.push_back({3, 80, 2});
        auto r = rec(cmQXGA, 51616);
        r.dayNight = 1, r.baseLine = 1; // register 80 unread; 120 and 121 need 51617
        add("day/night", c, r);
    }
    {
        auto c = camera(n, cmUXGA, 51617);
        c.mini = true;
        c.proc = 7;
        c.net = 8;
        auto r = rec(cmUXGA, 51617);
        r.miniCamera = 1, r.reg120 = 7, r.reg121 = 8, r.baseLine = 1;
        add("mini camera", c, r);
    }
    {
        // With firmware 0 the camera reports no version, so the expected 52012 can only come from
        // the client's default for this family.
        auto c = camera(n, cmQXGA_COMPACT, 0);
        c.proc = 3;
        c.net = 4;
        auto r = rec(cmQXGA_COMPACT, 52012);
        r.reg120 = 3, r.reg121 = 4, r.compactLine = 1;
        add("compact line, firmware from its default", c, r);
    }
    {
        auto c = camera(n, cmQXGA_COMPACT_H264, 61705);
        auto r = rec(cmQXGA_COMPACT_H264, 61705);
        r.compactLine = 1, r.h264Capable = 1;
        add("compact H.264", c, r);
    }
    {
        auto c = camera(n, cmMULTI, 0);
        c.dayNight = true;
        c.mini = true; // never read on a multi-sensor camera
        c.proc = 9;
        c.reg118 = 5;
        c.sensorWidth = 1600;
        c.sensorHeight = 1200;
        auto r = rec(cmMULTI, 62410);
        r.reg118 = 5, r.reg120 = 9, r.dayNight = 1, r.multiSensor = 1;
        add("multi-sensor, firmware from its default", c, r);
    }
    {
        auto c = camera(n, cmMULTI, 65200);
        // The alternative code in modelAlt replaces the model code in the record and sets
        // multiSensorAlt.
        c.modelAlt = cmMULTI_ALT_H264;
        auto r = rec(cmMULTI_ALT_H264, 65200);
        r.multiSensor = 1, r.multiSensorAlt = 1, r.h264Capable = 1;
        add("multi-sensor revealing its alternative", c, r);
    }
    {
        auto c = camera(n, cmMULTI_H264, 65200);
        c.modelAlt = cmQXGA;
        auto r = rec(cmMULTI_H264, 65200);
        r.multiSensor = 1, r.h264Capable = 1;
        add("multi-sensor with another code in register 98", c, r);
    }
    {
        // A code outside the client's table is expected as cmGENERIC, with firmware 0 replaced by
        // 50412.
        auto c = camera(n, 4321, 0);
        c.proc = 1;
        auto r = rec(cmGENERIC, 50412);
        add("generic code", c, r);
    }
    {
        auto c = camera(n, 1455, 52000);
        auto r = rec(cmGENERIC, 52000);
        r.h264Capable = 1, r.subLineA = 1;
        add("generic code ending in 55", c, r);
    }
    {
        auto c = camera(n, cmQSXGA, 64000);
        c.protocol = camsim::Protocol::Older;
        c.proc = 2;
        c.reg118 = 5;
        auto r = rec(cmQSXGA, 64000);
        r.reg118 = 5, r.reg120 = 2, r.baseLine = 1;
        add("refuses the newer protocol with an error", c, r);
        // Marked after add, because add always pushes olderProtocol as false.
        f.back().olderProtocol = true;
    }
    {
        auto c = camera(n, cmMULTI_H264, 62000);
        c.protocol = camsim::Protocol::Older;
        c.olderRefusalSilent = true;
        c.modelAlt = cmMULTI_ALT_H264; // not probed under the older protocol
        auto r = rec(cmMULTI_H264, 62000);
        r.multiSensor = 1, r.h264Capable = 1;
        add("ignores the newer protocol", c, r);
        f.back().olderProtocol = true;
    }
    return f;
}

class Identification : public ::testing::Test {
protected:
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }
    tamvik::test::StreamCallbacks callbacks;
};

TEST_F(Identification, EveryFamilyGivesItsRecordWordForWord)
{
    const auto rows = families();
    std::vector<camsim::CameraConfig> configs;
    for (const auto& row : rows)
        configs.push_back(row.config);
    // One emulator serves every family at once, each at the address camera() gave it.
    camsim::Emulator emu(configOf(configs));
    emu.start();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A new client for each row, so nothing cached by one identification reaches the next; the
        // caches test shows reg118 would otherwise carry over.
        LinkTestClient client(1);
        client.SetHost(camsim::ipv4Text(rows[i].config.ip));
        Camera got;
        try {
            got = client.UpdateCamera();
        } catch (const std::exception& e) {
            ADD_FAILURE() << rows[i].what << ": " << e.what() << " at " << client.trace;
            // A throwing family is reported with the client's trace and skipped, so the remaining
            // families are still checked.
            continue;
        }
        expectRecord(got, rows[i].record, rows[i].what);
        // The returned record and the record the client keeps must both match, word for word.
        expectRecord(client.GetCamera(), rows[i].record, rows[i].what);
        EXPECT_EQ(client.oldProtocol, rows[i].olderProtocol ? 1 : 0) << rows[i].what;
        EXPECT_EQ(client.trace, "[KestroClientBase] UpdateCamera.F") << rows[i].what;
        // Identification leaves page 3 selected, so later register calls start from that page.
        EXPECT_EQ(client.page, 3) << rows[i].what << ": page 3 is left selected";
        // Identification does not read the motion mode; it stays -1 until the first picture.
        EXPECT_EQ(client.mdExtMode, -1) << rows[i].what;
    }
}

TEST_F(Identification, CachesAndTheCameraTimeoutAfterIdentification)
{
    auto single = camera(1, cmUXGA, 65200);
    single.reg118 = 5;
    single.sensorWidth = 1600;
    single.sensorHeight = 1200;
    single.windowLeft = 16;
    single.windowTop = 8;
    single.windowWidth = 800;
    single.windowHeight = 600;
    single.quality = 12;
    single.resolution = 1;
    single.mains = 60;
    single.text = "K7";
    // Registers 70 and 71 hold 4 and 2, which come back below as sensorLeft and sensorTop.
    single.registers.push_back({3, 70, 4});
    single.registers.push_back({3, 71, 2});
    auto multi = camera(2, cmMULTI, 61705);
    multi.reg118 = 3;
    auto old = camera(3, cmSXGA, 52107);
    old.reg118 = 9;
    camsim::Emulator emu(configOf({single, multi, old}));
    emu.start();

    LinkTestClient client(1);
    client.SetHost(camsim::ipv4Text(single.ip));
    client.UpdateCamera();
    EXPECT_EQ(client.sensorLeft, 4);
    EXPECT_EQ(client.sensorTop, 2);
    EXPECT_EQ(client.sensorWidth, 1600);
    EXPECT_EQ(client.sensorHeight, 1200);
    EXPECT_EQ(client.requestWidth, 800);
    EXPECT_EQ(client.requestHeight, 600);
    EXPECT_EQ(client.quality, 12);
    EXPECT_EQ(client.resolution, 1);
    EXPECT_EQ(client.lighting, 60);
    // Five bytes are compared, so "K7" must be followed by three zero bytes in registerText.
    EXPECT_EQ(std::string(client.registerText, 5), std::string("K7\0\0\0", 5));
    // The camera's register 79 is written with 50 | (3 << 12) = 12338; the client reports the low
    // part 50 as 500 ms and the upper part as 3 repeats.
    EXPECT_EQ(emu.reg(0, 3, 79), 50 | (3 << 12)) << "time-out 500 ms and 3 repeats";
    EXPECT_EQ(client.TimeoutOnCamera(), 500);
    EXPECT_EQ(client.RepeatFromCamera(), 3);

    // the multi-sensor camera keeps its time-out in register 96
    client.SetHost(camsim::ipv4Text(multi.ip));
    // Read before identification, so the check below can prove the multi-sensor path wrote
    // register 96 instead.
    const std::uint16_t red = emu.reg(1, 3, 79); // there the red balance of sensor 2
    client.UpdateCamera();
    EXPECT_EQ(emu.reg(1, 3, 96), 50 | (3 << 12));
    EXPECT_EQ(emu.reg(1, 3, 79), red) << "register 79 is left alone";
    EXPECT_EQ(client.GetCamera().reg118, 3u);
    // reg118 of the previous camera stays when the new one's firmware does not offer it
    client.SetHost(camsim::ipv4Text(old.ip));
    client.UpdateCamera();
    // Firmware 52107 is one below the threshold at which register 118 is read, so the client keeps
    // the 3 from the multi-sensor camera.
    EXPECT_EQ(client.GetCamera().reg118, 3u);
}

TEST_F(Identification, BlockSize2904HoldsForEveryLaterTransfer)
{
    auto big = camera(1, cmQXGA_H264, 65200);
    big.blockSize = 2904;
    auto small = camera(2, cmQXGA, 65200);
    camsim::Emulator emu(configOf({big, small}));
    emu.start();

    LinkTestClient client(1);
    client.SetHost(camsim::ipv4Text(big.ip));
    client.UpdateCamera();
    client.SetPage(3);
    client.RegisterGet(1);
    client.RegisterSet(2, 3);
    const auto log = emu.requests(0);
    // The first two requests go out before the camera's block size is known, so they use 1450 and
    // every later one uses 2904.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].fileName, "getreg?page=3;reg=122;");
    EXPECT_EQ(log[1].fileName, "getreg?page=0;reg=6;");
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].blockSize, i < 2 ? 1450u : 2904u) << i << " " << log[i].fileName;

    // re-pointed without identification, the block size carries over; identification resets it
    client.SetHost(camsim::ipv4Text(small.ip));
    client.RegisterGet(1);
    client.UpdateCamera();
    client.RegisterGet(1);
    const auto second = emu.requests(1);
    // SetHost alone keeps 2904 for the small camera's first request; UpdateCamera then sets it
    // back to 1450, as the last request shows.
    EXPECT_EQ(second.front().blockSize, 2904u);
    EXPECT_EQ(second.back().blockSize, 1450u);
}

TEST_F(Identification, FirmwareZeroWithoutFamilyDefaultFails)
{
    std::vector<camsim::CameraConfig> cameras;
    unsigned n = 1;
    // None of these families has a default firmware, so a reported version of 0 cannot be
    // replaced.
    for (std::uint16_t model : {cmQSXGA, cmQSXGA_H264, cmHD_H264, cmHIRES_H264})
        cameras.push_back(camera(n++, model, 0));
    auto r = camera(n++, cmSXGA_H264, 0);
    r.variant = cmSXGA_H264_R;
    cameras.push_back(r);
    camsim::Emulator emu(configOf(cameras));
    emu.start();
    for (const auto& c : cameras) {
        LinkTestClient client(1);
        client.SetHost(camsim::ipv4Text(c.ip));
        try {
            client.UpdateCamera();
            // Reached only if UpdateCamera returned, which counts as a failure for that model.
            ADD_FAILURE() << c.model << " identified with version 0";
        } catch (const EVKCameraUnknown& e) {
            EXPECT_STREQ(e.what(), "Version of camera is unknown") << c.model;
        }
        EXPECT_EQ(client.GetCamera().firmwareVersion, 0u);
        // The model code filled before the version check stays in the record after the throw.
        EXPECT_NE(client.GetCamera().modelCode, 0u) << "the record keeps what was filled so far";
        // Version() throws as well, because the cached firmware is still 0.
        EXPECT_THROW(client.Version(), EVKCameraUnknown);
    }
}

TEST_F(Identification, RequestSequenceOfOneIdentification)
{
    auto c = camera(1, cmQXGA_H264, 65200);
    c.reg118 = 5;
    camsim::Emulator emu(configOf({c}));
    emu.start();
    LinkTestClient client(1);
    client.SetHost(camsim::ipv4Text(c.ip));
    client.UpdateCamera();

    std::vector<std::string> names;
    for (const auto& r : emu.requests(0))
        names.push_back(r.fileName);
    auto get = [](int page, int reg) {
        return "getreg?page=" + std::to_string(page) + ";reg=" + std::to_string(reg) + ";";
    };
    // Register 116 is read twice; register 79 is read before each write, the second write being 50
    // | (3 << 12) = 12338; firmware 65200 is past 64512, so registers 171 to 175 close the
    // sequence.
    std::vector<std::string> expected = {
        get(3, 122), get(0, 6), get(3, 116), get(3, 123), get(3, 26), get(3, 66), get(3, 80), get(3, 116),
        get(3, 118), get(3, 120), get(3, 121),
        // requested size clipped to the sensor
        get(3, 72), get(3, 73),
        // sensor and black-white windows
        get(3, 70), get(3, 71), get(3, 72), get(3, 73), get(3, 81), get(3, 82), get(3, 83), get(3, 84),
        // request window, quality, resolution
        get(3, 105), get(3, 103), get(3, 106), get(3, 104), get(3, 107), get(3, 108),
        // lighting, then the camera's own time-out and repeat count
        get(3, 37), get(3, 79), "setreg?page=3;reg=79;val=50;", get(3, 79), "setreg?page=3;reg=79;val=12338;",
        get(3, 171), get(3, 172), get(3, 173), get(3, 174), get(3, 175)};
    // The vectors are compared whole, so an extra, missing or reordered request fails the test.
    EXPECT_EQ(names, expected);
}

TEST_F(Identification, OlderProtocolSequenceStartsWithThePageSelect)
{
    auto c = camera(1, cmSXGA, 40000);
    c.protocol = camsim::Protocol::Older;
    camsim::Emulator emu(configOf({c}));
    emu.start();
    LinkTestClient client(1);
    client.SetHost(camsim::ipv4Text(c.ip));
    client.UpdateCamera();
    const auto log = emu.requests(0);
    ASSERT_GE(log.size(), 4u);
    // The first request is still the newer form; only after the camera refuses it does the client
    // switch to the reg_* requests, whose first one is the page select.
    EXPECT_EQ(log[0].fileName, "getreg?page=3;reg=122;");
    EXPECT_EQ(log[1].fileName, "reg_set");
    EXPECT_EQ(log[1].data, (camsim::Bytes{127, 0, 3}));
    EXPECT_EQ(log[2].fileName, "reg_sset");
    EXPECT_EQ(log[2].data, (camsim::Bytes{122}));
    EXPECT_EQ(log[3].fileName, "reg_get");
    EXPECT_EQ(client.GetCamera().modelCode, cmSXGA);
}

TEST_F(Identification, FirmwareThresholdsDecideWhatIsRead)
{
    struct Case {
        std::uint32_t firmware;
        const char* name;
        bool requested;
    };
    // Each pair sits on either side of one firmware threshold, for example 52107 against 52108 for
    // register 118, with the threshold request expected only on the higher side.
    const Case cases[] = {
        {52107, "getreg?page=3;reg=118;", false},       {52108, "getreg?page=3;reg=118;", true},
        {51616, "getreg?page=3;reg=120;", false},       {51617, "getreg?page=3;reg=120;", true},
        {61704, "setreg?page=3;reg=79;val=50;", false}, {61705, "setreg?page=3;reg=79;val=50;", true},
        {64511, "getreg?page=3;reg=171;", false},       {64512, "getreg?page=3;reg=175;", true},
    };
    std::vector<camsim::CameraConfig> cameras;
    unsigned n = 1;
    for (const auto& c : cases)
        cameras.push_back(camera(n++, cmSXGA, c.firmware));
    camsim::Emulator emu(configOf(cameras));
    emu.start();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        LinkTestClient client(1);
        client.SetHost(camsim::ipv4Text(cameras[i].ip));
        client.UpdateCamera();
        bool seen = false;
        // The emulator's request log index matches the camera's position in the config, so log i
        // belongs to case i.
        for (const auto& r : emu.requests(i))
            seen = seen || r.fileName == cases[i].name;
        EXPECT_EQ(seen, cases[i].requested) << cases[i].firmware << " " << cases[i].name;
    }
}

} // namespace
