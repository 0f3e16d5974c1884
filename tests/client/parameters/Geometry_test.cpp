// Geometry parameters against the scripted register camera, under both register protocols: the
// sensor, black-and-white and request windows on their alignment grids, the resolution, the
// qualities, the block size and the nominal image size.
#include <gtest/gtest.h>

#include <vector>

#include "GMemoryStream.h"
#include "GeometryCases.h"

namespace {

using namespace tamvik::test;

class Geometry : public ScriptedCaseTest {};

TEST_P(Geometry, Case)
{
    run({GeometryAccessors()});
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
