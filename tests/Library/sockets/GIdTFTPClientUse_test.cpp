// Transfer hooks forwarded to member functions of an owner object, bound and rebound at run time.
#include <gtest/gtest.h>

#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"
#include "support/FakeTftpPeer.h"
#include "support/Streams.h"
#include "support/Waits.h"

#include <string>
#include <vector>

using namespace tamvik::test;

namespace {

// Each handler appends its arguments to log, so a case can compare the calls and their order as
// one list.
class Owner {
public:
    virtual ~Owner() = default;
    std::vector<std::string> log;
    void Begin(uint8_t d) { log.push_back("begin " + std::to_string(d)); }
    void Connected(uint8_t d) { log.push_back("connected " + std::to_string(d)); }
    void Work(uint8_t d, uint32_t block, uint32_t bytes)
    {
        log.push_back("work " + std::to_string(d) + " " + std::to_string(block) + " " +
                      std::to_string(bytes));
    }
    void OtherWork(uint8_t, uint32_t block, uint32_t) { log.push_back("other " + std::to_string(block)); }
    void End(uint8_t d) { log.push_back("end " + std::to_string(d)); }
    void Packet(uint32_t block, uint32_t size)
    {
        log.push_back("packet " + std::to_string(block) + " " + std::to_string(size));
    }
    // Virtual, so a pointer to Owner::OnWork called on a DerivedOwner runs the override.
    virtual void OnWork(uint8_t, uint32_t, uint32_t) { log.push_back("base"); }
};

class DerivedOwner : public Owner {
public:
    void OnWork(uint8_t, uint32_t block, uint32_t) override
    {
        log.push_back("derived " + std::to_string(block));
    }
};

// A Put of 20 bytes in 8-byte blocks: three blocks, no resends.
void servePut(FakeTftpPeer& p)
{
    // The option acknowledgement sets 8-byte blocks, so 20 bytes go as 8, 8 and 4. Each DATA
    // packet is taken and then acknowledged.
    p.takeRequest();
    p.reply(oack("8"));
    for (uint32_t block = 1; block <= 3; ++block) {
        p.take();
        p.reply(ackPacket(block));
    }
}

void serveGet(FakeTftpPeer& p)
{
    // After the block size is agreed, the peer takes ACK 0 and sends one 3-byte block. A block
    // shorter than 8 is the last one, so the peer then takes the final acknowledgement.
    p.takeRequest();
    p.reply(oack("8"));
    p.take();
    p.reply(dataPacket(1, bytesOf("abc")));
    p.take();
}

template <typename T> void pointAt(GIdTFTPClientUse<T>& client, const FakeTftpPeer& peer)
{
    client.SetHost("127.0.0.1");
    client.SetPort(peer.listenPort());
    // No exchange here expects a time-out.
    client.SetTimeout(kAnswerDueMs);
}

void put(GIdTFTPClient& client, FakeTftpPeer& peer)
{
    peer.run(servePut);
    // The peer thread must be started before Put sends its request, and joined afterwards so its
    // checks finish inside the case.
    GMemoryStream source;
    fillForPut(source, patternBytes(20));
    client.Put(source, "j_set");
    peer.join();
}

} // namespace

TEST(TftpClientUse, AllFiveHandlersReceiveTheHooksArguments)
{
    Owner owner;
    GIdTFTPClientUse<Owner> client(&owner);
    client.SetOnTransferBegin(&Owner::Begin);
    client.SetOnConnected(&Owner::Connected);
    client.SetOnWork(&Owner::Work);
    client.SetOnTransferEnd(&Owner::End);
    client.SetOnPacket(&Owner::Packet);
    FakeTftpPeer peer;
    pointAt(client, peer);
    peer.run(serveGet);
    GMemoryStream out;
    client.Get("f", out);
    peer.join();
    // Direction 0 marks a Get. The packet size of 7 is the 4-byte header plus the 3 data bytes,
    // while the work handler gets only the 3 data bytes.
    EXPECT_EQ(owner.log,
              (std::vector<std::string>{"begin 0", "connected 0", "packet 1 7", "work 0 1 3", "end 0"}));
}

TEST(TftpClientUse, OnlyTheWorkHandlerBoundAndRebinding)
{
    Owner owner;
    GIdTFTPClientUse<Owner> client(&owner);
    {
        // Nothing bound: the client transfers like a plain one and calls nobody.
        FakeTftpPeer peer;
        pointAt(client, peer);
        put(client, peer);
        EXPECT_TRUE(owner.log.empty());
    }
    client.SetOnWork(&Owner::Work);
    {
        FakeTftpPeer peer;
        pointAt(client, peer);
        put(client, peer);
        // Direction 1 marks a Put. Block 3 carries the remaining 20 − 16 = 4 bytes.
        EXPECT_EQ(owner.log, (std::vector<std::string>{"work 1 1 8", "work 1 2 8", "work 1 3 4"}));
    }
    owner.log.clear();
    // Binding again replaces the earlier handler instead of adding a second one.
    client.SetOnWork(&Owner::OtherWork);
    {
        FakeTftpPeer peer;
        pointAt(client, peer);
        put(client, peer);
        EXPECT_EQ(owner.log, (std::vector<std::string>{"other 1", "other 2", "other 3"}));
    }
    owner.log.clear();
    // Binding nullptr removes the handler, so no call is made.
    client.SetOnWork(nullptr);
    {
        FakeTftpPeer peer;
        pointAt(client, peer);
        put(client, peer);
        EXPECT_TRUE(owner.log.empty());
    }
}

TEST(TftpClientUse, VirtualHandlerCallsTheOwnersOverride)
{
    DerivedOwner owner;
    GIdTFTPClientUse<Owner> client(&owner);
    // The pointer names the base's virtual function, and the call goes to the owner's override.
    client.SetOnWork(&Owner::OnWork);
    FakeTftpPeer peer;
    pointAt(client, peer);
    put(client, peer);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"derived 1", "derived 2", "derived 3"}));
}
