// A camera typed by its address, end to end: neighbour clean-up, identification with its retries, the
// MAC from one picture's trailer, and the camera listed and ticked alone.
#include "Clock.h"
#include "support/CameraLab.h"
#include "support/HeadlessForm.h"
#include "support/netns.h"

#include <gtest/gtest.h>

using tamvik::test::CameraLab;
using tamvik::test::HeadlessForm;
using tamvik::test::utf8;

namespace {

// Every test here works against simulated cameras over a real network, so SetUp first runs
// TAMVIK_REQUIRE_NETNS before anything touches the network.
struct TypedAddressTest : ::testing::Test {
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }

    // The form is on the host network and is returned already started. Tests reach the TTntForm1
    // inside it through operator* and operator->.
    std::unique_ptr<HeadlessForm> startForm()
    {
        auto form = std::make_unique<HeadlessForm>(HeadlessForm::Network::Host);
        form->start(300);
        return form;
    }

    // Returns the checked state of each list row, top to bottom, so it can be compared with an
    // expected tick pattern in row order.
    static std::vector<bool> ticks(TTntForm1& form)
    {
        std::vector<bool> out;
        for (const auto& item : form.TntListView1.items())
            out.push_back(item->checked());
        return out;
    }
};

TEST_F(TypedAddressTest, AnUnlistedCameraIsIdentifiedAndListedUnderItsPictureMac)
{
    camsim::Config config;
    // The lab gives each camera a MAC that ends in its host number: .40 shows as 00-28 and .30 as
    // 00-1E further down. Hosts 10 and 20 therefore sort after the typed camera's MAC, which ends
    // in 05.
    config.add(CameraLab::camera(10, cmSXGA));
    config.add(CameraLab::camera(20, cmUXGA));
    auto typed = CameraLab::camera(30, cmSXGA);
    // The picture trailer, not discovery, names the MAC.
    typed.mac = {0x02, 0x4b, 0x56, 0x00, 0x00, 0x05};
    config.add(typed);
    CameraLab lab(config);

    auto form = startForm();
    TTntForm1& f = **form;
    // The search lists all three cameras. The test then removes one by hand to make it an
    // unlisted, typed camera.
    f.TntButton4.userClick();
    ASSERT_EQ(f.cameras.size(), 3u);
    // Forget the third camera, tick the others, and leave a stale neighbour entry for its address.
    std::erase_if(f.cameras, [](const TTntForm1::Camera& c) { return c.IpText() == "10.98.0.30"; });
    ASSERT_EQ(f.cameras.size(), 2u);
    // Rebuilds the rows from f.cameras, so the list shows only the two cameras that remain.
    f.FillCameraList();
    for (const auto& row : f.TntListView1.items())
        row->setChecked(true);
    // Pins a wrong, permanent neighbour entry for .30. The check on lab.neighbours() below proves
    // that identifying the typed address removes it.
    ASSERT_EQ(
        tamvik::test::runShell("ip neigh replace 10.98.0.30 lladdr 02:00:5e:00:00:99 dev lct0 nud permanent"),
        0);

    // The typed address goes into the octet fields. The client host is set to something else
    // beforehand, so the last check can prove that identification puts the client's host back
    // afterwards.
    f.WriteIpOctets({10, 98, 0, 30});
    f.client.SetHost("10.98.0.77");
    f.Button5.userClick();

    // An empty status means the command ended without an error.
    EXPECT_EQ(form->status(), "");
    EXPECT_EQ(lab.neighbours().find("02:00:5e:00:00:99"), std::string::npos) << lab.neighbours();
    const auto rows = form->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The first 31 characters cover the MAC, the separator and the IP column with its trailing
    // space. Row 0 is the typed camera because its MAC sorts first.
    EXPECT_EQ(rows[0].substr(0, 31), "02-4B-56-00-00-05 | 10.98.0.30 ");
    // Only the newly listed camera stays ticked. The ticks set on the other two rows are gone.
    EXPECT_EQ(ticks(f), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(f.TntListView1.item(0).selected());
    EXPECT_EQ(f.client.GetHost(), "10.98.0.77");

    // The per-camera loop then works on that camera alone.
    std::vector<std::string> labels;
    // The camera is already listed now, and it is the only ticked one, so the loop counts one
    // camera.
    f.MakeSureTypedCameraListed();
    f.ForEachTickedCamera([&](const TTntForm1::Camera&) { labels.push_back(utf8(f.TntLabel1.text())); });
    EXPECT_EQ(labels, std::vector<std::string>{"camera 1 of 1"});
}

TEST_F(TypedAddressTest, FirmwareWithoutQualityStillGivesItsMac)
{
    camsim::Config config;
    auto old = CameraLab::camera(40, cmSXGA);
    // The test's name ties a firmware number this low to firmware without the quality setting. The
    // MAC must still come from the picture, ending in 28, which is 40 in hex.
    old.firmware = 50000;
    config.add(old);
    CameraLab lab(config);

    auto form = startForm();
    (*form)->WriteIpOctets({10, 98, 0, 40});
    (*form)->MakeSureTypedCameraListed();
    const auto rows = form->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 31), "02-4B-56-00-00-28 | 10.98.0.40 ");
    EXPECT_TRUE((*form)->TntListView1.item(0).checked());
}

TEST_F(TypedAddressTest, IdentificationIsTriedFiveTimesAHundredMillisecondsApart)
{
    camsim::Config config;
    auto late = CameraLab::camera(50, cmSXGA);
    late.protocol = camsim::Protocol::Newer;
    // The first four register reads of page 3, register 122 get no answer. The reg_s rule has no
    // count, so it stays silent throughout and the older way of asking gives nothing.
    camsim::FaultRule firstFour;
    firstFour.match = "getreg?page=3;reg=122;";
    firstFour.count = 4;
    firstFour.silent = true;
    camsim::FaultRule noOlder;
    noOlder.match = "reg_s";
    noOlder.silent = true;
    late.faults = {firstFour, noOlder};
    config.add(late);
    CameraLab lab(config);

    auto form = startForm();
    std::vector<std::uint32_t> pauses;
    // The virtual clock records each sleep instead of waiting. Four unanswered tries followed by a
    // fifth that answers give exactly four 100 ms pauses.
    platform::VirtualClock clock;
    clock.setSleepHook([&](std::uint32_t ms) { pauses.push_back(ms); });
    platform::ScopedClock scope(clock);

    (*form)->WriteIpOctets({10, 98, 0, 50});
    (*form)->Button5.userClick();
    EXPECT_EQ(form->status(), "");
    EXPECT_EQ(form->rows().size(), 1u);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 100u), 4);
}

TEST_F(TypedAddressTest, ACameraThatNeverAnswersFailsWithTheTimeout)
{
    // No camera answers at .60, so identification has to run out of time.
    CameraLab lab(camsim::Config{});
    auto form = startForm();
    platform::VirtualClock clock;
    platform::ScopedClock scope(clock);
    (*form)->WriteIpOctets({10, 98, 0, 60});
    (*form)->client.SetHost("10.98.0.77");
    (*form)->Button5.userClick();
    // rfind at position 0 checks that the status starts with "Error: ".
    EXPECT_EQ(form->status().rfind("Error: ", 0), 0u);
    EXPECT_NE(form->status().find("Timeout"), std::string::npos) << form->status();
    EXPECT_TRUE(form->rows().empty());
    EXPECT_EQ((*form)->client.GetHost(), "10.98.0.77");
}

TEST_F(TypedAddressTest, ACompactCameraCannotBeAddedByItsAddress)
{
    camsim::Config config;
    config.add(CameraLab::camera(70, cmQXGA_COMPACT));
    CameraLab lab(config);
    auto form = startForm();
    (*form)->WriteIpOctets({10, 98, 0, 70});
    (*form)->RunCommandFrame([&] { (*form)->MakeSureTypedCameraListed(); });
    EXPECT_EQ(form->status(), "Error: [SDK] ImageDefault() is not supported by the compact-line model");
    EXPECT_TRUE(form->rows().empty());
    EXPECT_FALSE((*form)->Busy());
}

// The header regime follows the camera typed last: the multi-sensor model leaves it at imFULL, and
// the SXGA one moves it to imHALF.
TEST_F(TypedAddressTest, OnlyAMultiSensorCameraKeepsTheFullSizeHeaderRegime)
{
    camsim::Config config;
    config.add(CameraLab::camera(80, cmMULTI));
    config.add(CameraLab::camera(81, cmSXGA));
    CameraLab lab(config);
    auto form = startForm();
    TTntForm1& f = **form;

    f.WriteIpOctets({10, 98, 0, 80});
    f.MakeSureTypedCameraListed();
    EXPECT_EQ(f.client.HeaderRegime(), imFULL);
    f.WriteIpOctets({10, 98, 0, 81});
    f.MakeSureTypedCameraListed();
    EXPECT_EQ(f.client.HeaderRegime(), imHALF);
    EXPECT_EQ(form->rows().size(), 2u);
}

TEST_F(TypedAddressTest, ACameraListedUnderAnOlderAddressKeepsIt)
{
    camsim::Config config;
    config.add(CameraLab::camera(30, cmSXGA));
    CameraLab lab(config);
    auto form = startForm();
    TTntForm1& f = **form;
    // Listed at .99 by an earlier search; the camera has moved to .30 since.
    KestroAddr earlier;
    const std::uint8_t ip[4] = {10, 98, 0, 99};
    const std::uint8_t mac[6] = {0x02, 0x4b, 0x56, 0x00, 0x00, 30};
    std::copy(std::begin(ip), std::end(ip), earlier.ip);
    std::copy(std::begin(mac), std::end(mac), earlier.mac);
    f.cameras.insert(TTntForm1::Camera(earlier, KestroClientInherit1::Camera()));
    f.FillCameraList();

    f.WriteIpOctets({10, 98, 0, 30});
    f.Button5.userClick();
    EXPECT_EQ(form->status(), "");
    const auto rows = form->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 31), "02-4B-56-00-00-1E | 10.98.0.99 ");
    EXPECT_EQ(ticks(f), std::vector<bool>{true});
    // The octet fields are rewritten to the address the list holds, not the one that was typed.
    EXPECT_EQ(TTntForm1::IpText(f.GetIpOctets()), "10.98.0.99");
}

TEST_F(TypedAddressTest, PicturesWithoutAMacAreTakenForOneCamera)
{
    camsim::Config config;
    for (std::uint8_t host : {31, 32}) {
        auto c = CameraLab::camera(host, cmSXGA);
        // Both cameras report an all-zero MAC. The second is taken for the camera already listed,
        // so one row remains, keeping the first address.
        c.mac = {0, 0, 0, 0, 0, 0};
        config.add(c);
    }
    CameraLab lab(config);
    auto form = startForm();
    TTntForm1& f = **form;

    f.WriteIpOctets({10, 98, 0, 31});
    f.MakeSureTypedCameraListed();
    f.WriteIpOctets({10, 98, 0, 32});
    f.MakeSureTypedCameraListed();
    const auto rows = form->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 31), "00-00-00-00-00-00 | 10.98.0.31 ");
    EXPECT_EQ(ticks(f), std::vector<bool>{true});
    EXPECT_EQ(TTntForm1::IpText(f.GetIpOctets()), "10.98.0.31");
}

} // namespace
