// The register link against tftpd-hpa, a TFTP server no one here wrote: each register command is a
// file of its folder, so the server sees exactly the names the client sends. It runs in the test's
// private namespace on port 69, where a client that was never re-pointed looks for its camera.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EVKException.h"
#include "support/Bytes.h"
#include "support/LinkTestClient.h"
#include "support/netns.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tamvik::test::Bytes;
using tamvik::test::LinkTestClient;

// tftpd-hpa in the foreground on port 69 of every address, serving and accepting files in a fresh
// temporary folder. Data without the bytes 0x0A and 0x0D pass netascii mode unchanged.
class Tftpd {
public:
    Tftpd()
    {
        char pattern[] = "/tmp/tamvik-clientlink-XXXXXX";
        dir = mkdtemp(pattern);
        std::vector<std::string> args = {"in.tftpd", "-L", "-4",   "-a", ":69", "-c",
                                         "-p",       "-u", "root", "-s", dir};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "in.tftpd", nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
        write("probe", {'p'});
        waitUntilServing();
    }
    ~Tftpd()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    Tftpd(const Tftpd&) = delete;
    Tftpd& operator=(const Tftpd&) = delete;

    void write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream(fs::path(dir) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void reg(int page, int r, std::uint16_t value) const
    {
        write("getreg?page=" + std::to_string(page) + ";reg=" + std::to_string(r) + ";",
              {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
    }
    Bytes read(const std::string& name) const
    {
        std::ifstream in(fs::path(dir) / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    pid_t pid = -1;
    std::string dir;

private:
    // Asks for the probe file until any answer comes.
    void waitUntilServing() const
    {
        const char rrq[] = "\0\1probe\0octet";
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(69);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 100 && pid > 0; ++i) {
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ::sendto(s, rrq, sizeof rrq, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            pollfd p{s, POLLIN, 0};
            const bool answered = ::poll(&p, 1, 50) > 0;
            ::close(s);
            if (answered)
                return;
        }
    }
};

class RegisterLinkTftpd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        started = std::make_unique<Tftpd>();
        ASSERT_GT(started->pid, 0) << "in.tftpd did not start";
    }
    tamvik::test::StreamCallbacks callbacks;
    std::unique_ptr<Tftpd> started; // only inside the test's own namespace
    Tftpd& server() { return *started; }
};

TEST_F(RegisterLinkTftpd, NewerProtocolNamesAreFilesOfTheServer)
{
    LinkTestClient client(1);
    client.oldProtocol = 0;
    server().reg(3, 122, 0x07FD);
    server().write("setreg?page=3;reg=5;val=7;", {});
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
    server().write("reg_get", {0x12, 0x34, 0x56});
    client.SetPage(3);
    EXPECT_EQ(server().read("reg_set"), (Bytes{127, 0, 3}));
    EXPECT_EQ(client.RegisterGet(122), 0x1234u);
    EXPECT_EQ(server().read("reg_sset"), (Bytes{122}));
    client.RegisterSet(78, 0);
    EXPECT_EQ(server().read("reg_set"), (Bytes{78, 0, 1}));
}

TEST_F(RegisterLinkTftpd, IdentificationFromAFolderOfRegisterFiles)
{
    // a base-line camera at firmware 40000: every register identification reads is one file
    server().reg(3, 122, cmQXGA);
    server().reg(0, 6, 725);
    server().reg(3, 123, 40000);
    server().reg(3, 26, 0xAAAA);
    server().reg(3, 66, 0);
    server().reg(3, 80, 0xFFFF);
    server().reg(3, 116, 1410);
    server().reg(3, 70, 0);
    server().reg(3, 71, 0);
    server().reg(4, 4, 2048 + 7);
    server().reg(4, 3, 1536 + 7);
    for (int r = 81; r <= 84; ++r)
        server().reg(3, r, 0);
    server().reg(3, 37, 50 << 8);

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
