// The register link against tftpd-hpa, a TFTP server no one here wrote: each register command is a
// file of its folder, so the server sees exactly the names the client sends. It runs in the test's
// private namespace on port 69, where a client that was never re-pointed looks for its camera.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EVKException.h"
#include "support/Bytes.h"
#include "support/LinkTestClient.h"
#include "support/Tftpd.h"
#include "support/netns.h"

namespace {

using tamvik::test::Bytes;
using tamvik::test::LinkTestClient;
using tamvik::test::Tftpd;

class RegisterLinkTftpd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        started = std::make_unique<Tftpd>();
        ASSERT_TRUE(started->running()) << "in.tftpd did not start";
    }
    tamvik::test::StreamCallbacks callbacks;
    std::unique_ptr<Tftpd> started; // only inside the test's own namespace
    Tftpd& server() { return *started; }
    // The file a register read of the newer protocol names, holding the value big-endian.
    void reg(int page, int r, std::uint16_t value) const
    {
        started->writeFile("getreg?page=" + std::to_string(page) + ";reg=" + std::to_string(r) + ";",
                           {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
    }
};

TEST_F(RegisterLinkTftpd, NewerProtocolNamesAreFilesOfTheServer)
{
    LinkTestClient client(1);
    client.oldProtocol = 0;
    reg(3, 122, 0x07FD);
    server().writeFile("setreg?page=3;reg=5;val=7;", {});
    client.SetPage(3);
    EXPECT_EQ(client.RegisterGet(122), 0x07FDu);
    client.RegisterSet(5, 7);
    try {
        client.RegisterGet(123);
        ADD_FAILURE() << "a register without a file was read";
    } catch (const GIdTFTPException& e) {
        EXPECT_STREQ(e.what(), "Error From Destination On GetConnect, code: 1");
    }
    EXPECT_EQ(client.trace, "[KestroClientBase] RegisterGet.21");
}

TEST_F(RegisterLinkTftpd, OlderProtocolWritesItsCommandFiles)
{
    LinkTestClient client(1);
    server().writeFile("reg_get", {0x12, 0x34, 0x56});
    client.SetPage(3);
    EXPECT_EQ(server().readFile("reg_set"), (Bytes{127, 0, 3}));
    EXPECT_EQ(client.RegisterGet(122), 0x1234u);
    EXPECT_EQ(server().readFile("reg_sset"), (Bytes{122}));
    client.RegisterSet(78, 0);
    EXPECT_EQ(server().readFile("reg_set"), (Bytes{78, 0, 1}));
}

TEST_F(RegisterLinkTftpd, IdentificationFromAFolderOfRegisterFiles)
{
    // a base-line camera at firmware 40000: every register identification reads is one file
    reg(3, 122, cmQXGA);
    reg(0, 6, 725);
    reg(3, 123, 40000);
    reg(3, 26, 0xAAAA);
    reg(3, 66, 0);
    reg(3, 80, 0xFFFF);
    reg(3, 116, 1410);
    reg(3, 70, 0);
    reg(3, 71, 0);
    reg(4, 4, 2048 + 7);
    reg(4, 3, 1536 + 7);
    for (int r = 81; r <= 84; ++r)
        reg(3, r, 0);
    reg(3, 37, 50 << 8);

    KestroClient client(1);
    const auto camera = client.UpdateCamera();
    KestroClientInherit1::Camera expected;
    expected.modelCode = cmQXGA;
    expected.firmwareVersion = 40000;
    expected.miniCamera = 1;
    expected.reg80Bit1 = 2;
    expected.subLineB = 1;
    expected.baseLine = 1;
    EXPECT_EQ(camera, expected);
    EXPECT_EQ(client.trace, "[KestroClientBase] UpdateCamera.F");
    EXPECT_EQ(client.Lighting(), 50);
}

} // namespace
