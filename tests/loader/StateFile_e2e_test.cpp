// Register state files end to end: a full save of an emulated camera, its load into another one, each
// camera saved and loaded through its own protocol whichever camera was identified last, the reader's
// refusals seen from the Load command, the single-camera rule and the register map dump.
#include "support/CommandRig.h"
#include "support/Files.h"

#include "UniqueFd.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <sstream>

using namespace tamvik::test;

namespace {

struct Page {
    unsigned page, first, last;
};
constexpr Page kPages[] = {{0, 0, 31},  {1, 0, 31},  {2, 0, 31}, {3, 0, 255},
                           {4, 0, 255}, {5, 0, 255}, {6, 0, 255}};

std::uint16_t pattern(unsigned page, unsigned reg, unsigned seed)
{
    return static_cast<std::uint16_t>(1 + ((page * 256 + reg) * 37 + seed * 1009) % 65535);
}

// Every register of the saved pages of one camera of the rig, a pattern of its seed.
void fillCamera(CommandRig& rig, std::size_t camera, unsigned seed)
{
    for (const Page& p : kPages)
        for (unsigned reg = p.first; reg <= p.last; ++reg)
            rig.emu().setReg(camera, p.page, reg, pattern(p.page, reg, seed));
}

// The same for the rig's first two cameras, patterns of their own seeds.
void fillRegisters(CommandRig& rig, unsigned firstSeed, unsigned secondSeed)
{
    fillCamera(rig, 0, firstSeed);
    fillCamera(rig, 1, secondSeed);
}

// The text of a full save of a camera, from the registers the emulator holds now.
std::string savedText(CommandRig& rig, std::size_t camera)
{
    std::string text;
    for (const Page& p : kPages)
        for (unsigned reg = p.first; reg <= p.last; ++reg)
            text += std::to_string(p.page) + ", " + std::to_string(reg) + ", " +
                    std::to_string(rig.emu().reg(camera, p.page, reg)) + "\n";
    return text;
}

std::size_t lineCount(const std::filesystem::path& file)
{
    const std::string text = readFile(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Loads the file into the ticked camera, the request log cleared first; the load completes.
void load(CommandRig& rig, const std::filesystem::path& file)
{
    rig.emu().clearRequests();
    rig.choose(file.string());
    rig.f().LoadState();
    EXPECT_EQ(rig.statuses.back().text, "completed");
}

// 112, 113 and 126 are never loaded; 127 selects the page, so loading it only selects a page for the
// next write.
bool loadedAsItIs(unsigned reg)
{
    return reg != 112 && reg != 113 && reg != 126 && reg != 127;
}

// Runs the commands with the current folder in the rig's folder, where saves put their files.
struct StateTest : ::testing::Test {
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }
    void TearDown() override
    {
        if (!saved.empty())
            std::filesystem::current_path(saved);
    }
    void enter(const std::filesystem::path& folder)
    {
        saved = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    std::filesystem::path saved;
};

camsim::Config twoCameras()
{
    camsim::Config config;
    config.add(quickCamera(10, cmSXGA));
    config.add(quickCamera(20, cmUXGA));
    return config;
}

TEST_F(StateTest, FullSaveThenLoadIntoAnotherCamera)
{
    CommandRig rig(twoCameras());
    rig.listAndTick({10, 20});
    fillRegisters(rig, 1, 2);
    enter(rig.folder);

    // Save the first camera alone, at a known local time.
    tickOnly(rig.f(), 10);
    rig.clock.setLocalTime({2026, 3, 7, 9, 5, 4, 7});
    std::vector<int> progress;
    rig.form.pump.setHook([&] { progress.push_back(rig.f().ProgressBar.position()); });
    rig.f().SaveState();

    EXPECT_EQ(rig.statuses.back().text, "completed");
    const auto file = rig.folder / "10.98.0.10#2026-03-07@09-05.04.007.dat";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string expected = savedText(rig, 0);
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1120);
    EXPECT_EQ(rig.f().registerMap.size(), 7u);
    EXPECT_EQ(rig.f().registerMap[3][200], rig.emu().reg(0, 3, 200));
    // Progress every 16 registers, rounded, then exactly 100.
    ASSERT_EQ(progress.size(), 1120u / 16);
    EXPECT_EQ(progress[0], 1);
    EXPECT_EQ(progress[1], 3);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(rig.f().ProgressBar.position(), 100);

    // Load the file into the second camera.
    tickOnly(rig.f(), 20);
    load(rig, file);
    for (const Page& p : kPages)
        for (unsigned reg = p.first; reg <= p.last; ++reg) {
            EXPECT_EQ(rig.emu().reg(1, p.page, reg),
                      loadedAsItIs(reg) ? rig.emu().reg(0, p.page, reg) : pattern(p.page, reg, 2))
                << p.page << "/" << reg;
        }
    EXPECT_TRUE(rig.requests(0, {"setreg?"}).empty());
    EXPECT_EQ(rig.requests(1, {"setreg?"}).size(), 1120u - 4 * 4);

    // Two saves a second apart give two files.
    tickOnly(rig.f(), 10);
    rig.clock.advance(1000);
    rig.f().SaveState();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(rig.folder))
        files += entry.path().extension() == ".dat";
    EXPECT_EQ(files, 2u);
}

// What the requests that a camera received since the log was cleared say of the link they came over:
// the protocols whose names they used ("newer", "older" or both) and the block sizes they asked for,
// for instance "older 1450".
std::string linkUsed(CommandRig& rig, std::size_t camera)
{
    bool newer = false;
    bool older = false;
    std::set<unsigned> sizes;
    for (const auto& r : rig.emu().requests(camera)) {
        newer = newer || r.fileName.rfind("getreg?", 0) == 0 || r.fileName.rfind("setreg?", 0) == 0;
        older = older || r.fileName.rfind("reg_", 0) == 0;
        sizes.insert(r.blockSize);
    }
    std::string text = newer && older ? "newer+older" : newer ? "newer" : older ? "older" : "none";
    for (const unsigned size : sizes)
        text += " " + std::to_string(size);
    return text;
}

// The only file in the folder whose name begins with the camera's address and "#"; fails the test
// when there is none or more than one.
std::filesystem::path onlyFileOf(const std::filesystem::path& folder, std::uint8_t host)
{
    const std::string prefix = "10.98.0." + std::to_string(host) + "#";
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u) << prefix;
    return found.empty() ? std::filesystem::path() : found.front();
}

// The operator ticks one camera's check box, every other one unticked: the click writes the camera's
// address into the IP fields.
void tickAlone(CommandRig& rig, std::uint8_t host)
{
    rig.f().UncheckAllCameras();
    rig.f().TntListView1.userToggleCheck(rowOf(rig.f(), host));
}

// A camera on the newer protocol (model 2045, blocks of 2904 bytes) and one on the older, as in the
// demo's lab; Find Cameras identifies them in MAC order, so the one of the higher address last.
camsim::Config newerAndOlder(std::uint8_t newerHost, std::uint8_t olderHost)
{
    camsim::Config config;
    auto newer = quickCamera(newerHost, cmQXGA_H264);
    newer.blockSize = 2904;
    config.add(newer);
    auto older = quickCamera(olderHost, cmSXGA);
    older.protocol = camsim::Protocol::Older;
    config.add(older);
    return config;
}
constexpr std::size_t kNewer = 0;
constexpr std::size_t kOlder = 1;

// A newer camera that does not take the older protocol's names refuses them with an error packet.
camsim::FaultRule refuseOlderNames()
{
    camsim::FaultRule rule;
    rule.match = "reg_";
    rule.errorCode = 4;
    return rule;
}

// A hardware upgrade that the newer camera refuses after its identification: the client's link is then
// the newer camera's.
void identifyTheNewerLast(CommandRig& rig, std::uint8_t newerHost)
{
    tickAlone(rig, newerHost);
    rig.choose(rig.write("hwupdate_1300.bin", imageBytes(4000, 1)));
    rig.f().Button4Click();
    ASSERT_EQ(rig.statuses.back().text, "File incompatible with selected camera.");
}

// The older camera's save and load, with the client's link left on the newer protocol by the refused
// hardware upgrade of the newer camera: each goes through the older protocol's names alone, the save
// writes the whole file, the load writes it back, and the newer camera gets nothing.
TEST_F(StateTest, AnOlderCameraIsSavedAndLoadedWhileTheLinkIsOnTheNewerProtocol)
{
    CommandRig rig(newerAndOlder(11, 15));
    enter(rig.folder);
    rig.f().TntButton4Click();
    ASSERT_EQ(rig.f().cameras.size(), 2u);
    identifyTheNewerLast(rig, 11);

    // The newer camera keeps its power-on registers, so that it is identified the same each time.
    fillCamera(rig, kOlder, 2);
    tickAlone(rig, 15);
    rig.emu().clearRequests();
    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "completed");
    const auto file = onlyFileOf(rig.folder, 15);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(readFile(file), savedText(rig, kOlder));
    EXPECT_EQ(lineCount(file), 1120u);
    EXPECT_EQ(linkUsed(rig, kOlder), "older 1450");
    EXPECT_TRUE(rig.emu().requests(kNewer).empty());

    // The camera's registers change; the file puts them back.
    identifyTheNewerLast(rig, 11);
    fillCamera(rig, kOlder, 4);
    tickAlone(rig, 15);
    load(rig, file);
    for (const Page& p : kPages)
        for (unsigned reg = p.first; reg <= p.last; ++reg)
            if (loadedAsItIs(reg)) {
                EXPECT_EQ(rig.emu().reg(kOlder, p.page, reg), pattern(p.page, reg, 2))
                    << p.page << "/" << reg;
            }
    EXPECT_EQ(linkUsed(rig, kOlder), "older 1450");
    EXPECT_TRUE(rig.emu().requests(kNewer).empty());
}

// One save of both cameras, listed by Find Cameras, so that the link is that of the second in MAC
// order when the first one's turn comes. Each file is whole, and each camera's requests use its own
// protocol's names and block size. The newer camera refuses the older protocol's names, as a newer
// camera may.
struct MacOrderCase {
    const char* name;
    std::uint8_t newerHost, olderHost;
};
void PrintTo(const MacOrderCase& c, std::ostream* out)
{
    *out << c.name;
}
struct StateMacOrderTest : StateTest, ::testing::WithParamInterface<MacOrderCase> {};

TEST_P(StateMacOrderTest, SavesEachCameraThroughItsOwnLink)
{
    const MacOrderCase c = GetParam();
    camsim::Config config = newerAndOlder(c.newerHost, c.olderHost);
    config.cameras[kNewer].faults = {refuseOlderNames()};
    CommandRig rig(config);
    enter(rig.folder);
    rig.f().TntButton4Click();
    ASSERT_EQ(rig.f().cameras.size(), 2u);
    for (const auto& row : rig.f().TntListView1.items())
        rig.f().TntListView1.userToggleCheck(*row);
    fillRegisters(rig, 5, 6);
    rig.emu().clearRequests();
    rig.labels.clear();

    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "completed");
    EXPECT_EQ(rig.labels, (std::vector<std::string>{"camera 1 of 2", "camera 2 of 2"}));
    for (const auto& [host, camera] : {std::pair{c.newerHost, kNewer}, std::pair{c.olderHost, kOlder}}) {
        const auto file = onlyFileOf(rig.folder, host);
        ASSERT_FALSE(file.empty()) << int{host};
        EXPECT_EQ(readFile(file), savedText(rig, camera)) << file;
        EXPECT_EQ(lineCount(file), 1120u) << file;
    }
    EXPECT_EQ(linkUsed(rig, kNewer), "newer 2904");
    EXPECT_EQ(linkUsed(rig, kOlder), "older 1450");
}

INSTANTIATE_TEST_SUITE_P(BothMacOrders, StateMacOrderTest,
                         ::testing::Values(MacOrderCase{"OlderFirst", 20, 10},
                                           MacOrderCase{"NewerFirst", 10, 20}),
                         [](const ::testing::TestParamInfo<MacOrderCase>& tested) {
                             return tested.param.name;
                         });

// Each camera's file is the same after an identification of the other camera as after one of its own.
// The registers stay at the emulator's power-on values, among them register 127 of pages 3 to 6,
// which only a page selection of the older protocol writes.
TEST_F(StateTest, ACamerasFileIsTheSameWhicheverCameraWasIdentifiedLast)
{
    CommandRig rig(newerAndOlder(10, 20));
    enter(rig.folder);
    const auto saveOnly = [&](std::uint8_t host) {
        tickAlone(rig, host);
        rig.clock.advance(1);
        rig.f().SaveState();
        EXPECT_EQ(rig.statuses.back().text, "completed") << int{host};
    };
    const auto filesOf = [&](std::uint8_t host) {
        std::vector<std::string> texts;
        for (const auto& entry : std::filesystem::directory_iterator(rig.folder))
            if (entry.path().filename().string().rfind("10.98.0." + std::to_string(host) + "#", 0) == 0)
                texts.push_back(readFile(entry.path()));
        return texts;
    };

    // The newer camera, added by its address after the older one, then after Find Cameras.
    rig.listAndTick({20, 10});
    saveOnly(10);
    rig.f().TntButton4Click();
    saveOnly(10);
    // The older camera, after Find Cameras, then after the newer camera's identification.
    saveOnly(20);
    identifyTheNewerLast(rig, 10);
    saveOnly(20);

    for (const auto& [host, camera] : {std::pair<std::uint8_t, std::size_t>{10, kNewer}, {20, kOlder}}) {
        const std::vector<std::string> texts = filesOf(host);
        ASSERT_EQ(texts.size(), 2u) << int{host};
        EXPECT_EQ(texts[0], texts[1]) << int{host};
        EXPECT_EQ(texts[0], savedText(rig, camera)) << int{host};
    }
}

// An older-protocol camera that comes up on the newer protocol and refuses the older names: after its
// upgrade (its new firmware, or its new logic, speaks it), the identification that verifies the upgrade
// finds the new link; when the camera was upgraded elsewhere, the identification of an upgrade whose
// file it refuses finds it. The state commands that follow use that link, also after an identification
// of the newer camera, whose blocks are larger, has left the client on that camera's link.
struct UpgradeCase {
    const char* name;
    const char* file;
    void (TTntForm1::*command)();
    const char* text;       // the file's hexadecimal text, or null for 4000 bytes of a pattern
    const char* shown;      // the upgrade's last status text
    bool upgradedElsewhere; // on the newer protocol before the command, which refuses the file
};
void PrintTo(const UpgradeCase& c, std::ostream* out)
{
    *out << c.name;
}
struct StateAfterUpgradeTest : StateTest, ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(StateAfterUpgradeTest, UsesTheLinkThatTheUpgradesIdentificationFound)
{
    const UpgradeCase c = GetParam();
    CommandRig rig(newerAndOlder(10, 20));
    enter(rig.folder);
    rig.f().TntButton4Click();
    ASSERT_EQ(rig.f().cameras.size(), 2u);
    tickAlone(rig, 20);
    const auto comeUpNewer = [&] {
        rig.emu().setProtocol(kOlder, camsim::Protocol::Newer);
        rig.emu().addFault(kOlder, refuseOlderNames());
    };
    if (c.upgradedElsewhere) {
        comeUpNewer();
    } else {
        // Once the write of register 126 has started the update, the camera comes back with the new
        // link.
        const auto started = [&] {
            for (const auto& r : rig.emu().requests(kOlder))
                if (r.fileName == "reg_set" && r.data.size() == 3 && r.data[0] == 126)
                    return true;
            return false;
        };
        rig.atPump(comeUpNewer, started);
    }
    rig.choose(rig.write(c.file, c.text != nullptr ? c.text : imageBytes(4000, 3)));
    (rig.f().*c.command)();
    ASSERT_EQ(rig.statuses.back().text, c.shown);
    // An identification of the newer camera leaves the client on that camera's link.
    identifyTheNewerLast(rig, 10);

    tickAlone(rig, 20);
    rig.emu().clearRequests();
    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "completed");
    EXPECT_EQ(linkUsed(rig, kOlder), "newer 1450");
    const auto file = onlyFileOf(rig.folder, 20);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(readFile(file), savedText(rig, kOlder));

    load(rig, file);
    EXPECT_EQ(linkUsed(rig, kOlder), "newer 1450");
}

INSTANTIATE_TEST_SUITE_P(
    Upgrades, StateAfterUpgradeTest,
    ::testing::Values(UpgradeCase{"Firmware", "fwupdate.mb", &TTntForm1::Button1Click, nullptr,
                                  "Firmware upgrade successful", false},
                      UpgradeCase{"Hardware", "hwupdate_1300.bin", &TTntForm1::Button4Click, nullptr,
                                  "Success! New hardware version is 0/0", false},
                      UpgradeCase{"RefusedFirmware", "fwupdate_none.txt", &TTntForm1::Button1Click,
                                  "00 01 02\n",
                                  "[UpgradeFirmware] GException File incompatible with selected camera., "
                                  "tracker 0x0000",
                                  true},
                      UpgradeCase{"RefusedHardware", "hwupdate_none.bin", &TTntForm1::Button4Click, nullptr,
                                  "File incompatible with selected camera.", true}),
    [](const ::testing::TestParamInfo<UpgradeCase>& tested) { return tested.param.name; });

// The local time of the saves of the click tests, and the file that a save of 10.98.0.<host> makes then.
constexpr platform::LocalTime kClickTime{2026, 3, 7, 9, 5, 4, 7};
std::filesystem::path clickFile(const CommandRig& rig, std::uint8_t host)
{
    return rig.folder / ("10.98.0." + std::to_string(host) + "#2026-03-07@09-05.04.007.dat");
}

// The operator clicks the row of a camera that is not ticked while a save or a load pumps: the click
// ticks that row and writes its address into the octet fields, as a click does. The file is still
// named after the picked camera and holds its registers, the load writes into it alone, the label
// counts one camera, and the clicked camera gets no request, whether its row comes before the picked
// one in MAC order (the loop has passed it) or after it (the loop has yet to reach it).
struct ClickCase {
    std::uint8_t picked, clicked;
    const char* name;
};
void PrintTo(const ClickCase& c, std::ostream* out)
{
    *out << c.name;
}
struct StateClickTest : StateTest, ::testing::WithParamInterface<ClickCase> {};

TEST_P(StateClickTest, LeavesSaveAndLoadOnThePickedCamera)
{
    const ClickCase c = GetParam();
    const std::size_t picked = c.picked == 10 ? 0 : 1;
    const std::size_t clicked = 1 - picked;
    CommandRig rig(twoCameras());
    rig.listAndTick({10, 20});
    fillRegisters(rig, 3, 4);
    enter(rig.folder);
    // Only the picked camera ticked, and a click on the other one's row at the command's first pump.
    const auto pick = [&] {
        rig.f().UncheckAllCameras();
        tickOnly(rig.f(), c.picked);
        rig.emu().clearRequests();
        rig.labels.clear();
        rig.clickRowAtPump(c.clicked);
    };

    pick();
    rig.clock.setLocalTime(kClickTime);
    rig.f().SaveState();
    EXPECT_EQ(rig.rowClicks, 1);
    EXPECT_EQ(rig.statuses.back().text, "completed");
    EXPECT_EQ(rig.labels, std::vector<std::string>{"camera 1 of 1"});
    EXPECT_TRUE(rig.emu().requests(clicked).empty());
    EXPECT_EQ(readFile(clickFile(rig, c.picked)), savedText(rig, picked));
    EXPECT_FALSE(std::filesystem::exists(clickFile(rig, c.clicked)));

    // Enough lines for a pump or two during the writes.
    std::string lines;
    for (unsigned reg = 0; reg < 48; ++reg)
        lines += "3, " + std::to_string(reg) + ", " + std::to_string(pattern(3, reg, 5)) + "\n";
    pick();
    rig.choose(rig.write("click.dat", lines));
    rig.f().LoadState();
    EXPECT_EQ(rig.rowClicks, 2);
    EXPECT_EQ(rig.statuses.back().text, "completed");
    EXPECT_EQ(rig.labels, std::vector<std::string>{"camera 1 of 1"});
    EXPECT_TRUE(rig.emu().requests(clicked).empty());
    for (unsigned reg = 0; reg < 48; ++reg) {
        EXPECT_EQ(rig.emu().reg(picked, 3, reg), pattern(3, reg, 5)) << reg;
        EXPECT_EQ(rig.emu().reg(clicked, 3, reg), pattern(3, reg, clicked == 0 ? 3 : 4)) << reg;
    }
}

INSTANTIATE_TEST_SUITE_P(ClickedRow, StateClickTest,
                         ::testing::Values(ClickCase{20, 10, "BeforeThePickedOne"},
                                           ClickCase{10, 20, "AfterThePickedOne"}),
                         [](const ::testing::TestParamInfo<ClickCase>& tested) { return tested.param.name; });

// The other half: 10 and 20 are ticked as a save starts, and while it pumps on the first of them the
// operator unticks the second, through its check box or by a click on another row that takes the
// second's selection, and with it its tick, away. The save still works on both: the label counts two,
// the second camera's registers reach its file, and 30, ticked by the click or not, gets no request.
struct UntickCase {
    const char* name;
    bool secondSelected;  // 20 ticked by the selection of its row, not by its check box
    std::uint8_t clicked; // the row clicked during the save
    bool onItsCheckBox;   // the click lands on the row's check box, not on the row
};
void PrintTo(const UntickCase& c, std::ostream* out)
{
    *out << c.name;
}
struct StateUntickTest : StateTest, ::testing::WithParamInterface<UntickCase> {};

TEST_P(StateUntickTest, LeavesTheSaveOnBothTickedCameras)
{
    const UntickCase c = GetParam();
    camsim::Config config = twoCameras();
    config.add(quickCamera(30, cmSXGA));
    CommandRig rig(config);
    rig.listAndTick({10, 20, 30});
    fillRegisters(rig, 6, 7);
    enter(rig.folder);
    auto& list = rig.f().TntListView1;
    rig.f().UncheckAllCameras();
    if (c.secondSelected)
        list.userSelect(rowOf(rig.f(), 20));
    else
        list.userToggleCheck(rowOf(rig.f(), 20));
    list.userToggleCheck(rowOf(rig.f(), 10));
    ASSERT_TRUE(rowOf(rig.f(), 10).checked());
    ASSERT_TRUE(rowOf(rig.f(), 20).checked());
    ASSERT_EQ(rig.f().IpText(rig.f().GetIpOctets()), "10.98.0.10");
    rig.emu().clearRequests();

    bool unticked = false;
    rig.atPump([&] {
        ASSERT_EQ(rig.labels, std::vector<std::string>{"camera 1 of 2"});
        if (c.onItsCheckBox)
            list.userToggleCheck(rowOf(rig.f(), c.clicked));
        else
            list.userSelect(rowOf(rig.f(), c.clicked));
        unticked = !rowOf(rig.f(), 20).checked();
    });
    rig.clock.setLocalTime(kClickTime);
    rig.f().SaveState();

    ASSERT_TRUE(unticked);
    EXPECT_EQ(rig.statuses.back().text, "completed");
    EXPECT_EQ(rig.labels, (std::vector<std::string>{"camera 1 of 2", "camera 2 of 2"}));
    for (const std::size_t camera : {0, 1}) {
        const auto file = clickFile(rig, camera == 0 ? 10 : 20);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(readFile(file), savedText(rig, camera)) << file;
    }
    EXPECT_FALSE(std::filesystem::exists(clickFile(rig, 30)));
    EXPECT_TRUE(rig.emu().requests(2).empty());
    // The octet fields show the camera worked on last.
    EXPECT_EQ(rig.f().IpText(rig.f().GetIpOctets()), "10.98.0.20");
}

INSTANTIATE_TEST_SUITE_P(UntickedBeforeItsTurn, StateUntickTest,
                         ::testing::Values(UntickCase{"ItsCheckBox", false, 20, true},
                                           UntickCase{"ARowClickOnTheCameraInWork", true, 10, false},
                                           UntickCase{"ARowClickOnAnUntickedCamera", true, 30, false}),
                         [](const ::testing::TestParamInfo<UntickCase>& tested) {
                             return tested.param.name;
                         });

TEST_F(StateTest, LoadWritesEveryLineButTheUpdateRegisters)
{
    CommandRig rig(twoCameras());
    rig.listAndTick({10, 20});
    tickOnly(rig.f(), 10);
    rig.emu().clearRequests();
    rig.choose(rig.write("any.name",
                         "3 , 6 , 8\n3,5,1\n3, 5, 2 junk\n3, 112, 1\n3, 113, 1\n3, 126, 1\n9, 4, 77\r\n"
                         "65535, 1, 2\n"));
    rig.f().LoadState();

    EXPECT_EQ(rig.statuses.back().text, "completed");
    EXPECT_EQ(rig.requests(0, {"setreg?"}),
              (std::vector<std::string>{"setreg?page=3;reg=5;val=2;", "setreg?page=3;reg=6;val=8;",
                                        "setreg?page=9;reg=4;val=77;", "setreg?page=65535;reg=1;val=2;"}));
    EXPECT_EQ(rig.emu().reg(0, 9, 4), 77);
}

TEST_F(StateTest, RefusedFilesAndTicksWriteNothing)
{
    CommandRig rig(twoCameras());
    rig.listAndTick({10, 20});
    struct Case {
        std::string text;
        bool bothTicked;
        std::string shown;
    };
    const Case cases[] = {
        {"3, 5, 7\n3;5;7\n", false, "Error: line corrupted: 2"},
        {"3, 5, 7\n\n3, 6, 8\n", false, "Error: line corrupted: 2"},
        {"3, 5, 7\n3, 6, 8" + std::string(250, ' ') + "\n", false, "Error: line too big: 2"},
        // A register beyond 8 bits would land on its low byte (261 on 5), a value beyond 16 bits
        // would stop the load half way: both are refused before any write.
        {"3, 5, 7\n3, 261, 9\n", false, "Error: line corrupted: 2"},
        {"3, 5, 7\n3, 6, 65536\n", false, "Error: line corrupted: 2"},
        // A page that register 127 cannot hold would stop the load at its line, after the writes
        // of the lines before.
        {"3, 5, 7\n4294967295, 6, 8\n", false, "Error: line corrupted: 2"},
        {"3, 5, 7\n", true, "Error: only single camera for this operation"},
    };
    rig.emu().clearRequests();
    for (const Case& c : cases) {
        rig.f().UncheckAllCameras();
        rig.f().WriteIpOctets({10, 98, 0, 10});
        if (c.bothTicked)
            for (const auto& row : rig.f().TntListView1.items())
                row->setChecked(true);
        rig.choose(rig.write("state.dat", c.text));
        rig.f().LoadState();
        EXPECT_EQ(rig.statuses.back().text, c.shown) << c.text;
    }
    rig.form.dialogs.files.push_back(std::nullopt);
    rig.f().LoadState();
    EXPECT_EQ(rig.statuses.back().text, "Error: canceled");
    rig.choose((rig.folder / "missing.dat").string());
    rig.f().LoadState();
    EXPECT_EQ(rig.statuses.back().text, "Error: bad file");
    EXPECT_TRUE(rig.f().registerMap.empty());
    EXPECT_TRUE(rig.requests(0, {"setreg?"}).empty());
    EXPECT_TRUE(rig.requests(1, {"setreg?"}).empty());
    EXPECT_TRUE(rig.f().TntButton3.enabled());
}

// Every name in the folder, hidden ones too, in order: a failed save must leave none of its own.
std::vector<std::string> listing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(StateTest, SaveFailures)
{
    camsim::Config config;
    auto flaky = quickCamera(10, cmSXGA);
    flaky.faults = {silentRule("getreg?page=4;reg=7;", 2)};
    config.add(flaky);
    auto dead = quickCamera(20, cmSXGA);
    dead.faults = {silentRule("getreg?page=5;reg=9;")};
    config.add(dead);
    // Only five reads go unanswered: a time-out that a loaded machine's answers stay well inside.
    CommandRig rig(config, 400);
    rig.listAndTick({10, 20});
    rig.clock.setLocalTime({2026, 5, 1, 12, 0, 0, 0});
    enter(rig.folder);

    // Two lost reads are tried again; the third loss of one read ends the save, 617 registers in,
    // and leaves no file of that camera: a part of its registers is no state to load.
    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "Error: failed accessing camera registers");
    const std::string complete = "10.98.0.10#2026-05-01@12-00.00.000.dat";
    ASSERT_EQ(listing(rig.folder), std::vector<std::string>{complete});
    EXPECT_EQ(lineCount(rig.folder / complete), 1120u);
    EXPECT_EQ(rig.requests(1, {"getreg?page=5;reg=9;"}).size(), 3u);

    // A current folder that no longer exists: no file can be created.
    const auto gone = rig.folder / "gone";
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "Error: error creating file");
}

// The emulator stopped part way through a save, 128 registers in: no file is left.
TEST_F(StateTest, ACameraThatStopsPartWayLeavesNoFile)
{
    CommandRig rig(twoCameras(), 400);
    rig.listAndTick({10});
    enter(rig.folder);
    int pumps = 0;
    rig.form.pump.setHook([&] {
        if (++pumps == 8)
            rig.emu().stop();
    });
    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "Error: failed accessing camera registers");
    EXPECT_EQ(listing(rig.folder), std::vector<std::string>{});
    // Pages 0 to 2 and the first 32 registers of page 3 were read.
    EXPECT_EQ(rig.f().registerMap.size(), 4u);
    EXPECT_EQ(rig.f().registerMap[3].size(), 32u);
}

// A save never overwrites a file already there, and never leaves a file under its name whose last
// part did not reach the disk.
TEST_F(StateTest, SavesKeepEarlierFilesAndLeaveNoShortFile)
{
    CommandRig rig(twoCameras());
    rig.listAndTick({10});
    enter(rig.folder);
    rig.clock.setLocalTime({2026, 5, 1, 12, 0, 0, 0});
    rig.f().SaveState();
    ASSERT_EQ(rig.statuses.back().text, "completed");
    const std::string first = "10.98.0.10#2026-05-01@12-00.00.000.dat";
    const std::string whole = readFile(rig.folder / first);
    ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 1120);

    // The same millisecond again (or a clock set back): the earlier file stays whole.
    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "Error: error creating file");
    EXPECT_EQ(readFile(rig.folder / first), whole);

    // A disk that takes one byte less than the file: the save fails and leaves nothing of its own.
    rig.clock.advance(1);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = whole.size() - 1;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    rig.f().SaveState();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(rig.statuses.back().text, "Error: output file - bad state");
    EXPECT_EQ(listing(rig.folder), std::vector<std::string>{first});

    // A file that another save puts under the name while this one runs stays as it is.
    rig.clock.advance(1);
    const std::string third = "10.98.0.10#2026-05-01@12-00.00.002.dat";
    int pumps = 0;
    rig.form.pump.setHook([&] {
        if (++pumps == 8)
            writeFile(rig.folder / third, "3, 5, 7\n");
    });
    rig.f().SaveState();
    EXPECT_EQ(rig.statuses.back().text, "Error: output file - bad state");
    EXPECT_EQ(listing(rig.folder), (std::vector<std::string>{first, third}));
    EXPECT_EQ(readFile(rig.folder / third), "3, 5, 7\n");
}

// A small file system of the test's own, mounted on a folder of the test in a mount namespace that
// only this process's main thread enters, so the mount is seen nowhere else and ends with the
// process at the latest.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::filesystem::path& where) : at(where)
    {
        if (::geteuid() != 0) {
            why = "needs root to mount a file system of its own";
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        std::filesystem::create_directories(at);
        if (::mount("tamvik-small", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "size=64k,mode=0700") != 0) {
            why = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(at.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when the file system is there.
    const std::string& skipReason() const { return why; }

    // Fills the file system with one file, then gives back room bytes of it.
    void leaveRoom(std::size_t room) const
    {
        const auto filler = at / "filler";
        platform::UniqueFd fd(::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd);
        const std::string block(4096, 'f');
        std::size_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd.get(), block.data(), block.size());
            if (n <= 0)
                break;
            size += static_cast<std::size_t>(n);
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(size - std::min(room, size))), 0);
    }

private:
    std::filesystem::path at;
    std::string why;
    bool mounted = false;
};

TEST_F(StateTest, AFullFolderLeavesNoFile)
{
    CommandRig rig(twoCameras());
    rig.listAndTick({10});
    SmallFileSystem small(rig.folder / "small");
    if (!small.skipReason().empty())
        GTEST_SKIP() << small.skipReason();
    enter(rig.folder / "small");

    struct Case {
        const char* what;
        std::size_t room;
        std::string shown;
        std::size_t files; // besides the filler
    };
    // A whole save takes about 14 000 bytes.
    const Case cases[] = {
        {"full", 0, "Error: output file - bad state", 0},
        {"room for a part", 8192, "Error: output file - bad state", 0},
        {"room for all", 32768, "completed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        small.leaveRoom(c.room);
        rig.clock.advance(1);
        rig.f().SaveState();
        EXPECT_EQ(rig.statuses.back().text, c.shown);
        const auto names = listing(rig.folder / "small");
        ASSERT_EQ(names.size(), c.files + 1);
        for (const std::string& name : names) {
            if (name != "filler") {
                EXPECT_EQ(lineCount(rig.folder / "small" / name), 1120u) << name;
            }
        }
    }
}

TEST_F(StateTest, DumpAppendsTheRegisterMap)
{
    CommandRig rig(twoCameras());
    rig.listAndTick({10});
    rig.f().UncheckAllCameras();
    rig.choose(rig.write("one.dat", "3, 5, 7\n"));
    rig.f().LoadState(); // no camera ticked, the typed address listed: nothing written
    EXPECT_EQ(rig.statuses.back().text, "completed");

    rig.f().TntButton2.userClick();
    rig.f().TntButton2.userClick();
    const auto dump = rig.form.dataHome / "Video Application" / "registers.dat";
    const std::string one = "PAGE: 3\n\n5: 7\nend of file\n\n";
    EXPECT_EQ(readFile(dump), one + one);
    EXPECT_EQ(rig.statuses.back().text, "saved to file: " + dump.string());
    EXPECT_EQ(rig.statuses.back().colour, controls::kBlue);
    EXPECT_TRUE(rig.f().TntButton2.enabled());

    // A dump file that cannot be opened, and one whose writes fail.
    std::filesystem::remove(dump);
    std::filesystem::create_directory(dump);
    rig.f().TntButton2.userClick();
    EXPECT_EQ(rig.statuses.back().text, "Error: Can't open file: " + dump.string());
    std::filesystem::remove(dump);
    std::filesystem::create_symlink("/dev/full", dump);
    rig.f().TntButton2.userClick();
    EXPECT_EQ(rig.statuses.back().text, "Error: Unkown error");
    EXPECT_TRUE(rig.f().TntButton2.enabled());

    rig.f().Memo.setText(u"notes");
    rig.f().Clear.userClick();
    EXPECT_TRUE(rig.f().Memo.text().empty());
}

} // namespace
