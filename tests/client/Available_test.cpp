// Capability tables, sensor sizes and the rules that the model codes obey.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "EVKException.h"
#include "JpegQuality.h"
#include "KestroClientInherit1.h"
#include "KestroclientInit.h"

namespace {

using Camera = KestroClientInherit1::Camera;

// Shorthand for the one table that the library's start-up builds; every test here reads it, none
// builds its own.
const KestroClientInherit1::Available& table()
{
    return KestroClientInherit1::AvailableTable();
}

// Only these three fields are set; the tables choose rows by model code, firmware version and
// register 118, and the rest keep their defaults.
Camera record(std::uint32_t model, std::uint32_t version, std::uint32_t reg118)
{
    Camera c;
    c.modelCode = model;
    c.firmwareVersion = version;
    c.reg118 = reg118;
    return c;
}

// A set holds pairs of parameter and flag, and only pairs whose flag is true count, so a parameter
// listed with false adds nothing: {(a, true), (b, false)} gives 1.
std::size_t heldCount(const KestroClientInherit1::Available::ParameterSet& set)
{
    std::size_t n = 0;
    for (const auto& [p, flag] : set)
        n += flag ? 1 : 0;
    return n;
}

TEST(AvailableTables, SetSizes)
{
    const auto& models = table().Models();
    // Exactly 18 models, the same count as the sensor table and as the distinct codes of
    // kCameraModels.
    ASSERT_EQ(models.size(), 18u);
    struct Row {
        CAMERA_MODEL model;
        std::size_t size;
    };
    // generic 29, base 64, compact 55, multi-sensor 70, plus each model's own additions
    const Row rows[] = {
        {cmGENERIC, 29},      {cmSXGA, 64},
        {cmUXGA, 64},         {cmQXGA, 64},
        {cmQSXGA, 65},        {cmSXGA_H264, 65},
        {cmUXGA_H264, 65},    {cmQXGA_H264, 65},
        {cmQSXGA_H264, 66},   {cmHD_H264, 66},
        {cmSXGA_H264_R, 66},  {cmHIRES_H264, 69},
        {cmQXGA_COMPACT, 55}, {cmQXGA_COMPACT_H264, 57},
        {cmMULTI, 70},        {cmMULTI_ALT, 70},
        {cmMULTI_H264, 72},   {cmMULTI_ALT_H264, 72},
    };
    // models.at throws std::out_of_range for a model without a row, which gtest reports as a
    // failure of this test.
    for (const auto& row : rows)
        EXPECT_EQ(heldCount(models.at(row.model)), row.size) << row.model;

    std::vector<std::pair<std::uint32_t, std::size_t>> versions;
    // The version rows come out in map order, and the expected list runs from the greatest key
    // down to 0, so the map is ordered descending and key 0 is the last row.
    for (const auto& [key, set] : table().Versions())
        versions.emplace_back(key, heldCount(set));
    const std::vector<std::pair<std::uint32_t, std::size_t>> expected = {
        {65148, 83}, {65001, 80}, {64001, 80}, {61705, 76}, {61215, 74}, {52109, 66},
        {52108, 65}, {52024, 59}, {50217, 54}, {40820, 47}, {0, 43}};
    EXPECT_EQ(versions, expected); // greatest key first

    // Register 118 has rows only for 0 and 5; begin() being 5 shows this map is also ordered
    // descending.
    const auto& r118 = table().Register118();
    ASSERT_EQ(r118.size(), 2u);
    EXPECT_EQ(heldCount(r118.at(0)), 77u);
    EXPECT_EQ(heldCount(r118.at(5)), 83u);
    EXPECT_EQ(r118.begin()->first, 5u);
}

TEST(AvailableTables, IsWithReason)
{
    struct Case {
        const char* what;
        CAMERA_PARAMETER p;
        Camera camera;
        bool available;
        std::uint32_t reason;
    };
    // The cases pair reason 0 with a model that lacks the parameter or was never identified, 1
    // with firmware below the row, 3 with register 118 below 5, and 7 with every available answer.
    // A version picks the greatest row key not above it: 65000 takes row 64001, and register 118
    // at 9 takes row 5.
    const Case cases[] = {
        {"width on a base-line camera at old firmware", cpWIDTH, record(cmSXGA, 100, 0), true, 7},
        {"no width on a multi-sensor camera", cpWIDTH, record(cmMULTI, 65148, 5), false, 0},
        {"request window needs 52108", cpREQUEST_WIDTH, record(cmUXGA, 52107, 5), false, 1},
        {"request window needs register 118 at 5", cpREQUEST_WIDTH, record(cmUXGA, 52108, 4), false, 3},
        {"request window at 52108 and 5", cpREQUEST_WIDTH, record(cmUXGA, 52108, 5), true, 7},
        {"register 118 above 5 takes row 5", cpREQUEST_WIDTH, record(cmUXGA, 52108, 9), true, 7},
        {"quality full before 40820", cpQUALITY_FULL, record(cmSXGA, 40819, 0), false, 1},
        {"quality full from 40820", cpQUALITY_FULL, record(cmSXGA, 40820, 0), true, 7},
        {"gamma on generic before 64001", cpGAMMA, record(cmGENERIC, 64000, 0), false, 1},
        {"gamma on generic at 65000 (row 64001)", cpGAMMA, record(cmGENERIC, 65000, 0), true, 7},
        {"gamma on generic at 65001", cpGAMMA, record(cmGENERIC, 65001, 0), true, 7},
        {"bin day on the high-resolution model", cpBIN_DAY, record(cmHIRES_H264, 64001, 0), true, 7},
        {"bin day before 64001", cpBIN_DAY, record(cmHIRES_H264, 64000, 0), false, 1},
        {"bin day elsewhere", cpBIN_DAY, record(cmQSXGA_H264, 65148, 5), false, 0},
        {"black-white window on the compact pair", cpSENSOR_BLACK_WHITE_LEFT, record(cmQXGA_COMPACT, 0, 0),
         true, 7},
        {"black-white window elsewhere", cpSENSOR_BLACK_WHITE_LEFT, record(cmQXGA, 65148, 5), false, 0},
        {"bit rate on the compact H.264", cpBIT_RATE, record(cmQXGA_COMPACT_H264, 0, 0), true, 7},
        {"bit rate on multi-sensor H.264", cpBIT_RATE, record(cmMULTI_ALT_H264, 0, 0), true, 7},
        {"no bit rate on single-sensor H.264", cpBIT_RATE, record(cmHD_H264, 65148, 5), false, 0},
        {"never identified", cpBRIGHTNESS, record(0, 65148, 5), false, 0},
    };
    for (const auto& c : cases) {
        // Reset to a value no case expects, so a value left by the previous case cannot pass; Is
        // must write AvailableReason on every call.
        AvailableReason = 0xFF;
        EXPECT_EQ(table().Is(c.p, c.camera), c.available) << c.what;
        EXPECT_EQ(AvailableReason, c.reason) << c.what;
    }
}

TEST(AvailableTables, BinDayAndBitRateOwners)
{
    // which models offer a parameter at the newest firmware and register 118
    auto owners = [](CAMERA_PARAMETER p) {
        // Each model is asked at 65148 and register 118 at 5, the greatest keys of both tables, so
        // the answer depends on the model rows alone.
        std::set<std::uint32_t> found;
        for (auto m : kCameraModels)
            if (table().Is(p, record(m, 65148, 5)))
                found.insert(m);
        return found;
    };
    EXPECT_EQ(owners(cpBIN_DAY), (std::set<std::uint32_t>{cmHIRES_H264}));
    EXPECT_EQ(owners(cpSENSOR_BLACK_WHITE_LEFT),
              (std::set<std::uint32_t>{cmQXGA_COMPACT, cmQXGA_COMPACT_H264}));
    EXPECT_EQ(owners(cpBIT_RATE),
              (std::set<std::uint32_t>{cmQXGA_COMPACT_H264, cmMULTI_H264, cmMULTI_ALT_H264}));
    std::set<std::uint32_t> h264;
    for (auto m : kCameraModels)
        if (IsH264Code(m))
            h264.insert(m);
    // H.264 is offered on exactly the models that IsH264Code accepts, no more and no fewer.
    EXPECT_EQ(owners(cpH264), h264);
}

TEST(AvailableTables, NeverIdentifiedRecordRefusesEverything)
{
    // A default-constructed record counts as never identified; Is refuses each parameter with
    // reason 0 for it.
    Camera zero;
    for (int p = 0; p < kCameraParameterCount; ++p) {
        EXPECT_FALSE(table().Is(static_cast<CAMERA_PARAMETER>(p), zero)) << p;
        EXPECT_EQ(AvailableReason, 0u);
    }
}

TEST(SensorSizeMaxTable, RowsAndRefusal)
{
    const auto& sizes = KestroClientInherit1::SensorSizeMaxTable();
    EXPECT_EQ(sizes.Rows().size(), 18u);
    struct Row {
        CAMERA_MODEL model;
        std::uint32_t width, height;
    };
    const Row rows[] = {
        {cmSXGA, 1280, 1024},           {cmSXGA_H264, 1280, 1024},    {cmSXGA_H264_R, 1280, 1024},
        {cmGENERIC, 1536, 1140},        {cmUXGA, 1600, 1200},         {cmMULTI, 1600, 1200},
        {cmMULTI_ALT, 1600, 1200},      {cmUXGA_H264, 1600, 1184},    {cmMULTI_H264, 1600, 1184},
        {cmMULTI_ALT_H264, 1600, 1184}, {cmHD_H264, 1920, 1096},      {cmQXGA, 2048, 1536},
        {cmQXGA_H264, 2048, 1536},      {cmQXGA_COMPACT, 2048, 1536}, {cmQXGA_COMPACT_H264, 2048, 1536},
        {cmQSXGA, 2592, 1944},          {cmQSXGA_H264, 2592, 1944},   {cmHIRES_H264, 3648, 2752},
    };
    for (const auto& row : rows) {
        // Firmware and register 118 are 0 here, so each width and height comes from the model row
        // alone.
        EXPECT_EQ(sizes.Width(record(row.model, 0, 0)), row.width) << row.model;
        EXPECT_EQ(sizes.Height(record(row.model, 0, 0)), row.height) << row.model;
    }
    Camera zero;
    // An unidentified record makes Width and Height throw EVKCameraUnknown with exact texts;
    // ADD_FAILURE runs only when nothing is thrown, and any other exception escapes and fails the
    // test.
    try {
        sizes.Width(zero);
        ADD_FAILURE() << "width of an unidentified record";
    } catch (const EVKCameraUnknown& e) {
        EXPECT_STREQ(e.what(), "[KestroClientInherit1] SensorSizeMax::Width()");
    }
    try {
        sizes.Height(zero);
        ADD_FAILURE() << "height of an unidentified record";
    } catch (const EVKCameraUnknown& e) {
        EXPECT_STREQ(e.what(), "[KestroClientInherit1] SensorSizeMax::Height()");
    }
}

TEST(CameraModelCodes, DigitRules)
{
    std::set<std::uint32_t> distinct(kCameraModels.begin(), kCameraModels.end());
    EXPECT_EQ(distinct.size(), 18u);
    const std::set<std::uint32_t> h264 = {cmSXGA_H264,  cmSXGA_H264_R,       cmUXGA_H264,  cmHD_H264,
                                          cmQXGA_H264,  cmQXGA_COMPACT_H264, cmQSXGA_H264, cmHIRES_H264,
                                          cmMULTI_H264, cmMULTI_ALT_H264};
    for (auto m : kCameraModels) {
        EXPECT_NE(m, 0u);
        // The last digit is 5 exactly for the H.264 models.
        EXPECT_EQ(m % 10 == 5, h264.count(m) == 1) << m << ": only the H.264 models end in 5";
        // No model code ends in 55, the ending that every sub-line A code has, so the two sets of
        // codes cannot overlap.
        EXPECT_NE(m % 100, 55u) << m;
        // register 116 values with these endings would also mark a sub-line
        if (m != cmSXGA_H264_R) {
            // Endings 10, 15 and 25 are kept clear for the same reason; cmSXGA_H264_R alone ends
            // in 15, as checked just below.
            EXPECT_TRUE(m % 100 != 10 && m % 100 != 15 && m % 100 != 25) << m;
        }
    }
    EXPECT_EQ(cmSXGA_H264_R % 100, 15u);
    std::set<std::uint32_t> subA(kSubLineACodes.begin(), kSubLineACodes.end());
    EXPECT_EQ(subA.size(), 4u);
    for (auto c : kSubLineACodes) {
        EXPECT_EQ(c % 100, 55u) << c;
        // Sub-line A codes are not known models even though they look like codes.
        EXPECT_FALSE(IsKnownModel(c)) << c;
    }
    EXPECT_EQ(kSubLineBCode % 100, 10u);
    EXPECT_EQ(kSubLineCCode % 100, 25u);
}

TEST(KestroclientStartup, CountedCallsBuildOnceAndReleaseLast)
{
    // the library's own start-up has run before main
    ASSERT_TRUE(KestroclientInitialized());
    // The table's address stands for its identity: a rebuild would be a new object at a different
    // address.
    const auto* before = &KestroClientInherit1::AvailableTable();
    KestroclientInitialize();
    EXPECT_EQ(&KestroClientInherit1::AvailableTable(), before) << "second start-up rebuilt the table";
    // Two start-ups and one close-down leave the count above zero, so the tables must stay where
    // they are.
    KestroclientFinalize();
    EXPECT_TRUE(KestroclientInitialized()) << "inner close-down released the tables";
    EXPECT_EQ(&KestroClientInherit1::AvailableTable(), before);

    // the close-down that matches the first start-up releases every table; a new start-up builds
    // them again with the same contents
    const auto quantisation = KestroJpegQuality::ConformityTable();
    KestroclientFinalize();
    EXPECT_FALSE(KestroclientInitialized());
    // After the count reaches zero an extra close-down changes nothing, so the next start-up
    // builds again.
    KestroclientFinalize(); // one too many does nothing
    KestroclientInitialize();
    EXPECT_TRUE(KestroclientInitialized());
    EXPECT_EQ(KestroJpegQuality::ConformityTable(), quantisation);
    // The rebuilt tables have the same row counts as in SetSizes: 11 version rows and 18 sensor
    // rows.
    EXPECT_EQ(KestroClientInherit1::AvailableTable().Versions().size(), 11u);
    EXPECT_EQ(KestroClientInherit1::SensorSizeMaxTable().Rows().size(), 18u);
}

} // namespace
