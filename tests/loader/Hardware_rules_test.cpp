// Hardware image rules: refused MAC blocks, the board match, the microblaze rules and the countdown.
#include <gtest/gtest.h>

#include "CameraModel.h"
#include "GException.h"
#include "UpgradeConfig.h"
#include "UpgradeRules.h"
#include "controls/Exception.h"
#include "support/Raised.h"

#include <algorithm>

namespace {

using tamvik::test::kNoException;
using tamvik::test::raised;

TEST(HardwareRules, RefusedMacBlocks)
{
    // For each refused prefix the last byte is set to its lowest, middle and highest value, and
    // every one of these addresses is refused. Flipping the top bit of byte 4 moves the address
    // out of the block, and it is then accepted.
    for (const auto& prefix : upgrade_config::kRefusedMacPrefixes) {
        // Locally administered unicast blocks.
        EXPECT_EQ(prefix[0] & 0x03, 0x02);
        for (int last : {0x00, 0x7F, 0xFF}) {
            std::array<std::uint8_t, 6> mac{};
            std::copy(prefix.begin(), prefix.end(), mac.begin());
            mac[5] = static_cast<std::uint8_t>(last);
            EXPECT_FALSE(upgrade::hardwareUpgradeSupported(mac));
            mac[4] ^= 0x80; // the neighbouring block
            EXPECT_TRUE(upgrade::hardwareUpgradeSupported(mac));
        }
    }
    // The two listed prefixes differ, so the loop covers two separate blocks.
    EXPECT_NE(upgrade_config::kRefusedMacPrefixes[0], upgrade_config::kRefusedMacPrefixes[1]);
}

// A board of 0xA264 needs "A264" in the file name in exactly that case. "a264" is refused.
TEST(HardwareRules, BoardA264NeedsItsNameCaseSensitive)
{
    using upgrade::checkHardwareBoard;
    const char* refused = "Selected file is incompatible with this camera.";
    EXPECT_EQ(raised<controls::Exception>([] { checkHardwareBoard("/h/hwupdate_A264.bin", 0xA264); }),
              kNoException);
    EXPECT_EQ(raised<controls::Exception>([] { checkHardwareBoard("/h/hwupdate_a264.bin", 0xA264); }),
              refused);
    // 41572 is 0xA264 in decimal, so this name without A264 is refused for that board. Board
    // 0xA265 passes with no name rule.
    EXPECT_EQ(raised<controls::Exception>([] { checkHardwareBoard("/h/hwupdate.bin", 41572); }), refused);
    EXPECT_EQ(raised<controls::Exception>([] { checkHardwareBoard("/h/hwupdate.bin", 0xA265); }),
              kNoException);
}

TEST(HardwareRules, ModelOrMicroblazeRules)
{
    using upgrade::checkHardwareMicroblaze;
    using upgrade::checkHardwareModel;
    const char* wrong = "File incompatible with selected camera.";
    const char* old = "Trying to update non microblaze camera with microblaze hardware?";
    const char* pano = "Need panoramic firmware for this camera.";
    // A lower-case "mb" anywhere in the path selects the microblaze rules, even inside the folder
    // name "Tomb". "MB" does not.
    EXPECT_TRUE(upgrade::usesMicroblazeRules("/Tomb/hwupdate.bin"));
    EXPECT_FALSE(upgrade::usesMicroblazeRules("/h/hwupdate_MB.bin"));
    // Without "mb": the model code or the display name.
    EXPECT_EQ(raised<GException>([] { checkHardwareModel("/h/hwupdate_1300.bin", cmSXGA, "KV"); }),
              kNoException);
    EXPECT_EQ(raised<GException>([] { checkHardwareModel("/h/hwupdate_KV.bin", cmSXGA, "KV"); }),
              kNoException);
    EXPECT_EQ(raised<GException>([] { checkHardwareModel("/h/hwupdate_2040.bin", cmSXGA, "KV"); }), wrong);
    // As with firmware, 65141 passes and 65140 is refused, and a multi-sensor model needs
    // "_panoramic" in its name.
    EXPECT_EQ(raised<GException>([] { checkHardwareMicroblaze("/Tomb/hwupdate.bin", 65141, cmSXGA); }),
              kNoException);
    EXPECT_EQ(raised<GException>([] { checkHardwareMicroblaze("/Tomb/hwupdate.bin", 65140, cmMULTI); }), old);
    EXPECT_EQ(raised<GException>([] { checkHardwareMicroblaze("/h/hwupdate_mb.bin", 65200, cmMULTI_ALT); }),
              pano);
    EXPECT_EQ(
        raised<GException>([] { checkHardwareMicroblaze("/h/hwupdate_mb_panoramic.bin", 65200, cmMULTI); }),
        kNoException);
}

TEST(HardwareRules, CountdownTexts)
{
    using upgrade::kCountdownLeadPhase1;
    using upgrade::kCountdownLeadPhase2;
    struct Case {
        std::uint32_t elapsed;
        std::string_view lead;
        const char* text;
    };
    // The time left is 570 seconds minus the elapsed time: 10 gives 560, shown as 9 min 20 sec,
    // and 505 gives 65, shown as 1 min 5 sec. Below one minute the minutes drop out, and from 565
    // on the text stays at 10 sec. The phase 1 lead adds the extra blank before the minutes.
    const Case cases[] = {
        {10, kCountdownLeadPhase1, "Hardware update in progress. Time to completion is  9 min 20 sec"},
        {20, kCountdownLeadPhase1, "Hardware update in progress. Time to completion is  9 min 10 sec"},
        {115, kCountdownLeadPhase2, "Hardware update in progress. Time to completion is 7 min 35 sec"},
        {505, kCountdownLeadPhase2, "Hardware update in progress. Time to completion is 1 min 5 sec"},
        {515, kCountdownLeadPhase2, "Hardware update in progress. Time to completion is 55 sec"},
        {565, kCountdownLeadPhase2, "Hardware update in progress. Time to completion is 10 sec"},
        {570, kCountdownLeadPhase2, "Hardware update in progress. Time to completion is 10 sec"},
        {575, kCountdownLeadPhase2, "Hardware update in progress. Time to completion is 10 sec"},
        {0, kCountdownLeadPhase2, "Hardware update in progress. Time to completion is 9 min 30 sec"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upgrade::countdownText(c.elapsed, c.lead), c.text) << c.elapsed;
}

} // namespace
