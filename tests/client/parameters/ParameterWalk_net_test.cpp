// The whole parameter model on every emulated family: each of the 83 parameters through the
// accessor maps by number, on firmware on both sides of the versions that change what is offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EVKException.h"
#include "Emulator.h"
#include "GUtil.h"
#include "ImageResolution.h"
#include "Translations.h"
#include "support/EmulatorConfig.h"
#include "support/LinkTestClient.h"
#include "support/Raised.h"
#include "support/netns.h"

namespace {

using namespace tamvik::test;

// One emulated camera: its model code as it reports it (and the alternative a multi-sensor camera
// reveals in register 98), firmware, register 118 and mini flag.
struct Family {
    const char* name;
    std::uint16_t model;
    std::uint32_t firmware;
    std::uint16_t reg118 = 5;
    bool mini = false;
    std::uint16_t modelAlt = 0;
    bool dayNight = false;
};

void PrintTo(const Family& f, std::ostream* os)
{
    *os << f.name;
}

// Every row of the capability tables' model table, and the firmware thresholds of the version table
// (40820, 50217, 52024, 52108, 52109, 61215, 61705, 64001, 65148) and of the accessors (41229 the
// quality table, 51617 the sensor-size registers, 61613 the compact pair's large blocks), with
// register 118 below and at 5.
const Family kFamilies[] = {
    {"Generic50412", cmGENERIC, 50412},
    {"Generic65200", cmGENERIC, 65200},
    {"Sxga40819Mini", cmSXGA, 40819, 5, true},
    {"Sxga65200Mini", cmSXGA, 65200, 5, true},
    {"Uxga41229", cmUXGA, 41229},
    {"Uxga50217", cmUXGA, 50217},
    {"Qxga51616", cmQXGA, 51616},
    {"Qxga52024", cmQXGA, 52024},
    {"Qxga52108Register118At4", cmQXGA, 52108, 4},
    {"Qxga52108", cmQXGA, 52108},
    {"Qxga61214", cmQXGA, 61214},
    {"Qxga61705", cmQXGA, 61705},
    {"Qsxga65200", cmQSXGA, 65200},
    {"QxgaH264_65147", cmQXGA_H264, 65147},
    {"QxgaH264_65148", cmQXGA_H264, 65148},
    {"HdH264", cmHD_H264, 65200},
    {"HiResH264_64000", cmHIRES_H264, 64000},
    {"HiResH264_64001", cmHIRES_H264, 64001},
    {"Compact61612", cmQXGA_COMPACT, 61612},
    {"Compact65200", cmQXGA_COMPACT, 65200},
    {"CompactH264", cmQXGA_COMPACT_H264, 65200},
    {"Multi62410", cmMULTI, 62410},
    {"MultiH264_65200", cmMULTI_H264, 65200},
    {"MultiAlt65200", cmMULTI, 65200, 5, false, cmMULTI_ALT},
    {"MultiAltH264_65148", cmMULTI, 65148, 5, false, cmMULTI_ALT_H264},
    {"MultiDayNight", cmMULTI, 65200, 5, false, 0, true},
    {"QxgaDayNight", cmQXGA, 65200, 5, false, 0, true},
};

// The value a setter is given and the value its getter then reads, in the order they are set (a
// window's size before its position). Flag getters read the masked bits (the iris enable 3, the
// selected sensor's bit of the enables: sensor 2 after cpMS_NUMBER_OF_SENSOR), the mode 2; the
// zone-mask parameters pass a buffer's address (kBuffer).
constexpr long kBuffer = -1;
struct Probe {
    CAMERA_PARAMETER parameter;
    long value;
    long readBack;
};

const Probe kProbes[] = {
    // the windows first: the lighting of a multi-sensor camera needs a sensor width, which its
    // identification leaves unset
    {cpSENSOR_WIDTH, 640, 640},
    {cpSENSOR_HEIGHT, 480, 480},
    {cpSENSOR_LEFT, 64, 64},
    {cpSENSOR_TOP, 64, 64},
    {cpSENSOR_BLACK_WHITE_WIDTH, 640, 640},
    {cpSENSOR_BLACK_WHITE_HEIGHT, 480, 480},
    {cpSENSOR_BLACK_WHITE_LEFT, 64, 64},
    {cpSENSOR_BLACK_WHITE_TOP, 64, 64},
    {cpREQUEST_WIDTH, 320, 320},
    {cpREQUEST_HEIGHT, 240, 240},
    {cpREQUEST_LEFT, 64, 64},
    {cpREQUEST_TOP, 64, 64},
    {cpEXPOSURE_WINDOW_WIDTH, 640, 640},
    {cpEXPOSURE_WINDOW_HEIGHT, 480, 480},
    {cpEXPOSURE_WINDOW_LEFT, 64, 64},
    {cpEXPOSURE_WINDOW_TOP, 64, 64},
    {cpBRIGHTNESS, 10, 10},
    {cpAUTO_EXPOSITION, 1, 1},
    {cpSATURATION, 75, 75},
    {cpSHARPNESS, 3, 3},
    {cpBLUE, -3, -3},
    {cpRED, 4, 4},
    {cpILLUMINATION, 2, 2},
    {cpLIGHTING, 60, 60},
    {cpCAMERA_MODE, 1, 1},
    {cpQUALITY_FULL, 5, 5},
    {cpQUALITY_HALF, 4, 4},
    {cpQUALITY_ZOOM, 3, 3},
    {cpDOUBLESCAN, 1, 1},
    {cpROLL, 180, 180},
    {cpIRIS_ENABLED, 1, 3},
    {cpIRIS_SPEED, 100, 100},
    {cpIRIS_GAIN, 50, 50},
    {cpIRIS_REPOSITION_F_STOPS, 5, 5},
    {cpIRIS_REPOSITION_F_STOPS_MIN, 3, 3},
    {cpIRIS_REPOSITION_PERIOD, 300, 300},
    {cpIRIS_REPOSITION_STABLE_PERIOD, 60, 60},
    {cpDAY_NIGHT_MODE, 1, 1},
    {cpDAY_NIGHT_TRIGGER_NIGHT, 128, 128},
    {cpDAY_NIGHT_TRIGGER_DAY, 2, 2},
    {cpEXPOSURE_MODE, 1, 1},
    {cpQUALITY, 12, 12},
    {cpRESOLUTION, 1, 1},
    {cpPER_CENT_IMAGE_RECTANGLE, 1, 1},
    {cpREQUESTED_BLOCK_SIZE, 1450, 1450},
    {cpMD_ENABLED, 1, 1},
    {cpMD_MODE, 1, 2},
    {cpMD_LEVEL_THRESH, 50, 50},
    {cpMD_TOTAL_ZONES, 100, 100},
    {cpMD_ZONE_SIZE, 4, 4},
    {cpMD_EXPLOSURE_SENSITIVITY, 200, 200},
    {cpMD_MATRIX, kBuffer, kBuffer},
    {cpMD_DETAIL, 3, 3},
    {cpMS_NUMBER_OF_SENSOR, 3, 3},
    {cpMS_CHANNEL_ENABLE, 1, 4},
    {cpMS_FULL_RES_ENABLE, 1, 4},
    {cpMS_ZOOM_WIN_ENABLE, 1, 4},
    {cpMS_ONE_SHOT_ENABLE, 1, 4},
    {cpMS_QUAD_MODE, 1, 1},
    {cpWIDTH, 640, 640},
    {cpHEIGHT, 480, 480},
    {cpSHORT_EXPOSURES, 10, 10},
    {cpTIMEOUT_ON_CAMERA, 1000, 1000},
    {cpREPEAT_FROM_CAMERA, 2, 2},
    {cpSC_ENABLED, 1, 1},
    {cpSC_STROBE, 1, 0x80},
    {cpSC_ALWAYS_SEND, 1, 0x02},
    {cpSC_OUTPUT_HIGH, 1, 0x10},
    {cpSC_OUTPUT_LOW, 1, 0x20},
    {cpBIT_RATE, 3000, 3000},
    {cpGAMMA, 60, 60},
    {cpLIGHTINGFIX, 1, 1},
    {cpBIN_DAY, 1, 1},
    {cpBIN_NIGHT, 1, 1},
    {cpBIN_1080P, 1, 1},
    {cpPRIVACY_MASK_ENABLED, 1, 1},
    {cpMD_EXT_MODE, 1, 1},
    {cpMD_MATRIX_EXT, kBuffer, kBuffer},
    {cpMS_EQU_BRIGHTNESS, 1, 1},
    {cpMS_EQU_COLOR, 1, 1},
};

// Where the camera family gives another value or read-back than the table's.
constexpr long kUnchanged = -2; // the camera keeps what it held
Probe onCamera(Probe probe, const KestroClientInherit1::Camera& record)
{
    const bool compact = IsCompactModel(record.modelCode);
    const bool qsxga = record.modelCode == cmQSXGA || record.modelCode == cmQSXGA_H264;
    switch (probe.parameter) {
    case cpDAY_NIGHT_TRIGGER_NIGHT: // the compact pair counts steps 0 to 18
        if (compact)
            probe.value = probe.readBack = 8;
        break;
    case cpLIGHTINGFIX: // only the QSXGA pair keeps the fix
        probe.readBack = qsxga ? 1 : 0;
        break;
    case cpLIGHTING: // the generic model has no flicker registers: register 37 is not written
        if (record.modelCode == cmGENERIC)
            probe.readBack = kUnchanged;
        break;
    default:
        break;
    }
    return probe;
}

// The accessor's own refusals of a parameter which the capability tables offer: a text the message
// holds, or nullptr.
const char* documentedRefusal(CAMERA_PARAMETER p, bool set, const KestroClientInherit1::Camera& record)
{
    const bool multi = record.multiSensor != 0;
    if (p >= cpSC_ENABLED && p <= cpSC_OPTO_INPUT && !record.miniCamera)
        return "only for mini-camera";
    if (p >= cpIRIS_ENABLED && p <= cpIRIS_REPOSITION_STABLE_PERIOD && multi) // no iris
        return set ? "does not support Iris" : "() parameter is not supported";
    if (p >= cpDAY_NIGHT_MODE && p <= cpDAY_NIGHT_TRIGGER_DAY && multi && !record.dayNight)
        return "does not support cpDAY_NIGHT_";
    // the night trigger of a multi-sensor camera is page 6 register 127, the page register
    if (p == cpDAY_NIGHT_TRIGGER_NIGHT && multi && set)
        return "register 127";
    // the single-sensor extended mask's registers 64 to 127 of page 6 reach the page register
    if (p == cpMD_MATRIX_EXT && !multi && set)
        return "would write register 127";
    return nullptr;
}

// The refusal the capability tables give a parameter the camera does not offer.
std::string notOffered(const KestroClientInherit1::Camera& record, CAMERA_PARAMETER p, bool set, long value)
{
    KestroClientInherit1::AvailableTable().Is(p, record);
    const std::uint32_t reason = AvailableReason;
    const std::string name = Translations::Table().Text(p);
    const std::string what = set ? "SET property " + name + " value " + std::to_string(value)
                                 : "GET property " + name + "(" + std::to_string(int(p)) + ")";
    return "[SDK] Parameter() camera " + std::to_string(record.modelCode) + " ver " +
           std::to_string(record.firmwareVersion) + " does not support " + what + ", reason(" +
           std::to_string(reason & 1) + "," + std::to_string(reason & 2) + ",0x" +
           std::to_string(reason & 4) + ")";
}

class ParameterWalk : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        const Family& f = GetParam();
        camsim::CameraConfig c;
        c.ip = 0x7f000201u; // 127.0.2.1
        c.mac = {0x02, 0x4b, 0x56, 0x00, 0x14, 0x01};
        c.model = f.model;
        if (f.modelAlt)
            c.modelAlt = f.modelAlt;
        c.firmware = f.firmware;
        c.reg118 = f.reg118;
        c.proc = 64100;
        c.mini = f.mini;
        c.dayNight = f.dayNight;
        emu = std::make_unique<camsim::Emulator>(configOf({c}));
        emu->start();
        client.SetHost(camsim::ipv4Text(c.ip));
        client.UpdateCamera();
        record = client.GetCamera();
    }

    StreamCallbacks callbacks;
    std::unique_ptr<camsim::Emulator> emu;
    LinkTestClient client{1};
    KestroClientInherit1::Camera record;
};

// The bytes the zone-mask getters give back for a mask set through the setters: each pair swapped,
// each byte bit-reversed.
std::vector<std::uint8_t> maskReadBack(const std::uint8_t* mask, int bytes)
{
    auto reversed = [](std::uint8_t b) {
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i))
                r |= static_cast<std::uint8_t>(0x80 >> i);
        return r;
    };
    std::vector<std::uint8_t> out(bytes);
    for (int k = 0; k < bytes / 2; ++k) {
        out[2 * k] = reversed(mask[2 * k + 1]);
        out[2 * k + 1] = reversed(mask[2 * k]);
    }
    return out;
}

// Every getter through the map reads a value, or is refused by the capability tables (or by the
// accessor's own refusals); then, in the order of the probes, every offered setter takes the value
// its getter read at power-on, and then the probe's value, which its getter reads back.
TEST_P(ParameterWalk, EveryParameterThroughTheMaps)
{
    const auto& available = KestroClientInherit1::AvailableTable();
    std::map<CAMERA_PARAMETER, long> powerOn;
    for (int n = 0; n < 83; ++n) {
        const auto p = static_cast<CAMERA_PARAMETER>(n);
        SCOPED_TRACE(Translations::Table().Text(p));
        if (!available.Is(p, record)) {
            EXPECT_EQ(raised<EVKNotSupported>([&] { client.Parameter(p); }), notOffered(record, p, false, 0));
            if (client.Setters().contains(p)) {
                EXPECT_EQ(raised<EVKNotSupported>([&] { client.Parameter(p, 7); }),
                          notOffered(record, p, true, 7));
            }
            continue;
        }
        long value = 0;
        const std::string read = raised<EVKException>([&] { value = client.Parameter(p); });
        if (const char* refusal = documentedRefusal(p, false, record)) {
            EXPECT_NE(read.find(refusal), std::string::npos) << read;
            continue;
        }
        EXPECT_EQ(read, kNoException);
        powerOn[p] = value;
    }
    EXPECT_FALSE(powerOn.empty());

    // a zone mask; the setters mirror the bits of the buffer they are given as they send it
    std::uint8_t mask[128];
    for (int i = 0; i < 128; ++i)
        mask[i] = static_cast<std::uint8_t>(i * 37 + 1);
    std::uint8_t given[128];
    for (const Probe& table : kProbes) {
        const Probe probe = onCamera(table, record);
        const CAMERA_PARAMETER p = probe.parameter;
        if (!powerOn.contains(p))
            continue;
        SCOPED_TRACE(Translations::Table().Text(p));
        const bool isBuffer = probe.value == kBuffer;
        std::memcpy(given, mask, sizeof given);
        const long value = isBuffer ? reinterpret_cast<long>(given) : probe.value;
        if (const char* refusal = documentedRefusal(p, true, record)) {
            const std::string set = raised<EVKException>([&] { client.Parameter(p, value); });
            EXPECT_NE(set.find(refusal), std::string::npos) << set;
            continue;
        }
        // what the camera powered on with is a value of the parameter (the nominal size reads 0
        // where the model has none, which no setter takes)
        const bool unset = (p == cpWIDTH || p == cpHEIGHT) && powerOn[p] == 0;
        if (!isBuffer && !unset) {
            const long back = p == cpMD_MODE ? powerOn[p] / 2 : powerOn[p];
            EXPECT_EQ(raised<EVKException>([&] { client.Parameter(p, back); }), kNoException)
                << "power-on value " << powerOn[p];
        }
        const long before = isBuffer ? 0 : client.Parameter(p);
        EXPECT_EQ(raised<EVKException>([&] { client.Parameter(p, value); }), kNoException);
        long readBack = 0;
        EXPECT_EQ(raised<EVKException>([&] { readBack = client.Parameter(p); }), kNoException);
        if (isBuffer) {
            const int bytes = p == cpMD_MATRIX ? 8 : 128;
            const auto* got = reinterpret_cast<const std::uint8_t*>(readBack);
            EXPECT_EQ(std::vector<std::uint8_t>(got, got + bytes), maskReadBack(mask, bytes));
        } else {
            EXPECT_EQ(readBack, probe.readBack == kUnchanged ? before : probe.readBack);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, ParameterWalk, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
