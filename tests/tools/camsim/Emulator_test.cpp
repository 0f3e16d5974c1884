// The emulator on loopback with ephemeral ports, driven packet by packet: TFTP exchanges, the request
// log, discovery and every fault knob.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "Emulator.h"
#include "support/UdpPeer.h"
#include "support/Waits.h"

using camsim::Bytes;
using camsim::Config;
using camsim::Emulator;
using tamvik::test::ackPacket;
using tamvik::test::Datagram;
using tamvik::test::dataPacket;
using tamvik::test::discoveryQuery;
using tamvik::test::request;
using tamvik::test::UdpPeer;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kLoopback = UdpPeer::kLoopback;

// The server's retransmission time. Where a test does not wait for a resend it lies far beyond every
// answer due at once: a busy machine may run the emulator's thread and the test's own late, each by
// up to kAnswerDue, and a resend that met such a late answer would be taken for it. The tests whose
// subject is a resend set the short one.
constexpr auto kNoResend = 4 * tamvik::test::kAnswerDue;
constexpr auto kRetransmit = 1000ms;
std::string retransmit(std::chrono::milliseconds ms)
{
    return "retransmit_ms = " + std::to_string(ms.count()) + "\n";
}

// Cameras on 127.0.0.1, each on its own ephemeral port; discovery on 127.0.0.1 too.
Config loopbackConfig(const std::string& cameras, const std::string& settings = "")
{
    return Config::parse("[emulator]\ntftp_port = 0\ndiscovery_port = 0\ndiscovery_bind = 127.0.0.1\n" +
                         retransmit(kNoResend) + settings + cameras);
}

// Waits for the log to hold n finished transfers; generous, since it returns as soon as they are there.
constexpr auto kLogWait = 10s;

const std::string kTwoCameras = "[camera 2]\nip = 127.0.0.1\nmac = 02:4b:56:00:00:01\nreg.3.122 = 0x1234\n";

std::vector<std::pair<std::string, std::string>> blksize(unsigned n)
{
    return {{"blksize", std::to_string(n)}};
}

class EmulatorTest : public ::testing::Test {
protected:
    void begin(Config config)
    {
        emu = std::make_unique<Emulator>(std::move(config));
        emu->start();
    }

    std::uint16_t port(std::size_t camera = 0) const { return emu->port(camera); }

    // Sends a request to camera 0 from a port of its own and returns the first answer: a resend of an
    // earlier transfer that the test left open goes to that transfer's port and cannot be taken for it.
    std::optional<Datagram> ask(const Bytes& packet, std::chrono::milliseconds wait = UdpPeer::kWait)
    {
        peer = std::make_unique<UdpPeer>();
        peer->sendTo(kLoopback, port(), packet);
        return peer->receive(wait);
    }

    // A whole read with options, acknowledging every block; the file's bytes.
    Bytes readFile(const std::string& name, unsigned block)
    {
        auto oack = ask(request(1, name, blksize(block)));
        EXPECT_TRUE(oack && oack->opcode() == 6);
        if (!oack)
            return {};
        Bytes file;
        std::uint16_t expect = 1;
        peer->sendTo(kLoopback, oack->port, ackPacket(0));
        for (;;) {
            auto d = peer->receive();
            if (d && ((d->opcode() == 3 && d->number() < expect) || d->opcode() == 6))
                continue; // a resend of the OACK or of a block already taken
            EXPECT_TRUE(d && d->opcode() == 3 && d->number() == expect);
            if (!d)
                return file;
            file.insert(file.end(), d->bytes.begin() + 4, d->bytes.end());
            peer->sendTo(kLoopback, d->port, ackPacket(d->number()));
            if (d->payload() < block)
                return file;
            ++expect;
        }
    }

    std::unique_ptr<Emulator> emu;
    std::unique_ptr<UdpPeer> peer = std::make_unique<UdpPeer>();
};

std::string oackText(const Datagram& d)
{
    return std::string(d.bytes.begin() + 2, d.bytes.end());
}

// Texts each followed by a zero byte, as an OACK carries them.
std::string options(std::initializer_list<const char*> texts)
{
    std::string out;
    for (const char* t : texts) {
        out += t;
        out.push_back('\0');
    }
    return out;
}

} // namespace

TEST_F(EmulatorTest, ReadWithBlockSizeIsAcknowledgedThenSentInLockStepFromANewPort)
{
    begin(loopbackConfig(kTwoCameras));
    auto oack = ask(request(1, "getreg?page=3;reg=122;", {{"BLKSIZE", "2904"}, {"tsize", "0"}}, "netascii"));
    ASSERT_TRUE(oack);
    EXPECT_EQ(oack->opcode(), 6);
    EXPECT_EQ(oackText(*oack), options({"blksize", "2904", "tsize", "2"})) << "blksize comes first";
    EXPECT_NE(oack->port, port()) << "each transfer has a port of its own";
    peer->sendTo(kLoopback, oack->port, ackPacket(0));
    auto d = peer->receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, (Bytes{0, 3, 0, 1, 0x12, 0x34}));
    EXPECT_EQ(d->port, oack->port);
    peer->sendTo(kLoopback, d->port, ackPacket(1));
    ASSERT_TRUE(emu->waitForRequests(1, kLogWait));

    auto second = ask(request(1, "getreg?page=3;reg=122;", blksize(1450)));
    ASSERT_TRUE(second);
    EXPECT_NE(second->port, oack->port) << "a new port for the next transfer too";

    auto log = emu->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].camera, 0u);
    EXPECT_EQ(log[0].opcode, 1);
    EXPECT_EQ(log[0].fileName, "getreg?page=3;reg=122;");
    EXPECT_EQ(log[0].mode, "netascii");
    EXPECT_EQ(log[0].blockSize, 2904u);
    EXPECT_EQ(log[0].grantedBlock, 2904u);
    EXPECT_TRUE(log[0].complete);
    EXPECT_EQ(log[1].blockSize, 1450u);
}

TEST_F(EmulatorTest, ReadWithoutOptionsStartsWithDataOf512ByteBlocks)
{
    begin(loopbackConfig(kTwoCameras));
    auto d = ask(request(1, "getreg?page=3;reg=122;"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->bytes, (Bytes{0, 3, 0, 1, 0x12, 0x34}));
    peer->sendTo(kLoopback, d->port, ackPacket(1));
    ASSERT_TRUE(emu->waitForRequests(1, kLogWait));
    EXPECT_EQ(emu->requests()[0].grantedBlock, 512u);
}

TEST_F(EmulatorTest, BlockSizeIsCappedAndBadValuesRefused)
{
    begin(loopbackConfig(kTwoCameras + "max_blocksize = 1450\n"));
    auto capped = ask(request(1, "getreg?page=3;reg=122;", blksize(2904)));
    ASSERT_TRUE(capped);
    EXPECT_EQ(oackText(*capped), options({"blksize", "1450"}));
    auto refused = ask(request(1, "getreg?page=3;reg=122;", blksize(7)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->opcode(), 5);
    EXPECT_EQ(refused->number(), 8);
}

TEST_F(EmulatorTest, ImageReplyArrivesWholeWithTheTrailerAloneInTheLastBlock)
{
    Config config = loopbackConfig("[camera]\nip = 127.0.0.1\nwindow = 0,0,160,120\n");
    const auto params = camsim::Camera(config.cameras[0]).imageParams();
    begin(config);
    const Bytes file = readFile("image?", 1450);
    EXPECT_EQ(file, camsim::makeJpegReply(params, 1450));
    EXPECT_EQ(file.size() % 1450, camsim::trailerLength(params, 1450));
}

TEST_F(EmulatorTest, WritesOfTheOlderProtocolReachTheRegisters)
{
    begin(loopbackConfig(kTwoCameras));
    auto writeFile = [&](const std::string& name, const Bytes& bytes) {
        auto a = ask(request(2, name, blksize(1450)));
        ASSERT_TRUE(a);
        ASSERT_EQ(a->opcode(), 6);
        peer->sendTo(kLoopback, a->port, dataPacket(1, bytes));
        auto last = peer->receive();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->bytes, ackPacket(1)) << name;
    };
    writeFile("reg_set", {127, 0, 3});
    writeFile("reg_set", {119, 0x00, 0x05});
    EXPECT_EQ(emu->reg(0, 3, 119), 5);
    writeFile("reg_sset", {122});
    EXPECT_EQ(readFile("reg_get", 1450), (Bytes{0x12, 0x34}));
    ASSERT_TRUE(emu->waitForRequests(4, kLogWait));
    auto log = emu->requests(0);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].opcode, 2);
    EXPECT_EQ(log[1].fileName, "reg_set");
    EXPECT_EQ(log[1].data, (Bytes{119, 0, 5}));
    EXPECT_TRUE(emu->requests(1).empty()) << "the other camera saw nothing";

    auto refused = ask(request(2, "config.bin", blksize(1450)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->opcode(), 5);
    EXPECT_EQ(refused->number(), 2);
}

TEST_F(EmulatorTest, UploadThenUpdateSilenceThenResultBit)
{
    // Away until the test lets it come back (the duration itself is timed in the camera's own test).
    begin(loopbackConfig("[camera]\nip = 127.0.0.1\nupgrade_ms = never\nupgrade_firmware = 65300\n"));
    Bytes image(3000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    auto a = ask(request(2, "j_set", blksize(1450)));
    ASSERT_TRUE(a);
    for (std::uint16_t b = 1; b <= 3; ++b) {
        const std::size_t off = (b - 1) * 1450u;
        Bytes part(image.begin() + static_cast<std::ptrdiff_t>(off),
                   image.begin() +
                       static_cast<std::ptrdiff_t>(std::min<std::size_t>(off + 1450, image.size())));
        peer->sendTo(kLoopback, a->port, dataPacket(b, part));
        auto r = peer->receive();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->bytes, ackPacket(b));
    }
    EXPECT_EQ(emu->upload(0), image);
    EXPECT_EQ(readFile("setreg?page=3;reg=112;val=123;", 1450), (Bytes{0, 123}));
    EXPECT_EQ(readFile("setreg?page=3;reg=126;val=160;", 1450), (Bytes{0, 160}));
    EXPECT_TRUE(emu->updating(0));
    EXPECT_FALSE(ask(request(1, "getreg?page=3;reg=119;", blksize(1450)), 300ms)) << "silent while updating";
    emu->setUpgrade(0, true, 0);
    EXPECT_FALSE(emu->updating(0));
    EXPECT_EQ(readFile("getreg?page=3;reg=119;", 1450), (Bytes{0, 1}));
    EXPECT_EQ(readFile("getreg?page=3;reg=123;", 1450), (Bytes{65300 >> 8, 65300 & 0xff}));
    auto log = emu->requests();
    ASSERT_GE(log.size(), 5u);
    EXPECT_TRUE(log[3].ignored);
}

// A DATA block may be as long as the transfer's block size and no longer: after a full first block,
// a short one ends the upload, and one a byte or four bytes over the size is refused with error 4.
TEST_F(EmulatorTest, WriteBlocksLongerThanTheBlockSizeAreRefused)
{
    begin(loopbackConfig("[camera]\nip = 127.0.0.1\n"));
    const struct Case {
        std::size_t second; // bytes in block 2
        Bytes answer;
    } cases[] = {
        {3, ackPacket(2)},
        {9, tamvik::test::errorPacket(4, "Block too long")},
        {12, tamvik::test::errorPacket(4, "Block too long")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        auto a = ask(request(2, "j_set", blksize(8)));
        ASSERT_TRUE(a);
        ASSERT_EQ(oackText(*a), options({"blksize", "8"}));
        peer->sendTo(kLoopback, a->port, dataPacket(1, Bytes(8, 0x11)));
        auto first = peer->receive();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->bytes, ackPacket(1)) << "a block of exactly the size is taken";
        peer->sendTo(kLoopback, a->port, dataPacket(2, Bytes(c.second, 0x22)));
        auto second = peer->receive();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->bytes, c.answer);
    }
    Bytes upload(8, 0x11);
    upload.insert(upload.end(), 3, 0x22);
    EXPECT_EQ(emu->upload(0), upload) << "the refused uploads leave the one taken";
}

TEST_F(EmulatorTest, ServerResendsOnARepeatedAck)
{
    // The retransmission time lies far beyond every wait of the case: only the answer to the
    // repeated acknowledgement can bring block 1 again.
    begin(loopbackConfig(kTwoCameras, "retransmit_ms = 60000\n"));
    auto oack = ask(request(1, "getreg?page=3;reg=122;", blksize(1450)));
    ASSERT_TRUE(oack);
    peer->sendTo(kLoopback, oack->port, ackPacket(0));
    auto d1 = peer->receive();
    ASSERT_TRUE(d1);
    EXPECT_EQ(d1->opcode(), 3);
    // The client did not get block 1 and asks again; a repeat within 50 ms of our send would be
    // taken for a crossing echo, so it comes later.
    std::this_thread::sleep_for(60ms);
    peer->sendTo(kLoopback, oack->port, ackPacket(0));
    auto d1again = peer->receive();
    ASSERT_TRUE(d1again) << "block 1 again on the repeated acknowledgement";
    EXPECT_EQ(d1again->bytes, d1->bytes);
    peer->sendTo(kLoopback, oack->port, ackPacket(1));
    ASSERT_TRUE(emu->waitForRequests(1, kLogWait));
    EXPECT_TRUE(emu->requests()[0].complete);
}

TEST_F(EmulatorTest, ServerResendsAfterSilenceThenGivesUp)
{
    begin(loopbackConfig(kTwoCameras, retransmit(kRetransmit) + "retransmit_limit = 2\n"));
    // Counted from before the request: the server cannot have sent its OACK earlier, whenever the
    // test's thread gets to take it.
    const auto sent = std::chrono::steady_clock::now();
    auto oack = ask(request(1, "getreg?page=3;reg=122;", blksize(1450)));
    ASSERT_TRUE(oack);
    auto again = peer->receive(kRetransmit + UdpPeer::kWait);
    ASSERT_TRUE(again) << "the OACK again after the retransmission time";
    EXPECT_GE(std::chrono::steady_clock::now() - sent, kRetransmit - 50ms);
    EXPECT_EQ(again->bytes, oack->bytes);
    peer->sendTo(kLoopback, oack->port, ackPacket(0));
    auto d1 = peer->receive();
    ASSERT_TRUE(d1);

    // A stranger's packet to the transfer port is told off and changes nothing.
    UdpPeer stranger;
    stranger.sendTo(kLoopback, oack->port, ackPacket(1));
    auto told = stranger.receive();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->opcode(), 5);
    EXPECT_EQ(told->number(), 5);

    ASSERT_TRUE(emu->waitForRequests(1, kLogWait));
    EXPECT_TRUE(emu->requests()[0].abandoned);
    EXPECT_FALSE(emu->requests()[0].complete);
}

TEST_F(EmulatorTest, EachFaultKnobActs)
{
    begin(loopbackConfig(kTwoCameras));
    const Bytes rrq = request(1, "getreg?page=3;reg=122;", blksize(1450));

    // drop: the 2nd packet (DATA 1) never leaves; the 3rd, its resend on the repeated
    // acknowledgement, does.
    emu->addFault(0, camsim::parseFaultRule("drop_every=2 count=1"));
    auto oack = ask(rrq);
    ASSERT_TRUE(oack);
    peer->sendTo(kLoopback, oack->port, ackPacket(0));
    EXPECT_TRUE(peer->silent(300ms)) << "DATA 1 dropped";
    peer->sendTo(kLoopback, oack->port, ackPacket(0));
    auto resent = peer->receive();
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->opcode(), 3);
    peer->sendTo(kLoopback, oack->port, ackPacket(1));

    // duplicate: every packet twice.
    emu->addFault(0, camsim::parseFaultRule("duplicate_every=1 count=1"));
    auto first = ask(rrq);
    auto copy = peer->receive();
    ASSERT_TRUE(first && copy);
    EXPECT_EQ(first->bytes, copy->bytes);
    peer->sendTo(kLoopback, first->port, Bytes{0, 5, 0, 0, 0}); // the client ends it

    // delay: the answer is held back.
    emu->addFault(0, camsim::parseFaultRule("delay_ms=300 count=1"));
    const auto sent = std::chrono::steady_clock::now();
    auto late = ask(rrq);
    ASSERT_TRUE(late);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 290ms);
    peer->sendTo(kLoopback, late->port, Bytes{0, 5, 0, 0, 0});

    // error: an ERROR packet of the configured code.
    emu->addFault(0, camsim::parseFaultRule("error=3 count=1"));
    auto error = ask(rrq);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->opcode(), 5);
    EXPECT_EQ(error->number(), 3);

    // wrong port: the first reply from the transfer port, the data from another one.
    emu->addFault(0, camsim::parseFaultRule("wrong_port count=1"));
    auto fromOne = ask(rrq);
    ASSERT_TRUE(fromOne);
    peer->sendTo(kLoopback, fromOne->port, ackPacket(0));
    auto fromOther = peer->receive();
    ASSERT_TRUE(fromOther);
    EXPECT_EQ(fromOther->opcode(), 3);
    EXPECT_NE(fromOther->port, fromOne->port);
    peer->sendTo(kLoopback, fromOther->port, Bytes{0, 5, 0, 0, 0});

    // silent: no answer at all, by rule or by the camera-wide switch.
    emu->addFault(0, camsim::parseFaultRule("silent count=1"));
    EXPECT_FALSE(ask(rrq, 300ms));
    emu->setSilent(0, true);
    EXPECT_FALSE(ask(rrq, 300ms));
    emu->setSilent(0, false);

    // the rules were for one transfer each: the camera is well again.
    while (peer->receive(50ms)) {
    }
    EXPECT_EQ(readFile("getreg?page=3;reg=122;", 1450), (Bytes{0x12, 0x34}));
    auto log = emu->requests(0);
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[3].errorCode, 3);
    EXPECT_TRUE(log[5].ignored);
    EXPECT_TRUE(log[6].ignored);
}

TEST_F(EmulatorTest, RuleByNameAndRefusedNewerProtocol)
{
    begin(loopbackConfig(kTwoCameras + "fault = match=getreg?page=3;reg=122; count=1 error=1\n"));
    auto refused = ask(request(1, "getreg?page=3;reg=122;", blksize(1450)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->opcode(), 5);
    EXPECT_EQ(readFile("getreg?page=3;reg=122;", 1450), (Bytes{0x12, 0x34})) << "the rule's count is used up";

    emu->setProtocol(0, camsim::Protocol::Older);
    auto older = ask(request(1, "getreg?page=3;reg=122;", blksize(1450)));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->opcode(), 5);
    EXPECT_EQ(older->number(), 1);
    emu->modify(0, [](camsim::CameraConfig& c) { c.olderRefusalSilent = true; });
    EXPECT_FALSE(ask(request(1, "getreg?page=3;reg=122;", blksize(1450)), 300ms));
}

TEST_F(EmulatorTest, DiscoveryAnswersOncePerCameraFromItsOwnPort)
{
    begin(loopbackConfig(kTwoCameras + "[camera]\nip = 127.0.0.1\nmac = 02:4b:56:00:00:09\nsilent = 1\n"));
    peer->sendTo(kLoopback, emu->discoveryPort(), discoveryQuery());
    std::vector<Datagram> replies;
    for (int i = 0; i < 2; ++i)
        if (auto d = peer->receive())
            replies.push_back(*d);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(peer->receive(300ms)) << "the silent camera does not answer";
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& r = replies[i];
        EXPECT_EQ(r.port, emu->port(i));
        ASSERT_EQ(r.bytes.size(), 32u);
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 21), "Veskara_Optics-Kestro");
        EXPECT_EQ(r.bytes[21], 1);
        EXPECT_EQ(Bytes(r.bytes.begin() + 22, r.bytes.begin() + 28),
                  (Bytes{0x02, 0x4b, 0x56, 0x00, 0x00, static_cast<std::uint8_t>(1 + i)}));
        EXPECT_EQ(Bytes(r.bytes.begin() + 28, r.bytes.end()),
                  (Bytes{127, 0, 0, static_cast<std::uint8_t>(1 + i)}));
        EXPECT_EQ(r.ip, 0x7f000001u + i) << "each camera answers from its own address";
    }
    EXPECT_EQ(emu->discoveryQueries(), 1u);

    // Something else on the discovery port goes unanswered.
    peer->sendTo(kLoopback, emu->discoveryPort(), Bytes{'V', 'e', 's'});
    EXPECT_FALSE(peer->receive(200ms));
}

// Only a query whose type byte after the signature is 01 is answered, on the discovery port and on a
// camera's own port alike. The queries of other types go first, so that an answer to any of them
// would arrive before the answer to the right one; the count of queries taken tells them apart.
TEST_F(EmulatorTest, DiscoveryAnswersOnlyTheQueryType)
{
    begin(loopbackConfig("[camera]\nip = 127.0.0.1\nmac = 02:4b:56:00:00:01\n"));
    for (const bool cameraPort : {false, true}) {
        SCOPED_TRACE(cameraPort ? "camera port" : "discovery port");
        const std::uint16_t to = cameraPort ? port() : emu->discoveryPort();
        const std::size_t before = emu->discoveryQueries();
        peer = std::make_unique<UdpPeer>();
        for (const std::uint8_t type : {0x00, 0x02, 0x81, 0xff}) {
            Bytes other = discoveryQuery();
            other.back() = type;
            peer->sendTo(kLoopback, to, other);
        }
        peer->sendTo(kLoopback, to, discoveryQuery());
        const auto reply = peer->receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes.size(), 32u);
        EXPECT_EQ(emu->discoveryQueries(), before + 1) << "a query of another type was taken";
    }
}

TEST_F(EmulatorTest, DiscoveryReplyKnobs)
{
    begin(loopbackConfig(kTwoCameras));
    struct Case {
        camsim::DiscoveryReply reply;
        std::vector<std::size_t> lengths;
    };
    const Case cases[] = {
        {camsim::DiscoveryReply::Silent, {}},       {camsim::DiscoveryReply::SignatureOnly, {21}},
        {camsim::DiscoveryReply::Oversized, {200}}, {camsim::DiscoveryReply::Truncated, {27}},
        {camsim::DiscoveryReply::Twice, {32, 32}},
    };
    for (const auto& c : cases) {
        emu->setDiscoveryReply(0, c.reply);
        peer->sendTo(kLoopback, port(0), discoveryQuery()); // straight to one camera
        std::vector<std::size_t> lengths;
        for (std::size_t i = 0; i < c.lengths.size(); ++i)
            if (auto d = peer->receive())
                lengths.push_back(d->bytes.size());
        if (auto extra = peer->receive(200ms))
            lengths.push_back(extra->bytes.size());
        EXPECT_EQ(lengths, c.lengths) << static_cast<int>(c.reply);
    }
}

TEST_F(EmulatorTest, TrailerCutShortArrivesAsTheLastBlock)
{
    begin(loopbackConfig("[camera]\nip = 127.0.0.1\nmodel = 1305\nimage.trailer_length = 40\n"
                         "window = 0,0,64,48\n"));
    const Bytes file = readFile("h264?ssn=1;iframe=1;", 1450);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.size() % 1450, 40u);
}

// With the process out of file descriptors a request cannot get a transfer port: it goes unanswered
// and the emulator lives on to serve the next one.
TEST_F(EmulatorTest, NoDescriptorForATransferCostsThatRequestOnly)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime opens descriptors of its own (a pipe to probe memory) and "
                    "reports false errors without them";
#endif
    begin(loopbackConfig(kTwoCameras));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree); // no descriptor can be opened
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    peer->sendTo(kLoopback, port(), request(1, "getreg?page=3;reg=122;", blksize(1450)));
    EXPECT_FALSE(peer->receive(500ms));
    const bool over = emu->waitForRequests(1, kLogWait);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(over);
    EXPECT_TRUE(emu->requests()[0].ignored);
    EXPECT_EQ(readFile("getreg?page=3;reg=122;", 1450), (Bytes{0x12, 0x34}));
}
