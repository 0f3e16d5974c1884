// State files: the reader's accepted and refused lines, names, lines and the register map's dump.
#include <gtest/gtest.h>

#include "GException.h"
#include "StateFile.h"
#include "Unit1.h"
#include "controls/Exception.h"
#include "support/Files.h"
#include "support/Raised.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using statefile::RegisterMap;
using tamvik::test::kNoException;
using tamvik::test::raised;

namespace {

std::string readError(const std::string& text, RegisterMap& map)
{
    return raised<controls::Exception>([&] {
        std::istringstream in(text);
        statefile::read(in, map);
    });
}

TEST(StateFileReader, AcceptedLines)
{
    struct Case {
        const char* text;
        RegisterMap map;
    };
    const Case cases[] = {
        {"3,5,7\n3 , 6 , 8\n", {{3, {{5, 7}, {6, 8}}}}},
        {"3, 5, 7 junk\n", {{3, {{5, 7}}}}},
        {"3, 5, 1\n3, 5, 2\n", {{3, {{5, 2}}}}},
        {"\t9,\t0,\t65535\r\n0, 255, 0\r\n", {{0, {{255, 0}}}, {9, {{0, 65535}}}}},
        {"6, 255, 1", {{6, {{255, 1}}}}},       // no final line end
        {"65535, 0, 1\n", {{65535, {{0, 1}}}}}, // the largest page that register 127 can select
        {"", {}},
    };
    for (const Case& c : cases) {
        RegisterMap map{{1, {{1, 1}}}}; // what an earlier save left is cleared
        EXPECT_EQ(readError(c.text, map), kNoException) << c.text;
        EXPECT_EQ(map, c.map) << c.text;
    }
}

TEST(StateFileReader, RefusedLinesKeepTheLinesBefore)
{
    struct Case {
        std::string text;
        const char* error;
    };
    const std::string longLine = "1, 2, 3" + std::string(254 - 7 + 1, ' ');
    const Case cases[] = {
        {"0, 1, 2\n3;5;7\n", "line corrupted: 2"},
        {"0, 1, 2\n\n", "line corrupted: 2"},
        {"0, 1, 2\n3, 5\n", "line corrupted: 2"},
        {"0, 1, 2\n3, x, 5\n", "line corrupted: 2"},
        {"0, 1, 2\n-3, 5, 7\n", "line corrupted: 2"},
        {"0, 1, 2\n" + longLine + "\n", "line too big: 2"},
        // The link sends the register's low 8 bits and refuses values above 65535: such lines
        // would write another register or end a load half way, so the reader refuses them.
        {"0, 1, 2\n3, 256, 7\n", "line corrupted: 2"},
        {"0, 1, 2\n3, 5, 65536\n", "line corrupted: 2"},
        {"0, 1, 2\n3, 5, 99999999999\n", "line corrupted: 2"},
        // A page is selected by writing it into register 127, so it is bound as a value is.
        {"0, 1, 2\n65536, 5, 7\n", "line corrupted: 2"},
        {"0, 1, 2\n4294967295, 5, 7\n", "line corrupted: 2"},
    };
    for (const Case& c : cases) {
        RegisterMap map;
        EXPECT_EQ(readError(c.text, map), c.error) << c.text;
        EXPECT_EQ(map, (RegisterMap{{0, {{1, 2}}}})) << c.text;
    }
    // 254 characters are still taken.
    RegisterMap map;
    EXPECT_EQ(readError("1, 2, 3" + std::string(254 - 7, ' ') + "\n", map), kNoException);
}

TEST(StateFileReader, MissingOrUnreadableFileIsBadFile)
{
    // A folder opens for reading but cannot be read: no empty state may come of it.
    const std::string paths[] = {"/nonexistent/dir/x.dat", fs::temp_directory_path().string()};
    for (const std::string& path : paths) {
        RegisterMap map{{1, {{1, 1}}}};
        try {
            statefile::read(path, map);
            ADD_FAILURE() << path;
        } catch (const controls::Exception& e) {
            EXPECT_EQ(e.Message(), "bad file") << path;
        }
        EXPECT_TRUE(map.empty()) << path;
    }
}

TEST(StateFileNames, TimestampAndLine)
{
    EXPECT_EQ(statefile::timestampText({2026, 3, 7, 9, 5, 4, 7}), "2026-03-07@09-05.04.007");
    EXPECT_EQ(statefile::timestampText({12345, 12, 31, 23, 59, 59, 999}), "12345-12-31@23-59.59.999");
    EXPECT_EQ(statefile::fileName("10.0.0.5", {2026, 1, 2, 0, 0, 0, 0}),
              "10.0.0.5#2026-01-02@00-00.00.000.dat");
    EXPECT_EQ(statefile::line(0, 0, 0), "0, 0, 0\n");
    EXPECT_EQ(statefile::line(6, 255, 65535), "6, 255, 65535\n");
}

TEST(StateFilePages, TableAndRange)
{
    TTntForm1::Existing table;
    std::uint32_t total = 0;
    for (const auto& [page, bounds] : table.Pages())
        total += bounds.second - bounds.first + 1;
    EXPECT_EQ(total, 1120u);
    EXPECT_EQ(table.Pages().size(), 7u);
    EXPECT_EQ(table.Range(2), (std::pair<std::uint32_t, std::uint32_t>{0, 31}));
    EXPECT_EQ(table.Range(6), (std::pair<std::uint32_t, std::uint32_t>{0, 255}));
    try {
        table.Range(7);
        FAIL();
    } catch (const GException& e) {
        EXPECT_STREQ(e.what(), "page not found");
    }
}

std::string golden(const char* name)
{
    return tamvik::test::readFile(fs::path(TAMVIK_SOURCE_DIR) / "tests/loader/golden/StateFile" / name);
}

TEST(StateFileDump, LayoutByteForByte)
{
    std::ostringstream out;
    statefile::writeDump(out, {{3, {{122, 1300}, {5, 2}}}, {0, {{31, 65535}, {0, 7}}}});
    EXPECT_EQ(out.str(), golden("dump.txt"));

    std::ostringstream empty;
    statefile::writeDump(empty, {});
    EXPECT_EQ(empty.str(), "end of file\n\n");

    // A one-line file read and dumped again.
    RegisterMap map;
    statefile::read((fs::path(TAMVIK_SOURCE_DIR) / "tests/loader/golden/StateFile/one_line.dat").string(),
                    map);
    std::ostringstream one;
    statefile::writeDump(one, map);
    EXPECT_EQ(one.str(), golden("one_line.dump.txt"));
}

} // namespace
