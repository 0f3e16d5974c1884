// Phantom addresses on real interfaces: two veth ends in one network, checked with iproute2.
#include <gtest/gtest.h>

#include "KestroclientInit.h"
#include "Phantomadaptersip.h"
#include "Unit1.h"
#include "support/Files.h"
#include "support/HeadlessForm.h"
#include "support/netns.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using tamvik::test::captureShell;
using tamvik::test::HeadlessForm;
using tamvik::test::runShell;

namespace {

class PhantomNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        ASSERT_EQ(runShell("ip link add tph0 type veth peer name tph1"), 0);
        made = true;
        // The lower interface index gets .10, the other .20.
        int a = std::stoi(captureShell("ip -o link show dev tph0 | cut -d: -f1"));
        int b = std::stoi(captureShell("ip -o link show dev tph1 | cut -d: -f1"));
        low = a < b ? "tph0" : "tph1";
        high = a < b ? "tph1" : "tph0";
        ASSERT_EQ(runShell("ip addr add 192.168.1.10/24 dev " + low + " && ip addr add 192.168.1.20/24 dev " +
                           high + " && ip link set tph0 up && ip link set tph1 up"),
                  0);
    }
    void TearDown() override
    {
        if (made)
            runShell("ip link del tph0");
    }

    // The IPv4 addresses of a device as iproute2 prints them ("a.b.c.d/n" each, space-separated).
    static std::string addresses(const std::string& device)
    {
        return captureShell("ip -o -4 addr show dev " + device + " | awk '{printf \"%s \", $4}'");
    }

    bool made = false;
    std::string low, high;
};

} // namespace

TEST_F(PhantomNet, EachVethEndGetsItsPhantomAndLosesItAtTheEnd)
{
    {
        PhantomIps phantoms;
        phantoms.Update();
        EXPECT_EQ(addresses(low), "192.168.1.10/24 1.1.1.4/24 ");
        EXPECT_EQ(addresses(high), "192.168.1.20/24 1.1.2.3/24 ");

        phantoms.Update(); // a second search adds nothing
        EXPECT_EQ(addresses(low), "192.168.1.10/24 1.1.1.4/24 ");
        EXPECT_EQ(addresses(high), "192.168.1.20/24 1.1.2.3/24 ");
        EXPECT_EQ(phantoms.Added().size(), 2u);
    }
    EXPECT_EQ(addresses(low), "192.168.1.10/24 ");
    EXPECT_EQ(addresses(high), "192.168.1.20/24 ");
}

TEST_F(PhantomNet, AnAddressTakenMeanwhileIsSkipped)
{
    // Someone else holds 1.1.1.4 on the low end already: it is a second network there, so only the
    // high end is a candidate, and 1.1.1.0/24 counts as used.
    ASSERT_EQ(runShell("ip addr add 1.1.1.4/24 dev " + low), 0);
    PhantomIps phantoms;
    phantoms.Update();
    EXPECT_EQ(addresses(high), "192.168.1.20/24 1.1.2.3/24 ");
    phantoms.RemoveAll();
    EXPECT_EQ(addresses(low), "192.168.1.10/24 1.1.1.4/24 ");
    EXPECT_EQ(addresses(high), "192.168.1.20/24 ");
}

// The window's two ends: Find Cameras adds the phantoms, the Close button's end takes them away again.
TEST_F(PhantomNet, FindCamerasAddsThemAndTheCloseButtonEndRemovesThem)
{
    HeadlessForm form(HeadlessForm::Network::Host);
    form.start();
    form->EditTimeout.setText(u"50");
    form->TntButton4.userClick();
    EXPECT_EQ(addresses(low), "192.168.1.10/24 1.1.1.4/24 ");
    EXPECT_EQ(addresses(high), "192.168.1.20/24 1.1.2.3/24 ");
    form->TntButton4.userClick();
    EXPECT_EQ(addresses(low), "192.168.1.10/24 1.1.1.4/24 ");
    EXPECT_EQ(addresses(high), "192.168.1.20/24 1.1.2.3/24 ");

    form->TntButton3.userClick();
    form.destroy();
    EXPECT_EQ(addresses(low), "192.168.1.10/24 ");
    EXPECT_EQ(addresses(high), "192.168.1.20/24 ");
    EXPECT_TRUE(std::filesystem::exists(form.settingsFile()));
}

// The close box ends the process at once: in a child process with the window's own immediate end,
// the phantoms stay on the interfaces and no settings file is written.
TEST_F(PhantomNet, TheCloseBoxEndLeavesThem)
{
    const tamvik::test::TempFolder dataHome("tamvik-closebox");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
        KestroclientInitialize();
        {
            TTntForm1 form; // no services: the close box ends the process itself
            form.Start();
            form.EditTimeout.setText(u"50");
            form.TntButton4Click();
            form.RequestClose();
        }
        ::_exit(3); // only when the close box did not end the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(addresses(low), "192.168.1.10/24 1.1.1.4/24 ");
    EXPECT_EQ(addresses(high), "192.168.1.20/24 1.1.2.3/24 ");
    EXPECT_FALSE(std::filesystem::exists(dataHome / "Video Application" / "Tamvik.ini"));
}
