// The client's two accessor maps and the parameter access by number through them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "KestroClient.h"
#include "support/Raised.h"
#include "support/RegisterCamera.h"

namespace {

using namespace tamvik::test;
using Log = std::vector<std::string>;

// Each parameter with the accessor that bears its name; read-only ones have no setter.
struct Named {
    CAMERA_PARAMETER parameter;
    ParameterSetter setter;
    ParameterGetter getter;
};

#define TAMVIK_NAMED(p, name)                                                                                \
    Named                                                                                                    \
    {                                                                                                        \
        p, static_cast<ParameterSetter>(&KestroClient::name),                                                \
            static_cast<ParameterGetter>(&KestroClient::name)                                                \
    }
#define TAMVIK_READ_ONLY(p, name)                                                                            \
    Named                                                                                                    \
    {                                                                                                        \
        p, nullptr, static_cast<ParameterGetter>(&KestroClient::name)                                        \
    }

const Named kNamed[] = {
    TAMVIK_NAMED(cpBRIGHTNESS, Brightness),
    TAMVIK_NAMED(cpAUTO_EXPOSITION, AutoExposition),
    TAMVIK_NAMED(cpSATURATION, Saturation),
    TAMVIK_NAMED(cpSHARPNESS, Sharpness),
    TAMVIK_NAMED(cpBLUE, Blue),
    TAMVIK_NAMED(cpRED, Red),
    TAMVIK_NAMED(cpILLUMINATION, Illumination),
    TAMVIK_NAMED(cpLIGHTING, Lighting),
    TAMVIK_NAMED(cpCAMERA_MODE, LowLightMode),
    TAMVIK_NAMED(cpQUALITY_FULL, QualityFull),
    TAMVIK_NAMED(cpQUALITY_HALF, QualityHalf),
    TAMVIK_NAMED(cpQUALITY_ZOOM, QualityZoom),
    TAMVIK_NAMED(cpDOUBLESCAN, DoubleScan),
    TAMVIK_NAMED(cpROLL, Roll),
    TAMVIK_NAMED(cpIRIS_ENABLED, IrisEnable),
    TAMVIK_NAMED(cpIRIS_SPEED, IrisSpeed),
    TAMVIK_NAMED(cpIRIS_GAIN, IrisGain),
    TAMVIK_NAMED(cpIRIS_REPOSITION_F_STOPS, IrisReposFStops),
    TAMVIK_NAMED(cpIRIS_REPOSITION_F_STOPS_MIN, IrisReposFStopsMin),
    TAMVIK_NAMED(cpIRIS_REPOSITION_PERIOD, IrisReposPeriod),
    TAMVIK_NAMED(cpIRIS_REPOSITION_STABLE_PERIOD, IrisReposStabPeriod),
    TAMVIK_NAMED(cpDAY_NIGHT_MODE, DayNightMode),
    TAMVIK_NAMED(cpDAY_NIGHT_TRIGGER_NIGHT, DayNightTriggerNight),
    TAMVIK_NAMED(cpDAY_NIGHT_TRIGGER_DAY, DayNightTriggerDay),
    TAMVIK_NAMED(cpEXPOSURE_MODE, ExposureMode),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_LEFT, ExposureWindowLeft),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_TOP, ExposureWindowTop),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_WIDTH, ExposureWindowWidth),
    TAMVIK_NAMED(cpEXPOSURE_WINDOW_HEIGHT, ExposureWindowHeight),
    TAMVIK_NAMED(cpSENSOR_LEFT, SensorLeft),
    TAMVIK_NAMED(cpSENSOR_TOP, SensorTop),
    TAMVIK_NAMED(cpSENSOR_WIDTH, SensorWidth),
    TAMVIK_NAMED(cpSENSOR_HEIGHT, SensorHeight),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_LEFT, SensorBlackWhiteLeft),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_TOP, SensorBlackWhiteTop),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_WIDTH, SensorBlackWhiteWidth),
    TAMVIK_NAMED(cpSENSOR_BLACK_WHITE_HEIGHT, SensorBlackWhiteHeight),
    TAMVIK_NAMED(cpREQUEST_LEFT, RequestLeft),
    TAMVIK_NAMED(cpREQUEST_TOP, RequestTop),
    TAMVIK_NAMED(cpREQUEST_WIDTH, RequestWidth),
    TAMVIK_NAMED(cpREQUEST_HEIGHT, RequestHeight),
    TAMVIK_NAMED(cpQUALITY, Quality),
    TAMVIK_NAMED(cpRESOLUTION, Resolution),
    TAMVIK_NAMED(cpPER_CENT_IMAGE_RECTANGLE, PerCentImageRectangle),
    TAMVIK_NAMED(cpREQUESTED_BLOCK_SIZE, RequestedBlockSize),
    TAMVIK_NAMED(cpMD_ENABLED, MdEnabled),
    TAMVIK_NAMED(cpMD_MODE, MdMode),
    TAMVIK_NAMED(cpMD_LEVEL_THRESH, MdLevelThresh),
    TAMVIK_NAMED(cpMD_TOTAL_ZONES, MdTotalZones),
    TAMVIK_NAMED(cpMD_ZONE_SIZE, MdZoneSize),
    TAMVIK_NAMED(cpMD_EXPLOSURE_SENSITIVITY, MdExplosureSensitivity),
    TAMVIK_NAMED(cpMD_MATRIX, MdMatrix),
    TAMVIK_NAMED(cpMD_DETAIL, MdDetail),
    TAMVIK_NAMED(cpMS_NUMBER_OF_SENSOR, MsNumberOfSensor),
    TAMVIK_NAMED(cpMS_CHANNEL_ENABLE, MsChannelEnable),
    TAMVIK_NAMED(cpMS_FULL_RES_ENABLE, MsFullResEnable),
    TAMVIK_NAMED(cpMS_ZOOM_WIN_ENABLE, MsZoomWinEnable),
    TAMVIK_NAMED(cpMS_ONE_SHOT_ENABLE, MsOneShotEnable),
    TAMVIK_READ_ONLY(cpMS_IS_ZOOMED, MsIsZoomed),
    TAMVIK_NAMED(cpMS_QUAD_MODE, MsQuadMode),
    TAMVIK_NAMED(cpWIDTH, Width),
    TAMVIK_NAMED(cpHEIGHT, Height),
    TAMVIK_NAMED(cpSHORT_EXPOSURES, ShortExposures),
    TAMVIK_NAMED(cpTIMEOUT_ON_CAMERA, TimeoutOnCamera),
    TAMVIK_NAMED(cpREPEAT_FROM_CAMERA, RepeatFromCamera),
    TAMVIK_NAMED(cpSC_ENABLED, ScEnabled),
    TAMVIK_NAMED(cpSC_STROBE, ScStrobe),
    TAMVIK_NAMED(cpSC_ALWAYS_SEND, ScAlwaysSend),
    TAMVIK_NAMED(cpSC_OUTPUT_HIGH, ScOutputHigh),
    TAMVIK_NAMED(cpSC_OUTPUT_LOW, ScOutputLow),
    TAMVIK_READ_ONLY(cpSC_OPTO_INPUT, ScOptoInput),
    TAMVIK_READ_ONLY(cpH264, H264),
    TAMVIK_NAMED(cpBIT_RATE, MsBitRate),
    TAMVIK_NAMED(cpGAMMA, Gamma),
    TAMVIK_NAMED(cpLIGHTINGFIX, Lightingfix),
    TAMVIK_NAMED(cpBIN_DAY, BinDay),
    TAMVIK_NAMED(cpBIN_NIGHT, BinNight),
    TAMVIK_NAMED(cpBIN_1080P, Bin1080p),
    TAMVIK_NAMED(cpPRIVACY_MASK_ENABLED, PrivacyMaskEnabled),
    TAMVIK_NAMED(cpMD_EXT_MODE, MdExtMode),
    TAMVIK_NAMED(cpMD_MATRIX_EXT, MdMatrixExt),
    TAMVIK_NAMED(cpMS_EQU_BRIGHTNESS, MsEquBrightness),
    TAMVIK_NAMED(cpMS_EQU_COLOR, MsEquColor),
};

// Every parameter 0 to 82 is in the getter map with the getter of its name, and in the setter map
// with its setter unless it is one of the three read-only ones.
TEST(AccessorMaps, EachEntryIsTheAccessorOfItsName)
{
    StreamCallbacks callbacks;
    const KestroClient client(1);
    ASSERT_EQ(std::size(kNamed), 83u);
    EXPECT_EQ(client.Getters().size(), 83u);
    EXPECT_EQ(client.Setters().size(), 80u);
    for (std::size_t i = 0; i < std::size(kNamed); ++i) {
        const Named& n = kNamed[i];
        ASSERT_EQ(n.parameter, i) << "the table follows the enumeration";
        ASSERT_TRUE(client.Getters().contains(n.parameter)) << i;
        EXPECT_TRUE(client.Getters().at(n.parameter) == n.getter) << i;
        if (n.setter) {
            ASSERT_TRUE(client.Setters().contains(n.parameter)) << i;
            EXPECT_TRUE(client.Setters().at(n.parameter) == n.setter) << i;
        } else {
            EXPECT_FALSE(client.Setters().contains(n.parameter)) << i;
        }
    }
    for (CAMERA_PARAMETER readOnly : {cpMS_IS_ZOOMED, cpSC_OPTO_INPUT, cpH264})
        EXPECT_FALSE(client.Setters().contains(readOnly)) << int(readOnly);
}

// What a call makes of the scripted camera: the register accesses and the outcome.
struct Traffic {
    Log log;
    std::string outcome;
    long result = 0;
    bool operator==(const Traffic&) const = default;
};

class AccessorMapCalls : public RegisterCameraTest {
protected:
    template <typename F> Traffic traffic(F call)
    {
        camera.clearLog();
        Traffic t;
        t.outcome = raised<EVKException>([&] { t.result = call(); });
        t.log = log();
        return t;
    }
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

// Every entry makes the register traffic and the outcome of the accessor of its name; the zone-mask
// setters are given the address of a buffer.
TEST_F(AccessorMapCalls, EveryEntryCallsAsItsAccessorDoes)
{
    std::uint8_t mask[128] = {};
    for (const Named& n : kNamed) {
        SCOPED_TRACE(int(n.parameter));
        const bool buffer = n.parameter == cpMD_MATRIX || n.parameter == cpMD_MATRIX_EXT;
        const long value = buffer ? reinterpret_cast<long>(mask) : 1;
        fresh();
        const Traffic viaMap = traffic([&] { return (client.*client.Getters().at(n.parameter))(); });
        fresh();
        const Traffic direct = traffic([&] { return (client.*n.getter)(); });
        EXPECT_EQ(viaMap, direct);
        if (!n.setter)
            continue;
        fresh();
        const Traffic setViaMap = traffic([&] {
            (client.*client.Setters().at(n.parameter))(value);
            return 0L;
        });
        fresh();
        const Traffic setDirect = traffic([&] {
            (client.*n.setter)(value);
            return 0L;
        });
        EXPECT_EQ(setViaMap, setDirect);
    }
}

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
    EXPECT_EQ(client.TransferTimeout(), 500u);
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
