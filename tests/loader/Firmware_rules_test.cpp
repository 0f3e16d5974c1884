// Firmware image rules: the hex text reader, the raw-image path test, the name prefix, the upload
// percentage and the verification progress, and the suitability checks.
#include <gtest/gtest.h>

#include "CameraModel.h"
#include "GException.h"
#include "HexImage.h"
#include "UpgradeRules.h"
#include "controls/Exception.h"
#include "support/Files.h"
#include "support/Raised.h"

#include <filesystem>

namespace fs = std::filesystem;
using tamvik::test::kNoException;
using tamvik::test::raised;

namespace {

// Each test writes its text into the same file name in a fresh temporary folder and hands that
// path to the reader, so every case is read from a file named like a hex image.
class HexFile : public ::testing::Test {
protected:
    std::string write(const std::string& text) { return dir_.write("fwupdate_1300.txt", text).string(); }

    // Returns the message of the controls::Exception raised while reading the text, so a test
    // compares only the message.
    std::string readError(const std::string& text)
    {
        return raised<controls::Exception>([&] { upgrade::readHexBytes(write(text)); });
    }

    const tamvik::test::TempFolder dir_{"tamvik-firmware-rules"};
};

TEST_F(HexFile, TokensBecomeTheirLowBytes)
{
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    // Each token is read as hex, with or without a 0x or 0X lead, and only its low byte is kept:
    // "1ff" gives 0xFF and "12345678" gives 0x78. Blanks, tabs and CR LF all separate tokens, and
    // a file that is empty or holds only line ends yields no bytes.
    const Case cases[] = {
        {"0A\n1ff\n0x20\n", {0x0A, 0xFF, 0x20}},
        {"0A 1ff 0X20", {0x0A, 0xFF, 0x20}}, // blanks instead of line ends, no final line end
        {"  \r\n\t7\r\n", {0x07}},
        {"12345678", {0x78}},
        {"", {}},
        {"\n\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upgrade::readHexBytes(write(c.text)), c.bytes) << '"' << c.text << '"';
}

TEST_F(HexFile, ErrorsNameTheOrdinalOfTheBadToken)
{
    // The number in the message counts tokens from 1, so "zz" after "0A" is reported as 2.
    EXPECT_EQ(readError("0A\nzz\n"), "Error reading file at line: 2");
    EXPECT_EQ(readError("zz"), "Error reading file at line: 1");
    EXPECT_EQ(readError("1\n2\n3\n-\n"), "Error reading file at line: 4");
    // A number beyond 32 bits fails also when it ends the file.
    EXPECT_EQ(readError("1\n1ffffffff"), "Error reading file at line: 2");
    // A path that does not exist fails when the file is opened, and the message names the path
    // instead of a token.
    const std::string missing = (dir_ / "none.txt").string();
    try {
        upgrade::readHexBytes(missing);
        // Reached only if no exception is thrown.
        FAIL();
    } catch (const controls::Exception& e) {
        EXPECT_EQ(e.Message(), "Can't open file: " + missing);
    }
}

TEST(FirmwareRules, RawImageIsAnyPathWithDotMb)
{
    // The rule is a case-sensitive search for ".mb" anywhere in the path: a folder named files.mbx
    // matches, ".MB" does not, and "tomb" and "_mb" have no dot before the mb.
    EXPECT_TRUE(upgrade::isRawImagePath("/x/fwupdate_a.mb"));
    EXPECT_TRUE(upgrade::isRawImagePath("/x/files.mbx/fwupdate_1300.txt"));
    EXPECT_FALSE(upgrade::isRawImagePath("/x/fwupdate_a.MB"));
    EXPECT_FALSE(upgrade::isRawImagePath("/tomb/fwupdate_mb.txt"));
}

TEST(FirmwareRules, NamePrefixIgnoresCase)
{
    // Only the name is folded to lower case. A name shorter than the prefix fails, an empty name
    // fails, and a name equal to the prefix passes.
    EXPECT_TRUE(upgrade::hasNamePrefix("FWUPDATE_x.mb", "fwupdate"));
    EXPECT_TRUE(upgrade::hasNamePrefix("fwupdate", "fwupdate"));
    EXPECT_TRUE(upgrade::hasNamePrefix("HwUpDaTe1.bin", "hwupdate"));
    EXPECT_FALSE(upgrade::hasNamePrefix("fwupd.mb", "fwupdate"));
    EXPECT_FALSE(upgrade::hasNamePrefix("hwupdate.bin", "fwupdate"));
    EXPECT_FALSE(upgrade::hasNamePrefix("", "fwupdate"));
}

TEST(FirmwareRules, UploadPercentHoldsPast32Bits)
{
    EXPECT_EQ(upgrade::uploadPercent(50, 100), 50u);
    EXPECT_EQ(upgrade::uploadPercent(100, 100), 100u);
    // 1449 * 100 / 204801 is about 0.7, which truncates to 0.
    EXPECT_EQ(upgrade::uploadPercent(1449, 204801), 0u);
    // 32-bit arithmetic would wrap here: 50,000,000 * 100 > 2^32.
    EXPECT_EQ(upgrade::uploadPercent(50'000'000, 100'000'000), 50u);
    // 0xFFFFFFFF * 100 needs 64 bits before the division brings it back down to 100.
    EXPECT_EQ(upgrade::uploadPercent(0xFFFFFFFFu, 0xFFFFFFFFu), 100u);
}

TEST(FirmwareRules, VerificationProgress)
{
    // Matches steps * 100 / 60 truncated: 1 gives 1, 30 gives 50, 59 gives 98 and 60 gives 100.
    EXPECT_EQ(upgrade::verificationProgress(0), 0);
    EXPECT_EQ(upgrade::verificationProgress(1), 1);
    EXPECT_EQ(upgrade::verificationProgress(30), 50);
    EXPECT_EQ(upgrade::verificationProgress(59), 98);
    EXPECT_EQ(upgrade::verificationProgress(60), 100);
}

TEST(FirmwareRules, RawAndHexChecks)
{
    using upgrade::checkHexFirmware;
    using upgrade::checkRawFirmware;
    const char* old = "Trying to update non microblaze camera with microblaze firmware?";
    const char* pano = "Need panoramic firmware for this camera.";
    const char* wrong = "File incompatible with selected camera.";
    // At version 65141 the plain raw image passes for cmSXGA. At 65140 it is refused with the
    // old-camera message.
    EXPECT_EQ(raised<GException>([] { checkRawFirmware("/f/fwupdate.mb", 65141, cmSXGA); }), kNoException);
    EXPECT_EQ(raised<GException>([] { checkRawFirmware("/f/fwupdate.mb", 65140, cmSXGA); }), old);
    // The version comes first, also for a multi-sensor camera without a panoramic path.
    EXPECT_EQ(raised<GException>([] { checkRawFirmware("/f/fwupdate.mb", 65140, cmMULTI); }), old);
    // Each multi-sensor model needs "_panoramic" in lower case in the name. "_Panoramic" is
    // refused the same as a name without it.
    for (auto model : {cmMULTI, cmMULTI_H264, cmMULTI_ALT, cmMULTI_ALT_H264}) {
        EXPECT_EQ(raised<GException>([=] { checkRawFirmware("/f/fwupdate.mb", 65200, model); }), pano);
        EXPECT_EQ(raised<GException>([=] { checkRawFirmware("/f/fwupdate_Panoramic.mb", 65200, model); }),
                  pano);
        EXPECT_EQ(raised<GException>([=] { checkRawFirmware("/f/fwupdate_panoramic.mb", 65200, model); }),
                  kNoException);
    }
    // The hex name passes on 1300 or on the display name. The display name is matched with its
    // case, so "zx" fails against "ZX", and 1600 matches neither.
    EXPECT_EQ(raised<GException>([] { checkHexFirmware("/f/fwupdate_1300.txt", cmSXGA, "KV1300"); }),
              kNoException);
    EXPECT_EQ(raised<GException>([] { checkHexFirmware("/f/fwupdate_KV1300.txt", cmSXGA, "KV1300"); }),
              kNoException);
    EXPECT_EQ(raised<GException>([] { checkHexFirmware("/f/fwupdate_ZX.txt", cmSXGA, "ZX"); }), kNoException);
    EXPECT_EQ(raised<GException>([] { checkHexFirmware("/f/fwupdate_zx.txt", cmSXGA, "ZX"); }), wrong);
    EXPECT_EQ(raised<GException>([] { checkHexFirmware("/f/fwupdate_1600.txt", cmSXGA, "ZX"); }), wrong);
}

} // namespace
