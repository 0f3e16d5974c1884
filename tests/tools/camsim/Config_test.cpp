// The emulator's configuration text: sections, templates, camera ranges, fault rules and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <vector>

#include "Config.h"
#include "support/Files.h"
#include "support/Raised.h"

using camsim::CameraConfig;
using camsim::Config;
using camsim::ConfigError;
using tamvik::test::kNoException;
using tamvik::test::raised;

namespace {

// Linear search of the emulator's key table decides which section a key is tested in.
bool isEmulatorKey(const std::string& key)
{
    const auto keys = camsim::EmulatorSettings::keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Parses "key = value" in the section the key belongs to; the error text, or kNoException when it is
// taken.
std::string refusal(const std::string& key, const std::string& value)
{
    return raised<ConfigError>([&] {
        Config::parse((isEmulatorKey(key) ? "[emulator]\n" : "[camera]\n") + key + " = " + value + "\n");
    });
}

} // namespace

TEST(Config, SectionsDefaultsAndRangesMakeTheCameras)
{
    // The [defaults] keys apply to every later camera, and [camera 3] makes three cameras counting
    // up from its ip and mac, so four cameras result.
    const Config config = Config::parse(R"(
# a comment
[emulator]
tftp_port = 0
discovery_bind = 127.0.0.1
discovery_gap_us = 250

[defaults]
model = 1305
firmware = 0xFEB0

[camera]
ip = 10.0.0.1
mac = 02-4B-56-00-00-FE
protocol = older
reg.3.119 = 0x0001
fault = match=getreg?page=3;reg=122; count=1 error=2
fault = drop_every=3 duplicate_every=2 delay_ms=40 wrong_port
image.reidentify = 1

[camera 3]
ip = 10.0.0.254
mac = 02:4b:56:00:00:ff
)");
    EXPECT_EQ(config.settings.tftpPort, 0);
    EXPECT_EQ(config.settings.discoveryBind, 0x7f000001u);
    EXPECT_EQ(config.settings.discoveryGapUs, 250u);
    ASSERT_EQ(config.cameras.size(), 4u);

    const auto& first = config.cameras[0];
    EXPECT_EQ(first.model, 1305);
    EXPECT_EQ(first.firmware, 0xFEB0u);
    EXPECT_EQ(first.protocol, camsim::Protocol::Older);
    ASSERT_EQ(first.registers.size(), 1u);
    EXPECT_EQ(first.registers[0].page, 3u);
    EXPECT_EQ(first.registers[0].reg, 119u);
    EXPECT_EQ(first.registers[0].value, 1);
    ASSERT_EQ(first.faults.size(), 2u);
    EXPECT_EQ(first.faults[0].match, "getreg?page=3;reg=122;");
    EXPECT_EQ(first.faults[0].count, 1);
    EXPECT_EQ(first.faults[0].errorCode, 2);
    EXPECT_EQ(first.faults[1].dropEvery, 3u);
    EXPECT_EQ(first.faults[1].duplicateEvery, 2u);
    EXPECT_EQ(first.faults[1].delayMs, 40u);
    EXPECT_TRUE(first.faults[1].wrongPort);
    // image.reidentify = 1 is expected to set bit 0 of the trailer flags.
    EXPECT_EQ(first.image.trailerFlags & 1, 1);

    // The range counts the address up across an octet and the MAC across a byte; the defaults hold,
    // the first camera's own keys do not leak into it.
    const char* ips[] = {"10.0.0.254", "10.0.0.255", "10.0.1.0"};
    const char* macs[] = {"02:4b:56:00:00:ff", "02:4b:56:00:01:00", "02:4b:56:00:01:01"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = config.cameras[1 + i];
        EXPECT_EQ(camsim::ipv4Text(c.ip), ips[i]);
        EXPECT_EQ(camsim::macText(c.mac), macs[i]);
        EXPECT_EQ(c.model, 1305);
        EXPECT_EQ(c.protocol, camsim::Protocol::Newer);
        EXPECT_TRUE(c.faults.empty());
    }
}

TEST(Config, BadTextIsRefusedWithItsLine)
{
    struct Case {
        const char* text;
        const char* message; // part of the error text
    };
    const Case cases[] = {
        {"[camera]\nip = 10.0.0.256\n", "line 2: ip: bad IPv4 address \"10.0.0.256\""},
        {"[camera]\nip = 10.0.0\n", "line 2: ip: bad IPv4 address"},
        {"[camera]\nmac = 02:4b:56:00:00\n", "line 2: mac: bad MAC address"},
        {"[camera]\nmac = 02:4b:56:00:00:1g\n", "line 2: mac: bad MAC address"},
        {"[camera]\nmodel = 65536\n", "line 2: model: bad number \"65536\" (0 to 65535)"},
        {"[camera]\nblocksize = 1024\n", "line 2: blocksize: bad block size"},
        {"[camera]\ncolour = red\n", "line 2: unknown camera key \"colour\""},
        {"[camera]\nfault = drop_every=x\n", "line 2: fault: drop_every: bad number \"x\""},
        {"[camera]\nfault = explode\n", "line 2: fault: bad word \"explode\""},
        {"[camera]\nfault = wrong_port=1\n", "line 2: fault: bad word \"wrong_port=1\""},
        {"[camera]\nreg.3 = 1\n", "line 2: reg.3: bad register key"},
        {"[camera]\nreg.3.256 = 1\n", "line 2: reg.3.256: bad number \"256\" (0 to 255)"},
        {"[camera]\nimage.nonsense = 1\n", "line 2: unknown camera key \"image.nonsense\""},
        {"[camera]\nimage.window = 0,0,0,480\n", "line 2: image.window: bad window"},
        {"ip = 10.0.0.1\n", "line 1: key outside a section"},
        {"[cameras]\n", "line 1: unknown section"},
        {"[camera two]\n", "line 1: camera count: bad number \"two\""},
        {"[emulator]\ntftp_port = 70000\n", "line 2: tftp_port: bad number"},
        {"[emulator]\nretransmit_ms = 0\n", "line 2: retransmit_ms: bad number \"0\" (1 to 60000)"},
        {"[emulator]\nmodel = 1300\n", "line 2: unknown emulator key \"model\""},
        {"[camera]\nip\n", "line 2: expected key = value"},
        {"[camera 2]\nip = 255.255.255.255\n", "runs past the last address"},
    };
    for (const auto& c : cases) {
        try {
            Config::parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Config, FaultRulesMatchByPrefixUntilTheirCountIsUsed)
{
    // Matching is by prefix, so "image?" matches but an h264 request does not; once count reaches
    // 0 the rule stops matching, and an empty rule matches any name.
    auto rule = camsim::parseFaultRule("match=image? count=2 silent");
    EXPECT_TRUE(rule.silent);
    EXPECT_TRUE(rule.matches("image?"));
    EXPECT_FALSE(rule.matches("h264?ssn=1;iframe=1;"));
    rule.count = 0;
    EXPECT_FALSE(rule.matches("image?"));
    EXPECT_TRUE(camsim::parseFaultRule("").matches("anything"));
}

TEST(Config, SampleConfigurationsLoad)
{
    // Every .conf file in the sample folder must load with at least one camera and no repeated
    // address or MAC.
    const std::filesystem::path dir = std::filesystem::path(TAMVIK_SOURCE_DIR) / "tools/camsim/configs";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".conf")
            continue;
        ++files;
        const Config config = Config::load(entry.path().string());
        EXPECT_FALSE(config.cameras.empty()) << entry.path();
        std::set<std::uint32_t> ips;
        std::set<std::string> macs;
        for (const auto& c : config.cameras) {
            EXPECT_TRUE(ips.insert(c.ip).second)
                << entry.path() << ": " << camsim::ipv4Text(c.ip) << " twice";
            EXPECT_TRUE(macs.insert(camsim::macText(c.mac)).second) << entry.path();
        }
    }
    // Guards against a missing or renamed set of samples letting the loop pass with nothing
    // checked.
    EXPECT_GT(files, 0u);
    EXPECT_THROW(Config::load((dir / "no-such.conf").string()), ConfigError);
}

// One parser per kind of value: a value taken under one key of its kind is taken under all of them,
// and a refused one names the line and the key wherever it stands.
TEST(Config, EachKindOfValueReadsTheSameUnderEveryKey)
{
    struct Kind {
        std::vector<std::string> keys;
        std::vector<std::string> accepted;
        std::vector<std::string> refused;
    };
    // Booleans accept only the lowercase words shown; MACs allow one-digit groups and mixed ':'
    // and '-' separators but not empty or three-digit groups; numbers run from 0 to 65535 in
    // decimal, 0x hex or with leading zeros, with no sign; windows need exactly four
    // comma-separated numbers, and spaces are allowed.
    const Kind kinds[] = {
        {{"day_night", "mini", "silent", "image.multi_sensor", "image.reidentify", "image.full_size",
          "image.zoom", "image.motion_extended", "image.h264_zero_start", "image.iframe"},
         {"1", "yes", "true", "on", "0", "no", "false", "off"},
         {"2", "y", "YES", "01", ""}},
        {{"mac", "image.mac"},
         {"02:4b:56:00:00:02", "2:4b:56:0:7:30", "02-4B-56-00-00-FE", "02:4b-56:00:00:02"},
         {"02:4b:56:00:00", "02:4b:56:00:00:1g", "002:4b:56:00:00:01", "02:4b:56:00:00:01:", "",
          "02::4b:56:00:00"}},
        {{"ip", "discovery_bind"},
         {"10.0.0.1", "127.0.0.2", "255.255.255.254"},
         {"10.0.0.256", "10.0.0", "1.2.3.4.5", "a.b.c.d", "10.0.0.-1", "0x0a.0.0.1", ""}},
        {{"model", "model_alt", "variant", "firmware", "quality", "resolution", "proc", "net", "reg118",
          "board", "upgrade_firmware", "upgrade_proc", "upgrade_net", "reg.3.80", "tftp_port",
          "discovery_port"},
         {"0", "65535", "0xFFFF", "0x1f", "007"},
         {"65536", "-1", "", "12x", "0x", "1.5", "0x 1", "+1"}},
        {{"window", "image.window", "image.crop"},
         {"1,2,3,4", "1, 2 ,3 ,4"},
         {"1,2,3", "1,2,3,4,5", "1,,3,4", "1;2;3;4"}},
    };
    for (const auto& kind : kinds) {
        for (const auto& key : kind.keys) {
            for (const auto& value : kind.accepted)
                EXPECT_EQ(refusal(key, value), kNoException) << key << " = " << value;
            for (const auto& value : kind.refused)
                EXPECT_NE(refusal(key, value).find("line 2: " + key + ": bad "), std::string::npos)
                    << key << " = " << value << ": " << refusal(key, value);
        }
    }
}

// The key tables are the keys: each is described in Config.h and, given a value no key takes,
// refuses it under its own name.
TEST(Config, EveryKeyIsDocumentedAndNamedWhenRefused)
{
    const std::string doc =
        tamvik::test::readFile(std::filesystem::path(TAMVIK_SOURCE_DIR) / "tools/camsim/Config.h");
    // Whole-word search: letters, digits, '_' and '.' count as word characters, so "mac" found
    // only inside "image.mac" does not count as documented.
    const auto documented = [&](const std::string& key) {
        const auto word = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
        };
        for (auto at = doc.find(key); at != std::string::npos; at = doc.find(key, at + 1))
            if ((at == 0 || !word(doc[at - 1])) &&
                (at + key.size() == doc.size() || !word(doc[at + key.size()])))
                return true;
        return false;
    };
    auto keys = CameraConfig::keys();
    const auto emulator = camsim::EmulatorSettings::keys();
    keys.insert(keys.end(), emulator.begin(), emulator.end());
    for (const auto& key : keys) {
        EXPECT_TRUE(documented(key)) << key;
        EXPECT_NE(refusal(key, "??????").find("line 2: " + key + ": "), std::string::npos) << key;
    }
    // Each fault word must appear as a whole word in Config.h, just like the keys.
    for (const auto& word : camsim::FaultRule::words())
        EXPECT_TRUE(documented(word)) << word;
}

TEST(Config, ImageKeysSetTheirFields)
{
    CameraConfig c;
    const struct {
        const char* key;
        const char* value;
    } good[] = {{"mac", "0a:0B:0c:0d:0e:0f"},
                {"firmware", "41229"},
                {"multi_sensor", "1"},
                {"window", "8,4,1024,768"},
                {"window_top", "6"},
                {"quality", "21"},
                {"trailer_flags", "0x80"},
                {"reidentify", "1"},
                {"window_flags", "0x04"},
                {"full_size", "0"},
                {"sensor", "3"},
                {"zoom", "1"},
                {"motion", "a0a1"},
                {"motion_extended", "1"},
                {"crop", "1,2,3,4"},
                {"iframe", "0"},
                {"trailer_length", "50"},
                {"h264_zero_start", "1"},
                {"h264_iframe_bytes", "9000"},
                {"h264_pframe_bytes", "800"}};
    // Each key is set with the "image." prefix on the same configuration, in order, so later keys
    // can change what earlier ones set.
    for (const auto& g : good)
        EXPECT_NO_THROW(c.set(std::string("image.") + g.key, g.value)) << g.key;
    const camsim::ImageParams& p = c.image;
    EXPECT_EQ(p.mac, (std::array<std::uint8_t, 6>{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}));
    EXPECT_EQ(p.firmwareVersion, 41229u);
    EXPECT_TRUE(p.multiSensor);
    EXPECT_EQ(p.windowLeft, 8);
    // window_top 6 set after window 8,4,... replaces the top of 4.
    EXPECT_EQ(p.windowTop, 6);
    EXPECT_EQ(p.windowWidth, 1024);
    EXPECT_EQ(p.windowHeight, 768);
    EXPECT_EQ(p.quality, 21);
    // trailer_flags 0x80 plus bit 0 from reidentify gives 0x81; window_flags 0x04 is then cleared
    // by full_size 0, giving 0x00.
    EXPECT_EQ(p.trailerFlags, 0x81);
    EXPECT_EQ(p.windowFlags, 0x00);
    EXPECT_EQ(p.sensorIndex, 3u);
    EXPECT_TRUE(p.zoom);
    // The hex text "a0a1" sets only the first two motion bytes; the rest keep the default pattern.
    EXPECT_EQ(p.motion[0], 0xA0);
    EXPECT_EQ(p.motion[1], 0xA1);
    EXPECT_EQ(p.motion[2], camsim::ImageParams::defaultMotion()[2]);
    EXPECT_TRUE(p.motionExtended);
    EXPECT_EQ(p.crop, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(p.iframeOverride, 0);
    EXPECT_EQ(p.trailerLength, 50u);
    EXPECT_TRUE(p.h264ZeroStart);
    EXPECT_EQ(p.h264IFrameBytes, 9000u);
    EXPECT_EQ(p.h264PFrameBytes, 800u);

    // "auto" stores -1, and "natural" leaves the trailer length unset.
    c.set("image.iframe", "auto");
    EXPECT_EQ(p.iframeOverride, -1);
    c.set("image.trailer_length", "natural");
    EXPECT_FALSE(p.trailerLength.has_value());
}

TEST(Config, RefusedImageValuesChangeNothing)
{
    const struct {
        const char* key;
        std::string value;
    } bad[] = {{"mac", "0a:0b:0c:0d:0e"},
               {"mac", "0a:0b:0c:0d:0e:0g"},
               {"firmware", "-1"},
               {"firmware", "4294967296"},
               {"multi_sensor", "2"},
               {"window", "0,0,640"},
               {"window", "0,0,0,480"},
               {"window", "65000,0,1000,10"},
               {"window_width", "20000"},
               {"quality", "256"},
               {"quality", ""},
               {"sensor", "4"},
               {"motion", "abc"},
               {"motion", std::string(258, 'a')},
               {"crop", "1,2,3,256"},
               {"iframe", "maybe"},
               {"trailer_length", "65536"},
               {"h264_iframe_bytes", "4"},
               {"trailer_flags", "0x100"},
               {"quality", "12x"},
               {"model", "1"}};
    // Each value is tried on a fresh configuration; the throw must leave the mac, window, motion
    // and quality fields as they were.
    for (const auto& b : bad) {
        CameraConfig c;
        const camsim::ImageParams before = c.image;
        EXPECT_THROW(c.set(std::string("image.") + b.key, b.value), ConfigError) << b.key << "=" << b.value;
        EXPECT_EQ(c.image.mac, before.mac);
        EXPECT_EQ(c.image.windowWidth, before.windowWidth);
        EXPECT_EQ(c.image.windowLeft, before.windowLeft);
        EXPECT_EQ(c.image.motion, before.motion);
        EXPECT_EQ(c.image.quality, before.quality);
    }
}
