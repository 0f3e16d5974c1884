// The hardware upgrade end to end against emulated cameras, its waits on a virtual clock.
#include "support/CommandRig.h"

#include <algorithm>
#include <filesystem>
#include <map>

using namespace tamvik::test;

namespace {

struct HardwareTest : ::testing::Test {
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }
};

const std::string kWaitStarts =
    "Hardware update in progress. The update will take approximately 3~5 minutes.";
const std::string kBoxText = "Two attempts to upgrade camera hardware have failed! The upgrade file might be "
                             "corrupted. Please use an older version if available.";

std::string resultOf(TTntForm1& f, std::uint8_t host)
{
    for (const auto& camera : f.cameras)
        if (camera.IpText() == "10.98.0." + std::to_string(host))
            return camera.result;
    return "not listed";
}

// Camera 10, whose updates end with the success bit clear, and camera 20, whose updates succeed.
camsim::Config failingThenQuick()
{
    camsim::Config config;
    auto failing = quickCamera(10, cmSXGA);
    failing.upgradeSucceeds = false;
    config.add(failing);
    config.add(quickCamera(20, cmSXGA));
    return config;
}

// Which cameras are refused by which rule, and which pass: one lab, one command per case.
TEST_F(HardwareTest, RefusalRulesAndTheirMessages)
{
    camsim::Config config;
    auto refusedMac = quickCamera(11, cmSXGA);
    refusedMac.mac = {0x02, 0x4B, 0x56, 0xFE, 0x00, 0x0B};
    config.add(refusedMac);
    auto board = quickCamera(12, cmSXGA);
    board.board = 0xA264;
    board.proc = 45;
    board.net = 12;
    config.add(board);
    config.add(quickCamera(13, cmSXGA));
    auto old = quickCamera(14, cmSXGA);
    old.firmware = 65140;
    config.add(old);
    config.add(quickCamera(15, cmMULTI));
    auto noStart = quickCamera(16, cmSXGA);
    noStart.faults = {silentRule("setreg?page=3;reg=112;")};
    config.add(noStart);
    CommandRig rig(config);
    rig.listAndTick({11, 12, 13, 14, 15, 16});

    struct Case {
        std::uint8_t host;
        std::string file;
        std::string shown; // the last status text
        std::string result;
    };
    const Case cases[] = {
        {11, "hwupdate_1300.bin", "Hardware upgrade not supported on this camera.", "error"},
        {12, "hwupdate_1300.bin", "Selected file is incompatible with this camera.", "error"},
        {12, "hwupdate_1300_a264.bin", "Selected file is incompatible with this camera.", "error"},
        {12, "hwupdate_1300_A264.bin", "Success! New hardware version is 45/12", "success"},
        {13, "hwupdate_2040.bin", "File incompatible with selected camera.", "error"},
        {14, "Tomb/hwupdate.bin", "Trying to update non microblaze camera with microblaze hardware?",
         "error"},
        {14, "hwupdate_1300.bin", "Success! New hardware version is 0/0", "success"},
        {15, "hwupdate_mb.bin", "Need panoramic firmware for this camera.", "error"},
        {15, "hwupdate_mb_Panoramic.bin", "Need panoramic firmware for this camera.", "error"},
        {15, "hwupdate_mb_panoramic.bin", "Success! New hardware version is 0/0", "success"},
    };
    for (const Case& c : cases) {
        tickOnly(rig.f(), c.host);
        rig.statuses.clear();
        rig.choose(rig.write(c.file, imageBytes(4000, c.host)));
        rig.f().Button4.userClick();
        ASSERT_FALSE(rig.statuses.empty());
        EXPECT_EQ(rig.statuses.back().text, c.shown) << c.file;
        EXPECT_EQ(rig.statuses.back().colour, c.result == "error" ? controls::kRed : controls::kBlue)
            << c.file;
        EXPECT_EQ(resultOf(rig.f(), c.host), c.result) << c.file;
        EXPECT_EQ(rig.f().transferActive, 0);
        EXPECT_FALSE(rig.f().TntForm2.visible());
    }
    // Refused cameras received no image.
    EXPECT_TRUE(rig.requests(0, {"j_set"}).empty());
    EXPECT_TRUE(rig.requests(3, {"j_set"}).size() == 1);

    // An image file that cannot be read, and a camera that does not answer its identification.
    tickOnly(rig.f(), 13);
    rig.choose((rig.folder / "hwupdate_1300_gone.bin").string());
    rig.f().Button4.userClick();
    EXPECT_EQ(rig.statuses.back().text, "load error");
    EXPECT_EQ(rig.statuses.back().colour, controls::kRed);
    EXPECT_EQ(resultOf(rig.f(), 13), "error");
    // A folder in the file's place is named as one, where the stream would stop at its first read.
    const std::string folder = (rig.folder / "hwupdate_1300_folder.bin").string();
    std::filesystem::create_directories(folder);
    rig.choose(folder);
    rig.f().Button4.userClick();
    EXPECT_EQ(rig.statuses.back().text, "Image file is a folder: " + folder);
    EXPECT_EQ(rig.statuses.back().colour, controls::kRed);
    EXPECT_EQ(resultOf(rig.f(), 13), "error");
    // An image of no bytes is refused before any camera is touched.
    rig.emu().clearRequests();
    const std::string empty = rig.write("hwupdate_1300_empty.bin", "");
    rig.choose(empty);
    rig.f().Button4.userClick();
    EXPECT_EQ(rig.statuses.back().text, "Error: Image file is empty: " + empty);
    EXPECT_EQ(rig.statuses.back().colour, controls::kRed);
    EXPECT_TRUE(rig.emu().requests().empty());
    rig.emu().setSilent(2, true);
    rig.statuses.clear();
    rig.choose(rig.write("hwupdate_1300.bin", "x"));
    rig.f().Button4.userClick();
    ASSERT_FALSE(rig.statuses.empty());
    EXPECT_EQ(rig.statuses.back().colour, controls::kRed);
    EXPECT_NE(rig.statuses.back().text.find("imeout"), std::string::npos) << rig.statuses.back().text;
    EXPECT_TRUE(rig.requests(2, {"j_set"}).empty());
    rig.emu().setSilent(2, false);

    // A start step that fails leaves the power warning up.
    tickOnly(rig.f(), 16);
    rig.choose(rig.write("hwupdate_1300.bin", "x"));
    rig.f().Button4.userClick();
    EXPECT_EQ(resultOf(rig.f(), 16), "error");
    EXPECT_EQ(rig.statuses.back().colour, controls::kRed);
    EXPECT_TRUE(rig.f().TntForm2.visible());
    EXPECT_EQ(rig.emu().upload(5), camsim::Bytes{'x'});
}

TEST_F(HardwareTest, QuadImageRegistersInTheirOrder)
{
    camsim::Config config;
    config.add(quickCamera(13, cmSXGA));
    CommandRig rig(config);
    rig.listAndTick({13});
    const std::string image = imageBytes(30'000, 9);
    rig.choose(rig.write("hwupdate_1300_quad.bin", image));
    rig.f().Button4.userClick();

    EXPECT_EQ(rig.statuses.back().text, "Success! New hardware version is 0/0");
    EXPECT_EQ(rig.emu().upload(0), camsim::Bytes(image.begin(), image.end()));
    EXPECT_EQ(rig.requests(0, {"setreg?page=2;reg=2", "setreg?page=3;reg=11", "setreg?page=3;reg=97;",
                               "setreg?page=3;reg=126;", "j_set"}),
              (std::vector<std::string>{"setreg?page=2;reg=26;val=0;", "setreg?page=2;reg=27;val=0;",
                                        "setreg?page=2;reg=28;val=0;", "setreg?page=3;reg=114;val=0;",
                                        "setreg?page=3;reg=115;val=0;", "setreg?page=3;reg=97;val=1;",
                                        "j_set", "setreg?page=3;reg=112;val=123;",
                                        "setreg?page=3;reg=126;val=144;", "setreg?page=3;reg=97;val=0;"}));
    // Register 119 is left alone by this upgrade.
    EXPECT_TRUE(rig.requests(0, {"setreg?page=3;reg=119;"}).empty());
}

// A camera away past the 540 seconds of the first wait, back for the second attempt: the countdown
// of the first wait, the retry and the success.
TEST_F(HardwareTest, FirstAttemptTimesOutSecondSucceedsWithTheCountdownOnTheWay)
{
    CommandRig rig(
        [] {
            camsim::Config config;
            auto away = awayCamera(10);
            away.proc = 7;
            away.net = 3;
            config.add(away);
            return config;
        }(),
        500);
    rig.listAndTick({10});

    std::uint32_t waitStart = 0;
    bool shifted = false;
    // The identification of the first wait that follows the back-off ending at 105 s takes ten
    // seconds to time out. Time moves on from the window's own thread, between the back-off's last
    // pump and that identification, so the shift does not hang on how fast the camera's thread runs.
    rig.form.pump.setHook([&] {
        if (waitStart != 0 && !shifted && rig.clock.tickCount() - waitStart == 105'000) {
            shifted = true;
            rig.clock.advance(10'000);
        }
    });
    rig.clock.advance(1000); // a start tick of 0 would read as "not yet"
    // Answered requests get a time-out that a loaded machine stays well inside; only while the
    // camera is away do the client's time-outs shrink, as every one of them then runs out.
    const auto timeouts = [&](unsigned ms) {
        rig.f().client.SetTimeout(ms);
        rig.f().client.SetTransferTimeout(ms);
    };
    bool retried = false;
    rig.clock.setSleepHook([&](std::uint32_t ms) {
        if (ms == 2000) {
            retried = true;
            rig.emu().setUpgrade(0, true, 0);
            timeouts(500);
        }
    });
    std::vector<bool> warning;
    rig.f().TntForm2.subscribe([&](controls::Control& w, controls::Change change) {
        if (change == controls::Change::Visible)
            warning.push_back(w.visible());
    });
    rig.f().StateLabel.subscribe([&](controls::Control& label, controls::Change change) {
        if (change == controls::Change::Text && utf8(label.text()) == kWaitStarts && waitStart == 0) {
            waitStart = rig.clock.tickCount();
            timeouts(20);
        }
    });

    const std::string image = imageBytes(20'000, 7);
    rig.choose(rig.write("hwupdate_1300.bin", image));
    rig.f().Button4.userClick();

    ASSERT_TRUE(retried);
    EXPECT_TRUE(shifted);
    EXPECT_TRUE(rig.shown("Error: First attempt failed. Retrying..."));
    EXPECT_EQ(rig.statuses.back().text, "Success! New hardware version is 7/3");
    EXPECT_EQ(rig.results(), std::vector<std::string>{"success"});
    EXPECT_EQ(rig.requests(0, {"j_set"}).size(), 2u);
    EXPECT_EQ(rig.emu().upload(0), camsim::Bytes(image.begin(), image.end()));
    EXPECT_EQ(warning, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(rig.f().ProgressBar.position(), 100);

    // The countdown of the first wait: at most every ten seconds, with the rows of its table.
    std::map<std::uint32_t, std::string> countdown;
    std::uint32_t previous = 0;
    for (const auto& s : rig.statuses) {
        if (s.text.rfind("Hardware update in progress. Time", 0) != 0)
            continue;
        if (s.tick - waitStart >= 540'000) // the second attempt's wait
            break;
        const std::uint32_t elapsed = (s.tick - waitStart) / 1000;
        EXPECT_TRUE(countdown.empty() || elapsed - previous >= 10) << elapsed;
        previous = elapsed;
        countdown.emplace(elapsed, s.text);
    }
    const std::map<std::uint32_t, std::string> rows = {
        {10, "Hardware update in progress. Time to completion is  9 min 20 sec"},
        {20, "Hardware update in progress. Time to completion is  9 min 10 sec"},
        {115, "Hardware update in progress. Time to completion is 7 min 35 sec"},
        {505, "Hardware update in progress. Time to completion is 1 min 5 sec"},
        {515, "Hardware update in progress. Time to completion is 55 sec"},
    };
    for (const auto& [elapsed, text] : rows) {
        ASSERT_TRUE(countdown.count(elapsed)) << elapsed;
        EXPECT_EQ(countdown[elapsed], text);
    }
    EXPECT_EQ(countdown.rbegin()->first, 535u);
}

TEST_F(HardwareTest, TwoFailedAttemptsEndTheCommand)
{
    CommandRig rig(failingThenQuick());
    rig.listAndTick({10, 20});

    rig.choose(rig.write("hwupdate_1300.bin", imageBytes(5000, 8)));
    std::vector<std::uint32_t> sleeps;
    rig.clock.setSleepHook([&](std::uint32_t ms) {
        if (ms != 100)
            sleeps.push_back(ms);
    });
    rig.f().Button4.userClick();

    ASSERT_EQ(rig.form.dialogs.errors.size(), 1u);
    EXPECT_EQ(utf8(rig.form.dialogs.errors[0].text), kBoxText);
    EXPECT_EQ(rig.form.dialogs.errors[0].title, rig.f().text());
    EXPECT_EQ(rig.statuses.back().text, "Error: corrupted file");
    EXPECT_EQ(resultOf(rig.f(), 10), "error");
    EXPECT_EQ(sleeps, std::vector<std::uint32_t>{2000});
    EXPECT_EQ(rig.requests(0, {"j_set"}).size(), 2u);
    EXPECT_TRUE(rig.requests(1, {"j_set"}).empty());
    EXPECT_EQ(rig.f().transferActive, 0);
    EXPECT_TRUE(rig.f().TntButton3.enabled());
}

// While the first wait pumps, the operator clicks the row of a camera that is not ticked: the click
// ticks that row and writes its address into the octet fields, as a click does. The second attempt
// still identifies, uploads to and starts the camera that the command picked, and that camera's own
// answer makes its result.
TEST_F(HardwareTest, AClickOnAnotherRowDuringTheWaitLeavesTheRetryOnThePickedCamera)
{
    camsim::Config config;
    config.add(quickCamera(10, cmSXGA));
    auto picked = quickCamera(20, cmSXGA);
    picked.upgradeSucceeds = false; // the first attempt ends with the success bit clear
    picked.upgradeProc = 45;
    picked.upgradeNet = 12;
    config.add(picked);
    CommandRig rig(config);
    rig.listAndTick({10, 20});
    tickOnly(rig.f(), 20);
    rig.emu().clearRequests();

    rig.clickRowAtPump(10, [&] { return rig.form.status() == kWaitStarts; });
    rig.clock.setSleepHook([&](std::uint32_t ms) {
        if (ms == 2000) // the pause before the second attempt
            rig.emu().setUpgrade(1, true, 0);
    });
    rig.choose(rig.write("hwupdate_1300.bin", imageBytes(5000, 12)));
    rig.f().Button4.userClick();

    ASSERT_EQ(rig.rowClicks, 1);
    EXPECT_TRUE(rig.shown("Error: First attempt failed. Retrying..."));
    EXPECT_TRUE(rig.emu().requests(0).empty());
    EXPECT_EQ(rig.requests(1, {"j_set", "setreg?page=3;reg=126;"}),
              (std::vector<std::string>{"j_set", "setreg?page=3;reg=126;val=144;", "j_set",
                                        "setreg?page=3;reg=126;val=144;"}));
    EXPECT_EQ(rig.statuses.back().text, "Success! New hardware version is 45/12");
    EXPECT_EQ(rig.results(), (std::vector<std::string>{"", "success"}));
    EXPECT_TRUE(rig.form.dialogs.errors.empty());
}

// The camera comes back from its update with new logic versions: its row shows them, beside the firmware
// version, which the update leaves as it was.
TEST_F(HardwareTest, TheRowShowsTheVersionsThatTheCameraComesBackWith)
{
    camsim::Config config;
    auto camera = quickCamera(10, cmSXGA);
    camera.proc = 7;
    camera.net = 3;
    camera.upgradeProc = 45;
    camera.upgradeNet = 12;
    config.add(camera);
    CommandRig rig(config);
    rig.listAndTick({10});
    const auto cells = [&] { return rowOf(rig.f(), 10).subItems(); };
    ASSERT_EQ(utf8(cells()[3]), "7");
    ASSERT_EQ(utf8(cells()[4]), "3");
    const std::string firmware = utf8(cells()[2]);

    rig.choose(rig.write("hwupdate_1300.bin", imageBytes(5000, 21)));
    rig.f().Button4.userClick();

    EXPECT_EQ(rig.statuses.back().text, "Success! New hardware version is 45/12");
    EXPECT_EQ(utf8(cells()[2]), firmware);
    EXPECT_EQ(utf8(cells()[3]), "45");
    EXPECT_EQ(utf8(cells()[4]), "12");
    EXPECT_EQ(utf8(cells()[5]), "success");
}

// The second attempt reads the file anew; emptied in the meantime, it is not sent and no update is
// started on it.
TEST_F(HardwareTest, AnImageEmptiedBeforeTheSecondAttemptIsNotSent)
{
    CommandRig rig(failingThenQuick());
    rig.listAndTick({10, 20});

    const std::string path = rig.write("hwupdate_1300.bin", imageBytes(5000, 9));
    rig.choose(path);
    rig.clock.setSleepHook([&](std::uint32_t ms) {
        if (ms == 2000) // the pause before the second attempt
            rig.write("hwupdate_1300.bin", "");
    });
    rig.f().Button4.userClick();

    EXPECT_TRUE(rig.shown("Error: First attempt failed. Retrying..."));
    EXPECT_TRUE(rig.shown("Image file is empty: " + path));
    EXPECT_EQ(rig.requests(0, {"j_set", "setreg?page=3;reg=112;"}),
              (std::vector<std::string>{"j_set", "setreg?page=3;reg=112;val=123;"}));
    EXPECT_TRUE(rig.form.dialogs.errors.empty());
    // The command goes on with the next camera, whose read finds the file empty too.
    EXPECT_EQ(rig.results(), (std::vector<std::string>{"error", "error"}));
    EXPECT_TRUE(rig.requests(1, {"j_set"}).empty());
    EXPECT_EQ(rig.f().transferActive, 0);
}

TEST_F(HardwareTest, CloseRequestDuringTheWaitEndsItWithoutRetry)
{
    camsim::Config config;
    config.add(awayCamera(10));
    config.add(quickCamera(20, cmSXGA));
    CommandRig rig(config);
    rig.listAndTick({10, 20});

    rig.form.dialogs.answers.push_back(true);
    bool asked = false;
    rig.form.pump.setHook([&] {
        if (!asked && utf8(rig.f().StateLabel.text()) == kWaitStarts) {
            asked = true;
            rig.f().RequestClose();
        }
    });
    rig.choose(rig.write("hwupdate_1300.bin", imageBytes(3000, 6)));
    const std::uint64_t before = rig.clock.totalSlept();
    rig.f().Button4.userClick();

    EXPECT_TRUE(rig.f().CancelRequested());
    EXPECT_EQ(rig.clock.totalSlept() - before, 100u);
    EXPECT_FALSE(rig.shown("Error: First attempt failed. Retrying..."));
    EXPECT_TRUE(rig.form.dialogs.errors.empty());
    EXPECT_FALSE(rig.f().TntForm2.visible());
    EXPECT_EQ(rig.requests(0, {"j_set"}).size(), 1u);
    // The loop goes on, but the next camera's attempts do not start.
    EXPECT_TRUE(rig.requests(1, {"j_set"}).empty());
    EXPECT_EQ(rig.results(), (std::vector<std::string>{"", ""}));
}

} // namespace
