// The cameras' transfer state machine on the test's own clock: the test hands it each datagram and
// each turn of its timers at a time of its choosing, on its own thread, so that no verdict waits on
// when a thread runs. The rules the client's tests lean on: a repeated acknowledgement is answered
// unless it is the echo of a packet that crossed ours, the last packet is resent a limited number of
// times, and a DATA block that arrives twice is acknowledged again and stored once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "Config.h"
#include "RequestRecord.h"
#include "Transfers.h"
#include "image/ImageReply.h"
#include "support/UdpPeer.h"

using camsim::Clock;
using camsim::Transfers;
using tamvik::test::ackPacket;
using tamvik::test::Bytes;
using tamvik::test::Datagram;
using tamvik::test::dataPacket;
using tamvik::test::operator+;
using tamvik::test::request;
using tamvik::test::UdpPeer;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kLoopback = UdpPeer::kLoopback;
constexpr auto kRetransmit = 1000ms;

// What the transfers take from the emulator: one camera on 127.0.0.1, and the sockets they open.
class OneCamera final : public Transfers::Host {
public:
    explicit OneCamera(camsim::CameraConfig config) : camera_(std::move(config)) {}

    camsim::Camera& camera(std::size_t) override { return camera_; }
    void watch(int fd, std::uint64_t id) override
    {
        socket = fd;
        transfer = id;
    }
    void recordChanged() override {}

    // The socket of the transfer opened last, and its id.
    int socket = -1;
    std::uint64_t transfer = 0;

private:
    camsim::Camera camera_;
};

camsim::CameraConfig loopbackCamera()
{
    return camsim::Config::parse("[camera]\nip = 127.0.0.1\nwindow = 0,0,320,240\n").cameras[0];
}

class TransfersTest : public ::testing::Test {
protected:
    // The transfers count a resend from the later of the event's time and the real clock's; the
    // test's clock runs an hour ahead of the real one, so that its times alone decide.
    const Clock::time_point t0 = Clock::now() + 1h;
    const Clock::time_point never = t0 + 24h;

    void begin(unsigned retransmitLimit)
    {
        settings.retransmitMs = static_cast<unsigned>(kRetransmit.count());
        settings.retransmitLimit = retransmitLimit;
        transfers = std::make_unique<Transfers>(settings, host, outbox);
    }

    // A request from the client's port, served at the time given; the server's first answer.
    std::optional<Datagram> start(const Bytes& packet, Clock::time_point at)
    {
        const auto parsed = camsim::tftp::parseRequest(packet);
        EXPECT_TRUE(parsed);
        record = std::make_shared<camsim::RequestRecord>();
        record->opcode = parsed->opcode;
        record->fileName = parsed->fileName;
        transfers->serve(0, *parsed, camsim::udp::address(kLoopback, peer.port()), at, record);
        auto first = peer.receive();
        if (first)
            transferPort = first->port;
        return first;
    }

    // A datagram from the client to the transfer opened last, handed to the transfers at the time
    // given once it is there to be read (at once on loopback, unless the machine is busy).
    void deliver(const Bytes& packet, Clock::time_point at)
    {
        peer.sendTo(kLoopback, transferPort, packet);
        ASSERT_TRUE(tamvik::test::readable(host.socket, tamvik::test::kAnswerDue))
            << "the datagram did not reach the transfer's socket";
        transfers->onReadable(host.transfer, at);
    }

    camsim::EmulatorSettings settings;
    OneCamera host{loopbackCamera()};
    camsim::udp::Outbox outbox;
    std::unique_ptr<Transfers> transfers;
    std::shared_ptr<camsim::RequestRecord> record;
    UdpPeer peer;
    std::uint16_t transferPort = 0;
};

} // namespace

// A repeated ACK of the block before that comes within 50 ms of our send is the echo of a packet
// that crossed ours and is left alone: answered, each late packet would double every later block.
// One that comes later asks for the block again. The client then takes each block, and the next
// datagram it gets must be the next block, with no copy of the one before ahead of it.
TEST_F(TransfersTest, ARepeatedAckIsAnsweredOnlyWhenItComesLaterThanAnEcho)
{
    begin(5);
    const struct Case {
        std::chrono::milliseconds after; // from our send of the block
        bool answered;
    } cases[] = {{0ms, false}, {40ms, false}, {60ms, true}, {900ms, true}};
    // A read without options: 512-byte blocks from DATA 1 on, of a picture longer than the cases.
    const auto picture = camsim::makeJpegReply(host.camera(0).imageParams(), 512);
    ASSERT_GT(picture.size(), 512 * (std::size(cases) + 1));

    const auto first = start(request(1, "image?"), t0);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->opcode(), 3);
    ASSERT_EQ(first->number(), 1);
    Clock::time_point sentAt = t0;
    std::uint16_t block = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.after.count()) + " ms after block " + std::to_string(block));
        const Clock::time_point repeatAt = sentAt + c.after;
        deliver(ackPacket(block - 1), repeatAt);
        if (c.answered) {
            const auto again = peer.receive();
            ASSERT_TRUE(again) << "a late repeat brings the block again";
            EXPECT_EQ(again->opcode(), 3);
            EXPECT_EQ(again->number(), block);
        }
        sentAt = repeatAt + 1ms;
        deliver(ackPacket(block), sentAt);
        const auto next = peer.receive();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->opcode(), 3);
        ASSERT_EQ(next->number(), block + 1)
            << (c.answered ? "block sent once more than asked" : "the echo brought the block again");
        ++block;
    }
}

// Silence makes the server resend its last packet after the retransmission time, at most the limit's
// times for each packet: a packet the client answers starts the count again. At the deadline after
// the last resend the transfer is given up without another send, and nothing of it follows.
TEST_F(TransfersTest, TheLastPacketIsResentAtMostTheLimitThenTheTransferIsGivenUp)
{
    const struct Case {
        const char* name;
        Bytes request;
        unsigned limit;
        unsigned early;       // resends of the first answer before the client moves on
        Bytes progress;       // how the client moves on
        std::uint16_t answer; // and the opcode of the server's answer to it
    } cases[] = {
        {"read, limit 0", request(1, "getreg?page=3;reg=122;", {{"blksize", "1450"}}), 0, 0, ackPacket(0), 3},
        {"read, limit 3", request(1, "getreg?page=3;reg=122;", {{"blksize", "1450"}}), 3, 2, ackPacket(0), 3},
        {"write, limit 2", request(2, "j_set"), 2, 1, dataPacket(1, Bytes(512, 0x5a)), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin(c.limit);
        const auto first = start(c.request, t0);
        ASSERT_TRUE(first);
        Clock::time_point at = t0;
        // Runs the timers at the transfer's next deadline; the datagram they sent, if any.
        auto deadline = [&]() -> std::optional<Datagram> {
            const Clock::time_point due = transfers->next(never);
            EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(due - at).count(),
                      kRetransmit.count())
                << "the resend time counts from the last send";
            at = due;
            transfers->runTimers(at);
            return record->abandoned ? std::nullopt : peer.receive();
        };
        for (unsigned i = 0; i < c.early; ++i) {
            const auto again = deadline();
            ASSERT_TRUE(again) << "resend " << i + 1 << " of the first answer";
            EXPECT_EQ(again->bytes, first->bytes);
        }
        at += 1ms;
        deliver(c.progress, at);
        const auto second = peer.receive();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->opcode(), c.answer);
        EXPECT_EQ(second->number(), 1);
        for (unsigned i = 0; i < c.limit; ++i) {
            const auto again = deadline();
            ASSERT_TRUE(again) << "resend " << i + 1 << " of " << c.limit;
            EXPECT_EQ(again->bytes, second->bytes);
        }
        EXPECT_FALSE(deadline()) << "a resend past the limit";
        EXPECT_TRUE(record->abandoned);
        EXPECT_FALSE(record->complete);
        transfers->runTimers(at);
        EXPECT_TRUE(transfers->next(never) == never) << "the given-up transfer has nothing more to do";

        // Nothing came after the giving up: the next datagram is the answer to a new request, an
        // OACK unlike any packet of the old transfer.
        const auto fresh = start(request(1, "getreg?page=3;reg=122;", {{"blksize", "1000"}}), at);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->bytes, tamvik::test::oack("1000"));
        transfers->clear();
    }
}

// On a write a DATA block that arrives again (our ACK went missing, or the network delivered it
// twice) is answered with the ACK once more and its bytes are not stored again; so is the last block
// while the finished transfer lingers.
TEST_F(TransfersTest, ADataBlockReceivedTwiceIsAcknowledgedAgainAndStoredOnce)
{
    begin(5);
    const auto oack = start(request(2, "j_set", {{"blksize", "8"}}), t0);
    ASSERT_TRUE(oack);
    ASSERT_EQ(oack->opcode(), 6);
    const Bytes full(8, 0x11);
    const Bytes last{0x22, 0x23, 0x24};
    const struct Step {
        Bytes data;
        Bytes answer;
        const char* what;
    } steps[] = {
        {dataPacket(1, full), ackPacket(1), "block 1"},
        {dataPacket(1, full), ackPacket(1), "block 1 again"},
        {dataPacket(1, full), ackPacket(1), "block 1 a third time"},
        {dataPacket(2, last), ackPacket(2), "the last block"},
        {dataPacket(2, last), ackPacket(2), "the last block again, after the upload is complete"},
    };
    Clock::time_point at = t0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        at += 1ms;
        deliver(s.data, at);
        const auto answer = peer.receive();
        ASSERT_TRUE(answer) << "no acknowledgement";
        EXPECT_EQ(answer->bytes, s.answer);
    }
    EXPECT_TRUE(record->complete);
    const Bytes upload = full + last;
    EXPECT_EQ(record->data, upload);
    EXPECT_EQ(host.camera(0).upload(), upload);
}
