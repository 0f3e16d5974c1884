// The lab: camsim on the camera side of a veth, a command on the tool side, nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/Files.h"
#include "support/netns.h"

using tamvik::test::captureShell;
using tamvik::test::runShell;

namespace {

// Both paths come from build-time directories: the lab script from the source tree, camsim from
// the build tree; every lab run below passes camsim to the script with --camsim.
const std::string kLab = std::string(TAMVIK_SOURCE_DIR) + "/scripts/lab";
const std::string kCamsim = std::string(TAMVIK_BINARY_DIR) + "/tools/camsim/camsim";

class LabNetTest : public ::testing::Test {
protected:
    void SetUp() override { TAMVIK_REQUIRE_NETNS(); }

    // Runs a command on the tool side of a lab made from the configuration text; its output.
    std::string inLab(const std::string& config, const std::string& command)
    {
        // The configuration goes to a file in the test's temporary folder. The command is wrapped
        // in single quotes for sh -c, so a command holding a single quote would end that quoting
        // early. Standard error is folded into the captured output, so failing assertions print it
        // too.
        const auto path = dir.write("cameras.conf", config);
        return captureShell(kLab + " --camsim " + kCamsim + " --config " + path.string() + " -- sh -c '" +
                            command + "' 2>&1");
    }

    const tamvik::test::TempFolder dir{"camsim-lab"};
};

struct Reply {
    std::string source, mac, ip;
};

// The count of malformed lines is reset first, then incremented for each line that begins with
// "malformed". Lines of any other form, such as the hex dump from od, count nowhere.
std::vector<Reply> replies(const std::string& output, std::size_t& malformed)
{
    std::vector<Reply> out;
    malformed = 0;
    // "reply from SOURCE 32 bytes mac=MAC ip=IP", read word by word (std::regex trips a false
    // uninitialised-use warning under the sanitizers).
    std::istringstream in(output);
    for (std::string s; std::getline(in, s);) {
        std::istringstream words(s);
        std::string reply, from, source, length, bytes, mac, ip, rest;
        words >> reply >> from >> source >> length >> bytes >> mac >> ip;
        // A reply is taken only with exactly seven words and a length of 32: rfind at 0 tests the
        // "mac=" and "ip=" prefixes, and a failed read of an eighth word rules out trailing text.
        if (reply == "reply" && from == "from" && length == "32" && bytes == "bytes" &&
            mac.rfind("mac=", 0) == 0 && ip.rfind("ip=", 0) == 0 && !(words >> rest))
            out.push_back({source, mac.substr(4), ip.substr(3)});
        else if (s.rfind("malformed", 0) == 0)
            ++malformed;
    }
    return out;
}

} // namespace

TEST_F(LabNetTest, DiscoveryFromTheToolSideGetsOneWellFormedReplyPerCamera)
{
    const std::string config = R"(
[camera]
ip = 10.1.0.10
mac = 02:4b:56:00:01:10
[camera]
ip = 10.1.0.11
mac = 02:4b:56:00:01:11
protocol = older
blocksize = 2904
reg.3.122 = 0x1234
[camera 3]
ip = 10.2.0.1
mac = 02:4b:56:00:02:01
)";
    // curl reads a register from the third camera of that group with block size 2904. od prints
    // the bytes as hex, where the check at the end looks for " 00 00".
    const std::string out =
        inLab(config, kCamsim + " --discover --timeout 2000; "
                                "curl -s --tftp-blksize 2904 \"tftp://10.2.0.3/getreg%3Fpage=0;reg=6;\" "
                                "| od -An -tx1");
    std::size_t malformed = 0;
    auto got = replies(out, malformed);
    EXPECT_EQ(malformed, 0u) << out;
    std::set<std::string> seen;
    for (const auto& r : got) {
        // Port 69 holds here even though the emulator tests bind ephemeral ports.
        EXPECT_EQ(r.source, r.ip + ":69") << "each camera answers from its own address and port 69";
        // insert returns false for a pair already seen, so a camera answering twice fails here.
        EXPECT_TRUE(seen.insert(r.mac + " " + r.ip).second) << "a second reply from " << r.mac;
    }
    EXPECT_EQ(seen, (std::set<std::string>{"02:4b:56:00:01:10 10.1.0.10", "02:4b:56:00:01:11 10.1.0.11",
                                           "02:4b:56:00:02:01 10.2.0.1", "02:4b:56:00:02:02 10.2.0.2",
                                           "02:4b:56:00:02:03 10.2.0.3"}))
        << out;
    EXPECT_NE(out.find(" 00 00"), std::string::npos) << "TFTP across the veth too: " << out;
}

TEST_F(LabNetTest, BrokenDiscoveryRepliesReachTheToolSide)
{
    const std::string config = R"(
[camera]
ip = 10.1.0.10
mac = 02:4b:56:00:01:10
discovery = oversized
[camera]
ip = 10.1.0.11
mac = 02:4b:56:00:01:11
discovery = signature_only
[camera]
ip = 10.1.0.12
mac = 02:4b:56:00:01:12
discovery = twice
[camera]
ip = 10.1.0.13
mac = 02:4b:56:00:01:13
silent = 1
)";
    const std::string out = inLab(config, kCamsim + " --discover --timeout 2000");
    std::size_t malformed = 0;
    auto got = replies(out, malformed);
    EXPECT_EQ(malformed, 2u) << out;
    ASSERT_EQ(got.size(), 2u) << out;
    EXPECT_EQ(got[0].ip, "10.1.0.12");
    EXPECT_EQ(got[1].ip, "10.1.0.12");
    EXPECT_NE(out.find("malformed from 10.1.0.10:69 200 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("malformed from 10.1.0.11:69 21 bytes"), std::string::npos) << out;
}

TEST_F(LabNetTest, EverythingIsRemovedAlsoWhenTheCommandFails)
{
    const std::string config = "[camera]\nip = 10.1.0.10\n";
    auto path = dir / "one.conf";
    std::ofstream(path) << config;
    const std::string names = (dir / "names").string();
    // The command records the two namespace names that the lab exports, then exits with 3. Neither
    // name may remain in ip netns list afterwards.
    const int status =
        runShell(kLab + " --camsim " + kCamsim + " --config " + path.string() +
                 " -- sh -c 'echo $LAB_TOOL_NS $LAB_CAMERA_NS > " + names + "; exit 3' 2>/dev/null");
    EXPECT_EQ(status, 3) << "the lab ends with the command's status";
    std::string tool, camera;
    std::ifstream(names) >> tool >> camera;
    ASSERT_FALSE(tool.empty());
    ASSERT_FALSE(camera.empty());
    EXPECT_NE(tool, camera);
    const std::string list = captureShell("ip netns list");
    EXPECT_EQ(list.find(tool), std::string::npos) << list;
    EXPECT_EQ(list.find(camera), std::string::npos) << list;

    // A configuration camsim refuses ends the lab before any command runs.
    std::ofstream(path) << "[camera]\nip = 10.1.0.300\n";
    // 300 is out of range for an IPv4 octet, so the run must end with a nonzero status.
    EXPECT_NE(runShell(kLab + " --camsim " + kCamsim + " --config " + path.string() + " -- true 2>/dev/null"),
              0);
}
