// The camera list without a network: row texts and order, ticks following selection, the address in
// the octet fields, the IP group's enter rule, the per-camera loop over the ticked cameras, and the
// steps of a turn that find no turn running.
#include "support/HeadlessForm.h"

#include "GException.h"
#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using tamvik::test::HeadlessForm;
using tamvik::test::utf8;

namespace {

// Copies the 4 address bytes and 6 MAC bytes into the fixed arrays of a KestroAddr.
KestroAddr address(std::array<std::uint8_t, 4> ip, std::array<std::uint8_t, 6> mac)
{
    KestroAddr a;
    std::copy(ip.begin(), ip.end(), a.ip);
    std::copy(mac.begin(), mac.end(), a.mac);
    return a;
}

// The last two values land in reg120 and reg121. The rows show them as the fifth and sixth
// columns, for example "| 1 | 2 |" for 10.0.0.2.
KestroClientInherit1::Camera record(std::uint32_t model, std::uint32_t firmware, std::uint32_t proc,
                                    std::uint32_t net)
{
    KestroClientInherit1::Camera c;
    c.modelCode = model;
    c.firmwareVersion = firmware;
    c.reg120 = proc;
    c.reg121 = net;
    return c;
}

struct CameraListTest : ::testing::Test {
    CameraListTest()
    {
        // Start and setActive come before the inserts, so FillCameraList works on a started form
        // that is active.
        form->Start();
        form->setActive(true);
        // Inserted out of MAC order on purpose.
        form->cameras.insert(
            TTntForm1::Camera(address({10, 0, 0, 3}, {2, 0, 0, 0, 0, 0x80}), record(1300, 65200, 7, 8)));
        form->cameras.insert(
            TTntForm1::Camera(address({10, 0, 0, 2}, {2, 0, 0, 0, 0, 2}), record(1000, 65100, 1, 2)));
        form->cameras.insert(TTntForm1::Camera(
            address({192, 168, 100, 5}, {0x00, 0x0A, 0x1B, 0xC2, 0x3D, 0xF4}), record(1300, 65000, 0, 0)));
        // The set orders by MAC, so the rows come out as 00-0A-…, then 02-…-02, then 02-…-80,
        // whatever the insertion order.
        form->FillCameraList();
    }
    controls::ListItem& row(std::size_t i) { return form->TntListView1.item(i); }
    // Joins the four octet fields with dots, giving the address exactly as the fields show it,
    // without any parsing.
    std::string octets()
    {
        return utf8(form->Edit1.text()) + "." + utf8(form->Edit2.text()) + "." + utf8(form->Edit3.text()) +
               "." + utf8(form->Edit4.text());
    }
    std::vector<bool> ticks()
    {
        std::vector<bool> out;
        for (const auto& item : form->TntListView1.items())
            out.push_back(item->checked());
        return out;
    }
    HeadlessForm form;
};

// A row reads MAC, IP, model name, firmware, reg120, reg121 and result. The result is still empty
// here, which is why row 1 ends in "| ".
TEST_F(CameraListTest, RowsShowTheCamerasInMacOrder)
{
    const auto rows = form.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 36), "00-0A-1B-C2-3D-F4 | 192.168.100.5 | ");
    EXPECT_EQ(rows[1], "02-00-00-00-00-02 | 10.0.0.2 | " + form->ModelName(1000, 0, 0, 0, 0, 0, 0) +
                           " | 65100 | 1 | 2 | ");
    EXPECT_EQ(rows[2].substr(0, 29), "02-00-00-00-00-80 | 10.0.0.3 ");
    EXPECT_EQ(form->ModelName(1000, 0, 0, 0, 0, 0, 0), "UNKNOWN");
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
    const auto& columns = form->TntListView1.columns();
    ASSERT_EQ(columns.size(), 7u);
    EXPECT_EQ(utf8(columns[0].caption) + utf8(columns[6].caption), "MacResult");
}

TEST_F(CameraListTest, UpdatingARowKeepsItsTick)
{
    row(1).setChecked(true);
    const TTntForm1::Camera& camera = form->CameraOfItem(&row(1));
    // The result is set through the reference CameraOfItem returns. UpdateCameraRow then rewrites
    // the row's texts but must not touch its check box.
    camera.result = "success";
    form->UpdateCameraRow(camera);
    EXPECT_TRUE(row(1).checked());
    EXPECT_EQ(utf8(row(1).subItems().back()), "success");
    EXPECT_EQ(form->CountCheckedCameras(), 1u);
}

TEST_F(CameraListTest, SelectingARowTicksItAndWritesItsAddress)
{
    // Selecting ticks only the selected row and writes that camera's address into the octet
    // fields.
    form->TntListView1.userSelect(row(1));
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(octets(), "10.0.0.2");
    form->TntListView1.userSelect(row(2));
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(octets(), "10.0.0.3");
}

TEST_F(CameraListTest, TickingAndClickingKeepsTheTick)
{
    // Row 2 is ticked first, yet the address comes from row 1, the first ticked row in MAC order.
    form->TntListView1.userToggleCheck(row(2));
    form->TntListView1.userToggleCheck(row(1));
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, true}));
    // The first ticked camera in MAC order gives the address.
    EXPECT_EQ(octets(), "10.0.0.2");
    EXPECT_EQ(form->ipFromList, 0);
}

TEST_F(CameraListTest, ClickWritingThreeDigitsKeepsTheTicks)
{
    // 192 in the first field moves the focus into the IP group while the click handler writes.
    form->TntListView1.userToggleCheck(row(0));
    EXPECT_EQ(octets(), "192.168.100.5");
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(form->Edit4.focused());
}

TEST_F(CameraListTest, SelectingThreeDigitsClearsTheTicksThroughTheGroup)
{
    // Through selection, the same focus move enters the IP group. That clears the tick the
    // selection gave and also drops the selection.
    form->TntListView1.userSelect(row(0));
    EXPECT_EQ(octets(), "192.168.100.5");
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(row(0).selected());
}

TEST_F(CameraListTest, FocusEnteringTheOctetsClearsTicksAndSelection)
{
    form->TntListView1.userToggleCheck(row(1));
    form->TntListView1.userToggleCheck(row(2));
    // Focus coming into the group from outside clears every tick. A tick set afterwards survives
    // focus moving from Edit2 to Edit3.
    form->Edit2.setFocus();
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
    // Moving within the group enters nothing.
    form->TntListView1.item(1).setChecked(true);
    form->Edit3.setFocus();
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
}

TEST_F(CameraListTest, RowWithoutCameraIsNotFound)
{
    // The row is added straight to the list view, so no camera stands behind it.
    controls::ListItem& stray = form->TntListView1.addItem();
    try {
        form->CameraOfItem(&stray);
        FAIL();
    } catch (const controls::Exception& e) {
        EXPECT_EQ(e.Message(), "item not found");
    }
    // Inside a list event it reaches the application's exception display.
    form->TntListView1.userSelect(stray);
    ASSERT_EQ(form.dialogs.exceptions.size(), 1u);
    EXPECT_EQ(utf8(form.dialogs.exceptions[0]), "item not found");
}

TEST_F(CameraListTest, IsCameraListedComparesTheDottedText)
{
    EXPECT_TRUE(form->IsCameraListed("10.0.0.2"));
    EXPECT_FALSE(form->IsCameraListed("10.0.0.02"));
    form->WriteIpOctets({10, 0, 0, 2});
    form->Edit1.setText(u"010");
    EXPECT_TRUE(form->IsCameraListed(TTntForm1::IpText(form->GetIpOctets())));
}

TEST_F(CameraListTest, LoopWalksTheTickedCamerasInMacOrder)
{
    row(2).setChecked(true);
    row(0).setChecked(true);
    row(1).setChecked(true);
    form->WriteIpOctets({10, 0, 0, 3}); // a listed address: nothing is added
    std::vector<std::string> seen;
    // As inside a command: the octet fields are disabled, so the writes cannot move the focus.
    form->EnableControls(false);
    form->MakeSureTypedCameraListed();
    // Each turn sets currentCamera to the camera being visited, labels it "camera i of n" and
    // writes its address into the fields before the routine runs.
    form->ForEachTickedCamera([&](const TTntForm1::Camera& camera) {
        EXPECT_EQ(form->currentCamera, &camera);
        seen.push_back(utf8(form->TntLabel1.text()) + " " + octets());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"camera 1 of 3 192.168.100.5", "camera 2 of 3 10.0.0.2",
                                              "camera 3 of 3 10.0.0.3"}));
    // The fields show the last camera worked on.
    EXPECT_EQ(octets(), "10.0.0.3");
}

TEST_F(CameraListTest, AnExceptionFromTheRoutineEndsTheLoop)
{
    row(0).setChecked(true);
    row(2).setChecked(true);
    int runs = 0;
    // Two rows are ticked, but the throw from the first turn leaves the loop, so the routine runs
    // once.
    EXPECT_THROW(form->ForEachTickedCamera([&](const TTntForm1::Camera&) {
        ++runs;
        throw controls::Exception("stop");
    }),
                 controls::Exception);
    EXPECT_EQ(runs, 1);
}

TEST_F(CameraListTest, NoCameraIsTheTurnsOnceTheLoopHasEnded)
{
    row(0).setChecked(true);
    row(2).setChecked(true);
    form->EnableControls(false);
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"after its last camera", [] {}},
        {"by an exception of a turn", [] { throw controls::Exception("stop"); }},
        {"by a failure of a turn", [] { throw GException("failed accessing camera registers"); }},
    };
    // Whether the loop ends normally, through controls::Exception or through GException,
    // currentCamera must be cleared afterwards.
    for (const auto& [ending, turn] : endings) {
        SCOPED_TRACE(ending);
        try {
            form->ForEachTickedCamera([&](const TTntForm1::Camera& camera) {
                EXPECT_EQ(form->currentCamera, &camera);
                turn();
            });
        } catch (...) {
        }
        EXPECT_EQ(form->currentCamera, nullptr);
    }
}

TEST_F(CameraListTest, StepsOfATurnRunOutsideTheLoopRaiseInsteadOfAddressingACamera)
{
    // No loop has run: the steps that address the turn's camera have none.
    const std::vector<std::uint8_t> noBytes;
    GMemoryStream image;
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"TurnAddress", [&] { form->TurnAddress(); }},
        {"SaveCameraState", [&] { form->SaveCameraState(); }},
        {"WriteRegisters", [&] { form->WriteRegisters(); }},
        {"MakeUploadClient", [&] { form->MakeUploadClient(); }},
        {"UpgradeFirmware", [&] { form->UpgradeFirmware(noBytes, image, "fwupdate_main.mb", true); }},
        {"UpgradeHardware", [&] { form->UpgradeHardware("hwupdate_1300.bin"); }},
    };
    // Each step must throw the GException before it reaches any camera.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        try {
            step();
            ADD_FAILURE() << "no exception";
        } catch (const GException& e) {
            EXPECT_STREQ(e.what(), "no camera is being worked on");
        }
    }
    // A command's frame shows it as it shows any failure.
    form->RunCommandFrame([&] { form->SaveCameraState(); });
    EXPECT_EQ(form.status(), "Error: no camera is being worked on");
}

TEST_F(CameraListTest, LoopRefusesAnUnreadableTypedAddress)
{
    // An empty third field cannot be read as a number, so the typed-address check throws
    // EConvertError instead of listing anything.
    form->Edit3.setText(u"");
    EXPECT_THROW(form->MakeSureTypedCameraListed(), controls::EConvertError);
}

} // namespace
