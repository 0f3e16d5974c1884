// Display-name tables: every name against a golden file, their rows and counts, the names' form,
// and every rule that picks a name.
#include <gtest/gtest.h>

#include "ModelNames.h"
#include "support/Files.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

namespace {

using Models = std::set<CAMERA_MODEL>;

// Collects the model codes of one brand's rows; a brand with no entry in the table gives an empty
// set, which is how the expectations below state "no rows for ZUT".
Models keys(const MAP_BRAND_MODEL_STRING& table, const char* brand)
{
    Models result;
    auto rows = table.find(brand);
    if (rows != table.end())
        for (const auto& [model, name] : rows->second)
            result.insert(model);
    return result;
}

// Returns a ModelNames whose tables Fill has built with the given prefix; each test works on its
// own copy, and the last test shows that without Fill every name is "UNKNOWN".
ModelNames filled(const char* prefix)
{
    ModelNames names;
    names.Fill(prefix);
    return names;
}

// Shared expectations: the four H264 codes are VK's extra register-80 rows and all of ZUT's
// day/night rows, and the base four are ZUT's register-80 rows.
const Models kH264Four = {cmSXGA_H264, cmUXGA_H264, cmQXGA_H264, cmQSXGA_H264};
const Models kBaseFour = {cmSXGA, cmUXGA, cmQXGA, cmQSXGA};
// Sub-line B and its day/night table hold the same nine models, as do sub-line C and its variant
// table with the five of kSubLineC.
const Models kSubLineB = {cmSXGA,      cmUXGA,    cmQXGA,      cmQSXGA,     cmSXGA_H264_R,
                          cmUXGA_H264, cmHD_H264, cmQXGA_H264, cmQSXGA_H264};
const Models kSubLineC = {cmSXGA_H264, cmUXGA_H264, cmHD_H264, cmQXGA_H264, cmQSXGA_H264};

// The golden file's lines, without its comment lines.
std::vector<std::string> goldenLines(const char* name)
{
    // The path starts at TAMVIK_SOURCE_DIR, so the golden file is read from the source tree
    // whatever the working directory is.
    std::istringstream text(tamvik::test::readFile(std::filesystem::path(TAMVIK_SOURCE_DIR) /
                                                   "tests/loader/golden/ModelNames" / name));
    std::vector<std::string> lines;
    // Blank lines and lines starting with '#' are dropped, so the golden file can carry notes
    // without shifting the comparison by index.
    for (std::string line; std::getline(text, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

} // namespace

TEST(ModelNames, EveryNameIsTheGoldenFilesName)
{
    // These names are what firmware file names must carry: one letter changed lets a file for the
    // model fail its check, or one for another model pass.
    ModelNames n = filled("VK");
    // The label goes into every line, and the lines come out in this array's order and then each
    // table's own iteration order; reordering the array would mismatch every line after the
    // change.
    const std::pair<const char*, const MAP_BRAND_MODEL_STRING*> tables[] = {
        {"base", &n.modelNames},
        {"reg80", &n.modelNamesReg80},
        {"day-night", &n.modelNamesDayNight},
        {"sub-line-A", &n.modelNamesSubLineA},
        {"sub-line-B", &n.modelNamesSubLineB},
        {"sub-line-B-day-night", &n.modelNamesSubLineBDayNight},
        {"sub-line-C", &n.modelNamesSubLineC},
        {"sub-line-C-variant", &n.modelNamesSubLineCVariant},
    };
    std::vector<std::string> lines;
    for (const auto& [table, rows] : tables)
        for (const auto& [brand, names] : *rows)
            for (const auto& [model, name] : names)
                lines.push_back(brand + " " + table + " " + std::to_string(model) + " " + name);
    const std::vector<std::string> golden = goldenLines("names.txt");
    // Stopping here on a wrong golden count keeps a truncated file from being compared; 92 is the
    // 73 VK rows plus the 19 ZUT rows counted in the next test.
    ASSERT_EQ(golden.size(), 92u);
    EXPECT_EQ(lines.size(), golden.size());
    // Comparing up to the shorter length still reports each differing line when the counts
    // disagree; the number given is 1-based among the non-comment lines.
    for (size_t i = 0; i < std::min(lines.size(), golden.size()); ++i)
        EXPECT_EQ(lines[i], golden[i]) << "line " << i + 1 << " of the names";
}

TEST(ModelNames, TablesHoldTheirRowsUnderVKAndZUT)
{
    ModelNames n = filled("VK");
    Models allButGeneric(kCameraModels.begin(), kCameraModels.end());
    allButGeneric.erase(cmGENERIC);
    Models dayNight = {cmSXGA,       cmUXGA,       cmQXGA,      cmQSXGA,      cmQXGA_COMPACT,
                       cmSXGA_H264,  cmUXGA_H264,  cmQXGA_H264, cmQSXGA_H264, cmMULTI_ALT_H264,
                       cmMULTI_H264, cmHIRES_H264, cmHD_H264,   cmSXGA_H264_R};
    Models subLineA = {cmSXGA_H264, cmUXGA_H264, cmQXGA_H264, cmQSXGA_H264, cmHIRES_H264, cmHD_H264};
    Models zutBase = {cmSXGA,  cmUXGA,      cmQXGA,      cmQSXGA,     cmQXGA_COMPACT, cmMULTI_ALT,
                      cmMULTI, cmSXGA_H264, cmUXGA_H264, cmQXGA_H264, cmQSXGA_H264};
    // VK's register-80 table is the base four plus the H264 four, eight rows.
    Models reg80 = kBaseFour;
    reg80.insert(kH264Four.begin(), kH264Four.end());

    struct Expect {
        const MAP_BRAND_MODEL_STRING& table;
        Models vk;
        Models zut;
    };
    const Expect expected[] = {
        {n.modelNames, allButGeneric, zutBase},      {n.modelNamesReg80, reg80, kBaseFour},
        {n.modelNamesDayNight, dayNight, kH264Four}, {n.modelNamesSubLineA, subLineA, {}},
        {n.modelNamesSubLineB, kSubLineB, {}},       {n.modelNamesSubLineBDayNight, kSubLineB, {}},
        {n.modelNamesSubLineC, kSubLineC, {}},       {n.modelNamesSubLineCVariant, kSubLineC, {}},
    };
    // Totals over all eight tables: VK 17+8+14+6+9+9+5+5 = 73, ZUT 11+4+4 = 19.
    size_t vk = 0, zut = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(keys(expected[i].table, "VK"), expected[i].vk) << "table " << i;
        EXPECT_EQ(keys(expected[i].table, "ZUT"), expected[i].zut) << "table " << i;
        // Any brand key other than VK or ZUT fails here, even one with an empty row map.
        for (const auto& [brand, rows] : expected[i].table)
            EXPECT_TRUE(brand == "VK" || brand == "ZUT") << brand; // RQ and KALVO have no rows
        vk += keys(expected[i].table, "VK").size();
        zut += keys(expected[i].table, "ZUT").size();
    }
    EXPECT_EQ(vk, 73u);
    EXPECT_EQ(zut, 19u);

    // Filling again inserts nothing new.
    n.Fill("VK");
    EXPECT_EQ(keys(n.modelNames, "VK").size(), 17u);
}

TEST(ModelNames, NamesAreDistinctTokensNoneInsideAnother)
{
    ModelNames n = filled("VK");
    std::vector<std::string> all;
    for (const MAP_BRAND_MODEL_STRING* table :
         {&n.modelNames, &n.modelNamesReg80, &n.modelNamesDayNight, &n.modelNamesSubLineA,
          &n.modelNamesSubLineB, &n.modelNamesSubLineBDayNight, &n.modelNamesSubLineC,
          &n.modelNamesSubLineCVariant})
        for (const auto& [brand, rows] : *table)
            for (const auto& [model, name] : rows)
                all.push_back(name);
    // Same total as the golden file, so no table is skipped by this walk.
    ASSERT_EQ(all.size(), 92u);
    for (const std::string& name : all) {
        EXPECT_FALSE(name.empty());
        // Only printable ASCII above the space is allowed, so a name holds no blanks, tabs or
        // control characters.
        for (char c : name)
            EXPECT_TRUE(c > ' ' && c < 0x7F) << "'" << name << "' holds a blank or control character";
        // "UNKNOWN" is what Name returns when nothing matches, so no real row may carry it.
        EXPECT_NE(name, "UNKNOWN");
        // A firmware file for another model must not pass the name test of this one.
        for (const std::string& other : all) {
            // Comparing addresses skips only the name itself; two equal names in different rows
            // are still found at position 0 and fail.
            if (&other != &name) {
                EXPECT_EQ(other.find(name), std::string::npos) << name << " lies inside " << other;
            }
        }
    }
}

TEST(ModelNames, TheFlagsChooseTheTable)
{
    ModelNames vk = filled("VK");
    ModelNames zut = filled("ZUT Partners");
    struct Case {
        // The flag fields are in the order Name takes them: register 80, day/night, sub-line A, B,
        // C and the C variant.
        const char* why;
        const ModelNames& names;
        CAMERA_MODEL model;
        uint32_t reg80, dayNight, a, b, c, cv;
        std::string expected;
    };
    // The cases show the order in which Name picks a table: sub-line A, then B (its day/night
    // table when day/night is set), then C (its variant table when the variant flag is also set),
    // then day/night, then register 80, then the base; a brand without the row falls back to its
    // own base, and one without any row for the model to the maker's VK base.
    const Case cases[] = {
        {"no flag", vk, cmSXGA, 0, 0, 0, 0, 0, 0, "VSK13B-ST"},
        {"register 80 (value 2)", vk, cmSXGA, 2, 0, 0, 0, 0, 0, "VSK13B-WX"},
        {"day/night beats register 80", vk, cmSXGA, 2, 1, 0, 0, 0, 0, "VSK13B-DN"},
        {"sub-line A", vk, cmHD_H264, 0, 0, 1, 0, 0, 0, "VSK21H-LA"},
        {"sub-line A beats B", vk, cmUXGA_H264, 0, 0, 1, 1, 0, 0, "VSK20H-LA"},
        {"sub-line B", vk, cmSXGA_H264_R, 2, 0, 0, 1, 0, 0, "VSK13R-LB"},
        {"sub-line B with day/night", vk, cmQXGA, 0, 1, 0, 1, 0, 0, "VSK30B-LN"},
        {"sub-line B beats C", vk, cmHD_H264, 0, 0, 0, 1, 1, 1, "VSK21H-LB"},
        {"sub-line C", vk, cmQSXGA_H264, 0, 1, 0, 0, 1, 0, "VSK50H-LC"},
        {"sub-line C variant", vk, cmQSXGA_H264, 0, 1, 0, 0, 1, 1, "VSK50H-LV"},
        {"variant without sub-line C counts for nothing", vk, cmUXGA_H264, 0, 0, 0, 0, 0, 1, "VSK20H-ST"},
        {"day/night without a row falls back to the base", vk, cmMULTI, 0, 1, 0, 0, 0, 0, "VSKM8B-ST"},
        {"ZUT base row", zut, cmSXGA, 0, 0, 0, 0, 0, 0, "ZTN13B-ST"},
        {"ZUT register 80", zut, cmQXGA, 2, 0, 0, 0, 0, 0, "ZTN30B-WX"},
        {"ZUT day/night", zut, cmSXGA_H264, 0, 1, 0, 0, 0, 0, "ZTN13H-DN"},
        {"ZUT has no sub-line A rows: maker's base", zut, cmSXGA_H264, 0, 0, 1, 0, 0, 0, "VSK13H-ST"},
        {"ZUT without the model: maker's base", zut, cmHD_H264, 0, 0, 0, 0, 0, 0, "VSK21H-ST"},
        {"generic code", vk, cmGENERIC, 0, 0, 0, 0, 0, 0, "UNKNOWN"},
        {"generic code, any flags", zut, cmGENERIC, 2, 1, 1, 1, 1, 1, "UNKNOWN"},
        {"unlisted code", vk, static_cast<CAMERA_MODEL>(4242), 0, 1, 0, 0, 0, 0, "UNKNOWN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names.Name(c.model, c.reg80, c.dayNight, c.a, c.b, c.c, c.cv), c.expected) << c.why;
}

TEST(ModelNames, BrandsWithoutRowsAlwaysShowTheMakersBaseNames)
{
    ModelNames vk = filled("VK");
    for (const char* prefix : {"RQ Vision", "KALVO"}) {
        ModelNames partner = filled(prefix);
        // 64 flag sets cover every mix: bit 0 gives register 80 the value 0 or 2, bits 1 to 5 set
        // the other five flags; each must give VK's unflagged name.
        for (CAMERA_MODEL model : kCameraModels)
            for (uint32_t flags = 0; flags < 64; ++flags)
                EXPECT_EQ(partner.Name(model, (flags & 1) * 2, flags >> 1 & 1, flags >> 2 & 1, flags >> 3 & 1,
                                       flags >> 4 & 1, flags >> 5 & 1),
                          vk.Name(model, 0, 0, 0, 0, 0, 0))
                    << prefix << " model " << model << " flags " << flags;
    }
}

TEST(ModelNames, TheCameraRecordAndTheProcessTables)
{
    ModelNames vk = filled("VK");
    // Only four fields are set; for the two calls to agree, the fields left alone must count as
    // zeros.
    KestroClientInherit1::Camera camera;
    camera.modelCode = cmQXGA_H264;
    camera.dayNight = 1;
    camera.subLineC = 1;
    camera.subLineCVariant = 1;
    EXPECT_EQ(vk.Name(camera), vk.Name(cmQXGA_H264, 0, 1, 0, 0, 1, 1));
    EXPECT_EQ(vk.Name(camera), "VSK30H-LV");

    // Before the tables are filled there is no name at all.
    EXPECT_EQ(ModelNames().Name(cmSXGA, 0, 0, 0, 0, 0, 0), "UNKNOWN");
    // Two calls return the same object, a single instance for the whole process.
    EXPECT_EQ(&processModelNames(), &processModelNames());
}
