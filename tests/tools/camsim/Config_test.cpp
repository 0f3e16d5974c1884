// The emulator's configuration text: sections, templates, camera ranges, fault rules and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Config.h"

using camsim::Config;
using camsim::ConfigError;

TEST(Config, SectionsDefaultsAndRangesMakeTheCameras)
{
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
        {"[camera]\nip = 10.0.0.256\n", "line 2: bad IPv4 address"},
        {"[camera]\nip = 10.0.0\n", "line 2: bad IPv4 address"},
        {"[camera]\nmac = 02:4b:56:00:00\n", "line 2: bad MAC address"},
        {"[camera]\nmac = 02:4b:56:00:00:1g\n", "line 2: bad MAC address"},
        {"[camera]\nmodel = 65536\n", "line 2: bad model"},
        {"[camera]\nblocksize = 1024\n", "line 2: bad blocksize"},
        {"[camera]\ncolour = red\n", "line 2: unknown camera key"},
        {"[camera]\nfault = drop_every=x\n", "line 2: bad fault drop_every"},
        {"[camera]\nfault = explode\n", "line 2: bad fault rule word"},
        {"[camera]\nreg.3 = 1\n", "line 2: bad register key"},
        {"[camera]\nreg.3.256 = 1\n", "line 2: bad register number"},
        {"[camera]\nimage.nonsense = 1\n", "line 2: bad image.nonsense"},
        {"ip = 10.0.0.1\n", "line 1: key outside a section"},
        {"[cameras]\n", "line 1: unknown section"},
        {"[camera two]\n", "line 1: bad camera count"},
        {"[emulator]\ntftp_port = 70000\n", "line 2: bad tftp_port"},
        {"[emulator]\nretransmit_ms = 0\n", "line 2: bad retransmit_ms"},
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
    EXPECT_GT(files, 0u);
    EXPECT_THROW(Config::load((dir / "no-such.conf").string()), ConfigError);
}
