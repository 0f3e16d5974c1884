// The main window's start and end: caption, the stored address through the octet rules, the settings
// written by the Close button and not by the close box, the stream hooks and the version window.
#include "support/Files.h"
#include "support/HeadlessForm.h"

#include <gtest/gtest.h>

#include <filesystem>

using tamvik::test::HeadlessForm;
using tamvik::test::readFile;
using tamvik::test::utf8;

namespace {

void writeSettings(HeadlessForm& form, const std::string& lastIp)
{
    std::filesystem::create_directories(form.settingsFile().parent_path());
    tamvik::test::writeFile(form.settingsFile(), "[misc]\r\nlast_ip=" + lastIp + "\r\n\r\n");
}

std::string octets(HeadlessForm& form)
{
    return utf8(form->Edit1.text()) + "," + utf8(form->Edit2.text()) + "," + utf8(form->Edit3.text()) + "," +
           utf8(form->Edit4.text());
}

TEST(Unit1, MissingSettingsGiveTheDefaultAddressAndTheCaption)
{
    HeadlessForm form;
    form->Start();
    EXPECT_EQ(octets(form), "192,168,1,10");
    EXPECT_EQ(form.status(), "");
    EXPECT_EQ(utf8(form->text()), "VK - loader_Unit1_test");
    EXPECT_FALSE(form->OpenDialog1.initialDir.empty());
    EXPECT_TRUE(form.dialogs.exceptions.empty());
}

// A folder where the settings file belongs: the start completes on the defaults, the exception box
// names the file in the tool's own words, and the Close button's save leaves the folder alone.
TEST(Unit1, ASettingsFolderInTheFilesPlaceIsNamedAndTheStartCompletes)
{
    HeadlessForm form;
    std::filesystem::create_directories(form.settingsFile());
    form->Start();
    ASSERT_EQ(form.dialogs.exceptions.size(), 1u);
    EXPECT_EQ(utf8(form.dialogs.exceptions[0]),
              "[Setup2] the settings file is a folder: " + form.settingsFile().string());
    EXPECT_EQ(utf8(form->text()), "VK - loader_Unit1_test");
    EXPECT_EQ(octets(form), "192,168,1,10");
    form->TntButton3.userClick();
    form.destroy();
    EXPECT_TRUE(std::filesystem::is_directory(form.settingsFile()));
}

TEST(Unit1, StoredAddressesGoThroughTheOctetChecks)
{
    const struct {
        const char* stored;
        const char* fields;
    } cases[] = {
        {"10.1.2.3", "10,1,2,3"},     {"10.0.0", "0,0,0,0"},      {"abc", "0,0,0,0"},
        {"1.2.3.x", "0,0,0,0"},       {"1.2.3.4.5", "0,0,0,0"},   {"300.1.1.1", "192,168,1,10"},
        {"-1.2.3.4", "192,168,1,10"}, {"230.1.1.1", "223,1,1,1"},
    };
    for (const auto& c : cases) {
        HeadlessForm form;
        writeSettings(form, c.stored);
        form->Start();
        EXPECT_EQ(octets(form), c.fields) << c.stored;
        // A correction of the first field is announced, then emptied by the writes after it.
        EXPECT_EQ(form.status(), "") << c.stored;
    }
}

TEST(Unit1, CloseButtonStoresTheTypedAddress)
{
    HeadlessForm form;
    writeSettings(form, "10.1.2.3");
    form->Start();
    form->WriteIpOctets({172, 16, 0, 9});
    form->TntButton3.userClick();
    EXPECT_EQ(form.quits, 1);
    form.destroy();
    EXPECT_EQ(readFile(form.settingsFile()),
              "[camera1]\r\n\r\n[camera2]\r\n\r\n[misc]\r\nlast_ip=172.16.0.9\r\n\r\n");
}

TEST(Unit1, CloseButtonWithAnEmptyFieldLeavesTheFileAlone)
{
    HeadlessForm form;
    writeSettings(form, "10.1.2.3");
    const std::string before = readFile(form.settingsFile());
    form->Start();
    form->Edit3.setText(u"");
    form->TntButton3.userClick();
    form.destroy();
    EXPECT_EQ(readFile(form.settingsFile()), before);
}

TEST(Unit1, CloseBoxEndsWithoutSaving)
{
    HeadlessForm form;
    writeSettings(form, "10.1.2.3");
    const std::string before = readFile(form.settingsFile());
    form->Start();
    form->WriteIpOctets({172, 16, 0, 9});
    form->RequestClose();
    EXPECT_EQ(form.exits, 1);
    form.destroy();
    EXPECT_EQ(readFile(form.settingsFile()), before);
}

TEST(Unit1, RegisterStreamsGetTwiceTheSizeAskedFor)
{
    std::uint8_t* block = nullptr;
    std::uint32_t size = 1000;
    TTntForm1::AllocateExternalStream(&block, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 2000u);
    block[1999] = 1;
    TTntForm1::FreeExternalStream(block);
    TTntForm1::FreeExternalStream(nullptr);
}

TEST(Unit1, AboutShowsTheVersionWindow)
{
    HeadlessForm form;
    form->Start();
    EXPECT_EQ(utf8(form->FormVersion.Label1.text()), "5.6.5.21");
    form->About1Click();
    EXPECT_EQ(form.dialogs.modalWindows, std::vector<std::string>{"FormVersion"});
}

} // namespace
