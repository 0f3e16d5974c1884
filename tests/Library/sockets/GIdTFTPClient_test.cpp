// TFTP transfers against a scripted peer on loopback: every byte of the exchange, the hooks, the
// limits and the failures of each phase.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/FakeTftpPeer.h"

#include <string>
#include <vector>

using namespace tamvik::test;

namespace {

// A client that records its hooks and opens its packet operations to the tests.
class Client : public GIdTFTPClient {
public:
    explicit Client(uint16_t port)
    {
        SetHost("127.0.0.1");
        SetPort(port);
        SetTimeout(100);
    }
    std::vector<std::string> log;

    using GIdTFTPClient::blockCounts;
    using GIdTFTPClient::BuildDataPacket;
    using GIdTFTPClient::maxCycles;
    using GIdTFTPClient::packetBuffer;
    using GIdTFTPClient::ParseHeader;
    using GIdTFTPClient::ParseOptionAck;
    using GIdTFTPClient::ReadErrorCode;
    using GIdTFTPClient::WriteRequest;

    // Puts a received datagram into the packet buffer as a receive would.
    void received(const Bytes& datagram)
    {
        packetBuffer->Clear();
        packetBuffer->Write(datagram.data(), static_cast<uint32_t>(datagram.size()));
        packetBuffer->SetPosition(0);
    }
    Bytes packet() const
    {
        return Bytes(packetBuffer->GetMemory(), packetBuffer->GetMemory() + packetBuffer->GetSize());
    }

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
    }
    void DoTransferEnd(uint8_t d) override { log.push_back("end " + std::to_string(d)); }
    void DoPacket(uint32_t block, uint32_t size) override
    {
        log.push_back("packet " + std::to_string(block) + " " + std::to_string(size));
    }
};

Bytes slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + from, b.begin() + from + n);
}

Bytes contents(GStream& s)
{
    return Bytes(s.GetMemory(), s.GetMemory() + s.GetSize());
}

void fill(GMemoryStream& s, const Bytes& b)
{
    s.Write(b.data(), static_cast<uint32_t>(b.size()));
    s.SetPosition(0);
}

template <typename F> std::string failure(F&& f)
{
    try {
        f();
    } catch (const GException& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST(TftpGet, ThreeBlocksExchangeEveryByteAndHooksInOrder)
{
    FakeTftpPeer peer;
    Client client(peer.listenPort());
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
    Client client(peer.listenPort());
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
    fill(in, file);
    client.Put(in, "j_set");
    peer.join();
    EXPECT_EQ(in.GetPosition(), 2900u) << "the source stands at the start of the block sent last";
    EXPECT_EQ(client.log, (std::vector<std::string>{"begin 1", "connected 1", "work 1 1 1450",
                                                    "work 1 2 1450", "work 1 3 100", "end 1"}));
}
