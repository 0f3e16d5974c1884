// Exposure, lighting and flicker parameters against the scripted register camera, in both protocols.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "EVKException.h"
#include "KestroClientInherit1.h"
#include "ParameterCase.h"
#include "support/ExposureCases.h"

namespace {

using namespace tamvik::test;
using namespace tamvik::test::exposure;
using K = KestroClient;

// Each case that exposureCases() returns becomes one instance of the Case test below, which only
// calls the fixture's run().
class ExposureCases : public ScriptedCaseTest {};

TEST_P(ExposureCases, Case)
{
    run();
}

TAMVIK_SCRIPTED_CASES(ExposureCases, exposureCases());

class Exposure : public RegisterCameraTest {};

// The caches that the accessors keep beside their registers.
TEST_F(Exposure, CachesOfTheFrequencyTheCountAndTheFix)
{
    // cmGENERIC has no flicker-constant row (see FlickerConstantsPerModel), yet Lighting(60) still
    // stores 60 in the lighting cache; the rejected 55 then leaves that cache at 60.
    useModel(cmGENERIC, 65200);
    client.Lighting(60);
    EXPECT_EQ(client.lighting, 60) << "also without flicker registers";
    EXPECT_THROW(client.Lighting(55), EVKParameterOutOfRange);
    EXPECT_EQ(client.lighting, 60);

    // High byte 0x3C is 60 and low byte 0x2A is 42; the getter caches only the low byte as the
    // short-exposure count.
    camera.setReg(3, 37, 0x3C2A);
    client.ShortExposures();
    EXPECT_EQ(client.shortExposures, 42);

    // The fix cache follows the model: the QSXGA pair stores the value given, and other models
    // such as cmHIRES_H264 store 0.
    useModel(cmQSXGA, 65200);
    client.Lightingfix(7);
    EXPECT_EQ(client.lightingFix, 7);
    useModel(cmHIRES_H264, 65200);
    client.Lightingfix(1);
    EXPECT_EQ(client.lightingFix, 0) << "only the QSXGA pair keeps the fix";
}

TEST_F(Exposure, WindowOfARecordWithoutAModelHasNoLargestSize)
{
    useModel(cmUXGA, 65200);
    // A model code of 0 has no row in the sensor-size table. The width setter still reads its
    // partner, register 3.74, before the lookup throws.
    client.camera.modelCode = 0;
    EXPECT_EQ(raised<EVKCameraUnknown>([&] { client.ExposureWindowWidth(10); }),
              "[KestroClientInherit1] SensorSizeMax::Width()");
    EXPECT_EQ(log(), (Log{"get 3.74"})) << "the partner is read first";
}

// Every settable mode, written by the setter, reads back through the getter in every model group.
TEST_F(Exposure, EverySettableModeReadsBackInEveryModelGroup)
{
    struct Group {
        std::uint32_t model;
        int sensor;
    };
    // Each entry stands for one model group; the multi-sensor model is checked on sensor 2, not on
    // sensor 0.
    for (const Group g : {Group{cmUXGA, 0}, Group{cmQSXGA_H264, 0}, Group{cmHD_H264, 0},
                          Group{cmSXGA_H264_R, 0}, Group{cmQXGA_COMPACT, 0}, Group{cmMULTI_H264, 2}}) {
        useModel(g.model, 65200);
        client.sensorIndex = g.sensor;
        client.lighting = 0; // the setter then stops after the mode registers
        for (long mode : {0, 1, 2, 4, 5}) {
            // The throw is expected. With the lighting cache at 0, the setter writes the mode
            // registers and then refuses the lighting step. The getter must still read back the
            // mode it wrote.
            EXPECT_THROW(client.LowLightMode(mode), EVKParameterOutOfRange) << g.model << " mode " << mode;
            EXPECT_EQ(client.LowLightMode(), mode) << g.model;
        }
    }
}

// A client that identified a single-sensor camera and then a multi-sensor one must not compute the
// second camera's exposure steps from the first one's width (550000 / (2048 + 417) = 223).
TEST_F(Exposure, MultiSensorIdentificationClearsTheSensorWidthOfTheCameraBefore)
{
    // Registers 72, 73 and 83 give the identification its sensor width, sensor height and
    // black-white width.
    camera.setReg(3, 72, 2048);
    camera.setReg(3, 73, 1536);
    camera.setReg(3, 83, 1024);
    identify(cmQXGA, 65200);
    ASSERT_EQ(client.sensorWidth, 2048);
    ASSERT_EQ(client.blackWhiteWidth, 1024);

    identify(cmMULTI, 65200);
    EXPECT_EQ(client.sensorWidth, 0);
    EXPECT_EQ(client.sensorHeight, 0);
    EXPECT_EQ(client.blackWhiteWidth, 0);
    camera.clearLog();
    try {
        // With the width cleared to 0, the setter reads registers 17, 29 and 37, then refuses
        // before any write.
        client.Lighting(50);
        ADD_FAILURE() << "lighting written from another camera's width";
    } catch (const EVKParameterOutOfRange& e) {
        EXPECT_STREQ(e.what(), "[SDK] Lighting() Lighting sensor width 0 incorrect");
    }
    EXPECT_EQ(log(), (Log{"get 3.17", "get 3.29", "get 3.37"})) << "nothing written";

    // once the width is known, the steps are the multi-sensor camera's own
    client.sensorWidth = 1600;
    // Register 5 receives 550000 / (1600 + 417) = 272.7, rounded to 273.
    client.Lighting(50);
    EXPECT_EQ(camera.reg(3, 5), 273);
}

TEST(LightingTables, FlickerConstantsPerModel)
{
    const auto& coefs = KestroClientInherit1::LightingCoefsTable();
    std::size_t entries = 0;
    for (const auto& [mains, models] : coefs.Rows())
        for (const auto& [model, registers] : models)
            entries += registers.size();
    // The 38 entries count the registers of both mains rows together. Row 0 holds the 50 Hz
    // constants and row 1 the 60 Hz ones, and no row 2 exists.
    EXPECT_EQ(entries, 38u);
    EXPECT_FALSE(coefs.Has(0, cmGENERIC));
    EXPECT_FALSE(coefs.Has(2, cmUXGA));

    struct Row {
        std::uint32_t model;
        std::uint8_t reg;
        std::int32_t blank, k50, k60;
    };
    const Row rows[] = {
        {cmSXGA, 4, 332, 550000, 458333},
        {cmUXGA_H264, 4, 332, 550000, 458333},
        {cmQXGA, 4, 398, 550000, 458333},
        {cmQXGA_H264, 4, 398, 550000, 458333},
        {cmQSXGA, 4, 674, 810000, 675000},
        {cmHIRES_H264, 4, 674, 810000, 675000},
        {cmHD_H264, 4, 674, 810000, 675000},
        {cmSXGA_H264_R, 4, 674, 810000, 675000},
        {cmMULTI_ALT_H264, 5, 417, 550000, 458333},
        {cmQXGA_COMPACT, 4, 414, 550000, 458333},
        {cmQXGA_COMPACT_H264, 88, 267, 550000, 458333},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(coefs.Has(0, r.model) && coefs.Has(1, r.model)) << r.model;
        // Each register maps to the pair (mains constant, blank).
        EXPECT_EQ(coefs.Registers(0, r.model).at(r.reg), std::make_pair(r.k50, r.blank)) << r.model;
        EXPECT_EQ(coefs.Registers(1, r.model).at(r.reg), std::make_pair(r.k60, r.blank)) << r.model;
        // Compact models carry a second flicker register beside the one listed, so each of their
        // rows has two entries.
        EXPECT_EQ(coefs.Registers(0, r.model).size(), IsCompactModel(r.model) ? 2u : 1u) << r.model;
    }

    using Coefs = KestroClientInherit1::LightingCoefs;
    // Value rounds to the nearest integer: 550000 / (1600 + 332) = 284.7 becomes 285, and 458333 /
    // 1932 = 237.2 becomes 237.
    EXPECT_EQ(Coefs::Value({550000, 332}, 1600, 0), 285);
    EXPECT_EQ(Coefs::Value({458333, 332}, 1600, 0), 237);
    EXPECT_EQ(Coefs::Value({810000, 674}, 2592, 0), 248);
    // With the fix set, the blank of 674 is replaced by 900: 810000 / (2592 + 900) = 231.96,
    // rounded to 232.
    EXPECT_EQ(Coefs::Value({810000, 674}, 2592, 1), 232) << "the fix takes a blank of 900";
    EXPECT_EQ(Coefs::Value({550000, 417}, 1600, 0), 273);
    // A width of -417 cancels the blank and leaves a zero row length, which Value refuses.
    EXPECT_THROW(Coefs::Value({550000, 417}, -417, 0), EVKParameterOutOfRange) << "no row length";
}

// The expected values of the conformity table are not what the setter writes for most models
// (cmQXGA at 2048 writes 225 and 187): its content is checked on its own.
TEST(LightingTables, ConformityHoldsItsOwnValues)
{
    // The conformity table is keyed by mains row, then model, then register. Its values are
    // compared with literals only, never with what the setter computes.
    const auto& table = KestroClientInherit1::LightingConformityTable().Rows();
    std::size_t entries = 0;
    for (const auto& [mains, models] : table)
        for (const auto& [model, registers] : models)
            entries += registers.size();
    EXPECT_EQ(entries, 40u);
    struct Row {
        std::uint32_t model;
        std::uint8_t reg;
        std::int32_t at50, at60;
    };
    const Row rows[] = {
        {cmSXGA_H264, 4, 341, 284},     {cmGENERIC, 4, 270, 225},           {cmUXGA, 4, 285, 237},
        {cmQXGA_H264, 4, 238, 199},     {cmSXGA_H264_R, 4, 251, 209},       {cmMULTI, 5, 272, 227},
        {cmQXGA_COMPACT, 88, 355, 296}, {cmQXGA_COMPACT_H264, 4, 235, 196},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(table.at(0).at(r.model).at(r.reg), r.at50) << r.model;
        EXPECT_EQ(table.at(1).at(r.model).at(r.reg), r.at60) << r.model;
    }
    // As in the flicker table, cmQXGA_COMPACT lists two registers in the 50 Hz row.
    EXPECT_EQ(table.at(0).at(cmQXGA_COMPACT).size(), 2u);
}

} // namespace
