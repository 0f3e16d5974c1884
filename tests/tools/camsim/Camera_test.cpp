// One emulated camera without sockets: registers, request names, both protocols and the update cycle.
#include <gtest/gtest.h>

#include "Camera.h"

using camsim::Answer;
using camsim::Bytes;
using camsim::Camera;
using camsim::CameraConfig;
using camsim::Clock;

namespace {

// Decodes a two-byte answer big-endian, so bytes 0x12 0x34 give 0x1234; when data is missing or
// not two bytes, it records a test failure and returns 0.
std::uint16_t value(const Answer& a)
{
    EXPECT_TRUE(a.data.has_value());
    EXPECT_EQ(a.data->size(), 2u);
    return a.data && a.data->size() == 2 ? static_cast<std::uint16_t>((*a.data)[0] << 8 | (*a.data)[1]) : 0;
}

} // namespace

TEST(Camera, IdentificationRegistersFollowTheConfiguration)
{
    CameraConfig c;
    c.set("model", "1315");
    c.set("model_alt", "1345");
    c.set("variant", "1455");
    c.set("firmware", "64512");
    c.set("blocksize", "2904");
    c.set("sensor", "2048x1536");
    c.set("window", "16,8,1024,768");
    c.set("day_night", "1");
    c.set("mini", "1");
    c.set("proc", "45");
    c.set("net", "12");
    c.set("mains", "60");
    c.set("text", "AB12");
    c.set("board", "0xA264");
    c.set("reg.3.80", "2");
    // With both this and the model key set, register 122 must read 1325 rather than 1315.
    c.set("reg.3.122", "1325"); // an explicit register wins over the model key
    Camera camera(c);
    struct Expect {
        unsigned page, reg;
        std::uint16_t value;
    };
    // The values follow from the keys above: the window 16,8,1024,768 gives registers 105 and 106
    // as left plus width (1040) and top plus height (776); page 4 registers 4 and 3 are the sensor
    // size plus 7 (2055, 1543); mains 60 gives 60 << 8 in register 242; the text "AB12" fills
    // registers 171 to 174 one character each, and 175 reads 0; registers never set read 0.
    const Expect expected[] = {
        {3, 122, 1325},  {3, 98, 1345},     {3, 116, 1455}, {3, 123, 64512}, {0, 6, 725},  {3, 72, 2048},
        {3, 73, 1536},   {4, 4, 2055},      {4, 3, 1543},   {3, 103, 16},    {3, 104, 8},  {3, 105, 1040},
        {3, 106, 776},   {3, 66, 222},      {6, 130, 222},  {3, 26, 0xAAAA}, {3, 120, 45}, {3, 121, 12},
        {3, 37, 0x3C05}, {3, 242, 60 << 8}, {3, 171, 'A'},  {3, 174, '2'},   {3, 175, 0},  {7, 7, 0xA264},
        {3, 80, 2},      {3, 119, 0},       {9, 9, 0},
    };
    for (const auto& e : expected)
        EXPECT_EQ(camera.reg(e.page, e.reg), e.value) << "page " << e.page << " register " << e.reg;
    CameraConfig plain;
    // A default configuration must leave this register at 0, unlike the 2904 block size set above.
    EXPECT_EQ(Camera(plain).reg(0, 6), 0) << "1450-byte cameras leave page 0 register 6 clear";
}

TEST(Camera, RegisterRequestNames)
{
    struct Case {
        const char* name;
        bool valid;
        bool write = false;
        unsigned page = 0, reg = 0, value = 0;
    };
    // Valid names need the exact lowercase prefix, page before reg (then val for setreg), each
    // field ending in ';' with nothing after it, and values in range: page and val up to 65535,
    // reg up to 255.
    const Case cases[] = {
        {"getreg?page=3;reg=122;", true, false, 3, 122, 0},
        {"setreg?page=2;reg=26;val=0;", true, true, 2, 26, 0},
        {"setreg?page=65535;reg=255;val=65535;", true, true, 65535, 255, 65535},
        {"getreg?page=3;reg=256;", false}, // registers are 8-bit numbers
        {"setreg?page=3;reg=1;val=65536;", false},
        {"getreg?page=3;reg=122", false}, // the closing ';' is part of the name
        {"getreg?page=3;reg=122;x", false},
        {"getreg?reg=122;page=3;", false},
        {"getreg?page=;reg=1;", false},
        {"getreg?page=-1;reg=1;", false},
        {"setreg?page=3;reg=1;", false},
        {"GETREG?page=3;reg=1;", false},
    };
    for (const auto& c : cases) {
        auto r = camsim::parseRegisterRequest(c.name);
        ASSERT_EQ(r.has_value(), c.valid) << c.name;
        if (!r)
            continue;
        EXPECT_EQ(r->write, c.write) << c.name;
        EXPECT_EQ(r->page, c.page) << c.name;
        EXPECT_EQ(r->reg, c.reg) << c.name;
        EXPECT_EQ(r->value, c.value) << c.name;
    }
}

TEST(Camera, NewerProtocolReadsAndWritesByPage)
{
    Camera camera{CameraConfig{}};
    const auto now = Clock::now();
    // A setreg answers with the value just written, here 4660.
    EXPECT_EQ(value(camera.read("setreg?page=5;reg=9;val=4660;", 1450, now)), 4660);
    EXPECT_EQ(value(camera.read("getreg?page=5;reg=9;", 1450, now)), 4660);
    EXPECT_EQ(value(camera.read("getreg?page=4;reg=9;", 1450, now)), 0) << "pages are separate";
    // The error codes checked are 4 for a register number out of range, 1 for an unknown read name
    // and 2 for an unknown write name.
    EXPECT_EQ(camera.read("getreg?page=3;reg=999;", 1450, now).errorCode, 4);
    EXPECT_EQ(camera.read("nothing", 1450, now).errorCode, 1);
    EXPECT_EQ(camera.acceptWrite("nothing").errorCode, 2);
}

TEST(Camera, OlderProtocolSelectsThePageByRegister127)
{
    CameraConfig c;
    c.set("protocol", "older");
    c.set("model", "1300");
    Camera camera(c);
    const auto now = Clock::now();
    // An older camera refuses the newer names: with an error, or by silence when so configured.
    EXPECT_EQ(camera.read("getreg?page=3;reg=122;", 1450, now).errorCode, 1);
    // The flag is changed on the live camera's configuration, so the same request now gets an
    // answer marked ignore instead of error 1.
    camera.config().olderRefusalSilent = true;
    EXPECT_TRUE(camera.read("getreg?page=3;reg=122;", 1450, now).ignore);

    // An errorCode of -1 is treated as success. reg_set with register 127 and the big-endian value
    // 0,3 selects page 3; reg_sset then picks register 122, so reg_get reads the model, 1300.
    ASSERT_EQ(camera.finishWrite("reg_set", Bytes{127, 0, 3}, now).errorCode, -1);
    ASSERT_EQ(camera.finishWrite("reg_sset", Bytes{122}, now).errorCode, -1);
    EXPECT_EQ(value(camera.read("reg_get", 1450, now)), 1300);
    // reg_set writes to the selected page: register 26 on page 3 receives 0x12 << 8 | 0x34 =
    // 0x1234.
    ASSERT_EQ(camera.finishWrite("reg_set", Bytes{26, 0x12, 0x34}, now).errorCode, -1);
    EXPECT_EQ(camera.reg(3, 26), 0x1234);
    camera.finishWrite("reg_set", Bytes{127, 0, 7}, now);
    camera.finishWrite("reg_sset", Bytes{7}, now);
    EXPECT_EQ(value(camera.read("reg_get", 1450, now)), camera.reg(7, 7));
    // Payloads of the wrong length give error 4: reg_set needs three bytes, and reg_sset needs
    // one.
    EXPECT_EQ(camera.finishWrite("reg_set", Bytes{1, 2}, now).errorCode, 4) << "reg_set carries three bytes";
    EXPECT_EQ(camera.finishWrite("reg_sset", Bytes{}, now).errorCode, 4);
}

TEST(Camera, UpdateGoesSilentThenReportsItsOutcome)
{
    struct Case {
        const char* what;
        bool succeeds;
        bool upload;
        unsigned kind; // register 126: 160 firmware, 144 hardware
        std::uint16_t bit;
        std::uint16_t firmwareAfter;
        std::uint16_t procAfter;
    };
    // Traced: a firmware update sets bit 0 of register 119 and takes firmware 65300; a hardware
    // update changes only proc (45 to 46); a failure clears the bit that was preset to 1; with no
    // image uploaded the bit stays 0.
    const Case cases[] = {
        {"firmware update", true, true, 160, 1, 65300, 45},
        {"hardware update changes the logic's version only", true, true, 144, 1, 65200, 46},
        {"configured failure", false, true, 160, 0, 65200, 45},
        {"no image uploaded", true, false, 144, 0, 65200, 45},
    };
    for (const auto& c : cases) {
        CameraConfig config;
        config.set("firmware", "65200");
        config.set("upgrade_firmware", "65300");
        config.set("upgrade_proc", "46");
        config.set("upgrade_net", "13");
        config.set("proc", "45");
        config.set("net", "12");
        config.set("upgrade_ms", "1000");
        config.upgradeSucceeds = c.succeeds;
        Camera camera(config);
        auto t = Clock::now();
        // Failure cases preset the bit to 1 so the test can see it cleared; success cases start
        // from 0.
        camera.setReg(3, 119, c.succeeds ? 0 : 1); // a failure clears a bit left set
        if (c.upload)
            camera.finishWrite("j_set", Bytes(3000, 0x5a), t);
        // Register 126 written before register 112 holds a value must not start the update; the
        // order 112 then 126 does.
        camera.read("setreg?page=3;reg=126;val=160;", 1450, t);
        EXPECT_TRUE(camera.answering(t)) << c.what << ": register 126 alone does not start it";
        camera.read("setreg?page=3;reg=112;val=123;", 1450, t);
        camera.read("setreg?page=3;reg=126;val=" + std::to_string(c.kind) + ";", 1450, t);
        // With upgrade_ms 1000 the camera is silent at 999 ms and answers again at exactly 1000
        // ms, having reset register 112 to 0.
        EXPECT_FALSE(camera.answering(t + std::chrono::milliseconds(999))) << c.what;
        EXPECT_TRUE(camera.answering(t + std::chrono::milliseconds(1000))) << c.what;
        EXPECT_EQ(camera.reg(3, 119) & 1, c.bit) << c.what;
        EXPECT_EQ(camera.reg(3, 123), c.firmwareAfter) << c.what;
        EXPECT_EQ(camera.reg(3, 120), c.procAfter) << c.what;
        EXPECT_EQ(camera.reg(3, 112), 0) << c.what;
    }

    CameraConfig never;
    never.set("upgrade_ms", "never");
    Camera camera(never);
    auto t = Clock::now();
    camera.read("setreg?page=3;reg=112;val=123;", 1450, t);
    camera.read("setreg?page=3;reg=126;val=144;", 1450, t);
    // With "never" the camera is still silent a full day later.
    EXPECT_FALSE(camera.answering(t + std::chrono::hours(24)));
}

TEST(Camera, DiscoveryRepliesOfEveryKind)
{
    CameraConfig c;
    c.set("ip", "192.168.1.10");
    c.set("mac", "02:4b:56:80:7f:01");
    // A normal reply is the 21-byte signature, a type byte of 1, the six MAC bytes and the four
    // address bytes: 32 bytes.
    const Bytes normal = [] {
        const char sig[] = "Veskara_Optics-Kestro";
        Bytes b(sig, sig + 21);
        b.insert(b.end(), {1, 0x02, 0x4b, 0x56, 0x80, 0x7f, 0x01, 192, 168, 1, 10});
        return b;
    }();
    struct Case {
        const char* mode;
        std::size_t count;
        std::size_t length;
    };
    // Each mode sets the number of replies and their length: silent sends none, truncated cuts to
    // 27 bytes, signature_only keeps 21, oversized grows to 200, and twice sends two identical
    // normal replies.
    const Case cases[] = {
        {"normal", 1, 32},     {"silent", 0, 0},     {"no_signature", 1, 32}, {"signature_only", 1, 21},
        {"wrong_type", 1, 32}, {"truncated", 1, 27}, {"oversized", 1, 200},   {"twice", 2, 32},
    };
    for (const auto& k : cases) {
        c.set("discovery", k.mode);
        auto replies = Camera(c).discoveryReplies();
        ASSERT_EQ(replies.size(), k.count) << k.mode;
        for (const auto& r : replies) {
            EXPECT_EQ(r.size(), k.length) << k.mode;
            const std::string mode = k.mode;
            if (mode == "normal" || mode == "twice") {
                EXPECT_EQ(r, normal);
            } else if (mode == "no_signature") {
                EXPECT_NE(Bytes(r.begin(), r.begin() + 21), Bytes(normal.begin(), normal.begin() + 21));
            } else if (mode == "wrong_type") {
                // wrong_type keeps the layout but puts 2 in the type byte that normal replies fill
                // with 1.
                EXPECT_EQ(r[21], 2);
            }
        }
    }
}

TEST(Camera, H264RequestsNeedAnH264Model)
{
    auto r = camsim::parseH264Request("h264?ssn=7;iframe=1;");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ssn, 7u);
    EXPECT_TRUE(r->iframe);
    EXPECT_FALSE(camsim::parseH264Request("h264?ssn=x;"));
    EXPECT_FALSE(camsim::parseH264Request("image?"));

    CameraConfig c;
    c.set("model", "1300");
    Camera jpegOnly(c);
    // Model 1300 refuses an H.264 request with error 1, while model 1305 answers with exactly the
    // reply makeH264Reply builds for session 1 with an I-frame.
    EXPECT_EQ(jpegOnly.read("h264?ssn=1;iframe=1;", 1450, Clock::now()).errorCode, 1);
    c.set("model", "1305");
    Camera h264(c);
    auto reply = h264.read("h264?ssn=1;iframe=1;", 1450, Clock::now());
    ASSERT_TRUE(reply.data);
    EXPECT_EQ(*reply.data, camsim::makeH264Reply(h264.imageParams(), 1450, 1, true));
}

TEST(Camera, PictureFollowsTheRequestRegisters)
{
    CameraConfig c;
    c.set("mac", "02:4b:56:00:00:09");
    c.set("firmware", "65200");
    c.set("window", "0,0,320,240");
    Camera camera(c);
    // With the window's left edge at 0, register 105 set to 160 gives width 160; register 107 sets
    // quality to 7, and register 108 set to 1 asks for half resolution.
    camera.setReg(3, 105, 160);
    camera.setReg(3, 107, 7);
    camera.setReg(3, 108, 1);
    const auto p = camera.imageParams();
    EXPECT_EQ(p.mac, c.mac);
    EXPECT_EQ(p.firmwareVersion, 65200u);
    EXPECT_EQ(p.windowWidth, 160);
    EXPECT_EQ(p.windowHeight, 240);
    EXPECT_EQ(p.quality, 7);
    EXPECT_EQ(p.windowFlags & 4, 0) << "half resolution clears the full-size bit";
    auto reply = camera.read("image?", 1450, Clock::now());
    ASSERT_TRUE(reply.data);
    EXPECT_EQ(*reply.data, camsim::makeJpegReply(p, 1450));
}

// A camera whose register 123 reads 0 is taken by the client to run its family's first firmware, and
// it encodes its pictures with that firmware's quantisation scale table.
TEST(Camera, FirmwareZeroRunsTheFamilysFirstFirmware)
{
    struct Case {
        const char* what;
        const char* model;
        const char* variant; // page 3 register 116, or nullptr
        std::uint32_t running;
    };
    // Model codes map to a family's first firmware; some families have none and give 0, and a
    // variant in register 116 can move a model out of its default.
    const Case cases[] = {
        {"base line", "1300", nullptr, 50412},
        {"H.264 model carrying register 116", "1605", "1605", 50412},
        {"code outside the table: the generic model", "4321", nullptr, 50412},
        {"compact line", "2065", nullptr, 52012},
        {"multi-sensor", "8000", nullptr, 62410},
        {"multi-sensor, alternative code", "8085", nullptr, 62410},
        {"no default: QSXGA", "2590", nullptr, 0},
        {"no default: register 116 reveals the R variant", "2045", "1315", 0},
    };
    for (const auto& c : cases) {
        CameraConfig config;
        config.set("model", c.model);
        if (c.variant)
            config.set("variant", c.variant);
        config.set("firmware", "0");
        config.set("quality", "20");
        const Camera camera(config);
        // Register 123 keeps the configured 0 while runningFirmware and the picture parameters
        // carry the family default.
        EXPECT_EQ(camera.reg(3, 123), 0) << c.what << ": the camera still reports none";
        EXPECT_EQ(camera.runningFirmware(), c.running) << c.what;
        EXPECT_EQ(camera.imageParams().firmwareVersion, c.running) << c.what;
    }

    // Quality index 20 exists only in the 25-step table: with the 5-step one the picture would be
    // quantised with index 5's scale instead of 0.825.
    CameraConfig config;
    config.set("model", "1300");
    config.set("firmware", "0");
    config.set("quality", "20");
    config.set("window", "0,0,64,32");
    Camera camera(config);
    camsim::ImageParams reported = camera.imageParams();
    // The expected picture is built with firmware 50412, since the camera encodes with its running
    // firmware rather than the reported 0.
    reported.firmwareVersion = 50412;
    auto reply = camera.read("image?", 1450, Clock::now());
    ASSERT_TRUE(reply.data);
    EXPECT_EQ(*reply.data, camsim::makeJpegReply(reported, 1450));
    // Scale 0.825 applied to 8 gives 6.6, expected as 7 in the first luminance entry.
    EXPECT_EQ(camsim::quantTables(camera.imageParams().firmwareVersion, 20).first[0], 7) << "8 x 0.825";
    camera.setReg(3, 123, 41000);
    EXPECT_EQ(camera.runningFirmware(), 41000u) << "a reported version is taken as it is";
}
