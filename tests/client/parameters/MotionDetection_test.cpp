// Motion detection parameters against the scripted register camera, under both register protocols:
// the exact register accesses, the fields kept by read-modify-write, the pages, the zone masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "ParameterGroups.h"
#include "support/Raised.h"
#include "support/RegisterCamera.h"

namespace {

using tamvik::test::kNoException;
using tamvik::test::LinkTestClient;
using tamvik::test::raised;
using tamvik::test::RegisterCamera;
using tamvik::test::RegisterCameraTest;
using Log = std::vector<std::string>;
using Protocol = RegisterCamera::Protocol;

constexpr long k2To32 = 1L << 32;

struct Reg {
    int page, reg;
    std::uint16_t value;
};

using Call = std::function<long(LinkTestClient&)>;

Call set(void (KestroClient::*setter)(long), long x)
{
    return [=](LinkTestClient& c) {
        (c.*setter)(x);
        return 0L;
    };
}

Call get(long (KestroClient::*getter)())
{
    return [=](LinkTestClient& c) { return (c.*getter)(); };
}

// The log is written as the older protocol sees it, page selections included ("set 127=P"); the
// newer protocol sends none of them, so its log is the same without those lines. Either way the page
// left selected is the last one selected.
struct Case {
    const char* name;
    bool multi = false; // cmMULTI with sensor index 2, else cmUXGA
    std::vector<Reg> before = {};
    Call call;
    Log older = {};
    std::string error = kNoException;
    long result = 0;
    std::vector<Reg> after = {};
    int extMode = -1; // the client's cached extended mode afterwards
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kDetailRange = "0 <= cpMD_DETAIL <= cpMD_ZONE_SIZE * cpMD_ZONE_SIZE";
const std::string kTooBig = "register value must be less then 65536";

// clang-format off
const std::vector<Case> kCases = {
    // control register: bit 0 enabled, bit 1 mode, bit 5 extended mode, high byte detail
    {.name = "EnabledSetsBit0AndKeepsTheDetail", .before = {{3, 109, 0x1000}}, .call = set(&KestroClient::MdEnabled, 1),
     .older = {"set 127=3", "get 3.109", "set 3.109=4097"}, .after = {{3, 109, 0x1001}}},
    {.name = "EnabledOffClearsBit0Only", .before = {{3, 109, 0xFF23}}, .call = set(&KestroClient::MdEnabled, 0),
     .older = {"set 127=3", "get 3.109", "set 3.109=65314"}},
    {.name = "EnabledTwoIsRefused", .call = set(&KestroClient::MdEnabled, 2),
     .error = "[SDK] MdEnabled() must be 0 or 1"},
    {.name = "EnabledPast32BitsIsRefused", .call = set(&KestroClient::MdEnabled, k2To32 + 1),
     .error = "[SDK] MdEnabled() must be 0 or 1"},
    {.name = "EnabledReadsBit0", .before = {{3, 109, 0xFF23}}, .call = get(&KestroClient::MdEnabled),
     .older = {"set 127=3", "get 3.109"}, .result = 1},
    {.name = "ModeSetsBit1", .before = {{3, 109, 0x0001}}, .call = set(&KestroClient::MdMode, 1),
     .older = {"set 127=3", "get 3.109", "set 3.109=3"}},
    {.name = "ModeMinusOneIsRefused", .call = set(&KestroClient::MdMode, -1),
     .error = "[SDK] MdMode() must be 0 or 1"},
    {.name = "ModeReadsTwoNotOne", .before = {{3, 109, 0x0003}}, .call = get(&KestroClient::MdMode),
     .older = {"set 127=3", "get 3.109"}, .result = 2},
    {.name = "ExtModeFiveSetsBit5AndCachesOne", .before = {{3, 109, 0x1001}}, .call = set(&KestroClient::MdExtMode, 5),
     .older = {"set 127=3", "get 3.109", "set 3.109=4129"}, .extMode = 1},
    {.name = "ExtModePast32BitsIsOn", .before = {{3, 109, 0x0000}}, .call = set(&KestroClient::MdExtMode, k2To32),
     .older = {"set 127=3", "get 3.109", "set 3.109=32"}, .extMode = 1},
    {.name = "ExtModeOffClearsBit5Only", .before = {{3, 109, 0xFFFF}}, .call = set(&KestroClient::MdExtMode, 0),
     .older = {"set 127=3", "get 3.109", "set 3.109=65503"}, .extMode = 0},
    {.name = "ExtModeReadsBit5AsZeroOrOne", .before = {{3, 109, 0xFFDF}}, .call = get(&KestroClient::MdExtMode),
     .older = {"set 127=3", "get 3.109"}, .result = 0, .extMode = 0},
    {.name = "DetailUpToTheSquareOfTheZoneSize", .before = {{3, 110, 0x0440}, {3, 109, 0x0001}},
     .call = set(&KestroClient::MdDetail, 16),
     .older = {"set 127=3", "get 3.110", "set 127=3", "get 3.109", "set 3.109=4097"}},
    {.name = "DetailAboveTheSquareIsRefusedAfterReadingTheSize", .before = {{3, 110, 0x0440}},
     .call = set(&KestroClient::MdDetail, 17), .older = {"set 127=3", "get 3.110"}, .error = kDetailRange},
    {.name = "DetailMinusOneIsRefused", .before = {{3, 110, 0x0440}}, .call = set(&KestroClient::MdDetail, -1),
     .older = {"set 127=3", "get 3.110"}, .error = kDetailRange},
    {.name = "DetailPast32BitsIsRefused", .before = {{3, 110, 0x0440}}, .call = set(&KestroClient::MdDetail, k2To32),
     .older = {"set 127=3", "get 3.110"}, .error = kDetailRange},
    {.name = "DetailIsTheHighByte", .before = {{3, 109, 0x1021}}, .call = get(&KestroClient::MdDetail),
     .older = {"set 127=3", "get 3.109"}, .result = 16},

    // zones register: low byte total zones, bits 8 to 11 zone size, bits 12 to 15 kept
    {.name = "TotalZones255KeepsSizeAndTopBits", .before = {{3, 110, 0xA410}},
     .call = set(&KestroClient::MdTotalZones, 255), .older = {"set 127=3", "get 3.110", "set 3.110=42239"}},
    {.name = "TotalZonesZeroIsRefused", .call = set(&KestroClient::MdTotalZones, 0),
     .error = "[SDK] MdTotalZones() 1 <= x <= 255"},
    {.name = "TotalZones256IsRefused", .call = set(&KestroClient::MdTotalZones, 256),
     .error = "[SDK] MdTotalZones() 1 <= x <= 255"},
    {.name = "TotalZonesIsTheLowByte", .before = {{3, 110, 0xA410}}, .call = get(&KestroClient::MdTotalZones),
     .older = {"set 127=3", "get 3.110"}, .result = 16},
    {.name = "ZoneSizeBelowTheDetailLowersTheDetailFirst", .before = {{3, 109, 0x1001}, {3, 110, 0xA410}},
     .call = set(&KestroClient::MdZoneSize, 3),
     .older = {"set 127=3", "get 3.109",                                     // the detail, 16
               "set 127=3", "get 3.110", "set 127=3", "get 3.109", "set 3.109=2305", // detail 9
               "set 127=3", "get 3.110", "set 3.110=41744"},                 // size 3
     .after = {{3, 109, 0x0901}, {3, 110, 0xA310}}},
    {.name = "ZoneSizeAboveTheDetailLeavesIt", .before = {{3, 109, 0x1001}, {3, 110, 0xA410}},
     .call = set(&KestroClient::MdZoneSize, 5),
     .older = {"set 127=3", "get 3.109", "set 127=3", "get 3.110", "set 3.110=42256"},
     .after = {{3, 109, 0x1001}}},
    {.name = "ZoneSizeZeroIsRefusedBeforeAnyRead", .call = set(&KestroClient::MdZoneSize, 0), .error = "1 <= x <= 15"},
    {.name = "ZoneSize16IsRefused", .call = set(&KestroClient::MdZoneSize, 16), .error = "1 <= x <= 15"},
    {.name = "ZoneSizePast32BitsIsRefused", .call = set(&KestroClient::MdZoneSize, k2To32 + 4),
     .error = "1 <= x <= 15"},
    {.name = "ZoneSizeIsBits8To11", .before = {{3, 110, 0xA410}}, .call = get(&KestroClient::MdZoneSize),
     .older = {"set 127=3", "get 3.110"}, .result = 4},

    // thresholds register: low byte level threshold, high byte sensitivity (a quarter in extended mode)
    {.name = "LevelThresh255KeepsTheSensitivity", .before = {{3, 111, 0xC801}},
     .call = set(&KestroClient::MdLevelThresh, 255), .older = {"set 127=3", "get 3.111", "set 3.111=51455"}},
    {.name = "LevelThreshZeroIsRefused", .call = set(&KestroClient::MdLevelThresh, 0), .error = "1 <= x <= 255"},
    {.name = "LevelThresh256IsRefused", .call = set(&KestroClient::MdLevelThresh, 256), .error = "1 <= x <= 255"},
    {.name = "LevelThreshPast32BitsIsRefused", .call = set(&KestroClient::MdLevelThresh, k2To32 + 3),
     .error = "1 <= x <= 255"},
    {.name = "LevelThreshIsTheLowByte", .before = {{3, 111, 0xC814}}, .call = get(&KestroClient::MdLevelThresh),
     .older = {"set 127=3", "get 3.111"}, .result = 20},
    {.name = "Sensitivity200InNormalMode", .before = {{3, 109, 0x0000}, {3, 111, 0x0005}},
     .call = set(&KestroClient::MdExplosureSensitivity, 200),
     .older = {"set 127=3", "get 3.109", "set 127=3", "get 3.111", "set 3.111=51205"}, .extMode = 0},
    {.name = "Sensitivity256InNormalModeIsRefusedByTheLink", .before = {{3, 109, 0x0000}, {3, 111, 0x0005}},
     .call = set(&KestroClient::MdExplosureSensitivity, 256),
     .older = {"set 127=3", "get 3.109", "set 127=3", "get 3.111"}, .error = kTooBig,
     .after = {{3, 111, 0x0005}}, .extMode = 0},
    {.name = "Sensitivity1023InExtendedModeWrites255", .before = {{3, 109, 0x0020}, {3, 111, 0x0005}},
     .call = set(&KestroClient::MdExplosureSensitivity, 1023),
     .older = {"set 127=3", "get 3.109", "set 127=3", "get 3.111", "set 3.111=65285"}, .extMode = 1},
    {.name = "Sensitivity1024InExtendedModeIsRefusedByTheLink", .before = {{3, 109, 0x0020}, {3, 111, 0x0005}},
     .call = set(&KestroClient::MdExplosureSensitivity, 1024),
     .older = {"set 127=3", "get 3.109", "set 127=3", "get 3.111"}, .error = kTooBig, .extMode = 1},
    {.name = "Sensitivity1025IsRefusedBeforeAnyRead", .call = set(&KestroClient::MdExplosureSensitivity, 1025),
     .error = "[SDK] MdExplosureSensitivity() 0 <= x <= 1024"},
    {.name = "SensitivityMinusOneIsRefused", .call = set(&KestroClient::MdExplosureSensitivity, -1),
     .error = "[SDK] MdExplosureSensitivity() 0 <= x <= 1024"},
    {.name = "SensitivityPast32BitsIsRefused", .call = set(&KestroClient::MdExplosureSensitivity, k2To32 + 200),
     .error = "[SDK] MdExplosureSensitivity() 0 <= x <= 1024"},
    {.name = "SensitivityReadsFourTimesInExtendedMode", .before = {{3, 109, 0x0020}, {3, 111, 0xFF05}},
     .call = get(&KestroClient::MdExplosureSensitivity),
     .older = {"set 127=3", "get 3.111", "set 127=3", "get 3.109"}, .result = 1020, .extMode = 1},
    {.name = "SensitivityIsTheHighByteInNormalMode", .before = {{3, 111, 0xC805}},
     .call = get(&KestroClient::MdExplosureSensitivity),
     .older = {"set 127=3", "get 3.111", "set 127=3", "get 3.109"}, .result = 200, .extMode = 0},

    // multi-sensor camera, sensor 2: page 6 registers 58, 62 and 66, page 3 selected again
    {.name = "MultiEnabled", .multi = true, .before = {{6, 58, 0x1000}}, .call = set(&KestroClient::MdEnabled, 1),
     .older = {"set 127=6", "get 6.58", "set 6.58=4097", "set 127=3"}, .after = {{3, 109, 0}}},
    {.name = "MultiModeGetter", .multi = true, .before = {{6, 58, 0x0002}}, .call = get(&KestroClient::MdMode),
     .older = {"set 127=6", "get 6.58", "set 127=3"}, .result = 2},
    {.name = "MultiExtMode", .multi = true, .before = {{6, 58, 0x1001}}, .call = set(&KestroClient::MdExtMode, 1),
     .older = {"set 127=6", "get 6.58", "set 6.58=4129", "set 127=3"}, .extMode = 1},
    {.name = "MultiTotalZones", .multi = true, .before = {{6, 62, 0x0400}}, .call = set(&KestroClient::MdTotalZones, 64),
     .older = {"set 127=6", "get 6.62", "set 6.62=1088", "set 127=3"}},
    {.name = "MultiZoneSizeLowersTheDetail", .multi = true, .before = {{6, 58, 0x1000}, {6, 62, 0x0400}},
     .call = set(&KestroClient::MdZoneSize, 3),
     .older = {"set 127=6", "get 6.58", "set 127=3",
               "set 127=6", "get 6.62", "set 127=3", "set 127=6", "get 6.58", "set 6.58=2304", "set 127=3",
               "set 127=6", "get 6.62", "set 6.62=768", "set 127=3"}},
    {.name = "MultiLevelThresh", .multi = true, .before = {{6, 66, 0xC814}}, .call = get(&KestroClient::MdLevelThresh),
     .older = {"set 127=6", "get 6.66", "set 127=3"}, .result = 20},
    {.name = "MultiSensitivityInExtendedMode", .multi = true, .before = {{6, 58, 0x0020}, {6, 66, 0x0005}},
     .call = set(&KestroClient::MdExplosureSensitivity, 1023),
     .older = {"set 127=6", "get 6.58", "set 127=3", "set 127=6", "get 6.66", "set 6.66=65285", "set 127=3"},
     .extMode = 1},
    {.name = "MultiSensitivityRefusedByTheLinkLeavesPage6", .multi = true,
     .before = {{6, 58, 0x0000}, {6, 66, 0x0005}}, .call = set(&KestroClient::MdExplosureSensitivity, 300),
     .older = {"set 127=6", "get 6.58", "set 127=3", "set 127=6", "get 6.66"}, .error = kTooBig, .extMode = 0},
};
// clang-format on

Log withoutPageSelections(const Log& log)
{
    Log out;
    for (const auto& line : log)
        if (line.rfind("set 127=", 0) != 0)
            out.push_back(line);
    return out;
}

int lastPageSelected(const Log& log, int initial)
{
    int page = initial;
    for (const auto& line : log)
        if (line.rfind("set 127=", 0) == 0)
            page = std::stoi(line.substr(8));
    return page;
}

class MotionDetectionCases : public RegisterCameraTest,
                             public ::testing::WithParamInterface<std::tuple<Protocol, Case>> {
protected:
    MotionDetectionCases() : RegisterCameraTest(std::get<0>(GetParam())) {}
};

TEST_P(MotionDetectionCases, RegistersPagesAndResult)
{
    const auto& [protocol, c] = GetParam();
    useModel(c.multi ? cmMULTI : cmUXGA, 65200);
    client.sensorIndex = c.multi ? 2 : 0;
    for (const Reg& r : c.before)
        camera.setReg(r.page, r.reg, r.value);
    long result = 0;
    EXPECT_EQ(raised<EVKException>([&] { result = c.call(client); }), c.error);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(log(), protocol == Protocol::older ? c.older : withoutPageSelections(c.older));
    EXPECT_EQ(client.page, lastPageSelected(c.older, 0)) << "the page left selected";
    for (const Reg& r : c.after)
        EXPECT_EQ(camera.reg(r.page, r.reg), r.value) << "page " << r.page << " register " << r.reg;
    EXPECT_EQ(client.mdExtMode, c.extMode);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, MotionDetectionCases,
                         ::testing::Combine(::testing::Values(Protocol::newer, Protocol::older),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& test) {
                             return std::string(std::get<1>(test.param).name) +
                                    (std::get<0>(test.param) == Protocol::older ? "_Older" : "_Newer");
                         });

// ---------------------------------------------------------------------------------------------------
// Zone masks

class ZoneMasks : public RegisterCameraTest, public ::testing::WithParamInterface<Protocol> {
protected:
    ZoneMasks() : RegisterCameraTest(GetParam()) {}

    Log expected(const Log& older) const
    {
        return GetParam() == Protocol::older ? older : withoutPageSelections(older);
    }
    static long address(std::uint8_t* buffer) { return reinterpret_cast<long>(buffer); }
    static std::vector<std::uint8_t> bytesAt(long address, std::size_t n)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(address);
        return {p, p + n};
    }
    // A 128-byte mask whose bytes all differ and are not their own mirror images.
    static std::vector<std::uint8_t> extendedMask()
    {
        std::vector<std::uint8_t> mask(128);
        for (int i = 0; i < 128; ++i)
            mask[i] = static_cast<std::uint8_t>(i * 2 + 1);
        return mask;
    }
    // The byte with its bit order mirrored, nibble by nibble.
    static std::uint8_t mirrored(std::uint8_t b)
    {
        static constexpr std::uint8_t nibble[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
        return static_cast<std::uint8_t>(nibble[b & 15] << 4 | nibble[b >> 4]);
    }
};

// Each byte travels bit-reversed, byte 2k high; the getter gives the register low byte first,
// without reversing, and the caller's buffer holds the reversed bytes.
TEST_P(ZoneMasks, MaskBytesAreMirroredAndReadBackLowByteFirst)
{
    useModel(cmUXGA, 65200);
    std::uint8_t mask[8] = {0x01, 0x02, 0x0F, 0x00, 0x80, 0xFF, 0x12, 0x34};
    client.MdMatrix(address(mask));
    EXPECT_EQ(log(),
              expected({"set 127=3", "set 3.33=32832", "set 3.34=61440", "set 3.35=511", "set 3.36=18476"}));
    EXPECT_EQ(std::vector<std::uint8_t>(mask, mask + 8),
              (std::vector<std::uint8_t>{0x80, 0x40, 0xF0, 0x00, 0x01, 0xFF, 0x48, 0x2C}));
    camera.clearLog();
    const long got = client.MdMatrix();
    EXPECT_EQ(log(), expected({"set 127=3", "get 3.33", "get 3.34", "get 3.35", "get 3.36"}));
    EXPECT_EQ(bytesAt(got, 8), (std::vector<std::uint8_t>{0x40, 0x80, 0x00, 0xF0, 0xFF, 0x01, 0x2C, 0x48}));
    EXPECT_EQ(client.MdMatrixExt(), got) << "both getters return the one buffer";
}

TEST_P(ZoneMasks, MultiSensorMaskSelectsPage6ForEveryRegister)
{
    useModel(cmMULTI, 65200);
    client.sensorIndex = 2;
    std::uint8_t mask[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    client.MdMatrix(address(mask));
    EXPECT_EQ(log(), expected({"set 127=6", "set 6.76=32832", "set 127=3", "set 127=6", "set 6.77=49184",
                               "set 127=3", "set 127=6", "set 6.78=41056", "set 127=3", "set 127=6",
                               "set 6.79=57360", "set 127=3"}));
    camera.clearLog();
    const auto got = bytesAt(client.MdMatrix(), 8);
    EXPECT_EQ(log(), expected({"set 127=6", "get 6.76", "get 6.77", "get 6.78", "get 6.79", "set 127=3"}));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0x40, 0x80, 0x20, 0xC0, 0x60, 0xA0, 0x10, 0xE0}));
    EXPECT_EQ(client.page, 3);
}

// The extended mask of sensor s is page 8 registers 64s to 64s + 63.
TEST_P(ZoneMasks, ExtendedMaskOfSensors0And2And3GoesToPage8)
{
    useModel(cmMULTI, 65200);
    for (int sensor : {0, 2, 3}) {
        client.sensorIndex = sensor;
        camera.clearLog();
        auto mask = extendedMask();
        const auto sent = mask;
        client.MdMatrixExt(address(mask.data()));
        Log want = {"set 127=8"};
        for (int k = 0; k < 64; ++k) {
            const int value = mirrored(sent[2 * k]) * 256 + mirrored(sent[2 * k + 1]);
            want.push_back("set 8." + std::to_string(64 * sensor + k) + "=" + std::to_string(value));
        }
        want.push_back("set 127=3");
        EXPECT_EQ(log(), expected(want)) << "sensor " << sensor;
        EXPECT_EQ(mask[127], mirrored(sent[127]));

        camera.clearLog();
        const auto got = bytesAt(client.MdMatrixExt(), 128);
        EXPECT_EQ(log().size(), GetParam() == Protocol::older ? 66u : 64u);
        EXPECT_EQ(log().back(),
                  GetParam() == Protocol::older ? "set 127=3" : "get 8." + std::to_string(64 * sensor + 63));
        for (int k = 0; k < 64; ++k) {
            EXPECT_EQ(got[2 * k], mask[2 * k + 1]) << k;
            EXPECT_EQ(got[2 * k + 1], mask[2 * k]) << k;
        }
        EXPECT_EQ(client.page, 3);
    }
}

// Register 127 is the page register: the last register of the extended mask on a single-sensor
// camera (page 6) and on sensor 1 (page 8), which a write would not reach. Nothing is sent, the
// caller's mask stays as it was, the link keeps its page and goes on as before.
TEST_P(ZoneMasks, ExtendedMaskReachingThePageRegisterIsRefused)
{
    struct {
        std::uint32_t model;
        int sensor;
        const char* message;
    } cases[] = {
        {cmUXGA, 0,
         "[SDK] MdMatrixExt() would write register 127 of page 6, which selects the page; nothing is "
         "written"},
        {cmMULTI, 1,
         "[SDK] MdMatrixExt() would write register 127 of page 8, which selects the page; nothing is "
         "written"},
    };
    for (const auto& c : cases) {
        useModel(c.model, 65200);
        client.sensorIndex = c.sensor;
        client.SetPage(3);
        camera.clearLog();
        auto mask = extendedMask();
        EXPECT_EQ(raised<EVKException>([&] { client.MdMatrixExt(address(mask.data())); }), c.message);
        EXPECT_EQ(mask, extendedMask());
        EXPECT_TRUE(log().empty()) << c.model;
        EXPECT_EQ(client.page, 3);
        camera.setReg(c.model == cmUXGA ? 3 : 6, c.model == cmUXGA ? 109 : 57, 0x0001);
        EXPECT_EQ(client.MdEnabled(), 1);
    }
}

// Registers 64 to 127 of page 6, low byte first; reading the page register sends no page selection.
TEST_P(ZoneMasks, SingleSensorExtendedMaskIsReadFromPage6)
{
    useModel(cmUXGA, 65200);
    camera.setReg(6, 64, 0x8040);
    camera.setReg(6, 126, 0x0102);
    const auto got = bytesAt(client.MdMatrixExt(), 128);
    EXPECT_EQ(got[0], 0x40);
    EXPECT_EQ(got[1], 0x80);
    EXPECT_EQ(got[124], 0x02);
    EXPECT_EQ(got[125], 0x01);
    const Log l = log();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front(), GetParam() == Protocol::older ? "set 127=6" : "get 6.64");
    EXPECT_EQ(std::count(l.begin(), l.end(), "get 6.127"), 1);
    EXPECT_EQ(client.page, 3);
}

TEST_P(ZoneMasks, NoBufferIsRefused)
{
    useModel(cmMULTI, 65200);
    EXPECT_EQ(raised<EVKParameterOutOfRange>([&] { client.MdMatrix(0); }),
              "[SDK] MdMatrix() buffer address is 0");
    EXPECT_EQ(raised<EVKParameterOutOfRange>([&] { client.MdMatrixExt(0); }),
              "[SDK] MdMatrixExt() buffer address is 0");
    EXPECT_TRUE(log().empty());
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, ZoneMasks, ::testing::Values(Protocol::newer, Protocol::older),
                         [](const auto& test) {
                             return std::string(test.param == Protocol::older ? "Older" : "Newer");
                         });

// ---------------------------------------------------------------------------------------------------

// Every entry of the group's list, called through the list: a value set is the value read back, so
// a parameter bound to another parameter's accessors shows. Sensor 0 of a multi-sensor camera
// offers all ten (its extended mask is page 8 registers 0 to 63).
class MotionDetectionList : public RegisterCameraTest {};

TEST_F(MotionDetectionList, EachOfTheTenParametersReadsBackWhatItsSetterWrote)
{
    useModel(cmMULTI, 65200);
    std::uint8_t mask[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    std::uint8_t extended[128] = {0x10, 0x20};
    struct {
        CAMERA_PARAMETER parameter;
        long value, reads;
    } want[] = {
        {cpMD_ENABLED, 1, 1},
        {cpMD_MODE, 1, 2},
        {cpMD_LEVEL_THRESH, 77, 77},
        {cpMD_TOTAL_ZONES, 99, 99},
        {cpMD_ZONE_SIZE, 6, 6},
        {cpMD_EXPLOSURE_SENSITIVITY, 200, 200},              // the standard mode holds it whole
        {cpMD_MATRIX, reinterpret_cast<long>(mask), 0x4080}, // first two bytes read back
        {cpMD_DETAIL, 30, 30},
        {cpMD_EXT_MODE, 1, 1},
        {cpMD_MATRIX_EXT, reinterpret_cast<long>(extended), 0x0408},
    };
    const auto accessors = MotionDetectionAccessors();
    ASSERT_EQ(accessors.size(), std::size(want));
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        const auto& a = accessors[i];
        EXPECT_EQ(a.parameter, want[i].parameter) << i;
        ASSERT_NE(a.setter, nullptr) << i;
        ASSERT_NE(a.getter, nullptr) << i;
        (client.*a.setter)(want[i].value);
        long got = (client.*a.getter)();
        if (a.parameter == cpMD_MATRIX || a.parameter == cpMD_MATRIX_EXT) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(got);
            got = bytes[0] << 8 | bytes[1];
        }
        EXPECT_EQ(got, want[i].reads) << "parameter " << int(a.parameter);
    }
}

} // namespace
