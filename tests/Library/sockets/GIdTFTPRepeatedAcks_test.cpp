// Put against a server whose acknowledgements arrive more than once: a repeat of the acknowledgement
// of the block before never makes a block go again, and never counts against the Put.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/FakeTftpPeer.h"
#include "support/Raised.h"
#include "support/Waits.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tamvik::test;

namespace {

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

// Receive time-outs: a short one where the case waits for time-outs, and one that a peer thread on a
// busy machine stays well inside where none is due.
constexpr uint32_t kShortMs = 100;
constexpr uint32_t kPatientMs = kAnswerDueMs;

// A client with blocks of 8 bytes that records every DATA packet it sends (block and payload size,
// resends included). Its receive time-out is the patient one until block 1 is acknowledged, so that
// the answer to block 1 is never missed, and the case's own from block 2 on.
class Client : public GIdTFTPClient {
public:
    Client(uint16_t port, uint32_t timeoutMs) : caseTimeoutMs(timeoutMs)
    {
        SetHost("127.0.0.1");
        SetPort(port);
        SetTimeout(kPatientMs);
        SetBlockSize(8);
    }
    Blocks sent;

protected:
    void DoWork(uint8_t, uint32_t block, uint32_t bytes) override
    {
        sent.emplace_back(block, bytes);
        if (block > 1)
            SetTimeout(static_cast<int32_t>(caseTimeoutMs));
    }

private:
    uint32_t caseTimeoutMs;
};

uint32_t blockOf(const Bytes& datagram)
{
    return datagram.size() >= 4 ? datagram[2] * 256u + datagram[3] : 0;
}

Blocks blocks(std::initializer_list<uint32_t> full, uint32_t shortBlock, uint32_t shortSize)
{
    Blocks out;
    for (uint32_t b : full)
        out.emplace_back(b, 8);
    if (shortBlock != 0)
        out.emplace_back(shortBlock, shortSize);
    return out;
}

} // namespace

TEST(TftpPutRepeatedAcks, AreNeitherResentOnNorCounted)
{
    struct Case {
        const char* what;
        std::function<void(FakeTftpPeer&)> script; // after the write request, answered with OACK 8
        uint32_t timeoutMs;
        Blocks sent;
        std::string message;
    } cases[] = {
        {"a network that duplicates every acknowledgement, the server acknowledging repeated blocks "
         "again: every block goes once",
         [](FakeTftpPeer& p) {
             for (Bytes d = p.take(); d.size() >= 4; d = p.take()) {
                 p.reply(ackPacket(blockOf(d)));
                 p.reply(ackPacket(blockOf(d)));
                 if (d.size() < 12)
                     break;
             }
         },
         kPatientMs, blocks({1, 2, 3, 4, 5}, 6, 2), "(no exception)"},
        {"three repeats of the acknowledgement of block 1 while block 2 is out, then its own",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
             p.take();
             for (int i = 0; i < 3; ++i)
                 p.reply(ackPacket(1));
             p.reply(ackPacket(2));
             for (uint32_t b = 3; b <= 6; ++b) {
                 p.take();
                 p.reply(ackPacket(b));
             }
         },
         kPatientMs, blocks({1, 2, 3, 4, 5}, 6, 2), "(no exception)"},
        {"block 2 answered only with repeats of the acknowledgement of block 1: sent again on each "
         "time-out, three times in all",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
             // Each resend is due within the short time-out; the last wait is for one that must not come.
             for (Bytes d = p.take(); d.size() >= 4; d = p.take(1000))
                 p.reply(ackPacket(1));
         },
         kShortMs, blocks({1, 2, 2, 2}, 0, 0), "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"repeats that never stop do not hold the wait open",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
             const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
             while (std::chrono::steady_clock::now() < end) {
                 p.reply(ackPacket(1));
                 p.take(20);
             }
         },
         kShortMs, blocks({1, 2, 2, 2}, 0, 0), "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"a repeat of the acknowledgement of block 5 before that of the short last block: sent once, "
         "the Put succeeds",
         [](FakeTftpPeer& p) {
             for (uint32_t b = 1; b <= 5; ++b) {
                 p.take();
                 p.reply(ackPacket(b));
             }
             p.take();
             p.reply(ackPacket(5));
             p.reply(ackPacket(6));
         },
         kPatientMs, blocks({1, 2, 3, 4, 5}, 6, 2), "(no exception)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), c.timeoutMs);
        peer.run([&](FakeTftpPeer& p) {
            p.takeRequest();
            p.reply(oack("8"));
            c.script(p);
        });
        GMemoryStream in;
        const Bytes file = patternBytes(42);
        in.Write(file.data(), static_cast<uint32_t>(file.size()));
        in.SetPosition(0);
        EXPECT_EQ(raised<GIdTFTPException>([&] { client.Put(in, "j_set"); }), c.message);
        peer.join();
        EXPECT_EQ(client.sent, c.sent);
    }
}

TEST(TftpPutRepeatedAcks, RepeatedAcknowledgementOfTheRequestIsPassedOver)
{
    // The server takes the request without options (ACK 0) and that acknowledgement arrives twice.
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    peer.run([&](FakeTftpPeer& p) {
        p.takeRequest();
        p.reply(ackPacket(0));
        p.reply(ackPacket(0));
        EXPECT_EQ(blockOf(p.take()), 1u);
        p.reply(ackPacket(1));
        EXPECT_EQ(blockOf(p.take()), 2u);
        p.reply(ackPacket(2));
    });
    GMemoryStream in;
    const Bytes file = patternBytes(12);
    in.Write(file.data(), static_cast<uint32_t>(file.size()));
    in.SetPosition(0);
    client.Put(in, "j_set");
    peer.join();
    EXPECT_EQ(client.sent, blocks({1}, 2, 4));
}
