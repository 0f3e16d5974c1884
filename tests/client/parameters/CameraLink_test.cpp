// Parameter names, and the scripted register camera that the parameter tests run against, through
// the camera time-out pair under both register protocols.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "ParameterCase.h"
#include "Translations.h"
#include "support/Files.h"
#include "support/RegisterCamera.h"

namespace {

using tamvik::test::readFile;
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

// Every value's text, 0 to 82, against the names of the camera family's parameter table (one
// "number name" line each, in golden/parameter-names.txt beside this test).
TEST(Translations, EachValueHasItsExactName)
{
    const std::string golden = readFile(std::filesystem::path(TAMVIK_SOURCE_DIR) /
                                        "tests/client/parameters/golden/parameter-names.txt");
    ASSERT_FALSE(golden.empty()) << "the golden file of the parameter names";
    std::string printed;
    for (int p = 0; p < 83; ++p)
        printed +=
            std::to_string(p) + " " + Translations::Table().Text(static_cast<CAMERA_PARAMETER>(p)) + "\n";
    EXPECT_EQ(printed, golden);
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

class CameraLinkEntries : public RegisterCameraTest {};

// The camera link's two map entries are the time-out and the repeat count of page 3 register 79: a
// time-out of 500 ms keeps the repeat count 3 (0x3123 becomes 0x3032), a repeat count of 2 keeps the
// time-out of 2910 ms (0x3123 becomes 0x2123), and the getters read them back from the same register.
TEST_F(CameraLinkEntries, TimeoutAndRepeatShareRegister79)
{
    useModel(cmUXGA, 65200);
    struct Case {
        CAMERA_PARAMETER parameter;
        long value;
        Log traffic;
        std::uint16_t written;
        long readBack;
    };
    const Case cases[] = {
        {cpTIMEOUT_ON_CAMERA, 500, {"get 3.79", "set 3.79=12338"}, 0x3032, 500},
        {cpREPEAT_FROM_CAMERA, 2, {"get 3.79", "set 3.79=8483"}, 0x2123, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.parameter));
        const ParameterAccessor a = tamvik::test::accessorOf(client, c.parameter);
        ASSERT_NE(a.setter, nullptr);
        ASSERT_NE(a.getter, nullptr);
        camera.setReg(3, 79, 0x3123);
        camera.clearLog();
        (client.*a.setter)(c.value);
        EXPECT_EQ(log(), c.traffic);
        EXPECT_EQ(camera.reg(3, 79), c.written);
        camera.clearLog();
        EXPECT_EQ((client.*a.getter)(), c.readBack);
        EXPECT_EQ(log(), (Log{"get 3.79"}));
    }
}

} // namespace
