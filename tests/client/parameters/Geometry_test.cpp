// Geometry parameters against the scripted register camera, under both register protocols: the
// sensor, black-and-white and request windows on their alignment grids, the resolution, the
// qualities, the block size and the nominal image size.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

#include "GMemoryStream.h"
#include "ParameterCase.h"
#include "support/GeometryCases.h"

namespace {

using namespace tamvik::test;

class Geometry : public ScriptedCaseTest {};

TEST_P(Geometry, Case)
{
    run();
}

TAMVIK_SCRIPTED_CASES(Geometry, geometryCases());

class GeometryNewer : public RegisterCameraTest {
protected:
    // A camera of this model and firmware whose caches hold the sensor window the camera holds.
    void useCamera(std::uint32_t model, std::uint32_t firmware)
    {
        useModel(model, firmware);
        client.lighting = 50;
        client.JpegQuality().SelectConformity(firmware);
    }
    void holdsSensorWindow(int left, int top, int width, int height)
    {
        client.sensorLeft = left;
        client.sensorTop = top;
        client.sensorWidth = width;
        client.sensorHeight = height;
    }
};

// Before firmware 51617 the width travels as width + 7 in page 4 register 4 and reads back as set.
TEST_F(GeometryNewer, OlderFirmwareWidthReadsBackAsSet)
{
    useCamera(cmQXGA, 51616);
    holdsSensorWindow(0, 0, 640, 480);
    client.SensorWidth(1280);
    EXPECT_EQ(camera.reg(4, 4), 1287);
    EXPECT_EQ(client.SensorWidth(), 1280);
    EXPECT_EQ(client.sensorWidth, 1280);
}

// A multi-sensor window is two corners: when the alignment moves the left, the right corner is
// written from the new left, so that the camera's width and the cache agree (written from the old
// left, the camera would read 1536 back).
TEST_F(GeometryNewer, MultiSensorWidthThatMovesTheLeftReadsBackAsCached)
{
    useCamera(cmMULTI, 65200);
    for (int resolution : {imFULL, imHALF}) {
        SCOPED_TRACE(resolution);
        client.msResolution = resolution;
        holdsSensorWindow(320, 0, 640, 480);
        camera.setReg(3, resolution == imHALF ? 216 : 212, resolution == imHALF ? 160 : 320);
        client.SensorWidth(1400);
        EXPECT_EQ(client.sensorWidth, 1408);
        EXPECT_EQ(client.sensorLeft, 192);
        EXPECT_EQ(client.SensorWidth(), 1408);
        EXPECT_EQ(client.SensorLeft(), 192);
    }
}

// Moving the left of a multi-sensor window keeps its width: the right corner moves with it, also
// where the aligned width equals the cached one.
TEST_F(GeometryNewer, MultiSensorLeftKeepsTheWidth)
{
    useCamera(cmMULTI, 65200);
    holdsSensorWindow(0, 0, 1280, 960);
    camera.setReg(3, 213, 1280);
    camera.setReg(3, 215, 960);
    client.SensorLeft(320);
    client.SensorTop(100);
    EXPECT_EQ(client.SensorWidth(), 1280);
    EXPECT_EQ(client.SensorHeight(), 960);
    EXPECT_EQ(camera.reg(3, 213), 1600);
    EXPECT_EQ(camera.reg(3, 215), 1060);
}

// Half resolution keeps the corners in two-pixel units: left 320 is 160, and width 640 from there
// is the right corner 480, which reads back as 640.
TEST_F(GeometryNewer, MultiSensorHalfResolutionCorners)
{
    useCamera(cmMULTI, 65200);
    client.msResolution = imHALF;
    holdsSensorWindow(320, 0, 640, 480);
    camera.setReg(3, 217, 480);
    client.SensorLeft(320);
    EXPECT_EQ(camera.reg(3, 216), 160);
    client.SensorWidth(640);
    EXPECT_EQ(camera.reg(3, 217), 480);
    EXPECT_EQ(client.SensorWidth(), 640);
}

// The request width that moves the left: the camera's width and the cache agree.
TEST_F(GeometryNewer, RequestWidthThatMovesTheLeftReadsBackAsCached)
{
    useCamera(cmQXGA, 65200);
    camera.setReg(3, 72, 2048);
    camera.setReg(3, 103, 1200);
    client.RequestWidth(1000);
    EXPECT_EQ(client.requestWidth, 992);
    EXPECT_EQ(client.RequestWidth(), 992);
    EXPECT_EQ(client.RequestLeft(), 1056);
}

// The camera's quality is any of 1 to 21, also below firmware 41229, whose JPEG headers know only
// the indices 1 to 5; such a camera does not offer the quality parameter, so its pictures are
// described by the trailer, not by this value.
TEST_F(GeometryNewer, QualityAboveTheOlderTableIsAccepted)
{
    useCamera(cmQXGA, 41228);
    client.Quality(10);
    EXPECT_EQ(camera.reg(3, 107), 10);
    EXPECT_EQ(client.quality, 10);
    EXPECT_EQ(raised<EVKParameterOutOfRange>([&] { client.JpegQuality().SetQuality(imREQUEST, 10); }),
              kQualityTableRefusal);
}

// A single-sensor camera's resolution is taken as a register; the next default picture refuses a
// resolution other than full or half.
TEST_F(GeometryNewer, ResolutionThatTheNextPictureRefuses)
{
    GMemoryStream stream;
    client.SetImageStream(&stream);
    useCamera(cmQXGA, 65200);
    client.Resolution(2);
    EXPECT_EQ(camera.reg(3, 108), 2);
    EXPECT_EQ(raised<EVKCameraUnknown>([&] { client.ImageDefault(0, 0, nullptr); }),
              "cpRESOLUTION is unknown");
}

TEST_F(GeometryNewer, RegimeQualitiesAreClampedIntoTheirTable)
{
    useCamera(cmQXGA, 65200);
    client.QualityFull(30);
    client.QualityHalf(-5);
    client.QualityZoom(kBeyond32Bits + 5);
    EXPECT_EQ(client.QualityFull(), 21);
    EXPECT_EQ(client.QualityHalf(), 1);
    EXPECT_EQ(client.QualityZoom(), 21);
    EXPECT_EQ(client.JpegQuality().GetQuality(imFULL), 21);
    EXPECT_TRUE(log().empty());
}

// The compact pair takes the large blocks from firmware 61613 on; every pool client follows.
TEST_F(GeometryNewer, BlockSizeOfTheCompactPair)
{
    const struct {
        std::uint32_t model, firmware;
        long asked, taken;
    } cases[] = {
        {cmQXGA_COMPACT, 61612, 2904, 1450}, {cmQXGA_COMPACT_H264, 61612, 2904, 1450},
        {cmQXGA_COMPACT, 61613, 2904, 2904}, {cmQXGA, 40000, 2904, 2904},
        {cmQXGA_COMPACT, 61613, 1450, 1450},
    };
    for (const auto& c : cases) {
        useCamera(c.model, c.firmware);
        client.RequestedBlockSize(c.asked);
        EXPECT_EQ(client.RequestedBlockSize(), c.taken) << c.model << " " << c.firmware;
        for (unsigned i = 0; i < client.pool->Count(); ++i)
            EXPECT_EQ(client.pool->At(i).GetBlockSize(), c.taken) << c.model << " " << c.firmware;
    }
}

// Values only the client keeps read back as set.
TEST_F(GeometryNewer, ClientValuesReadBack)
{
    useCamera(cmQXGA, 65200);
    client.DoubleScan(-7);
    client.PerCentImageRectangle(5);
    client.Width(2048);
    client.Height(240);
    EXPECT_EQ(client.DoubleScan(), -7);
    EXPECT_EQ(client.PerCentImageRectangle(), 1);
    EXPECT_EQ(client.Width(), 2048);
    EXPECT_EQ(client.Height(), 240);
    EXPECT_EQ(client.RequestedHeightCopy(), 240);
    client.PerCentImageRectangle(0);
    EXPECT_EQ(client.PerCentImageRectangle(), 0);
    // nonzero as a whole long: 2^32 is on, although its low 32 bits are 0
    client.PerCentImageRectangle(kBeyond32Bits);
    EXPECT_EQ(client.PerCentImageRectangle(), 1);
    EXPECT_TRUE(log().empty());
}

// A record that was never identified has no largest sensor: the window and size setters refuse
// before anything is sent; the black-and-white window has the same bound on every model.
TEST_F(GeometryNewer, NeverIdentifiedCamera)
{
    client.camera.firmwareVersion = 65200;
    EXPECT_EQ(raised<EVKCameraUnknown>([&] { client.Width(640); }),
              "[KestroClientInherit1] SensorSizeMax::Width()");
    EXPECT_EQ(raised<EVKCameraUnknown>([&] { client.SensorTop(0); }),
              "[KestroClientInherit1] SensorSizeMax::Height()");
    EXPECT_TRUE(log().empty());
    client.lighting = 50;
    client.SensorBlackWhiteWidth(640);
    EXPECT_EQ(camera.reg(3, 83), 640);
}

// --- what the setters leave in the client ---

// The client's copies of the windows, the request size, the resolution and the quality.
struct Caches {
    std::int32_t sensorLeft = 0, sensorTop = 0, sensorWidth = 0, sensorHeight = 0;
    std::int32_t blackWhiteLeft = 0, blackWhiteTop = 0, blackWhiteWidth = 0, blackWhiteHeight = 0;
    std::int32_t requestWidth = 0, requestHeight = 0, resolution = 0, quality = 0, msResolution = 0;
    bool operator==(const Caches&) const = default;
};

void PrintTo(const Caches& c, std::ostream* os)
{
    *os << "sensor " << c.sensorLeft << "," << c.sensorTop << " " << c.sensorWidth << "x" << c.sensorHeight
        << " black-white " << c.blackWhiteLeft << "," << c.blackWhiteTop << " " << c.blackWhiteWidth << "x"
        << c.blackWhiteHeight << " request " << c.requestWidth << "x" << c.requestHeight << " resolution "
        << c.resolution << " quality " << c.quality << " multi-sensor resolution " << c.msResolution;
}

Caches cachesOf(const LinkTestClient& client)
{
    return {client.sensorLeft,     client.sensorTop,     client.sensorWidth,     client.sensorHeight,
            client.blackWhiteLeft, client.blackWhiteTop, client.blackWhiteWidth, client.blackWhiteHeight,
            client.requestWidth,   client.requestHeight, client.resolution,      client.quality,
            client.msResolution};
}

Caches cachesOf(const CaseCamera& c)
{
    Caches out;
    out.sensorLeft = c.sensorLeft;
    out.sensorTop = c.sensorTop;
    out.sensorWidth = c.sensorWidth;
    out.sensorHeight = c.sensorHeight;
    out.blackWhiteLeft = c.blackWhiteLeft;
    out.blackWhiteTop = c.blackWhiteTop;
    out.blackWhiteWidth = c.blackWhiteWidth;
    out.blackWhiteHeight = c.blackWhiteHeight;
    out.msResolution = c.msResolution;
    return out;
}

struct CacheCase {
    const char* name;
    CAMERA_PARAMETER parameter;
    CaseCamera camera;
    CaseRegisters before;
    long value;
    // the caches that the call changes, with their new values; the others stay as found
    std::vector<std::pair<std::int32_t Caches::*, std::int32_t>> changes;
    const char* outcome = kNoException;
};

void PrintTo(const CacheCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every writer updates its own cache with the value it wrote, the aligned one; the other caches
// stay, also where the alignment leaves a partner unwritten and where a write is refused.
std::vector<CacheCase> cacheCases()
{
    return {
        {"SensorLeftShrinksTheWidth",
         cpSENSOR_LEFT,
         kQxga,
         {{3, 72, 1280}},
         1000,
         {{&Caches::sensorLeft, 992}, {&Caches::sensorWidth, 1056}}},
        {"SensorTopShrinksTheHeight",
         cpSENSOR_TOP,
         holding(kQxga, 0, 0, 1280, 1000),
         {{3, 73, 1000}},
         600,
         {{&Caches::sensorTop, 600}, {&Caches::sensorHeight, 928}}},
        {"SensorWidthMovesTheLeft",
         cpSENSOR_WIDTH,
         holding(kQxga, 100, 0, 1280, 1024),
         {{3, 70, 100}},
         2008,
         {{&Caches::sensorWidth, 2016}, {&Caches::sensorLeft, 32}}},
        {"SensorWidthClampedUpFromTheLeast",
         cpSENSOR_WIDTH,
         kQxga,
         {},
         LONG_MIN,
         {{&Caches::sensorWidth, 320}}},
        {"SensorHeightMovesTheTop",
         cpSENSOR_HEIGHT,
         holding(kQxga, 0, 100, 1280, 1024),
         {{3, 71, 100}},
         1536,
         {{&Caches::sensorHeight, 1536}, {&Caches::sensorTop, 0}}},
        {"SensorHeightClampedDownFromTheLargest",
         cpSENSOR_HEIGHT,
         kQxgaOlder,
         {},
         LONG_MAX,
         {{&Caches::sensorHeight, 1536}}},
        // the top that would make room is not offered, so neither written nor cached
        {"SensorHeightOneStepPastTheGenericSensor",
         cpSENSOR_HEIGHT,
         kGeneric,
         {},
         1140,
         {{&Caches::sensorHeight, 1144}}},
        {"SensorTopHalfResolution",
         cpSENSOR_TOP,
         multiWindow(imHALF),
         {{3, 219, 240}},
         100,
         {{&Caches::sensorTop, 100}, {&Caches::sensorHeight, 480}}},
        {"BlackWhiteLeftShrinksTheWidth",
         cpSENSOR_BLACK_WHITE_LEFT,
         kCompact,
         {{3, 83, 1280}},
         500,
         {{&Caches::blackWhiteLeft, 512}, {&Caches::blackWhiteWidth, 768}}},
        {"BlackWhiteTopShrinksTheHeight",
         cpSENSOR_BLACK_WHITE_TOP,
         kCompact,
         {{3, 84, 1024}},
         101,
         {{&Caches::blackWhiteTop, 102}, {&Caches::blackWhiteHeight, 912}}},
        {"BlackWhiteHeightRoundsUp",
         cpSENSOR_BLACK_WHITE_HEIGHT,
         kCompact,
         {},
         1000,
         {{&Caches::blackWhiteHeight, 1008}}},
        {"BlackWhiteWidthMovesTheLeft",
         cpSENSOR_BLACK_WHITE_WIDTH,
         kCompact,
         {{3, 81, 960}},
         400,
         {{&Caches::blackWhiteWidth, 416}, {&Caches::blackWhiteLeft, 864}}},
        // the partner width of a new left is the camera's, shrunk to fit
        {"RequestLeftShrinksTheWidth",
         cpREQUEST_LEFT,
         kQxga,
         {{3, 72, 2048}, {3, 105, 1920}},
         200,
         {{&Caches::requestWidth, 1856}}},
        {"RequestTop",
         cpREQUEST_TOP,
         kQxga,
         {{3, 73, 1024}, {3, 106, 1024}},
         99,
         {{&Caches::requestHeight, 912}}},
        {"RequestWidthMovesTheLeft",
         cpREQUEST_WIDTH,
         kQxga,
         {{3, 72, 2048}, {3, 103, 1200}},
         1000,
         {{&Caches::requestWidth, 992}}},
        {"RequestHeightFromTheTop",
         cpREQUEST_HEIGHT,
         kQxga,
         {{3, 73, 1536}, {3, 104, 16}},
         480,
         {{&Caches::requestHeight, 480}}},
        // the top's write is refused before the height is written or cached
        {"RequestHeightPastAWindowOffTheGrid",
         cpREQUEST_HEIGHT,
         kQxga,
         {{3, 73, 1096}},
         1096,
         {},
         kRegisterRefusal},
        // a multi-sensor request edge is only the camera's
        {"MultiRequestWidth", cpREQUEST_WIDTH, multiWindow(imFULL), {{3, 212, 16}}, 640, {}},
        {"ResolutionSingle", cpRESOLUTION, kQxga, {}, 2, {{&Caches::resolution, 2}}},
        {"ResolutionMulti", cpRESOLUTION, multiWindow(imFULL), {}, imZOOM, {{&Caches::msResolution, imZOOM}}},
        {"Quality", cpQUALITY, kQxga, {}, 12, {{&Caches::quality, 12}}},
    };
}

class GeometryCaches : public RegisterCameraTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(GeometryCaches, SetterLeaves)
{
    const CacheCase& c = GetParam();
    useModel(c.camera.model, c.camera.firmware);
    applyCamera(client, c.camera);
    for (const auto& r : c.before)
        camera.setReg(r.page, r.reg, r.value);
    const Caches found = cachesOf(c.camera);
    ASSERT_EQ(cachesOf(client), found);
    const ParameterSetter setter = accessorOf(client, c.parameter).setter;
    EXPECT_EQ(raised<EVKException>([&] { (client.*setter)(c.value); }), c.outcome);
    Caches after = found;
    for (const auto& [cache, value] : c.changes)
        after.*cache = value;
    EXPECT_EQ(cachesOf(client), after);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryCaches, ::testing::ValuesIn(cacheCases()),
                         [](const ::testing::TestParamInfo<CacheCase>& row) {
                             return std::string(row.param.name);
                         });

// --- a window that the camera holds otherwise than the client's copy ---

// A window as left, top, width and height.
struct Window {
    std::int32_t left, top, width, height;
    bool operator==(const Window&) const = default;
};

void PrintTo(const Window& w, std::ostream* os)
{
    *os << w.left << "," << w.top << " " << w.width << "x" << w.height;
}

// Where a window lies: its four page 3 registers from the left on, and its copy in the client.
struct WindowPlace {
    int left; // then top, width and height
    std::int32_t KestroClientInherit1::*cache[4];
};

constexpr WindowPlace kSensorWindow{70,
                                    {&LinkTestClient::sensorLeft, &LinkTestClient::sensorTop,
                                     &LinkTestClient::sensorWidth, &LinkTestClient::sensorHeight}};
constexpr WindowPlace kBlackWhiteWindow{81,
                                        {&LinkTestClient::blackWhiteLeft, &LinkTestClient::blackWhiteTop,
                                         &LinkTestClient::blackWhiteWidth,
                                         &LinkTestClient::blackWhiteHeight}};

struct HeldCase {
    const char* name;
    CaseCamera camera; // model, firmware and mains frequency
    const WindowPlace* place;
    Window cached, held; // the client's copy, and what another client or a state file left
    CAMERA_PARAMETER parameter;
    long value;
    Log requests;
    Window after; // in the camera and in the client
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

// The sensor window of the 2048 x 1536 camera and the black-and-white window (1280 x 1024) of the
// compact one. A setter leaves the window within these bounds, the partner aligned from the new
// position or size, and the same window in the camera and in the client: the partner is written
// when the aligned value differs from the copy or from what the camera held, and only then.
std::vector<HeldCase> heldCases()
{
    constexpr CaseCamera qxga{.model = cmQXGA, .firmware = 65200};
    constexpr CaseCamera qxga50{.model = cmQXGA, .firmware = 65200, .lighting = 50};
    constexpr CaseCamera compact{.model = cmQXGA_COMPACT, .firmware = 65200};
    return {
        // 64 + 2048 passes 2048: the width is cut to 1984, which the client already holds
        {"SensorLeftWithTheCamerasFullWidth",
         qxga,
         &kSensorWindow,
         {0, 0, 1984, 1536},
         {0, 0, 2048, 1536},
         cpSENSOR_LEFT,
         64,
         {"get 3.72", "set 3.70=64", "set 3.72=1984"},
         {64, 0, 1984, 1536}},
        // the width write re-applies the lighting: 550000 / (1984 + 398) into register 4
        {"SensorLeftWithTheCamerasFullWidthAt50Hz",
         qxga50,
         &kSensorWindow,
         {0, 0, 1984, 1536},
         {0, 0, 2048, 1536},
         cpSENSOR_LEFT,
         64,
         {"get 3.72", "set 3.70=64", "set 3.72=1984", "get 3.7", "get 3.11", "get 3.13", "set 3.4=231",
          "get 3.37", "set 3.37=12800"},
         {64, 0, 1984, 1536}},
        // the width 3000 is past the sensor: kept at 2048, then cut to 1984
        {"SensorLeftWithAWidthPastTheSensor",
         qxga,
         &kSensorWindow,
         {0, 0, 1984, 1536},
         {0, 0, 3000, 1536},
         cpSENSOR_LEFT,
         64,
         {"get 3.72", "set 3.70=64", "set 3.72=1984"},
         {64, 0, 1984, 1536}},
        // 64 + 1280 fits: the camera's width stays, and the copy follows it
        {"SensorLeftWithACopyBehindTheCamera",
         qxga,
         &kSensorWindow,
         {0, 0, 1984, 1536},
         {0, 0, 1280, 1536},
         cpSENSOR_LEFT,
         64,
         {"get 3.72", "set 3.70=64", "set 3.72=1280"},
         {64, 0, 1280, 1536}},
        // camera and copy agree and the width fits: only the left is written
        {"SensorLeftWithTheWindowAgreed",
         qxga,
         &kSensorWindow,
         {0, 0, 1280, 1536},
         {0, 0, 1280, 1536},
         cpSENSOR_LEFT,
         64,
         {"get 3.72", "set 3.70=64"},
         {64, 0, 1280, 1536}},
        // 64 + 1536 passes 1536: the height is cut to 1472 (on the grid of 16)
        {"SensorTopWithTheCamerasFullHeight",
         qxga,
         &kSensorWindow,
         {0, 0, 2048, 1472},
         {0, 0, 2048, 1536},
         cpSENSOR_TOP,
         64,
         {"get 3.73", "set 3.71=64", "set 3.73=1472"},
         {0, 64, 2048, 1472}},
        // 64 + 2048 passes 2048: the left moves to 0, where the client thinks it is
        {"SensorWidthWithTheCamerasLeft",
         qxga,
         &kSensorWindow,
         {0, 0, 1984, 1536},
         {64, 0, 1984, 1536},
         cpSENSOR_WIDTH,
         2048,
         {"get 3.70", "set 3.72=2048", "set 3.70=0"},
         {0, 0, 2048, 1536}},
        // 64 + 640 fits and camera and copy agree: the left stays
        {"SensorWidthWithTheWindowAgreed",
         qxga,
         &kSensorWindow,
         {64, 0, 1984, 1536},
         {64, 0, 1984, 1536},
         cpSENSOR_WIDTH,
         640,
         {"get 3.70", "set 3.72=640"},
         {64, 0, 640, 1536}},
        {"SensorHeightWithTheCamerasTop",
         qxga,
         &kSensorWindow,
         {0, 0, 2048, 1472},
         {0, 64, 2048, 1472},
         cpSENSOR_HEIGHT,
         1536,
         {"get 3.71", "set 3.73=1536", "set 3.71=0"},
         {0, 0, 2048, 1536}},
        // 64 + 1280 passes 1280: the width is cut to 1216
        {"BlackWhiteLeftWithTheCamerasFullWidth",
         compact,
         &kBlackWhiteWindow,
         {0, 0, 1216, 1024},
         {0, 0, 1280, 1024},
         cpSENSOR_BLACK_WHITE_LEFT,
         64,
         {"get 3.83", "set 3.81=64", "set 3.83=1216"},
         {64, 0, 1216, 1024}},
        // 64 + 1024 passes 1024: the height is cut to 960
        {"BlackWhiteTopWithTheCamerasFullHeight",
         compact,
         &kBlackWhiteWindow,
         {0, 0, 1280, 960},
         {0, 0, 1280, 1024},
         cpSENSOR_BLACK_WHITE_TOP,
         64,
         {"get 3.84", "set 3.82=64", "set 3.84=960"},
         {0, 64, 1280, 960}},
        // the height 100 is below the least: kept at 240, which the client already holds
        {"BlackWhiteTopWithAHeightBelowTheLeast",
         compact,
         &kBlackWhiteWindow,
         {0, 0, 1280, 240},
         {0, 0, 1280, 100},
         cpSENSOR_BLACK_WHITE_TOP,
         64,
         {"get 3.84", "set 3.82=64", "set 3.84=240"},
         {0, 64, 1280, 240}},
        {"BlackWhiteWidthWithTheCamerasLeft",
         compact,
         &kBlackWhiteWindow,
         {0, 0, 1216, 1024},
         {64, 0, 1216, 1024},
         cpSENSOR_BLACK_WHITE_WIDTH,
         1280,
         {"get 3.81", "set 3.83=1280", "set 3.81=0"},
         {0, 0, 1280, 1024}},
        {"BlackWhiteHeightWithTheCamerasTop",
         compact,
         &kBlackWhiteWindow,
         {0, 0, 1280, 960},
         {0, 64, 1280, 960},
         cpSENSOR_BLACK_WHITE_HEIGHT,
         1024,
         {"get 3.82", "set 3.84=1024", "set 3.82=0"},
         {0, 0, 1280, 1024}},
    };
}

class GeometryHeldWindow : public RegisterCameraTest, public ::testing::WithParamInterface<HeldCase> {
protected:
    Window inCamera(const WindowPlace& place)
    {
        const auto at = [&](int i) { return static_cast<std::int32_t>(camera.reg(3, place.left + i)); };
        return {at(0), at(1), at(2), at(3)};
    }
    Window inClient(const WindowPlace& place) const
    {
        return {client.*place.cache[0], client.*place.cache[1], client.*place.cache[2],
                client.*place.cache[3]};
    }
};

TEST_P(GeometryHeldWindow, CameraAndClientEndWithTheSameWindow)
{
    const HeldCase& c = GetParam();
    useModel(c.camera.model, c.camera.firmware);
    applyCamera(client, c.camera);
    const std::int32_t cached[] = {c.cached.left, c.cached.top, c.cached.width, c.cached.height};
    const std::int32_t held[] = {c.held.left, c.held.top, c.held.width, c.held.height};
    for (int i = 0; i < 4; ++i) {
        client.*c.place->cache[i] = cached[i];
        camera.setReg(3, c.place->left + i, static_cast<std::uint16_t>(held[i]));
    }
    const ParameterSetter setter = accessorOf(client, c.parameter).setter;
    EXPECT_EQ(raised<EVKException>([&] { (client.*setter)(c.value); }), kNoException);
    EXPECT_EQ(log(), c.requests);
    EXPECT_EQ(inCamera(*c.place), c.after) << "the camera";
    EXPECT_EQ(inClient(*c.place), c.after) << "the client's copy";
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryHeldWindow, ::testing::ValuesIn(heldCases()),
                         [](const ::testing::TestParamInfo<HeldCase>& row) {
                             return std::string(row.param.name);
                         });

struct LongCase {
    const char* name;
    CAMERA_PARAMETER parameter;
    CaseCamera camera;
    CaseRegisters before;
    long value;
    const char* refusal;
};

void PrintTo(const LongCase& c, std::ostream* os)
{
    *os << c.name;
}

// A long is range-tested as it stands, before it could be cut to 32 bits (2^32 + v would be v), and
// nothing is written; sums with a partner are never formed from such a value.
std::vector<LongCase> longCases()
{
    return {
        {"SensorLeftLargest", cpSENSOR_LEFT, kQxga, {}, LONG_MAX, kLeftRefusal},
        {"SensorLeftLeast", cpSENSOR_LEFT, kQxga, {}, LONG_MIN, kLeftRefusal},
        {"SensorTop", cpSENSOR_TOP, kQxga, {}, kBeyond32Bits + 100, kTopRefusal},
        {"BlackWhiteLeft",
         cpSENSOR_BLACK_WHITE_LEFT,
         kCompact,
         {},
         kBeyond32Bits + 64,
         "left balck-white ordinate out of range"},
        {"BlackWhiteTop", cpSENSOR_BLACK_WHITE_TOP, kCompact, {}, kBeyond32Bits + 100, kTopRefusal},
        {"BlackWhiteWidthLeast", cpSENSOR_BLACK_WHITE_WIDTH, kCompact, {}, LONG_MIN, kWidthRefusal},
        {"BlackWhiteHeight", cpSENSOR_BLACK_WHITE_HEIGHT, kCompact, {}, kBeyond32Bits + 480, kHeightRefusal},
        {"RequestLeft",
         cpREQUEST_LEFT,
         kQxga,
         {{3, 72, 2048}, {3, 105, 640}},
         kBeyond32Bits + 64,
         kLeftRefusal},
        {"RequestTop", cpREQUEST_TOP, kQxga, {{3, 73, 1536}, {3, 106, 480}}, kBeyond32Bits + 64, kTopRefusal},
        {"RequestWidthLeast", cpREQUEST_WIDTH, kQxga, {{3, 72, 2048}}, LONG_MIN, kWidthRefusal},
        {"RequestHeight", cpREQUEST_HEIGHT, kQxga, {{3, 73, 1536}}, kBeyond32Bits + 480, kHeightRefusal},
        {"MultiRequestLeft", cpREQUEST_LEFT, multiWindow(imFULL), {}, kBeyond32Bits + 100, kRegisterRefusal},
        {"MultiRequestTopLeast", cpREQUEST_TOP, multiWindow(imHALF), {}, LONG_MIN, kRegisterRefusal},
        {"MultiRequestHeightLeast",
         cpREQUEST_HEIGHT,
         multiWindow(imZOOM, 1),
         {{3, 229, 16}},
         LONG_MIN,
         kRegisterRefusal},
        {"MultiRequestWidthLargest",
         cpREQUEST_WIDTH,
         multiWindow(imFULL),
         {{3, 212, 16}},
         LONG_MAX,
         kRegisterRefusal},
        {"ResolutionMulti",
         cpRESOLUTION,
         multiWindow(imFULL),
         {},
         kBeyond32Bits + imHALF,
         "resolution must be imFULL, imHALF or imZOOM"},
        {"ResolutionSingleLeast", cpRESOLUTION, kQxga, {}, LONG_MIN, kRegisterRefusal},
        {"QualityLeast", cpQUALITY, kQxga, {}, LONG_MIN, "1 <= quality <= 21"},
        {"DoubleScanLeast",
         cpDOUBLESCAN,
         kQxga,
         {},
         LONG_MIN,
         "[SDK] DoubleScan() -2147483648 <= x <= 2147483647"},
        {"BlockSize",
         cpREQUESTED_BLOCK_SIZE,
         kQxga,
         {},
         kBeyond32Bits + 2904,
         "requested_block_size must be 1450 or 2904"},
        {"WidthLeast", cpWIDTH, kQxga, {}, LONG_MIN, "[SDK] cpWIDTH out of range"},
        {"Height", cpHEIGHT, kQxga, {}, kBeyond32Bits + 480, "[SDK] cpHEIGHT out of range"},
    };
}

class GeometryLongs : public RegisterCameraTest, public ::testing::WithParamInterface<LongCase> {};

TEST_P(GeometryLongs, RefusedAsAWhole)
{
    const LongCase& c = GetParam();
    useModel(c.camera.model, c.camera.firmware);
    applyCamera(client, c.camera);
    for (const auto& r : c.before)
        camera.setReg(r.page, r.reg, r.value);
    camera.clearLog();
    const Caches found = cachesOf(client);
    const long kept[] = {client.RequestedBlockSize(), client.Width(), client.Height(), client.DoubleScan()};
    const ParameterSetter setter = accessorOf(client, c.parameter).setter;
    EXPECT_EQ(raised<EVKParameterOutOfRange>([&] { (client.*setter)(c.value); }), c.refusal);
    EXPECT_TRUE(registersWritten(log()).empty()) << ::testing::PrintToString(log());
    EXPECT_EQ(cachesOf(client), found);
    const long now[] = {client.RequestedBlockSize(), client.Width(), client.Height(), client.DoubleScan()};
    EXPECT_TRUE(std::equal(std::begin(kept), std::end(kept), std::begin(now)));
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryLongs, ::testing::ValuesIn(longCases()),
                         [](const ::testing::TestParamInfo<LongCase>& row) {
                             return std::string(row.param.name);
                         });

// --- the alignment helpers ---

struct Alignment {
    const char* name;
    bool positionSet; // AlignPositionThenSize, else AlignSizeThenPosition
    std::int32_t max, positionStep, sizeStep, position, size;
    std::int32_t alignedPosition, alignedSize;
};

TEST(WindowAlignment, StepsOfBothOrders)
{
    const Alignment cases[] = {
        // halves go up: a remainder of 16 of 32 and of 1 of 2
        {"PositionRemainder16", true, 2048, 32, 32, 48, 320, 64, 320},
        {"PositionRemainder15", true, 2048, 32, 32, 47, 320, 32, 320},
        {"PositionOdd", true, 1536, 2, 16, 101, 320, 102, 320},
        // the size shrinks to fit, then rounds, and a rounding past max takes one step back
        {"SizeShrinks", true, 2048, 32, 32, 1000, 1280, 992, 1056},
        {"SizeRoundedPastMaxStepsBack", true, 1536, 2, 16, 600, 1000, 600, 928},
        {"SizeMovesPosition", false, 2048, 32, 32, 100, 2008, 32, 2016},
        {"SizeRemainder16", false, 2048, 32, 32, 0, 1040, 0, 1056},
        // a size rounded past max leaves the position below 0
        {"SizePastMaxNegativePosition", false, 1096, 2, 16, 0, 1096, -8, 1104},
        // the position rounded back past max takes one step back
        {"PositionRoundedPastMaxStepsBack", false, 1010, 32, 32, 500, 700, 288, 704},
        // no sum overflows 32 bits
        {"NoOverflow", true, 2048, 32, 32, 2000000000, 2000000000, 2000000000, -1999997952},
    };
    for (const auto& c : cases) {
        std::int32_t position = c.position;
        std::int32_t size = c.size;
        if (c.positionSet)
            KestroClient::AlignPositionThenSize(c.max, c.positionStep, c.sizeStep, position, size);
        else
            KestroClient::AlignSizeThenPosition(c.max, c.positionStep, c.sizeStep, position, size);
        EXPECT_EQ(position, c.alignedPosition) << c.name;
        EXPECT_EQ(size, c.alignedSize) << c.name;
    }
}

} // namespace
