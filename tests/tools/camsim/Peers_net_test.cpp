// Clients that no one here wrote (curl, busybox tftp, tftp-hpa) against the emulator on port 69.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "Emulator.h"
#include "support/Files.h"
#include "support/netns.h"

using camsim::Bytes;
using tamvik::test::captureShell;
using tamvik::test::readBytes;
using tamvik::test::runShell;
using namespace std::chrono_literals;

namespace {

// The tests address only the first camera, 127.0.0.2. Its register on page 3, number 122, holds
// 0x1234, which the read tests expect back as the hex text "1234".
const char* kConfig = R"(
[camera]
ip = 127.0.0.2
mac = 02:4b:56:00:00:02
reg.3.122 = 0x1234
blocksize = 2904
window = 0,0,320,240

[camera]
ip = 127.0.0.3
mac = 02:4b:56:00:00:03
model = 1305
)";

std::string hex(const std::string& command)
{
    // The od command prints each byte as two hex digits, and tr removes the spaces and newlines. A
    // reply of the bytes 0x12 0x34 therefore becomes "1234", and an empty reply becomes "".
    return captureShell(command + " | od -An -v -tx1 | tr -d ' \\n'");
}

class PeersNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        emu = std::make_unique<camsim::Emulator>(camsim::Config::parse(kConfig));
        emu->start();
    }

    // A file of n bytes that are not all alike.
    std::filesystem::path makeFile(const std::string& name, std::size_t n)
    {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 8));
        return dir.write(name, bytes);
    }

    std::unique_ptr<camsim::Emulator> emu;
    const tamvik::test::TempFolder dir{"camsim-peers"};
};

} // namespace

TEST_F(PeersNetTest, IndependentClientsReadARegister)
{
    struct Case {
        const char* client;
        std::string command;
        unsigned asked; // the blksize the client asks for; 0: none
    };
    // The tftp-hpa client writes to a file rather than to stdout, so its case receives this path
    // and prints the file with cat afterwards.
    const std::string out = (dir / "value").string();
    // The last column is the blksize the emulator must log. Without --tftp-blksize, curl still
    // asks for 512. Without options, busybox and tftp-hpa ask for nothing, which is logged as 0.
    const Case cases[] = {
        {"curl", "curl -s 'tftp://127.0.0.2/getreg%3Fpage=3;reg=122;'", 512},
        {"curl 1450", "curl -s --tftp-blksize 1450 'tftp://127.0.0.2/getreg%3Fpage=3;reg=122;'", 1450},
        {"curl 2904", "curl -s --tftp-blksize 2904 'tftp://127.0.0.2/getreg%3Fpage=3;reg=122;'", 2904},
        {"busybox", "busybox tftp -g -l /dev/stdout -r 'getreg?page=3;reg=122;' 127.0.0.2 2>/dev/null", 0},
        {"busybox 2904",
         "busybox tftp -b 2904 -g -l /dev/stdout -r 'getreg?page=3;reg=122;' 127.0.0.2 2>/dev/null", 2904},
        {"tftp-hpa", "tftp -m octet 127.0.0.2 -c get 'getreg?page=3;reg=122;' " + out + " && cat " + out, 0},
    };
    for (const auto& c : cases) {
        // Clearing the log for each case means the single entry checked below belongs to this
        // client alone.
        emu->clearRequests();
        EXPECT_EQ(hex(c.command), "1234") << c.client;
        // A reply reaching the client does not mean the record is written yet. The test waits up
        // to 10 s for the record before it reads the log.
        ASSERT_TRUE(emu->waitForRequests(1, 10s)) << c.client;
        auto log = emu->requests();
        ASSERT_EQ(log.size(), 1u) << c.client;
        EXPECT_EQ(log[0].fileName, "getreg?page=3;reg=122;") << c.client;
        EXPECT_EQ(log[0].blockSize, c.asked) << c.client;
        // When no blksize is asked, the granted block is the TFTP default of 512. Otherwise it is
        // exactly the size asked, including 2904.
        EXPECT_EQ(log[0].grantedBlock, c.asked == 0 ? 512u : c.asked) << c.client << ": granted as asked";
        EXPECT_TRUE(log[0].complete) << c.client;
    }

    // Unescaped, curl sends only what stands before the question mark.
    emu->clearRequests();
    runShell("curl -s 'tftp://127.0.0.2/getreg?page=3;reg=122;' >/dev/null");
    ASSERT_TRUE(emu->waitForRequests(1, 10s));
    EXPECT_EQ(emu->requests()[0].fileName, "getreg");
    // The bare name "getreg" gets TFTP error 1, which means file not found.
    EXPECT_EQ(emu->requests()[0].errorCode, 1);
}

TEST_F(PeersNetTest, IndependentClientsPutTheUpgradeImage)
{
    struct Case {
        const char* client;
        std::size_t size;
        std::string command; // %s: the file
    };
    // The sizes cover both endings. At blksize 1450, 2900 is exactly two full blocks and 1450 is
    // exactly one, so those transfers end with an empty DATA block. At 512, the sizes 5000, 3001
    // and 777 each end with a short block.
    const Case cases[] = {
        {"curl", 5000, "curl -s -T %s tftp://127.0.0.2/j_set"},
        {"curl 1450, whole blocks", 2900, "curl -s --tftp-blksize 1450 -T %s tftp://127.0.0.2/j_set"},
        {"busybox", 3001, "busybox tftp -p -l %s -r j_set 127.0.0.2 2>/dev/null"},
        {"busybox 1450", 1450, "busybox tftp -b 1450 -p -l %s -r j_set 127.0.0.2 2>/dev/null"},
        {"tftp-hpa", 777, "tftp -m octet 127.0.0.2 -c put %s j_set"},
    };
    for (const auto& c : cases) {
        emu->clearRequests();
        auto path = makeFile("fwupdate.mb", c.size);
        std::string command = c.command;
        // This replaces only the first %s, and each command holds exactly one.
        command.replace(command.find("%s"), 2, path.string());
        EXPECT_EQ(runShell(command), 0) << c.client;
        ASSERT_TRUE(emu->waitForRequests(1, 10s)) << c.client;
        // upload(0) is camera 0's stored upload, and it must match the sent file byte for byte.
        EXPECT_EQ(emu->upload(0), readBytes(path)) << c.client;
        auto log = emu->requests();
        ASSERT_EQ(log.size(), 1u);
        // Opcode 2 is a TFTP write request.
        EXPECT_EQ(log[0].opcode, 2);
        EXPECT_EQ(log[0].fileName, "j_set");
        EXPECT_TRUE(log[0].complete) << c.client;
    }
}

TEST_F(PeersNetTest, CurlWritesARegisterAndFetchesAPicture)
{
    // The setreg reply is compared as the hex text "0001". The following check reads camera 0's
    // register 119 on page 3 to confirm the write landed there.
    EXPECT_EQ(hex("curl -s 'tftp://127.0.0.2/setreg%3Fpage=3;reg=119;val=1;'"), "0001");
    EXPECT_EQ(emu->reg(0, 3, 119), 1);
    auto picture = dir / "picture";
    ASSERT_EQ(runShell("curl -s --tftp-blksize 1450 -o " + picture.string() + " 'tftp://127.0.0.2/image%3F'"),
              0);
    // A separate Camera built from the same config gives the expected bytes. The downloaded file
    // is the raw reply, trailer included, so it is compared with makeJpegReply at the same block
    // size of 1450.
    camsim::Camera camera(camsim::Config::parse(kConfig).cameras[0]);
    EXPECT_EQ(readBytes(picture), camsim::makeJpegReply(camera.imageParams(), 1450));
}

TEST_F(PeersNetTest, FaultKnobsSeenByIndependentClients)
{
    const std::string url = "'tftp://127.0.0.2/image%3F'";
    camsim::Camera camera(camsim::Config::parse(kConfig).cameras[0]);
    const Bytes picture = camsim::makeJpegReply(camera.imageParams(), 1450);
    auto file = dir / "picture";
    const std::string get = "curl -s --tftp-blksize 1450 -o " + file.string() + " " + url;

    // Lost and repeated packets: curl still gets the whole picture.
    for (const char* rule : {"drop_every=3 count=1", "duplicate_every=1 count=1"}) {
        std::filesystem::remove(file);
        // Each rule has count=1, so it covers one transfer, and the next rule starts with no fault
        // left over.
        emu->addFault(0, camsim::parseFaultRule(rule));
        EXPECT_EQ(runShell(get), 0) << rule;
        EXPECT_EQ(readBytes(file), picture) << rule;
    }
    // ERROR packets surface as curl's TFTP errors: 68 file not found, 69 access violation.
    emu->addFault(0, camsim::parseFaultRule("error=1 count=1"));
    EXPECT_EQ(runShell(get), 68);
    emu->addFault(0, camsim::parseFaultRule("error=2 count=1"));
    EXPECT_EQ(runShell(get), 69);
    // A silent camera, or one that holds every packet back for 3 s: curl gives up at its time limit.
    emu->addFault(0, camsim::parseFaultRule("silent count=1"));
    // The -m 1 option limits curl to one second, and exit code 28 is curl's timeout. The next
    // rule's 3000 ms delay is well past that limit.
    EXPECT_EQ(runShell("curl -s -m 1 -o /dev/null " + url), 28);
    emu->addFault(0, camsim::parseFaultRule("delay_ms=3000 count=1"));
    EXPECT_EQ(runShell("curl -s -m 1 -o /dev/null " + url), 28);
    emu->addFault(0, camsim::parseFaultRule("delay_ms=20 count=1"));
    EXPECT_EQ(runShell(get), 0) << "a short delay only slows the transfer down";
    EXPECT_EQ(readBytes(file), picture);

    // Data from another port than the first reply: busybox holds to the port it first heard from and
    // gets nothing (curl does not look at the port).
    const std::string busybox =
        "timeout 3 busybox tftp -b 1450 -g -l " + file.string() + " -r 'image?' 127.0.0.2 2>/dev/null";
    emu->addFault(0, camsim::parseFaultRule("wrong_port count=1"));
    EXPECT_NE(runShell(busybox), 0);
    // The second run, with the rule used up, must succeed and overwrite the file with the whole
    // picture.
    EXPECT_EQ(runShell(busybox), 0) << "the rule was for one transfer";
    EXPECT_EQ(readBytes(file), picture);
}
