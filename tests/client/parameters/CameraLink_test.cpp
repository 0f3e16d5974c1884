// Parameter names, and the scripted register camera that the parameter tests run against, through
// the camera time-out pair under both register protocols.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "ParameterGroups.h"
#include "Translations.h"
#include "support/RegisterCamera.h"

namespace {

using tamvik::test::RegisterCamera;
using tamvik::test::RegisterCameraTest;
using Log = std::vector<std::string>;

TEST(Translations, EveryParameterCarriesItsEnumeratorName)
{
    const Translations& t = Translations::Table();
    EXPECT_EQ(t.Names().size(), 83u);
    EXPECT_EQ(t.Text(cpBRIGHTNESS), "cpBRIGHTNESS");
    EXPECT_EQ(t.Text(cpMD_EXPLOSURE_SENSITIVITY), "cpMD_EXPLOSURE_SENSITIVITY") << "50 keeps its spelling";
    EXPECT_EQ(t.Text(cpBIT_RATE), "cpBIT_RATE") << "72, whose accessor is MsBitRate";
    EXPECT_EQ(t.Text(cpMS_EQU_COLOR), "cpMS_EQU_COLOR");
    EXPECT_EQ(t.Text(static_cast<CAMERA_PARAMETER>(83)), "");
    std::set<std::string> distinct;
    for (const auto& [parameter, name] : t.Names()) {
        EXPECT_EQ(name.rfind("cp", 0), 0u) << int(parameter);
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), 83u);
}

// Every value's text, in the order of the values 0 to 82.
TEST(Translations, EachValueHasItsExactName)
{
    const char* const names[] = {
        "cpBRIGHTNESS",
        "cpAUTO_EXPOSITION",
        "cpSATURATION",
        "cpSHARPNESS",
        "cpBLUE",
        "cpRED",
        "cpILLUMINATION",
        "cpLIGHTING",
        "cpCAMERA_MODE",
        "cpQUALITY_FULL",
        "cpQUALITY_HALF",
        "cpQUALITY_ZOOM",
        "cpDOUBLESCAN",
        "cpROLL",
        "cpIRIS_ENABLED",
        "cpIRIS_SPEED",
        "cpIRIS_GAIN",
        "cpIRIS_REPOSITION_F_STOPS",
        "cpIRIS_REPOSITION_F_STOPS_MIN",
        "cpIRIS_REPOSITION_PERIOD",
        "cpIRIS_REPOSITION_STABLE_PERIOD",
        "cpDAY_NIGHT_MODE",
        "cpDAY_NIGHT_TRIGGER_NIGHT",
        "cpDAY_NIGHT_TRIGGER_DAY",
        "cpEXPOSURE_MODE",
        "cpEXPOSURE_WINDOW_LEFT",
        "cpEXPOSURE_WINDOW_TOP",
        "cpEXPOSURE_WINDOW_WIDTH",
        "cpEXPOSURE_WINDOW_HEIGHT",
        "cpSENSOR_LEFT",
        "cpSENSOR_TOP",
        "cpSENSOR_WIDTH",
        "cpSENSOR_HEIGHT",
        "cpSENSOR_BLACK_WHITE_LEFT",
        "cpSENSOR_BLACK_WHITE_TOP",
        "cpSENSOR_BLACK_WHITE_WIDTH",
        "cpSENSOR_BLACK_WHITE_HEIGHT",
        "cpREQUEST_LEFT",
        "cpREQUEST_TOP",
        "cpREQUEST_WIDTH",
        "cpREQUEST_HEIGHT",
        "cpQUALITY",
        "cpRESOLUTION",
        "cpPER_CENT_IMAGE_RECTANGLE",
        "cpREQUESTED_BLOCK_SIZE",
        "cpMD_ENABLED",
        "cpMD_MODE",
        "cpMD_LEVEL_THRESH",
        "cpMD_TOTAL_ZONES",
        "cpMD_ZONE_SIZE",
        "cpMD_EXPLOSURE_SENSITIVITY",
        "cpMD_MATRIX",
        "cpMD_DETAIL",
        "cpMS_NUMBER_OF_SENSOR",
        "cpMS_CHANNEL_ENABLE",
        "cpMS_FULL_RES_ENABLE",
        "cpMS_ZOOM_WIN_ENABLE",
        "cpMS_ONE_SHOT_ENABLE",
        "cpMS_IS_ZOOMED",
        "cpMS_QUAD_MODE",
        "cpWIDTH",
        "cpHEIGHT",
        "cpSHORT_EXPOSURES",
        "cpTIMEOUT_ON_CAMERA",
        "cpREPEAT_FROM_CAMERA",
        "cpSC_ENABLED",
        "cpSC_STROBE",
        "cpSC_ALWAYS_SEND",
        "cpSC_OUTPUT_HIGH",
        "cpSC_OUTPUT_LOW",
        "cpSC_OPTO_INPUT",
        "cpH264",
        "cpBIT_RATE",
        "cpGAMMA",
        "cpLIGHTINGFIX",
        "cpBIN_DAY",
        "cpBIN_NIGHT",
        "cpBIN_1080P",
        "cpPRIVACY_MASK_ENABLED",
        "cpMD_EXT_MODE",
        "cpMD_MATRIX_EXT",
        "cpMS_EQU_BRIGHTNESS",
        "cpMS_EQU_COLOR",
    };
    static_assert(std::size(names) == kCameraParameterCount);
    for (int p = 0; p < kCameraParameterCount; ++p)
        EXPECT_EQ(Translations::Table().Text(static_cast<CAMERA_PARAMETER>(p)), names[p]) << p;
}

class CameraLinkNewer : public RegisterCameraTest {};

TEST_F(CameraLinkNewer, TimeoutIsReadModifyWriteOfPage3Register79)
{
    useModel(cmUXGA, 65200);
    camera.setReg(3, 79, 0x3123);
    client.TimeoutOnCamera(500);
    EXPECT_EQ(log(), (Log{"get 3.79", "set 3.79=12338"})) << "repeat 3 kept, 50 steps of 10 ms";
    EXPECT_EQ(camera.reg(3, 79), 0x3032);
}

class CameraLinkOlder : public RegisterCameraTest {
protected:
    CameraLinkOlder() : RegisterCameraTest(RegisterCamera::Protocol::older) {}
};

TEST_F(CameraLinkOlder, PageSelectionIsAWriteOfRegister127)
{
    useModel(cmUXGA, 65200);
    camera.setReg(3, 79, 0x3123);
    client.TimeoutOnCamera(500);
    EXPECT_EQ(log(), (Log{"set 127=3", "get 3.79", "set 127=3", "set 3.79=12338"}));
    EXPECT_EQ(camera.reg(3, 79), 0x3032);
}

TEST_F(CameraLinkOlder, IdentificationFallsBackToTheOlderProtocol)
{
    identify(cmQXGA, 50412);
    EXPECT_EQ(client.oldProtocol, 1);
    EXPECT_EQ(client.GetCamera().modelCode, cmQXGA);
    EXPECT_TRUE(log().empty());
}

TEST(ParameterGroups, CameraLinkListsItsTwoParameters)
{
    const auto accessors = CameraLinkAccessors();
    ASSERT_EQ(accessors.size(), 2u);
    EXPECT_EQ(accessors[0].parameter, cpTIMEOUT_ON_CAMERA);
    EXPECT_EQ(accessors[1].parameter, cpREPEAT_FROM_CAMERA);
    for (const auto& a : accessors) {
        EXPECT_NE(a.setter, nullptr);
        EXPECT_NE(a.getter, nullptr);
    }
}

} // namespace
