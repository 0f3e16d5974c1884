// The client's two accessor maps and the parameter access by number through them.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "KestroClient.h"
#include "ParameterGroups.h"
#include "support/Raised.h"
#include "support/RegisterCamera.h"

namespace {

using namespace tamvik::test;
using Log = std::vector<std::string>;

// Each parameter of the list with the accessor that bears its name; read-only ones have no setter.
struct Named {
    CAMERA_PARAMETER parameter;
    ParameterSetter setter;
    ParameterGetter getter;
    ParameterGroup group;
};

#define TAMVIK_SETTER_ReadWrite(accessor) static_cast<ParameterSetter>(&KestroClient::accessor)
#define TAMVIK_SETTER_ReadOnly(accessor) nullptr
#define TAMVIK_NAMED(number, enumerator, accessor, access, group)                                            \
    Named{enumerator, TAMVIK_SETTER_##access(accessor),                                                      \
          static_cast<ParameterGetter>(&KestroClient::accessor), ParameterGroup::group},

const Named kNamed[] = {TAMVIK_CAMERA_PARAMETERS(TAMVIK_NAMED)};

#undef TAMVIK_NAMED
#undef TAMVIK_SETTER_ReadOnly
#undef TAMVIK_SETTER_ReadWrite

// The list itself: the numbers 0 to 82, each on one line, in order (the enumeration takes a number
// given twice without a word, and the name table would then hold one of the two).
TEST(ParameterList, EachNumberOnceInOrder)
{
    ASSERT_EQ(std::size(kCameraParameters), 83u);
    for (std::size_t i = 0; i < std::size(kCameraParameters); ++i)
        EXPECT_EQ(kCameraParameters[i].parameter, i) << kCameraParameters[i].name;
}

// Exactly cpMS_IS_ZOOMED (58), cpSC_OPTO_INPUT (70) and cpH264 (71) are read-only, in the list and in
// the setter map.
TEST(ParameterList, TheThreeSetterGaps)
{
    StreamCallbacks callbacks;
    const KestroClient client(1);
    std::vector<int> readOnly, withoutSetter;
    for (const CameraParameterLine& line : kCameraParameters) {
        if (line.access == CameraParameterLine::Access::ReadOnly)
            readOnly.push_back(line.parameter);
        if (!client.Setters().contains(line.parameter))
            withoutSetter.push_back(line.parameter);
    }
    EXPECT_EQ(readOnly, (std::vector<int>{58, 70, 71}));
    EXPECT_EQ(withoutSetter, (std::vector<int>{58, 70, 71}));
}

// Each group's accessor list holds the parameters that the list gives the group, each once, with the
// accessor of its name, and nothing else.
TEST(ParameterList, EachGroupListsItsParametersWithTheirAccessors)
{
    struct Group {
        ParameterGroup group;
        std::span<const ParameterAccessor> (*accessors)();
    };
    const Group groups[] = {
        {ParameterGroup::CameraLink, CameraLinkAccessors},
        {ParameterGroup::Geometry, GeometryAccessors},
        {ParameterGroup::ImageControl, ImageControlAccessors},
        {ParameterGroup::Exposure, ExposureAccessors},
        {ParameterGroup::MotionDetection, MotionDetectionAccessors},
        {ParameterGroup::Iris, IrisAccessors},
        {ParameterGroup::MultiSensor, MultiSensorAccessors},
        {ParameterGroup::SmallCamera, SmallCameraAccessors},
    };
    std::size_t listed = 0;
    for (const auto& g : groups) {
        SCOPED_TRACE(int(g.group));
        std::set<int> expected, held;
        for (const Named& n : kNamed)
            if (n.group == g.group)
                expected.insert(n.parameter);
        for (const ParameterAccessor& a : g.accessors()) {
            EXPECT_TRUE(held.insert(a.parameter).second) << "twice: " << int(a.parameter);
            ASSERT_LT(a.parameter, std::size(kNamed));
            const Named& n = kNamed[a.parameter];
            EXPECT_TRUE(a.getter == n.getter) << int(a.parameter);
            EXPECT_TRUE(a.setter == n.setter) << int(a.parameter);
            ++listed;
        }
        EXPECT_EQ(held, expected);
    }
    EXPECT_EQ(listed, 83u);
}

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
