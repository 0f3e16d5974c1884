// Find Cameras end to end: a headless main window against emulated cameras across a veth pair.
#include "controls/Text.h"
#include "support/CameraLab.h"
#include "support/HeadlessForm.h"
#include "support/netns.h"

#include <gtest/gtest.h>

using tamvik::test::CameraLab;
using tamvik::test::HeadlessForm;

namespace {

// Google Test builds a new fixture for each test, so `statuses` starts empty every time.
struct FindCamerasTest : ::testing::Test {
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }

    // Starts the window on the namespace's own adapters and records every status text.
    std::unique_ptr<HeadlessForm> startForm()
    {
        // The status subscription is made after start(200), so texts shown while the window starts
        // are not recorded.
        auto form = std::make_unique<HeadlessForm>(HeadlessForm::Network::Host);
        form->start(200);
        (*form)->StateLabel.subscribe([this](controls::Control& label, controls::Change change) {
            if (change == controls::Change::Text)
                statuses.push_back(controls::toUtf8(label.text()));
        });
        return form;
    }

    // The row ends in " | " for an empty last cell. Example: rowOf("m", "ip", "M", 1, 2, 3) gives
    // "m | ip | M | 1 | 2 | 3 | ".
    static std::string rowOf(const char* mac, const char* ip, const char* model, std::uint32_t firmware,
                             std::uint32_t proc, std::uint32_t net)
    {
        return std::string(mac) + " | " + ip + " | " + model + " | " + std::to_string(firmware) + " | " +
               std::to_string(proc) + " | " + std::to_string(net) + " | ";
    }

    std::vector<std::string> statuses;
};

TEST_F(FindCamerasTest, ListsEveryFamilyInMacOrder)
{
    camsim::Config config;
    auto older = CameraLab::camera(40, cmQXGA);
    older.protocol = camsim::Protocol::Older;
    older.firmware = 65100;
    older.proc = 12;
    older.net = 34;
    auto multi = CameraLab::camera(30, cmMULTI);
    multi.firmware = 65300;
    auto compact = CameraLab::camera(20, cmQXGA_COMPACT);
    compact.firmware = 65250;
    auto unknown = CameraLab::camera(10, 4242);
    unknown.firmware = 65200;
    // The same MAC as the compact camera at another address answers after it.
    auto twin = CameraLab::camera(21, cmSXGA);
    twin.mac = compact.mac;
    // The cameras are added out of MAC order, so the sorted rows show that the list orders them.
    for (const auto& c : {older, multi, compact, unknown, twin})
        config.add(c);
    CameraLab lab(config);

    auto form = startForm();
    (*form)->client.SetHost("10.98.0.77");
    (*form)->TntButton4.userClick();

    TTntForm1& f = **form;
    // Four rows come back for five cameras. The twin MAC appears once, with the compact camera's
    // address .20, and the typed host .77 is left unchanged.
    EXPECT_EQ(form->rows(), (std::vector<std::string>{
                                rowOf("02-4B-56-00-00-0A", "10.98.0.10", "UNKNOWN", 65200, 0, 0),
                                rowOf("02-4B-56-00-00-14", "10.98.0.20", "VSK30C-ST", 65250, 0, 0),
                                rowOf("02-4B-56-00-00-1E", "10.98.0.30", "VSKM8B-ST", 65300, 0, 0),
                                rowOf("02-4B-56-00-00-28", "10.98.0.40", "VSK30B-ST", 65100, 12, 34),
                            }));
    EXPECT_EQ(form->status(), "");
    EXPECT_EQ(f.client.GetHost(), "10.98.0.77");
    EXPECT_FALSE(f.Busy());
    EXPECT_EQ(f.CountCheckedCameras(), 0u);
}

TEST_F(FindCamerasTest, ACameraThatNeverAnswersIdentificationIsLeftOut)
{
    camsim::Config config;
    auto mute = CameraLab::camera(20, cmSXGA);
    camsim::FaultRule silent;
    silent.silent = true;
    mute.faults.push_back(silent);
    config.add(CameraLab::camera(10, cmSXGA));
    config.add(mute);
    config.add(CameraLab::camera(30, cmUXGA));
    CameraLab lab(config);

    auto form = startForm();
    (*form)->TntButton4.userClick();

    const auto rows = form->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 17), "02-4B-56-00-00-0A");
    EXPECT_EQ(rows[1].substr(0, 17), "02-4B-56-00-00-1E");
    int errors = 0;
    for (const auto& text : statuses)
        errors += text.rfind("Error: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(errors, 3);
    // The last failure stays on the status line; the search went on with the next camera.
    EXPECT_EQ(form->status().rfind("Error: ", 0), 0u);
}

TEST_F(FindCamerasTest, NoAnswerAtAllIsReported)
{
    CameraLab lab(camsim::Config{});
    auto form = startForm();
    (*form)->EditTimeout.setText(u"200");
    (*form)->TntButton4.userClick();
    EXPECT_TRUE(form->rows().empty());
    EXPECT_EQ(form->status(),
              "Error: no cameras found, please make sure camera is reachable and Windows firewall is off");
    // The no-cameras message is also the last text recorded, so nothing replaced it afterwards.
    EXPECT_EQ(statuses.back(), form->status());
}

TEST_F(FindCamerasTest, AFailingBroadcastIsShownThenTheNoCamerasMessage)
{
    // Without a route the broadcast cannot leave.
    auto form = startForm();
    (*form)->TntButton4.userClick();
    ASSERT_GE(statuses.size(), 2u);
    // The failed broadcast shows just before the final no-cameras message, and it is not replaced
    // by a later error.
    EXPECT_EQ(statuses[statuses.size() - 2], "Error: [FindCameras] exception broadcast failed, id=0000");
    EXPECT_EQ(form->status(),
              "Error: no cameras found, please make sure camera is reachable and Windows firewall is off");
}

} // namespace
