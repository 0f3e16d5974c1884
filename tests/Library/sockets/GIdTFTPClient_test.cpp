// TFTP transfers against a scripted peer on loopback: every byte of the exchange, the hooks, the
// limits and the failures of each phase.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/FakeTftpPeer.h"
#include "support/Raised.h"
#include "support/Streams.h"
#include "support/Waits.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tamvik::test;
using namespace std::chrono_literals;

namespace {

// Receive time-outs: the patient one wherever the peer's answer is due, long enough that a peer
// thread a busy machine schedules late is not taken for a lost packet; the short one only where the
// case waits for time-outs.
constexpr uint32_t kPatientMs = kAnswerDueMs;
constexpr uint32_t kShortMs = 100;

// A client that records its hooks and opens its packet operations to the tests.
class Client : public GIdTFTPClient {
public:
    explicit Client(uint16_t port, uint32_t timeoutMs = kShortMs)
    {
        SetHost("127.0.0.1");
        SetPort(port);
        SetTimeout(timeoutMs);
    }
    std::vector<std::string> log;
    // The receive time-outs after each work hook (a Put's DATA packet sent, a Get's block stored),
    // in turn, the last one holding on; empty keeps the constructor's. A case sets the short one
    // just where its peer keeps silent and the patient one where an answer is due.
    std::vector<uint32_t> waits;

    using GIdTFTPClient::maxCycles;

    // Raised by the begin hook when set.
    std::function<void()> onBegin;

protected:
    void DoTransferBegin(uint8_t d) override
    {
        log.push_back("begin " + std::to_string(d));
        if (onBegin)
            onBegin();
    }
    void DoConnected(uint8_t d) override { log.push_back("connected " + std::to_string(d)); }
    void DoWork(uint8_t d, uint32_t block, uint32_t bytes) override
    {
        log.push_back("work " + std::to_string(d) + " " + std::to_string(block) + " " +
                      std::to_string(bytes));
        if (!waits.empty())
            SetTimeout(static_cast<int32_t>(waits[std::min(works++, waits.size() - 1)]));
    }
    void DoTransferEnd(uint8_t d) override { log.push_back("end " + std::to_string(d)); }
    void DoPacket(uint32_t block, uint32_t size) override
    {
        log.push_back("packet " + std::to_string(block) + " " + std::to_string(size));
    }

private:
    size_t works = 0;
};

Bytes slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + from, b.begin() + from + n);
}

} // namespace

TEST(TftpGet, ThreeBlocksExchangeEveryByteAndHooksInOrder)
{
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    client.SetBlockSize(1450);
    const Bytes file = patternBytes(3000);
    peer.run([&](FakeTftpPeer& p) {
        EXPECT_EQ(p.takeRequest(), request(1, "image?", "1450"));
        p.reply(oack("1450"));
        EXPECT_EQ(p.take(), ackPacket(0));
        for (uint32_t block = 1; block <= 3; ++block) {
            size_t from = (block - 1) * 1450;
            p.reply(dataPacket(block, slice(file, from, std::min<size_t>(1450, 3000 - from))));
            EXPECT_EQ(p.take(), ackPacket(block));
        }
    });
    GMemoryStream out;
    client.Get("image?", out);
    peer.join();
    EXPECT_EQ(contents(out), file);
    EXPECT_EQ(out.GetPosition(), 3000u);
    EXPECT_EQ(client.log, (std::vector<std::string>{"begin 0", "connected 0", "packet 1 1454",
                                                    "work 0 1 1450", "packet 2 1454", "work 0 2 1450",
                                                    "packet 3 104", "work 0 3 100", "end 0"}));
}

TEST(TftpPut, ThreeBlocksExchangeEveryByteAndHooksInOrder)
{
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    client.SetBlockSize(1450);
    const Bytes file = patternBytes(3000);
    peer.run([&](FakeTftpPeer& p) {
        Bytes wrq = p.takeRequest();
        EXPECT_EQ(wrq.size(), 30u);
        EXPECT_EQ(wrq, request(2, "j_set", "1450"));
        p.reply(oack("1450"));
        for (uint32_t block = 1; block <= 3; ++block) {
            size_t from = (block - 1) * 1450;
            EXPECT_EQ(p.take(), dataPacket(block, slice(file, from, std::min<size_t>(1450, 3000 - from))));
            p.reply(ackPacket(block));
        }
    });
    GMemoryStream in;
    fillForPut(in, file);
    client.Put(in, "j_set");
    peer.join();
    EXPECT_EQ(in.GetPosition(), 2900u) << "the source stands at the start of the block sent last";
    EXPECT_EQ(client.log, (std::vector<std::string>{"begin 1", "connected 1", "work 1 1 1450",
                                                    "work 1 2 1450", "work 1 3 100", "end 1"}));
}

namespace {

// The peer's side of a connect phase: takes the request and answers with an option acknowledgement
// of the size (and, for a Get, takes the acknowledgement of block 0).
void acceptGet(FakeTftpPeer& p, const std::string& size)
{
    p.takeRequest();
    p.reply(oack(size));
    EXPECT_EQ(p.take(), ackPacket(0));
}

void acceptPut(FakeTftpPeer& p, const std::string& size)
{
    p.takeRequest();
    p.reply(oack(size));
}

// The client's answer to the DATA packet of the block, passing over repeats of the acknowledgement
// before it: a Get sends its last acknowledgement again when the peer thread answered later than
// the receive time-out, and the block still comes after it.
Bytes takeAck(FakeTftpPeer& p, uint32_t block)
{
    const Bytes before = ackPacket(block - 1);
    Bytes d = p.take();
    while (d == before)
        d = p.take();
    return d;
}

// Sends the file in blocks of the size, lock-step, from block first on.
void serveBlocks(FakeTftpPeer& p, const Bytes& file, size_t size)
{
    for (uint32_t block = 1;; ++block) {
        size_t from = (block - 1) * size;
        size_t n = from < file.size() ? std::min(size, file.size() - from) : 0;
        p.reply(dataPacket(block, slice(file, from, n)));
        EXPECT_EQ(takeAck(p, block), ackPacket(block));
        if (n < size)
            return;
    }
}

// What the peer received of the transfer's DATA packets: block and payload size of each. The wait
// for each is long, as the resends are due within the client's short time-out; the last wait, for
// what must not come, ends the list.
std::vector<std::pair<uint32_t, size_t>> takeAllData(FakeTftpPeer& p, int timeoutMs = 1000)
{
    std::vector<std::pair<uint32_t, size_t>> seen;
    for (Bytes d = p.take(timeoutMs); d.size() >= 4; d = p.take(timeoutMs))
        seen.emplace_back(d[2] * 256u + d[3], d.size() - 4);
    return seen;
}

std::string peerText(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

} // namespace

TEST(TftpGet, EmptyFileAndExactMultiplesEndWithAShortBlock)
{
    for (size_t size : {size_t{0}, size_t{16}, size_t{24}}) {
        SCOPED_TRACE(size);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        const Bytes file = patternBytes(size);
        peer.run([&](FakeTftpPeer& p) {
            acceptGet(p, "8");
            serveBlocks(p, file, 8);
        });
        GMemoryStream out;
        client.Get("f", out);
        peer.join();
        EXPECT_EQ(contents(out), file);
        EXPECT_EQ(client.GetBlockSize(), 8u);
    }
}

TEST(TftpGet, StoresFromTheDestinationsPositionAndInAnyOrder)
{
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    peer.run([&](FakeTftpPeer& p) {
        acceptGet(p, "4");
        p.reply(dataPacket(2, bytesOf("EFGH")));
        EXPECT_EQ(p.take(), ackPacket(2));
        p.reply(dataPacket(1, bytesOf("ABCD")));
        EXPECT_EQ(p.take(), ackPacket(1));
        p.reply(dataPacket(3, bytesOf("I")));
        EXPECT_EQ(p.take(), ackPacket(3));
    });
    GMemoryStream out;
    out.WriteString("xy");
    client.Get("f", out);
    peer.join();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.GetMemory()), out.GetSize()), "xyABCDEFGHI");
    EXPECT_EQ(out.GetPosition(), 11u);
}

TEST(TftpGet, ConnectPhaseFailures)
{
    struct Case {
        const char* what;
        std::function<void(FakeTftpPeer&)> answer;
        std::string message;
    } cases[] = {
        {"DATA three times instead of an option acknowledgement",
         [](FakeTftpPeer& p) {
             for (int i = 0; i < 3; ++i)
                 p.reply(dataPacket(1, bytesOf("x")));
         },
         "[GIdTFTPClient] GetConnectIteration() connection limit is up"},
        {"three replies from another address",
         [](FakeTftpPeer& p) {
             for (int i = 0; i < 3; ++i)
                 p.replyFromStranger(oack("512"));
         },
         "[GIdTFTPClient] GetConnectIteration() connection limit is up"},
        {"ERROR", [](FakeTftpPeer& p) { p.reply(errorPacket(1, "File not found")); },
         "Error From Destination On GetConnect, code: 1"},
        {"ACK", [](FakeTftpPeer& p) { p.reply(ackPacket(0)); },
         "Destination host send unknown command on GetConnect, Command: 4"},
        {"opcode byte above 127",
         [](FakeTftpPeer& p) {
             p.reply(Bytes{0, 200, 0, 0});
         },
         "Destination host send unknown command on GetConnect, Command: -56"},
        {"option acknowledgement of another option",
         [](FakeTftpPeer& p) {
             p.reply(Bytes{0, 6, 't', 0, '1', 0});
         },
         "blksize field is corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        peer.run([&](FakeTftpPeer& p) {
            p.takeRequest();
            c.answer(p);
        });
        GMemoryStream out;
        EXPECT_EQ(raised<GIdTFTPException>([&] { client.Get("f", out); }), c.message);
        peer.join();
        EXPECT_EQ(client.log, (std::vector<std::string>{"begin 0", "end 0"}));
    }
}

TEST(TftpGet, ReplyFromAnotherAddressIsDroppedAndCounted)
{
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    peer.run([&](FakeTftpPeer& p) {
        p.takeRequest();
        p.replyFromStranger(oack("512"));
        p.reply(dataPacket(1, bytesOf("early")));
        p.reply(oack("4"));
        EXPECT_EQ(p.take(), ackPacket(0));
        p.reply(dataPacket(1, bytesOf("ok")));
        EXPECT_EQ(p.take(), ackPacket(1));
    });
    GMemoryStream out;
    client.Get("f", out);
    peer.join();
    EXPECT_EQ(contents(out), bytesOf("ok"));
}

TEST(TftpTransfers, NoReplyToTheRequestTimesOutWithASocketReset)
{
    // The peer takes the request and keeps silent; a Put names the connect step that timed out.
    struct Case {
        const char* what;
        std::function<void(Client&, GMemoryStream&)> transfer;
        std::string step;
        std::vector<std::string> log;
    } cases[] = {
        {"Get", [](Client& c, GMemoryStream& s) { c.Get("f", s); }, "", {"begin 0", "end 0"}},
        {"Put",
         [](Client& c, GMemoryStream& s) { c.Put(s, "f"); },
         "[GIdTFTPClient] PutConnectIteration() timeout, ",
         {"begin 1", "end 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer.listenPort());
        GMemoryStream stream;
        EXPECT_EQ(raised<GIdETimeout>([&] { c.transfer(client, stream); }),
                  c.step + "[GIdUDPClient] ReceiveBuffer(" + peerText(peer.listenPort()) +
                      ") socket reset, [GIdComponent] RECEIVE Timeout");
        EXPECT_EQ(client.log, c.log);
    }
}

TEST(TftpGet, DataPhaseFailuresAndTheServersMessages)
{
    struct Case {
        const char* what;
        Bytes packet;
        std::string message;
    } cases[] = {
        {"ERROR", errorPacket(2, "Access violation"), "Error From Destination On GetReal, code: 2"},
        {"ERROR with a large code", errorPacket(65535, ""), "Error From Destination On GetReal, code: 65535"},
        {"ACK", ackPacket(1), "Opcode is bad on GetReal, code: 4"},
        {"two bytes", Bytes{0, 3}, "Line size is too small"},
        {"DATA without a block number", Bytes{0, 3, 0}, "data packet is corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        peer.run([&](FakeTftpPeer& p) {
            acceptGet(p, "4");
            p.reply(c.packet);
        });
        GMemoryStream out;
        EXPECT_EQ(raised<GIdTFTPException>([&] { client.Get("f", out); }), c.message);
        peer.join();
        EXPECT_EQ(client.log.back(), "end 0");
    }
}

TEST(TftpGet, EighthArrivalOfABlockPassesTheNinthFails)
{
    for (int arrivals : {8, 9}) {
        SCOPED_TRACE(arrivals);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        peer.run([&](FakeTftpPeer& p) {
            acceptGet(p, "4");
            for (int i = 0; i < arrivals; ++i) {
                p.reply(dataPacket(1, bytesOf("full")));
                EXPECT_EQ(p.take(), ackPacket(1)) << "every arrival is acknowledged";
            }
            if (arrivals == 8) {
                p.reply(dataPacket(2, bytesOf("")));
                EXPECT_EQ(p.take(), ackPacket(2));
            }
        });
        GMemoryStream out;
        std::string message = raised<GIdTFTPException>([&] { client.Get("f", out); });
        peer.join();
        EXPECT_EQ(message, arrivals == 8 ? "(no exception)" : "Error many same packets, packet: 1");
        EXPECT_EQ(contents(out), bytesOf("full"));
    }
}

TEST(TftpGet, MissingBlockIsReportedAfterTheShortOne)
{
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    peer.run([&](FakeTftpPeer& p) {
        acceptGet(p, "4");
        p.reply(dataPacket(1, bytesOf("abcd")));
        EXPECT_EQ(p.take(), ackPacket(1));
        p.reply(dataPacket(3, bytesOf("x")));
        EXPECT_EQ(p.take(), ackPacket(3));
    });
    GMemoryStream out;
    EXPECT_EQ(raised<GIdTFTPNoAllPacketsException>([&] { client.Get("f", out); }), "some packets are absent");
    peer.join();
    EXPECT_EQ(client.log.back(), "end 0");
}

namespace {

// A client that serves its own Get's data phase from the test's thread: before each receive of that
// phase (at the check that precedes its wait), serve is handed the peer and the receive's number,
// from 1, takes what the client has sent and sends what the receive is to find. Every answer is in
// the client's socket when its wait begins, so a wait runs out just where the case gives it nothing,
// however late a busy machine runs a thread. The peer's thread serves the request alone.
class ServedClient : public Client {
public:
    using Serve = std::function<void(FakeTftpPeer&, int)>;
    ServedClient(FakeTftpPeer& server, Serve script)
        : Client(server.listenPort(), kPatientMs), peer(server), serve(std::move(script))
    {
    }

protected:
    void DoConnected(uint8_t d) override
    {
        Client::DoConnected(d);
        peer.join();          // the thread has answered the request and learnt the client's port
        SetTimeout(kShortMs); // a wait with its answer in the socket does not wait
        serving = true;
    }
    GIdTimeout Select(bool forSend, GIdTimeout timeout) override
    {
        if (serving && !forSend && waitDeferred)
            serve(peer, ++receives);
        return Client::Select(forSend, timeout);
    }

private:
    FakeTftpPeer& peer;
    Serve serve;
    bool serving = false;
    int receives = 0;
};

} // namespace

TEST(TftpGet, TimeoutsResendTheLastAckUntilTheLimit)
{
    const Bytes block1 = dataPacket(1, bytesOf("abcd")); // a full block: more are due
    const Bytes ack0 = ackPacket(0);
    const Bytes ack1 = ackPacket(1);
    struct Case {
        const char* what;
        uint32_t maxTimeouts;
        std::map<int, Bytes> sends; // the peer's datagram before the receive of that number
        std::vector<Bytes> taken;   // what the peer got, in turn, until the Get ended
        std::string message;
    } cases[] = {
        {"three resends, the fourth time-out ends the Get",
         3,
         {{1, block1}},
         {ack0, ack1, ack1, ack1, ack1},
         "[GIdComponent] RECEIVE Timeout"},
        {"no resend, the first time-out ends the Get",
         0,
         {{1, block1}},
         {ack0, ack1},
         "[GIdComponent] RECEIVE Timeout"},
        {"block 1 again after two time-outs starts the count afresh: three more, then the last block",
         3,
         {{1, block1}, {4, block1}, {8, dataPacket(2, {})}},
         {ack0, ack1, ack1, ack1, ack1, ack1, ack1, ack1, ackPacket(2)},
         "(no exception)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        std::vector<Bytes> taken;
        ServedClient client(peer, [&](FakeTftpPeer& p, int receive) {
            taken.push_back(p.take());
            if (auto it = c.sends.find(receive); it != c.sends.end())
                p.reply(it->second);
        });
        client.SetMaxTimeouts(c.maxTimeouts);
        peer.run([&](FakeTftpPeer& p) {
            p.takeRequest();
            p.reply(oack("4"));
        });
        GMemoryStream out;
        EXPECT_EQ(raised<GIdETimeout>([&] { client.Get("f", out); }), c.message);
        // Whatever the client sent last is in the peer's socket by now.
        while (auto d = peer.transfer.receive(0ms))
            taken.push_back(d->bytes);
        EXPECT_EQ(taken, c.taken);
    }
}

namespace {

// A client that serves its own Get's data phase in lock-step, from its hooks on the test's thread:
// each hook takes the acknowledgement just sent and sends the next block of one byte, so that no cycle
// of a long transfer waits for a peer thread to be run. The server's side of the connect phase is the
// peer's thread.
class LockStepClient : public Client {
public:
    LockStepClient(FakeTftpPeer& server, uint32_t lastBlock, bool lastIsShort)
        : Client(server.listenPort(), kPatientMs), peer(server), last(lastBlock), shortLast(lastIsShort)
    {
    }
    bool inStep = true;

protected:
    void DoConnected(uint8_t d) override
    {
        Client::DoConnected(d);
        peer.join(); // the thread has answered the request and learnt the client's port
        next(0);
    }
    void DoWork(uint8_t d, uint32_t block, uint32_t bytes) override
    {
        Client::DoWork(d, block, bytes);
        next(block);
    }

private:
    void next(uint32_t acked)
    {
        inStep = inStep && peer.take() == tamvik::test::ackPacket(acked);
        if (inStep && acked < last)
            peer.reply(dataPacket(acked + 1, acked + 1 == last && shortLast ? Bytes{} : Bytes{'x'}));
    }
    FakeTftpPeer& peer;
    uint32_t last;
    bool shortLast;
};

} // namespace

TEST(TftpGet, LastBlockMustComeWithinTheCycleLimit)
{
    for (bool inTime : {true, false}) {
        SCOPED_TRACE(inTime ? "last block in cycle 4096" : "4096 full blocks");
        FakeTftpPeer peer;
        LockStepClient client(peer, 4096, inTime);
        ASSERT_EQ(client.maxCycles, 4096u);
        peer.run([&](FakeTftpPeer& p) {
            p.takeRequest();
            p.reply(oack("1"));
        });
        GMemoryStream out;
        std::string message = raised<GIdTFTPException>([&] { client.Get("f", out); });
        EXPECT_TRUE(client.inStep) << "an acknowledgement out of step";
        EXPECT_EQ(message, inTime ? "(no exception)" : "cycles out of range");
        EXPECT_EQ(out.GetSize(), 4095u + (inTime ? 0 : 1));
    }
}

TEST(TftpGet, BadBlockNumbersAreRefusedBeforeTheyAreStored)
{
    struct Case {
        const char* what;
        std::string blockSize;
        uint32_t block;
        std::string message;
    } cases[] = {
        {"block 0", "512", 0, "[GIdTFTPClient] ReceiveData() bad block number: 0"},
        {"block 65535 of 65532-byte blocks (about 4 GiB in)", "65532", 65535,
         "[GIdTFTPClient] ReceiveData() block beyond what the transfer can hold: 65535"},
        {"block 2 of blocks larger than a datagram can carry", "65532", 2,
         "[GIdTFTPClient] ReceiveData() block beyond what the transfer can hold: 2"},
        {"block beyond the cycle limit", "512", 4097,
         "[GIdTFTPClient] ReceiveData() block beyond what the transfer can hold: 4097"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        peer.run([&](FakeTftpPeer& p) {
            acceptGet(p, c.blockSize);
            p.reply(dataPacket(c.block, bytesOf("tiny")));
            EXPECT_TRUE(p.transfer.silent(200ms)) << "a refused block is not acknowledged";
        });
        GMemoryStream out;
        EXPECT_EQ(raised<GIdTFTPException>([&] { client.Get("f", out); }), c.message);
        peer.join();
        EXPECT_EQ(out.GetSize(), 0u);
        EXPECT_EQ(out.GetCapacity(), 0u) << "nothing was allocated for it";
        EXPECT_EQ(client.log.back(), "end 0");
    }
}

TEST(TftpGet, RepeatedOptionAcknowledgementIsAnsweredAndItsSizeHolds)
{
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    peer.run([&](FakeTftpPeer& p) {
        acceptGet(p, "4");
        p.reply(oack("2"));
        EXPECT_EQ(p.take(), ackPacket(0));
        p.reply(dataPacket(1, bytesOf("ab")));
        EXPECT_EQ(p.take(), ackPacket(1));
        p.reply(dataPacket(2, bytesOf("c")));
        EXPECT_EQ(p.take(), ackPacket(2));
    });
    GMemoryStream out;
    client.Get("f", out);
    peer.join();
    EXPECT_EQ(contents(out), bytesOf("abc"));
    EXPECT_EQ(client.GetBlockSize(), 2u);
}

TEST(TftpTransfers, EndHookRunsOnlyForSocketAndProtocolFailures)
{
    // The begin hook raising a GIdException: the end hook runs, then the exception passes on.
    {
        Client client(9);
        client.onBegin = [] { throw GIdException("refused", 0, 0); };
        GMemoryStream out;
        EXPECT_EQ(raised<GIdException>([&] { client.Get("f", out); }), "refused");
        EXPECT_EQ(client.log, (std::vector<std::string>{"begin 0", "end 0"}));
        client.log.clear();
        EXPECT_EQ(raised<GIdException>([&] { client.Put(out, "f"); }), "refused");
        EXPECT_EQ(client.log, (std::vector<std::string>{"begin 1", "end 1"}));
    }
    // Any other exception passes without the end hook.
    {
        Client client(9);
        client.onBegin = [] { throw std::runtime_error("other"); };
        GMemoryStream out;
        EXPECT_THROW(client.Get("f", out), std::runtime_error);
        EXPECT_EQ(client.log, (std::vector<std::string>{"begin 0"}));
    }
    // A destination that cannot grow (no allocator installed) ends the Get without the end hook.
    {
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        peer.run([&](FakeTftpPeer& p) {
            acceptGet(p, "4");
            p.reply(dataPacket(1, bytesOf("ab")));
        });
        GExternalAllocateStream out;
        EXPECT_THROW(client.Get("f", out), std::bad_alloc);
        peer.join();
        EXPECT_EQ(client.log, (std::vector<std::string>{"begin 0", "connected 0", "packet 1 6"}));
    }
}

TEST(TftpPut, EmptySourceAndExactMultiplesEndWithAnEmptyBlock)
{
    struct Case {
        size_t size;
        std::vector<std::pair<uint32_t, size_t>> blocks;
    } cases[] = {{0, {{1, 0}}}, {16, {{1, 8}, {2, 8}, {3, 0}}}, {17, {{1, 8}, {2, 8}, {3, 1}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        const Bytes file = patternBytes(c.size);
        std::vector<std::pair<uint32_t, size_t>> seen;
        Bytes received;
        peer.run([&](FakeTftpPeer& p) {
            acceptPut(p, "8");
            for (Bytes d = p.take(); d.size() >= 4; d = p.take()) {
                uint32_t block = d[2] * 256u + d[3];
                seen.emplace_back(block, d.size() - 4);
                received.insert(received.end(), d.begin() + 4, d.end());
                p.reply(ackPacket(block));
                if (d.size() - 4 < 8)
                    break;
            }
        });
        GMemoryStream in;
        fillForPut(in, file);
        client.Put(in, "f");
        peer.join();
        EXPECT_EQ(seen, c.blocks);
        EXPECT_EQ(received, file);
    }
}

TEST(TftpPut, ResendsAfterFailedReceivesAndWrongAcknowledgements)
{
    using Blocks = std::vector<std::pair<uint32_t, size_t>>;
    struct Case {
        const char* what;
        std::function<void(FakeTftpPeer&)> script;
        // The receive time-out after each DATA packet sent: short where the peer keeps silent.
        std::vector<uint32_t> waits;
        Blocks sent; // as the client's work hook reports them
        std::string message;
    } cases[] = {
        {"block 1 never answered: sent three times",
         [](FakeTftpPeer& p) { EXPECT_EQ(takeAllData(p).size(), 3u); },
         {kShortMs},
         Blocks{{1, 8}, {1, 8}, {1, 8}},
         "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"block 2 answered four times with the acknowledgement of block 7",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
             for (int i = 0; i < 4; ++i) {
                 p.take();
                 p.reply(ackPacket(7));
             }
         },
         {},
         Blocks{{1, 8}, {2, 8}, {2, 8}, {2, 8}, {2, 8}},
         "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"a matching acknowledgement after three wrong ones lets it go on",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
             for (int i = 0; i < 3; ++i) {
                 p.take();
                 p.reply(ackPacket(7));
             }
             p.take();
             p.reply(ackPacket(2));
             p.take();
             p.reply(ackPacket(3));
         },
         {},
         Blocks{{1, 8}, {2, 8}, {2, 8}, {2, 8}, {2, 8}, {3, 4}},
         "(no exception)"},
        {"wrong acknowledgements and failed receives count apart",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(7)); // wrong 1
             p.take();              // failed receive 1
             p.take();
             p.reply(ackPacket(7)); // wrong 2
             p.take();              // failed receive 2
             p.take();
             p.reply(ackPacket(7)); // wrong 3
             p.take();              // failed receive 3: the end
         },
         {kPatientMs, kShortMs, kPatientMs, kShortMs, kPatientMs, kShortMs},
         Blocks{{1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}},
         "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"the short last block is sent once",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
             p.take();
             p.reply(ackPacket(2));
             EXPECT_EQ(takeAllData(p).size(), 1u);
         },
         {kPatientMs, kPatientMs, kShortMs},
         Blocks{{1, 8}, {2, 8}, {3, 4}},
         "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"a wrong acknowledgement of the short last block ends the Put",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(ackPacket(1));
             p.take();
             p.reply(ackPacket(2));
             p.take();
             p.reply(ackPacket(7));
             EXPECT_TRUE(p.transfer.silent(300ms));
         },
         {},
         Blocks{{1, 8}, {2, 8}, {3, 4}},
         "[GIdTFTPClient] PutReal() Ack Timeout"},
        {"ERROR in the data phase",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(errorPacket(3, "Disk full"));
         },
         {},
         Blocks{{1, 8}},
         "[GIdTFTPClient] PutReal() Error From Destination, code: 3"},
        {"DATA in the data phase",
         [](FakeTftpPeer& p) {
             p.take();
             p.reply(dataPacket(1, {}));
         },
         {},
         Blocks{{1, 8}},
         "[GIdTFTPClient] PutReal() Opcode is bad, code: 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        client.waits = c.waits;
        peer.run([&](FakeTftpPeer& p) {
            acceptPut(p, "8");
            c.script(p);
        });
        GMemoryStream in;
        fillForPut(in, patternBytes(20));
        std::string message = raised<GIdTFTPException>([&] { client.Put(in, "f"); });
        peer.join();
        EXPECT_EQ(message, c.message);
        Blocks sent;
        for (const std::string& entry : client.log)
            if (entry.rfind("work 1 ", 0) == 0) {
                unsigned block = 0, bytes = 0;
                std::sscanf(entry.c_str(), "work 1 %u %u", &block, &bytes);
                sent.emplace_back(block, bytes);
            }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(client.log.back(), "end 1");
    }
}

namespace {

// A client that serves its own Put's data phase from its work hook, on the test's thread: after each
// DATA packet it sends, the hook takes that packet from the peer and acknowledges it, unless the
// server is to keep silent on it, so that every answer is in the socket before the wait for it
// begins. A silent send gets the short time-out, an answered one the patient one, and no count of
// sends hangs on how soon a busy machine runs a thread. The peer's thread serves the request alone.
class PutServedClient : public Client {
public:
    // silentSends: for a block, how many of its first sends the server leaves unanswered.
    PutServedClient(FakeTftpPeer& server, std::map<uint32_t, int> silentSends)
        : Client(server.listenPort(), kPatientMs), peer(server), silent(std::move(silentSends))
    {
        SetBlockSize(8);
    }
    std::vector<std::pair<uint32_t, size_t>> sent;

protected:
    void DoConnected(uint8_t d) override
    {
        Client::DoConnected(d);
        peer.join(); // the thread has answered the request and learnt the client's port
    }
    void DoWork(uint8_t d, uint32_t block, uint32_t bytes) override
    {
        Client::DoWork(d, block, bytes);
        sent.emplace_back(block, bytes);
        peer.take();
        const bool answered = silent[block]-- <= 0;
        if (answered)
            peer.reply(tamvik::test::ackPacket(block));
        SetTimeout(static_cast<int32_t>(answered ? kPatientMs : kShortMs));
    }

private:
    FakeTftpPeer& peer;
    std::map<uint32_t, int> silent;
};

} // namespace

// A Put gives up after three failed receives in a row; a matching acknowledgement starts the count
// afresh, so lost answers spread over an upload never add up to the limit.
TEST(TftpPut, OnlyFailedReceivesInARowEndThePut)
{
    using Blocks = std::vector<std::pair<uint32_t, size_t>>;
    struct Case {
        const char* what;
        std::map<uint32_t, int> silentSends;
        Blocks sent;
        std::string message;
    } cases[] = {
        {"one answer lost for each of blocks 1, 3 and 5",
         {{1, 1}, {3, 1}, {5, 1}},
         Blocks{{1, 8}, {1, 8}, {2, 8}, {3, 8}, {3, 8}, {4, 8}, {5, 8}, {5, 8}, {6, 2}},
         "(no exception)"},
        {"two answers lost in a row for block 2 and two for block 4",
         {{2, 2}, {4, 2}},
         Blocks{{1, 8}, {2, 8}, {2, 8}, {2, 8}, {3, 8}, {4, 8}, {4, 8}, {4, 8}, {5, 8}, {6, 2}},
         "(no exception)"},
        {"three answers lost in a row for block 3: the Put ends",
         {{3, 3}},
         Blocks{{1, 8}, {2, 8}, {3, 8}, {3, 8}, {3, 8}},
         "[GIdTFTPClient] PutReal() Ack Timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        PutServedClient client(peer, c.silentSends);
        peer.run([](FakeTftpPeer& p) { acceptPut(p, "8"); });
        GMemoryStream in;
        fillForPut(in, patternBytes(42));
        EXPECT_EQ(raised<GIdTFTPException>([&] { client.Put(in, "j_set"); }), c.message);
        EXPECT_EQ(client.sent, c.sent);
        EXPECT_EQ(client.log.back(), "end 1");
    }
}

TEST(TftpPut, ConnectPhaseAnswers)
{
    struct Case {
        const char* what;
        std::function<void(FakeTftpPeer&)> answer;
        std::string message;
        uint32_t blockSize; // after the Put
    } cases[] = {
        {"ACK 0 keeps the requested block size", [](FakeTftpPeer& p) { p.reply(ackPacket(0)); },
         "(no exception)", 16},
        {"DATA three times",
         [](FakeTftpPeer& p) {
             for (int i = 0; i < 3; ++i)
                 p.reply(dataPacket(1, {}));
         },
         "Put: connection limit is up", 16},
        {"ERROR", [](FakeTftpPeer& p) { p.reply(errorPacket(6, "File already exists")); },
         "Error From Destination On PutConnect, code: 6", 16},
        {"a request", [](FakeTftpPeer& p) { p.reply(request(1, "x", "8")); },
         "Destination host send unknown command on PutConnect, Command: 1", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        Client client(peer.listenPort(), kPatientMs);
        client.SetBlockSize(16);
        peer.run([&](FakeTftpPeer& p) {
            p.takeRequest();
            c.answer(p);
            if (c.message == "(no exception)") {
                EXPECT_EQ(p.take().size(), 4u + 12u);
                p.reply(ackPacket(1));
            }
        });
        GMemoryStream in;
        fillForPut(in, patternBytes(12));
        EXPECT_EQ(raised<GIdTFTPException>([&] { client.Put(in, "f"); }), c.message);
        peer.join();
        EXPECT_EQ(client.GetBlockSize(), c.blockSize);
    }
}

TEST(TftpPut, RepeatedOptionAcknowledgementStartsAgainFromBlockOne)
{
    // The server repeats its option acknowledgement after the (short, only) block: it never saw it.
    // The Put sends it again and ends only when it is acknowledged.
    FakeTftpPeer peer;
    Client client(peer.listenPort(), kPatientMs);
    peer.run([&](FakeTftpPeer& p) {
        acceptPut(p, "8");
        EXPECT_EQ(p.take(), dataPacket(1, bytesOf("abc")));
        p.reply(oack("8"));
        EXPECT_EQ(p.take(), dataPacket(1, bytesOf("abc")));
        p.reply(ackPacket(1));
    });
    GMemoryStream in;
    in.WriteString("abc");
    in.SetPosition(0);
    client.Put(in, "f");
    peer.join();

    // Without an acknowledgement after the repeat the Put fails instead of reporting success.
    FakeTftpPeer silent;
    Client other(silent.listenPort(), kPatientMs);
    other.waits = {kPatientMs, kShortMs}; // the repeat is due after the first send, nothing after the second
    silent.run([&](FakeTftpPeer& p) {
        acceptPut(p, "8");
        p.take();
        p.reply(oack("8"));
    });
    in.SetPosition(0);
    EXPECT_EQ(raised<GIdTFTPException>([&] { other.Put(in, "f"); }), "[GIdTFTPClient] PutReal() Ack Timeout");
    silent.join();
}
