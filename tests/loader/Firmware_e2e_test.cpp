// The firmware upgrade end to end against emulated cameras, its waits on a virtual clock.
#include "support/CommandRig.h"

#include <algorithm>

using namespace tamvik::test;

namespace {

struct FirmwareTest : ::testing::Test {
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }
};

camsim::Config oneCamera(const camsim::CameraConfig& camera)
{
    camsim::Config config;
    config.add(camera);
    return config;
}

TEST_F(FirmwareTest, ThreeCamerasTheSecondRefusedGetTheRawImageByteForByte)
{
    camsim::Config config;
    config.add(quickCamera(10, cmSXGA));
    auto old = quickCamera(20, cmSXGA);
    old.firmware = 65140; // below the microblaze versions
    config.add(old);
    config.add(quickCamera(30, cmUXGA));
    CommandRig rig(config);
    rig.listAndTick({30, 10, 20});

    const std::string image = imageBytes(250'000, 1); // above the buffer's first reserve
    rig.choose(rig.write("fwupdate_main.mb", image));
    std::vector<int> uploadProgress;
    rig.form.pump.setHook([&] {
        if (utf8(rig.f().StateLabel.text()) == "Firmware upgrade in progress." && rig.f().transferActive)
            uploadProgress.push_back(rig.f().ProgressBar.position());
    });
    rig.f().Button1.userClick();

    EXPECT_EQ(rig.results(), (std::vector<std::string>{"success", "error", "success"}));
    EXPECT_EQ(rig.labels, (std::vector<std::string>{"camera 1 of 3", "camera 2 of 3", "camera 3 of 3"}));
    EXPECT_TRUE(
        rig.shown("[UpgradeFirmware] GException Trying to update non microblaze camera with microblaze "
                  "firmware?, tracker 0x0000"));
    EXPECT_EQ(rig.emu().upload(0), bytesOf(image));
    EXPECT_TRUE(rig.emu().upload(1).empty());
    EXPECT_EQ(rig.emu().upload(2), bytesOf(image));
    EXPECT_EQ(rig.f().ProgressBar.position(), 100);
    EXPECT_EQ(rig.statuses.back().text, "Firmware upgrade successful");
    EXPECT_TRUE(rig.f().TntButton3.enabled());

    // Progress once per block on both uploads, rising to 100 each time.
    const std::size_t blocks = image.size() / 1450 + 1;
    ASSERT_EQ(uploadProgress.size(), 2 * blocks);
    for (std::size_t upload = 0; upload < 2; ++upload) {
        const auto first = uploadProgress.begin() + static_cast<long>(upload * blocks);
        EXPECT_TRUE(std::is_sorted(first, first + static_cast<long>(blocks)));
        EXPECT_EQ(*(first + static_cast<long>(blocks) - 1), 100);
    }

    // The registers of the update, in their order, around the upload.
    const std::vector<std::string> upgradeRequests = {"setreg?page=3;reg=119;", "setreg?page=2;reg=2",
                                                      "j_set", "setreg?page=3;reg=112;",
                                                      "setreg?page=3;reg=126;"};
    EXPECT_EQ(rig.requests(0, upgradeRequests),
              (std::vector<std::string>{"setreg?page=3;reg=119;val=0;", "setreg?page=2;reg=26;val=0;",
                                        "setreg?page=2;reg=27;val=0;", "setreg?page=2;reg=28;val=0;", "j_set",
                                        "setreg?page=3;reg=112;val=123;", "setreg?page=3;reg=126;val=160;"}));
    // The refused camera got no further than the identification and register 119.
    EXPECT_EQ(rig.requests(1, upgradeRequests), std::vector<std::string>{"setreg?page=3;reg=119;val=0;"});
}

TEST_F(FirmwareTest, HexImageTokensReachTheCameraAsBytes)
{
    camsim::Config config;
    config.add(quickCamera(10, cmSXGA));
    config.add(quickCamera(20, cmUXGA));
    CommandRig rig(config);
    rig.listAndTick({10, 20});

    // The model code 1300 in the name suits the first camera only.
    rig.choose(rig.write("fwupdate_1300.txt", "0A\n1ff\n0x20\n"));
    rig.f().Button1.userClick();

    EXPECT_EQ(rig.emu().upload(0), (camsim::Bytes{0x0A, 0xFF, 0x20}));
    EXPECT_TRUE(rig.emu().upload(1).empty());
    EXPECT_EQ(rig.results(), (std::vector<std::string>{"success", "error"}));
    EXPECT_TRUE(
        rig.shown("[UpgradeFirmware] GException File incompatible with selected camera., tracker 0x0000"));
}

TEST_F(FirmwareTest, ACameraThatNeverComesBackIsInUnknownStateAfterSixtySeconds)
{
    CommandRig rig(oneCamera(awayCamera(10)));
    rig.listAndTick({10});

    rig.choose(rig.write("fwupdate.mb", imageBytes(3000, 2)));
    // Once the camera is away every request runs out of time: only then a short time-out.
    std::uint32_t waitStart = 0;
    std::vector<std::pair<std::uint32_t, int>> progress; // virtual ms into the wait, bar position
    rig.form.pump.setHook([&] {
        if (utf8(rig.f().StateLabel.text()) != "Verifying firmware upgrade.")
            return;
        if (progress.empty()) {
            waitStart = rig.clock.tickCount() - 500;
            rig.f().client.SetTimeout(30);
            rig.f().client.SetTransferTimeout(30);
        }
        progress.emplace_back(rig.clock.tickCount() - waitStart, rig.f().ProgressBar.position());
    });
    rig.f().Button1.userClick();

    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::find(progress.begin(), progress.end(), std::make_pair(59000u, 98)) != progress.end());
    EXPECT_EQ(progress.back().first, 60000u);
    EXPECT_EQ(rig.statuses.back().text, "Error: Camera in unknown state");
    EXPECT_EQ(rig.statuses.back().colour, controls::kRed);
    EXPECT_EQ(rig.results(), std::vector<std::string>{"error"});
}

TEST_F(FirmwareTest, ResultBitClearIsUnknownStateAtTheFirstIdentification)
{
    auto failing = quickCamera(10, cmSXGA);
    failing.upgradeSucceeds = false;
    CommandRig rig(oneCamera(failing));
    rig.listAndTick({10});

    rig.choose(rig.write("fwupdate.mb", imageBytes(2000, 3)));
    const std::uint64_t before = rig.clock.totalSlept();
    rig.f().Button1.userClick();

    // Eleven turns of 500 ms, then the identification that reads the bit.
    EXPECT_EQ(rig.clock.totalSlept() - before, 5500u);
    EXPECT_EQ(rig.statuses.back().text, "Error: Camera in unknown state");
    EXPECT_EQ(rig.results(), std::vector<std::string>{"error"});
}

TEST_F(FirmwareTest, CloseRequestDuringTheVerificationEndsTheWait)
{
    CommandRig rig(oneCamera(awayCamera(10)));
    rig.listAndTick({10});

    rig.choose(rig.write("fwupdate.mb", imageBytes(1000, 4)));
    rig.form.dialogs.answers.push_back(true);
    bool asked = false;
    rig.form.pump.setHook([&] {
        if (!asked && utf8(rig.f().StateLabel.text()) == "Verifying firmware upgrade.") {
            asked = true;
            rig.f().RequestClose();
        }
    });
    const std::uint64_t before = rig.clock.totalSlept();
    rig.f().Button1.userClick();

    EXPECT_EQ(rig.form.dialogs.questions.size(), 1u);
    EXPECT_TRUE(rig.f().CancelRequested());
    EXPECT_EQ(rig.clock.totalSlept() - before, 500u);
    EXPECT_EQ(rig.statuses.back().text, "Error: Camera in unknown state");
}

// The operator clicks the row of a camera that is not ticked while the upload or the verification
// pumps: the click ticks that row and writes its address into the octet fields, as a click does. The
// start, the verification and the result stay with the camera that the command picked.
TEST_F(FirmwareTest, AClickOnAnotherRowLeavesTheUpgradeOnThePickedCamera)
{
    // The status line at the pump that clicks.
    for (const std::string during : {"Firmware upgrade in progress.", "Verifying firmware upgrade."}) {
        SCOPED_TRACE(during);
        camsim::Config config;
        config.add(quickCamera(10, cmSXGA));
        auto picked = quickCamera(20, cmSXGA);
        picked.upgradeFirmware = 65300;
        config.add(picked);
        CommandRig rig(config);
        rig.listAndTick({10, 20});
        tickOnly(rig.f(), 20);
        // Its success bit clear: a verification that read this camera would fail.
        rig.emu().setReg(0, 3, 119, 0);
        rig.emu().clearRequests();

        rig.clickRowAtPump(10, [&] { return rig.form.status() == during; });
        rig.choose(rig.write("fwupdate_main.mb", imageBytes(20'000, 13)));
        rig.f().Button1.userClick();

        ASSERT_EQ(rig.rowClicks, 1);
        EXPECT_TRUE(rig.emu().requests(0).empty());
        EXPECT_EQ(rig.requests(1, {"j_set", "setreg?page=3;reg=112;", "setreg?page=3;reg=126;"}),
                  (std::vector<std::string>{"j_set", "setreg?page=3;reg=112;val=123;",
                                            "setreg?page=3;reg=126;val=160;"}));
        EXPECT_EQ(rig.statuses.back().text, "Firmware upgrade successful");
        EXPECT_EQ(rig.results(), (std::vector<std::string>{"", "success"}));
        // The row shows the version that the verification read from the picked camera.
        EXPECT_EQ(utf8(rowOf(rig.f(), 20).subItems()[2]), "65300");
    }
}

// Each row of the failure table: what the operator sees, and where the command stops.
TEST_F(FirmwareTest, FailureMessagesCarryTheirStepOrTracker)
{
    camsim::Config config;
    config.add(quickCamera(10, cmSXGA));
    auto multi = quickCamera(20, cmMULTI);
    config.add(multi);
    auto refusing = quickCamera(30, cmSXGA);
    camsim::FaultRule refuseUpload;
    refuseUpload.match = "j_set";
    refuseUpload.errorCode = 2;
    auto noStart = quickCamera(40, cmSXGA);
    auto no126 = quickCamera(50, cmSXGA);
    refusing.faults = {refuseUpload};
    noStart.faults = {silentRule("setreg?page=3;reg=112;")};
    no126.faults = {silentRule("setreg?page=3;reg=126;")};
    config.add(refusing);
    config.add(noStart);
    config.add(no126);
    CommandRig rig(config);
    rig.listAndTick({10, 20, 30, 40, 50});

    const std::string raw = rig.write("fwupdate.mb", imageBytes(5000, 5));
    struct Case {
        std::string path; // empty: the dialog is cancelled
        std::string shown;
    };
    const std::string missingRaw = (rig.folder / "fwupdate_gone.mb").string();
    const std::string missingHex = (rig.folder / "fwupdate_gone.txt").string();
    const std::string emptyHex = rig.write("fwupdate_1300_empty.txt", " \n\n\t\n");
    const std::string emptyRaw = rig.write("fwupdate_empty.mb", "");
    // A folder in the file's place: the hex reader cannot open it as a file, the raw reader names it
    // as a folder (the stream alone would stop at its first read with a text that names nothing).
    const std::string folderHex = (rig.folder / "fwupdate_1300_folder.txt").string();
    const std::string folderRaw = (rig.folder / "fwupdate_folder.mb").string();
    std::filesystem::create_directories(folderHex);
    std::filesystem::create_directories(folderRaw);
    const Case commandCases[] = {
        {"", "Error: <B1> Exception canceled, id=0010"},
        {rig.write("update.mb", "x"), "Error: <B1> Exception Incorrect file, id=0010"},
        {missingRaw, "Error: <B1> exception load error, id=0010"},
        {missingHex, "Error: <B1> Exception Can't open file: " + missingHex + ", id=0010"},
        {rig.write("fwupdate_1300.txt", "0A\nzz\n"),
         "Error: <B1> Exception Error reading file at line: 2, id=0010"},
        // An image of no bytes would be sent as one empty block and the update started on it.
        {emptyHex, "Error: <B1> Exception Image file is empty: " + emptyHex + ", id=0010"},
        {emptyRaw, "Error: <B1> Exception Image file is empty: " + emptyRaw + ", id=0010"},
        {folderHex, "Error: <B1> Exception Can't open file: " + folderHex + ", id=0010"},
        {folderRaw, "Error: <B1> Exception Image file is a folder: " + folderRaw + ", id=0010"},
    };
    // Each of these ends the command before any camera is touched.
    rig.emu().clearRequests();
    for (const Case& c : commandCases) {
        if (c.path.empty())
            rig.form.dialogs.files.push_back(std::nullopt);
        else
            rig.choose(c.path);
        rig.f().Button1.userClick();
        EXPECT_EQ(rig.statuses.back().text, c.shown);
        EXPECT_TRUE(rig.f().TntButton3.enabled());
        EXPECT_TRUE(rig.emu().requests().empty()) << c.shown;
    }

    // The typed address: an octet field that is no number ends the command before any camera.
    rig.f().Edit3.setText(u"");
    rig.choose(raw);
    rig.f().Button1.userClick();
    EXPECT_EQ(rig.statuses.back().text.substr(0, 19), "Error: <B1> Excepti");
    EXPECT_EQ(rig.statuses.back().text.substr(rig.statuses.back().text.size() - 9), ", id=0020");

    // Per camera: the multi-sensor check, an upload the camera refuses, a start register that
    // times out, and a write of register 126 that fails unseen before the verification.
    rig.f().WriteIpOctets({10, 98, 0, 10});
    rig.statuses.clear();
    rig.choose(raw);
    rig.f().Button1.userClick();
    EXPECT_EQ(rig.results(), (std::vector<std::string>{"success", "error", "error", "error", "error"}));
    const auto texts = rig.statusTexts();
    const auto has = [&](const std::string& head, const std::string& tail) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.rfind(head, 0) == 0 && t.size() >= tail.size() &&
                   t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    EXPECT_TRUE(
        has("[UpgradeFirmware] GException Need panoramic firmware for this camera., tracker 0x0000", ""));
    EXPECT_TRUE(has("[UpgradeFirmware] GException ", ", tracker 0x0110"));
    EXPECT_TRUE(has("[UpgradeFirmware] GException ", ", tracker 0x0300"));
    EXPECT_EQ(utf8(rig.f().Label1.text()), "GException captured in UpgradeFirmware()");
    EXPECT_EQ(rig.statuses.back().text, "Error: Camera in unknown state");
    EXPECT_FALSE(rig.f().Label1.visible());
}

} // namespace
