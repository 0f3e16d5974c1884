// The client's two accessor maps and the parameter access by number through them: each number reaches
// the accessors of its parameter's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "ImageResolution.h"
#include "KestroClient.h"
#include "Translations.h"
#include "support/Raised.h"
#include "support/RegisterCamera.h"

namespace {

using namespace tamvik::test;
using Log = std::vector<std::string>;

// The list itself: the numbers 0 to 82, each on one line, in order (the enumeration takes a number
// given twice without a word, and the name table would then hold one of the two).
TEST(ParameterList, EachNumberOnceInOrder)
{
    ASSERT_EQ(std::size(kCameraParameters), 83u);
    for (std::size_t i = 0; i < std::size(kCameraParameters); ++i)
        EXPECT_EQ(kCameraParameters[i].parameter, i) << kCameraParameters[i].name;
}

// Every parameter 0 to 82 has a getter, and all but cpMS_IS_ZOOMED (58), cpSC_OPTO_INPUT (70) and
// cpH264 (71) a setter.
TEST(AccessorMaps, EightyThreeGettersAndEverySetterButTheThreeReadOnly)
{
    StreamCallbacks callbacks;
    const KestroClient client(1);
    std::vector<int> withoutGetter, withoutSetter;
    for (int p = 0; p < 83; ++p) {
        if (!client.Getters().contains(static_cast<CAMERA_PARAMETER>(p)))
            withoutGetter.push_back(p);
        if (!client.Setters().contains(static_cast<CAMERA_PARAMETER>(p)))
            withoutSetter.push_back(p);
    }
    EXPECT_TRUE(withoutGetter.empty()) << ::testing::PrintToString(withoutGetter);
    EXPECT_EQ(withoutSetter, (std::vector<int>{58, 70, 71}));
    EXPECT_EQ(client.Getters().size(), 83u);
    EXPECT_EQ(client.Setters().size(), 80u);
}

// --- a parameter by its number calls the accessor of its name ---

// Each parameter with the accessor that bears its name, written out here by hand (not made from the
// client's list): a direct call of its getter and, unless the parameter is read-only, of its setter,
// with a value the setter takes. kMask8 and kMask128 stand for a zone mask of that many bytes, passed
// by its address.
constexpr long kMask8 = -8;
constexpr long kMask128 = -128;

struct Named {
    CAMERA_PARAMETER parameter;
    const char* accessor;
    long (*get)(KestroClient&);
    void (*set)(KestroClient&, long); // null: read-only
    long value;
    std::uint32_t model = 0; // the model to call it on; 0: the first of the bench models that offers it
};

void PrintTo(const Named& n, std::ostream* os)
{
    *os << n.accessor;
}

// clang-format off
#define TAMVIK_GETTER(accessor) [](KestroClient& c) { return c.accessor(); }
#define TAMVIK_SETTER(accessor) [](KestroClient& c, long v) { c.accessor(v); }
#define TAMVIK_NAMED(parameter, accessor, value) \
    Named{parameter, #accessor, TAMVIK_GETTER(accessor), TAMVIK_SETTER(accessor), value}
#define TAMVIK_NAMED_ON(model, parameter, accessor, value) \
    Named{parameter, #accessor, TAMVIK_GETTER(accessor), TAMVIK_SETTER(accessor), value, model}
#define TAMVIK_READ_ONLY(parameter, accessor) Named{parameter, #accessor, TAMVIK_GETTER(accessor), nullptr, 0}
// clang-format on

const Named kNamed[] = {
    TAMVIK_NAMED(cpBRIGHTNESS, Brightness, 10),
    TAMVIK_NAMED(cpAUTO_EXPOSITION, AutoExposition, 1),
    TAMVIK_NAMED(cpSATURATION, Saturation, 75),
    TAMVIK_NAMED(cpSHARPNESS, Sharpness, 3),
    TAMVIK_NAMED(cpBLUE, Blue, -3),
    TAMVIK_NAMED(cpRED, Red, 4),
    TAMVIK_NAMED(cpILLUMINATION, Illumination, 2),
    TAMVIK_NAMED(cpLIGHTING, Lighting, 60),
    TAMVIK_NAMED(cpCAMERA_MODE, LowLightMode, 1),
    TAMVIK_NAMED(cpQUALITY_FULL, QualityFull, 5),
    TAMVIK_NAMED(cpQUALITY_HALF, QualityHalf, 4),
    TAMVIK_NAMED(cpQUALITY_ZOOM, QualityZoom, 3),
    TAMVIK_NAMED(cpDOUBLESCAN, DoubleScan, 1),
    TAMVIK_NAMED(cpROLL, Roll, 180),
    TAMVIK_NAMED(cpIRIS_ENABLED, IrisEnable, 1),
    TAMVIK_NAMED(cpIRIS_SPEED, IrisSpeed, 100),
    TAMVIK_NAMED(cpIRIS_GAIN, IrisGain, 50),
    TAMVIK_NAMED(cpIRIS_REPOSITION_F_STOPS, IrisReposFStops, 5),
    TAMVIK_NAMED(cpIRIS_REPOSITION_F_STOPS_MIN, IrisReposFStopsMin, 3),
    TAMVIK_NAMED(cpIRIS_REPOSITION_PERIOD, IrisReposPeriod, 300),
    TAMVIK_NAMED(cpIRIS_REPOSITION_STABLE_PERIOD, IrisReposStabPeriod, 60),
    TAMVIK_NAMED(cpDAY_NIGHT_MODE, DayNightMode, 1),
    TAMVIK_NAMED(cpDAY_NIGHT_TRIGGER_NIGHT, DayNightTriggerNight, 128),
    TAMVIK_NAMED(cpDAY_NIGHT_TRIGGER_DAY, DayNightTriggerDay, 2),
    TAMVIK_NAMED(cpEXPOSURE_MODE, ExposureMode, 1),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_LEFT, ExposureWindowLeft, 64),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_TOP, ExposureWindowTop, 64),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_WIDTH, ExposureWindowWidth, 640),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_HEIGHT, ExposureWindowHeight, 480),
    TAMVIK_NAMED(cpSENSOR_LEFT, SensorLeft, 64),
    TAMVIK_NAMED(cpSENSOR_TOP, SensorTop, 64),
    TAMVIK_NAMED(cpSENSOR_WIDTH, SensorWidth, 640),
    TAMVIK_NAMED(cpSENSOR_HEIGHT, SensorHeight, 480),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_LEFT, SensorBlackWhiteLeft, 64),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_TOP, SensorBlackWhiteTop, 64),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_WIDTH, SensorBlackWhiteWidth, 640),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_HEIGHT, SensorBlackWhiteHeight, 480),
    TAMVIK_NAMED(cpREQUEST_LEFT, RequestLeft, 64),
    TAMVIK_NAMED(cpREQUEST_TOP, RequestTop, 64),
    TAMVIK_NAMED(cpREQUEST_WIDTH, RequestWidth, 320),
    TAMVIK_NAMED(cpREQUEST_HEIGHT, RequestHeight, 240),
    TAMVIK_NAMED(cpQUALITY, Quality, 12),
    TAMVIK_NAMED(cpRESOLUTION, Resolution, 1),
    TAMVIK_NAMED(cpPER_CENT_IMAGE_RECTANGLE, PerCentImageRectangle, 1),
    TAMVIK_NAMED(cpREQUESTED_BLOCK_SIZE, RequestedBlockSize, 2904),
    TAMVIK_NAMED(cpMD_ENABLED, MdEnabled, 1),
    TAMVIK_NAMED(cpMD_MODE, MdMode, 1),
    TAMVIK_NAMED(cpMD_LEVEL_THRESH, MdLevelThresh, 50),
    TAMVIK_NAMED(cpMD_TOTAL_ZONES, MdTotalZones, 100),
    TAMVIK_NAMED(cpMD_ZONE_SIZE, MdZoneSize, 10),
    TAMVIK_NAMED(cpMD_EXPLOSURE_SENSITIVITY, MdExplosureSensitivity, 200),
    TAMVIK_NAMED(cpMD_MATRIX, MdMatrix, kMask8),
    TAMVIK_NAMED(cpMD_DETAIL, MdDetail, 3),
    TAMVIK_NAMED(cpMS_NUMBER_OF_SENSOR, MsNumberOfSensor, 3),
    TAMVIK_NAMED(cpMS_CHANNEL_ENABLE, MsChannelEnable, 1),
    TAMVIK_NAMED(cpMS_FULL_RES_ENABLE, MsFullResEnable, 1),
    TAMVIK_NAMED(cpMS_ZOOM_WIN_ENABLE, MsZoomWinEnable, 1),
    TAMVIK_NAMED(cpMS_ONE_SHOT_ENABLE, MsOneShotEnable, 1),
    TAMVIK_READ_ONLY(cpMS_IS_ZOOMED, MsIsZoomed),
    TAMVIK_NAMED(cpMS_QUAD_MODE, MsQuadMode, 1),
    TAMVIK_NAMED(cpWIDTH, Width, 640),
    TAMVIK_NAMED(cpHEIGHT, Height, 480),
    TAMVIK_NAMED(cpSHORT_EXPOSURES, ShortExposures, 10),
    TAMVIK_NAMED(cpTIMEOUT_ON_CAMERA, TimeoutOnCamera, 1000),
    TAMVIK_NAMED(cpREPEAT_FROM_CAMERA, RepeatFromCamera, 2),
    TAMVIK_NAMED(cpSC_ENABLED, ScEnabled, 1),
    TAMVIK_NAMED(cpSC_STROBE, ScStrobe, 1),
    TAMVIK_NAMED(cpSC_ALWAYS_SEND, ScAlwaysSend, 1),
    TAMVIK_NAMED(cpSC_OUTPUT_HIGH, ScOutputHigh, 0),
    TAMVIK_NAMED(cpSC_OUTPUT_LOW, ScOutputLow, 0),
    TAMVIK_READ_ONLY(cpSC_OPTO_INPUT, ScOptoInput),
    TAMVIK_READ_ONLY(cpH264, H264),
    TAMVIK_NAMED(cpBIT_RATE, MsBitRate, 3000),
    TAMVIK_NAMED(cpGAMMA, Gamma, 60),
    TAMVIK_NAMED_ON(cmQSXGA, cpLIGHTINGFIX, Lightingfix, 1), // the one pair that keeps the fix
    TAMVIK_NAMED(cpBIN_DAY, BinDay, 1),
    TAMVIK_NAMED(cpBIN_NIGHT, BinNight, 1),
    TAMVIK_NAMED(cpBIN_1080P, Bin1080p, 1),
    TAMVIK_NAMED(cpPRIVACY_MASK_ENABLED, PrivacyMaskEnabled, 1),
    TAMVIK_NAMED(cpMD_EXT_MODE, MdExtMode, 1),
    TAMVIK_NAMED(cpMD_MATRIX_EXT, MdMatrixExt, kMask128),
    TAMVIK_NAMED(cpMS_EQU_BRIGHTNESS, MsEquBrightness, 1),
    TAMVIK_NAMED(cpMS_EQU_COLOR, MsEquColor, 1),
};

#undef TAMVIK_READ_ONLY
#undef TAMVIK_NAMED_ON
#undef TAMVIK_NAMED
#undef TAMVIK_SETTER
#undef TAMVIK_GETTER

// A bench's client, with the values that getters return without asking the camera opened up.
class BenchClient : public LinkTestClient {
public:
    using KestroCalculate::doubleScan;
    using KestroCalculate::perCent;
    using KestroCalculate::requestedHeight;
    using KestroCalculate::requestedWidth;
    using KestroClientInherit1::zoomed;
    using LinkTestClient::LinkTestClient;
};

// A client on a scripted camera of its own, each bench prepared alike: every register of pages 0 to
// 8 holds two neighbouring bits, one place further up in the next register (so that most flags of
// one register read differently and a write of either shows which; register 25 holds bits 4 and 5,
// which the mini camera's input reads together and its two outputs one each), the client the record
// of the model and the caches that identification and a picture leave, each cache that a getter
// returns without asking the camera unlike the others. On these benches any two accessors act
// differently, but for the getters that read one register alike (iris speed and gain, page 3
// registers 84 and 83, as the black-and-white window's height and width).
struct Bench {
    explicit Bench(const KestroClientInherit1::Camera& record)
    {
        client.SetPoolPort(camera.port());
        client.oldProtocol = 0;
        client.camera = record;
        client.sensorIndex = 1;
        client.sensorWidth = 1280;
        client.sensorHeight = 1024;
        client.lighting = 50;
        client.msResolution = imHALF;
        client.zoomed = 8;
        client.doubleScan = 5; // any value is one
        client.requestedWidth = 1024;
        client.requestedHeight = 768;
        client.JpegQuality().SelectConformity(record.firmwareVersion);
        client.JpegQuality().SetQuality(imFULL, 7);
        client.JpegQuality().SetQuality(imHALF, 8);
        client.JpegQuality().SetQuality(imZOOM, 9);
        for (int page = 0; page <= 8; ++page)
            for (int reg = 0; reg < 256; ++reg)
                camera.setReg(page, reg, static_cast<std::uint16_t>(3u << ((reg + 9) % 15)));
        camera.clearLog();
    }

    RegisterCamera camera;
    BenchClient client{1};
};

// What a getter call, a setter call and a second getter call did: each one's result or refusal, the
// register accesses it made and the trace text after it.
using Observation = std::vector<std::string>;

// The calls on a bench, made directly (the named accessor) or by number (KestroClient::Parameter).
Observation observe(const Named& n, const KestroClientInherit1::Camera& record, bool byNumber)
{
    Bench bench(record);
    BenchClient& client = bench.client;
    std::vector<std::uint8_t> mask(n.value == kMask8 ? 8 : n.value == kMask128 ? 128 : 0);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<std::uint8_t>(i * 37 + 1);
    Observation seen;
    auto note = [&](const std::string& what) {
        seen.push_back(what);
        for (const auto& line : bench.camera.log())
            seen.push_back("  " + line);
        seen.push_back("  trace " + client.trace);
        bench.camera.clearLog();
    };
    auto get = [&] {
        long value = 0;
        const std::string refusal =
            raised<EVKException>([&] { value = byNumber ? client.Parameter(n.parameter) : n.get(client); });
        if (refusal != kNoException) {
            note("get refused: " + refusal);
        } else if (!mask.empty()) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(value);
            note("get mask " +
                 ::testing::PrintToString(std::vector<std::uint8_t>(bytes, bytes + mask.size())));
        } else {
            note("get " + std::to_string(value));
        }
    };
    get();
    if (n.set) {
        const long value = mask.empty() ? n.value : reinterpret_cast<long>(mask.data());
        note("set: " + raised<EVKException>([&] {
                 if (byNumber)
                     client.Parameter(n.parameter, value);
                 else
                     n.set(client, value);
             }));
        get();
    }
    return seen;
}

class ParameterByNumber : public RegisterCameraTest, public ::testing::WithParamInterface<Named> {
protected:
    // The record of the row's model or of the first of the bench models that offers the parameter, on
    // current firmware with register 118 at 5 and the logic version of the current cameras; a mini
    // camera with day/night switching, so that those accessors act rather than refuse.
    KestroClientInherit1::Camera recordOffering(const Named& n)
    {
        const std::vector<std::uint32_t> models =
            n.model ? std::vector<std::uint32_t>{n.model}
                    : std::vector<std::uint32_t>{cmQXGA, cmQXGA_COMPACT_H264, cmHIRES_H264, cmMULTI_H264};
        for (const std::uint32_t model : models) {
            useModel(model, 65200);
            client.camera.reg118 = 5;
            client.camera.reg120 = 64100;
            client.camera.miniCamera = 1;
            client.camera.dayNight = 1;
            if (KestroClientInherit1::AvailableTable().Is(n.parameter, client.camera))
                return client.camera;
        }
        ADD_FAILURE() << "no model offers " << n.accessor;
        return client.camera;
    }
};

// Parameter(p) and Parameter(p, v) do on the camera and in the client exactly what the getter and
// the setter of p's name do; a read-only parameter's set by number is refused as such.
TEST_P(ParameterByNumber, CallsTheAccessorOfItsName)
{
    const Named& n = GetParam();
    const auto record = recordOffering(n);
    EXPECT_EQ(observe(n, record, true), observe(n, record, false));
    if (!n.set) {
        Bench bench(record);
        EXPECT_EQ(raised<EVKNotSupported>([&] { bench.client.Parameter(n.parameter, 1); }),
                  std::string("[SDK] Parameter() property ") + Translations::Table().Text(n.parameter) +
                      " is read-only");
    }
}

INSTANTIATE_TEST_SUITE_P(Named, ParameterByNumber, ::testing::ValuesIn(kNamed),
                         [](const ::testing::TestParamInfo<Named>& row) {
                             return std::string(row.param.accessor);
                         });

// The table above names each parameter 0 to 82 once, in order.
TEST(ParameterByNumberTable, EveryParameterOnce)
{
    ASSERT_EQ(std::size(kNamed), 83u);
    for (std::size_t i = 0; i < std::size(kNamed); ++i)
        EXPECT_EQ(kNamed[i].parameter, i) << kNamed[i].accessor;
}

class AccessorMapCalls : public RegisterCameraTest {
protected:
    // A camera of every register 0 read as 0, the caches as identification of a QXGA camera leaves them.
    void fresh()
    {
        useModel(cmQXGA, 65200);
        client.sensorWidth = 1280;
        client.sensorHeight = 1024;
        client.lighting = 50;
        client.JpegQuality().SelectConformity(65200);
    }
};

// The brightness entry refuses 100 exactly as the brightness setter does, before anything is sent.
TEST_F(AccessorMapCalls, BrightnessEntryRefuses100AsItsSetter)
{
    fresh();
    const auto viaMap =
        raised<EVKParameterOutOfRange>([&] { (client.*client.Setters().at(cpBRIGHTNESS))(100); });
    const auto direct = raised<EVKParameterOutOfRange>([&] { client.Brightness(100); });
    EXPECT_EQ(viaMap, "value is incorrect");
    EXPECT_EQ(viaMap, direct);
    EXPECT_TRUE(log().empty());
}

// A new client: the maps filled, the Packet record and the image information clear, the extended
// motion mode not yet read, the motion buffer 0 to 127.
TEST(AccessorMaps, ConstructionLeavesEveryLayerReady)
{
    StreamCallbacks callbacks;
    LinkTestClient client(7);
    EXPECT_EQ(client.Getters().size(), 83u);
    EXPECT_EQ(client.Setters().size(), 80u);
    EXPECT_EQ(client.LastShortBlock().Block(), 0u);
    EXPECT_EQ(client.LastShortBlock().Length(), 0u);
    EXPECT_EQ(KestroClient(7).TransferTimeout(), 500u) << "the pool's time-out (the test client's is longer)";
    EXPECT_EQ(client.ImageRequest(), "");
    EXPECT_EQ(client.TrailerCopyLength(), 0u);
    EXPECT_EQ(client.mdExtMode, -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(client.TrailerMac()[i], 0) << i;
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(client.mdBuffer[i], i) << i;
}

// --- the parameter access by number ---

class ParameterAccess : public RegisterCameraTest {};

TEST_F(ParameterAccess, OfferedParametersReachTheirAccessors)
{
    useModel(cmQXGA, 65200);
    camera.setReg(3, 2, 150);
    EXPECT_EQ(client.Parameter(cpBRIGHTNESS), 50);
    client.Parameter(cpBRIGHTNESS, -99);
    EXPECT_EQ(camera.reg(3, 2), 1);
    EXPECT_EQ(log(), (Log{"get 3.2", "set 3.2=1"}));
    // the accessor's own refusal passes unchanged
    EXPECT_EQ(raised<EVKParameterOutOfRange>([&] { client.Parameter(cpBRIGHTNESS, 100); }),
              "value is incorrect");
}

// A parameter the camera does not offer is refused before anything is sent, naming the model code,
// the firmware, the parameter and which of the model, firmware and register-118 tests held.
TEST_F(ParameterAccess, ParametersNotOfferedAreRefusedWithTheTestsThatHeld)
{
    struct Refusal {
        std::uint32_t model, firmware, reg118;
        CAMERA_PARAMETER parameter;
        bool setter;
        long value;
        const char* message;
    };
    const Refusal cases[] = {
        // only register 118 lacks it
        {cmUXGA, 52108, 4, cpREQUEST_WIDTH, true, 640,
         "[SDK] Parameter() camera 1600 ver 52108 does not support SET property cpREQUEST_WIDTH value 640, "
         "reason(1,2,0x0)"},
        {cmUXGA, 52108, 4, cpREQUEST_WIDTH, false, 0,
         "[SDK] Parameter() camera 1600 ver 52108 does not support GET property cpREQUEST_WIDTH(39), "
         "reason(1,2,0x0)"},
        // the firmware lacks it
        {cmUXGA, 40819, 0, cpQUALITY_FULL, false, 0,
         "[SDK] Parameter() camera 1600 ver 40819 does not support GET property cpQUALITY_FULL(9), "
         "reason(1,0,0x0)"},
        // the model lacks it
        {cmMULTI, 65200, 5, cpWIDTH, true, -5,
         "[SDK] Parameter() camera 8000 ver 65200 does not support SET property cpWIDTH value -5, "
         "reason(0,0,0x0)"},
        {cmSXGA, 65200, 5, cpH264, false, 0,
         "[SDK] Parameter() camera 1300 ver 65200 does not support GET property cpH264(71), reason(0,0,0x0)"},
    };
    for (const auto& c : cases) {
        useModel(c.model, c.firmware);
        client.camera.reg118 = c.reg118;
        const auto message = raised<EVKNotSupported>([&] {
            if (c.setter)
                client.Parameter(c.parameter, c.value);
            else
                client.Parameter(c.parameter);
        });
        EXPECT_EQ(message, c.message);
    }
    EXPECT_TRUE(log().empty());
}

TEST_F(ParameterAccess, ReadOnlyAndUnknownParameters)
{
    useModel(cmQXGA_H264, 65200);
    EXPECT_EQ(client.Parameter(cpH264), 1);
    EXPECT_EQ(raised<EVKNotSupported>([&] { client.Parameter(cpH264, 0); }),
              "[SDK] Parameter() property cpH264 is read-only");
    const auto beyond = static_cast<CAMERA_PARAMETER>(83);
    EXPECT_EQ(raised<EVKParameterUnknown>([&] { client.Parameter(beyond); }),
              "[SDK] Parameter() property 83 is unknown");
    EXPECT_EQ(raised<EVKParameterUnknown>([&] { client.Parameter(beyond, 1); }),
              "[SDK] Parameter() property 83 is unknown");
    EXPECT_TRUE(log().empty());
}

} // namespace
