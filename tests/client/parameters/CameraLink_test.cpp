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
