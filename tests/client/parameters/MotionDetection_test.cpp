// Motion detection parameters against the scripted register camera, under both register protocols:
// the table of cases (exact register accesses, fields kept by read-modify-write, pages), the cached
// extended mode and the zone masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "ParameterCase.h"
#include "support/MotionDetectionCases.h"

namespace {

using namespace tamvik::test;
using Protocol = RegisterCamera::Protocol;

class MotionDetection : public ScriptedCaseTest {};

TEST_P(MotionDetection, Case)
{
    run();
}

TAMVIK_SCRIPTED_CASES(MotionDetection, motionDetectionCases());

class MotionDetectionNewer : public RegisterCameraTest {};

// The image path sizes the trailer's motion matrix by the cached mode: the setter caches it before
// it touches the camera (so also when the camera fails), the getter and the sensitivity accessors
// from the register.
TEST_F(MotionDetectionNewer, ExtendedModeIsCachedByItsAccessorsAndTheSensitivity)
{
    useModel(cmUXGA, 65200);
    EXPECT_EQ(client.mdExtMode, -1);
    client.MdExtMode(5);
    EXPECT_EQ(client.mdExtMode, 1);
    client.MdExtMode(0);
    EXPECT_EQ(client.mdExtMode, 0);
    camera.setReg(3, 109, 0x0020);
    client.MdExplosureSensitivity(4);
    EXPECT_EQ(client.mdExtMode, 1);
    camera.setReg(3, 109, 0x0000);
    client.MdExplosureSensitivity();
    EXPECT_EQ(client.mdExtMode, 0);
    client.mdExtMode = -1;
    client.MdExtMode();
    EXPECT_EQ(client.mdExtMode, 0);

    camera.peer().setRefusal([](const PeerRequest&) { return 1; }); // every request: file not found
    EXPECT_ANY_THROW(client.MdExtMode(1));
    EXPECT_EQ(client.mdExtMode, 1);
}

// ---------------------------------------------------------------------------------------------------
// Zone masks: their setters take the caller's buffer and their getters return mdMatrix, so they are
// tested apart from the table.

long address(std::uint8_t* buffer)
{
    return reinterpret_cast<long>(buffer);
}

std::vector<std::uint8_t> bytesAt(long address, std::size_t n)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(address);
    return {p, p + n};
}

// A 128-byte mask whose bytes all differ and are not their own mirror images.
std::vector<std::uint8_t> extendedMask()
{
    std::vector<std::uint8_t> mask(128);
    for (int i = 0; i < 128; ++i)
        mask[i] = static_cast<std::uint8_t>(i * 2 + 1);
    return mask;
}

// The byte with its bit order mirrored, nibble by nibble.
std::uint8_t mirrored(std::uint8_t b)
{
    static constexpr std::uint8_t nibble[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    return static_cast<std::uint8_t>(nibble[b & 15] << 4 | nibble[b >> 4]);
}

// A log of the older protocol as the protocol given sends it.
Log asSent(Protocol protocol, const Log& older)
{
    return protocol == Protocol::older ? older : withoutPageSelections(older);
}

class ZoneMasks : public RegisterCameraTest, public ::testing::WithParamInterface<Protocol> {
protected:
    ZoneMasks() : RegisterCameraTest(GetParam()) {}

    Log expected(const Log& older) const { return asSent(GetParam(), older); }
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

// The extended mask of one sensor of a multi-sensor camera; each sensor is a test of its own, as one
// mask is a write and a read of 64 registers.
class SensorZoneMask : public RegisterCameraTest,
                       public ::testing::WithParamInterface<std::tuple<Protocol, int>> {
protected:
    SensorZoneMask() : RegisterCameraTest(protocol()) {}

    static Protocol protocol() { return std::get<0>(GetParam()); }
    static int sensor() { return std::get<1>(GetParam()); }
};

// The extended mask of sensor s is page 8 registers 64s to 64s + 63.
TEST_P(SensorZoneMask, ExtendedMaskGoesToPage8)
{
    useModel(cmMULTI, 65200);
    client.sensorIndex = sensor();
    auto mask = extendedMask();
    const auto sent = mask;
    client.MdMatrixExt(address(mask.data()));
    Log want = {"set 127=8"};
    for (int k = 0; k < 64; ++k) {
        const int value = mirrored(sent[2 * k]) * 256 + mirrored(sent[2 * k + 1]);
        want.push_back("set 8." + std::to_string(64 * sensor() + k) + "=" + std::to_string(value));
    }
    want.push_back("set 127=3");
    EXPECT_EQ(log(), asSent(protocol(), want));
    EXPECT_EQ(mask[127], mirrored(sent[127]));

    camera.clearLog();
    const auto got = bytesAt(client.MdMatrixExt(), 128);
    EXPECT_EQ(log().size(), protocol() == Protocol::older ? 66u : 64u);
    EXPECT_EQ(log().back(),
              protocol() == Protocol::older ? "set 127=3" : "get 8." + std::to_string(64 * sensor() + 63));
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(got[2 * k], mask[2 * k + 1]) << k;
        EXPECT_EQ(got[2 * k + 1], mask[2 * k]) << k;
    }
    EXPECT_EQ(client.page, 3);
}

INSTANTIATE_TEST_SUITE_P(Sensors0And2And3, SensorZoneMask,
                         ::testing::Combine(::testing::Values(Protocol::newer, Protocol::older),
                                            ::testing::Values(0, 2, 3)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) == Protocol::older ? "Older"
                                                                                           : "Newer") +
                                    std::to_string(std::get<1>(test.param));
                         });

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

// Every motion parameter's entries in the client's maps: a value set is the value read back, so a
// parameter bound to another parameter's accessors shows. Sensor 0 of a multi-sensor camera offers
// all ten (its extended mask is page 8 registers 0 to 63).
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
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const ParameterAccessor a = accessorOf(client, want[i].parameter);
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
