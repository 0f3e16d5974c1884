// Put against a server whose acknowledgements arrive more than once: a repeat of the acknowledgement
// of the block before never makes a block go again, and never counts against the Put.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/FakeTftpPeer.h"
#include "support/Raised.h"
#include "support/Waits.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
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
//
// Given a step, it serves the server's side of its data phase itself, on the test's thread: after
// each DATA packet it sends, the step takes that packet from the peer and sends the server's
// answers, so that they are in the client's socket before its wait for them begins and no count of
// sends hangs on how soon a busy machine runs a peer thread. The peer's thread then serves the
// request alone.
class Client : public GIdTFTPClient {
public:
    using Step = std::function<void(FakeTftpPeer&)>;
    Client(FakeTftpPeer& server, uint32_t timeoutMs, Step serve = {})
        : caseTimeoutMs(timeoutMs), peer(server), step(std::move(serve))
    {
        SetHost("127.0.0.1");
        SetPort(server.listenPort());
        SetTimeout(kPatientMs);
        SetBlockSize(8);
    }
    Blocks sent;

protected:
    void DoConnected(uint8_t) override
    {
        if (step)
            peer.join(); // the thread has answered the request and learnt the client's port
    }
    void DoWork(uint8_t, uint32_t block, uint32_t bytes) override
    {
        sent.emplace_back(block, bytes);
        if (block > 1)
            SetTimeout(static_cast<int32_t>(caseTimeoutMs));
        if (step)
            step(peer);
    }

private:
    uint32_t caseTimeoutMs;
    FakeTftpPeer& peer;
    Step step;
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

// Puts 42 bytes (five full blocks and one of 2) under "j_set"; the peer's thread takes the request
// and answers with OACK 8, then runs the script, if any. The exception's text, or "(no exception)".
std::string put(GIdTFTPClient& client, FakeTftpPeer& peer, std::function<void(FakeTftpPeer&)> script = {})
{
    peer.run([script = std::move(script)](FakeTftpPeer& p) {
        p.takeRequest();
        p.reply(oack("8"));
        if (script)
            script(p);
    });
    GMemoryStream in;
    const Bytes file = patternBytes(42);
    in.Write(file.data(), static_cast<uint32_t>(file.size()));
    in.SetPosition(0);
    return raised<GIdTFTPException>([&] { client.Put(in, "j_set"); });
}

} // namespace

TEST(TftpPutRepeatedAcks, AreNeitherResentOnNorCounted)
{
    struct Case {
        const char* what;
        Client::Step step; // the server's answers to each DATA packet, taken from the peer
        uint32_t timeoutMs;
        Blocks sent;
        std::string message;
    } cases[] = {
        {"a network that duplicates every acknowledgement, the server acknowledging repeated blocks "
         "again: every block goes once",
         [](FakeTftpPeer& p) {
             const uint32_t block = blockOf(p.take());
             p.reply(ackPacket(block));
             p.reply(ackPacket(block));
         },
         kPatientMs, blocks({1, 2, 3, 4, 5}, 6, 2), "(no exception)"},
        {"three repeats of the acknowledgement of block 1 while block 2 is out, then its own",
         [](FakeTftpPeer& p) {
             const uint32_t block = blockOf(p.take());
             for (int i = 0; block == 2 && i < 3; ++i)
                 p.reply(ackPacket(1));
             p.reply(ackPacket(block));
         },
         kPatientMs, blocks({1, 2, 3, 4, 5}, 6, 2), "(no exception)"},
        {"block 2 answered only with repeats of the acknowledgement of block 1: sent again on each "
         "time-out, three times in all",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
         },
         kShortMs, blocks({1, 2, 2, 2}, 0, 0), "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"a repeat of the acknowledgement of block 5 before that of the short last block: sent once, "
         "the Put succeeds",
         [](FakeTftpPeer& p) {
             const uint32_t block = blockOf(p.take());
             if (block == 6)
                 p.reply(ackPacket(5));
             p.reply(ackPacket(block));
         },
         kPatientMs, blocks({1, 2, 3, 4, 5}, 6, 2), "(no exception)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer, c.timeoutMs, c.step);
        EXPECT_EQ(put(client, peer), c.message);
        EXPECT_EQ(client.sent, c.sent);
    }
}

// Repeats of the acknowledgement of block 1 go on arriving from the peer's thread while the client
// waits for that of block 2, until the Put has ended: each wait still ends when its time-out says.
// Should the repeats hold a wait open, it would last until they stop by themselves, long after. A
// peer that a busy machine runs late sends fewer of them, and the verdict is the same.
TEST(TftpPutRepeatedAcks, RepeatsThatNeverStopDoNotHoldTheWaitOpen)
{
    FakeTftpPeer peer;
    Client client(peer, kShortMs);
    std::atomic<bool> over{false};
    bool outlasted = false; // the repeats stopped by themselves before the Put ended
    const std::string message = put(client, peer, [&](FakeTftpPeer& p) {
        p.take();
        p.reply(ackPacket(1));
        const auto stop = std::chrono::steady_clock::now() + 4 * kAnswerDue;
        while (!over) {
            if (std::chrono::steady_clock::now() >= stop) {
                outlasted = true;
                return;
            }
            p.reply(ackPacket(1));
            p.take(20);
        }
    });
    over = true;
    peer.join();
    EXPECT_EQ(message, "[GIdTFTPClient] PutReal() Ack Timeout");
    EXPECT_FALSE(outlasted) << "the waits lasted as long as the repeats";
    EXPECT_EQ(client.sent, blocks({1, 2, 2, 2}, 0, 0));
}

namespace {

// A flooded wait's time-out, and how many repeats its flood sends: each receive of the client below
// takes a millisecond at least, so a wait that keeps its time-out reads at most kFloodWaitMs of
// them, and one that reads the whole flood was held open by it.
constexpr uint32_t kFloodWaitMs = 20;
constexpr uint32_t kFloodLength = 400;

// A client whose data phase the test serves from its hooks, against a server that floods it with
// repeats of the acknowledgement of block 1 while block 2 is out. Each receive first spends a
// millisecond, as a loaded client does, and while a flood is on the peer sends one more repeat just
// before it, so the client never finds its socket empty until the flood has run out: however long
// the wait, another repeat is always queued. The first floodedSends sends of block 2 are flooded;
// every other DATA packet has its own acknowledgement waiting when the client looks.
class FloodedClient : public GIdTFTPClient {
public:
    FloodedClient(FakeTftpPeer& server, int floodedSends) : peer(server), floodsLeft(floodedSends)
    {
        SetHost("127.0.0.1");
        SetPort(server.listenPort());
        SetTimeout(kPatientMs);
        SetBlockSize(8);
    }
    Blocks sent;
    std::vector<uint32_t> floods; // the repeats sent in each flooded wait

protected:
    void DoConnected(uint8_t) override
    {
        peer.join(); // the thread has answered the request and learnt the client's port
    }
    void DoWork(uint8_t, uint32_t block, uint32_t bytes) override
    {
        sent.emplace_back(block, bytes);
        peer.take();
        flooding = block == 2 && floodsLeft > 0;
        if (flooding) {
            --floodsLeft;
            floods.push_back(0);
        } else {
            peer.reply(tamvik::test::ackPacket(block));
        }
        SetTimeout(static_cast<int32_t>(flooding ? kFloodWaitMs : kPatientMs));
    }
    GIdTimeout Select(bool forSend, GIdTimeout timeout) override
    {
        if (flooding && !forSend && waitDeferred) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (floods.back() < kFloodLength) {
                peer.reply(tamvik::test::ackPacket(1));
                ++floods.back();
            }
        }
        return GIdTFTPClient::Select(forSend, timeout);
    }

private:
    FakeTftpPeer& peer;
    int floodsLeft;
    bool flooding = false;
};

} // namespace

// Once a wait's time-out has run out it ends as a failed receive, however many repeats are queued:
// the block goes again, and the third such wait in a row ends the Put.
TEST(TftpPutRepeatedAcks, AFloodOfRepeatsEndsTheWaitAtItsTimeOut)
{
    struct Case {
        const char* what;
        int floodedSends;
        Blocks sent;
        std::string message;
    } cases[] = {
        {"a flood on every send of block 2: sent three times, the Put ends", 3, blocks({1, 2, 2, 2}, 0, 0),
         "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"a flood on the first send of block 2 only: its resend is acknowledged and the Put goes on", 1,
         blocks({1, 2, 2, 3, 4, 5}, 6, 2), "(no exception)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        FloodedClient client(peer, c.floodedSends);
        EXPECT_EQ(put(client, peer), c.message);
        EXPECT_EQ(client.sent, c.sent);
        EXPECT_EQ(client.floods.size(), static_cast<size_t>(c.floodedSends));
        for (uint32_t repeats : client.floods)
            EXPECT_LE(repeats, kFloodWaitMs) << "the wait went on reading repeats past its time-out";
    }
}

TEST(TftpPutRepeatedAcks, RepeatedAcknowledgementOfTheRequestIsPassedOver)
{
    // The server takes the request without options (ACK 0) and that acknowledgement arrives twice.
    FakeTftpPeer peer;
    Client client(peer, kPatientMs, [](FakeTftpPeer& p) {
        const uint32_t block = blockOf(p.take());
        p.reply(ackPacket(block));
    });
    peer.run([&](FakeTftpPeer& p) {
        p.takeRequest();
        p.reply(ackPacket(0));
        p.reply(ackPacket(0));
    });
    GMemoryStream in;
    const Bytes file = patternBytes(12);
    in.Write(file.data(), static_cast<uint32_t>(file.size()));
    in.SetPosition(0);
    client.Put(in, "j_set");
    peer.join();
    EXPECT_EQ(client.sent, blocks({1}, 2, 4));
}
