// The register link against a scripted TFTP peer on loopback: wire names, pool rotation, values,
// replies, transfer hooks and trace marks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Clock.h"
#include "EVKException.h"
#include "support/Bytes.h"
#include "support/LinkTestClient.h"
#include "support/Packets.h"
#include "support/ScriptedTftpPeer.h"
#include "support/Waits.h"

namespace {

using tamvik::test::Bytes;
using tamvik::test::LinkTestClient;
using tamvik::test::PeerRequest;
using tamvik::test::request;
using tamvik::test::ScriptedTftpPeer;

// One recorded call of a hook: the user id, then the register and the value for the register
// hooks, the block and the packet size for PacketHook, and the value with 0 for NotifyHook; the
// defaulted == lets whole vectors of calls be compared.
struct HookCall {
    std::int32_t user, reg, value;
    bool operator==(const HookCall&) const = default;
};
// The hooks are captureless lambdas, so their records live at namespace scope, and SetUp empties
// them before each test.
std::vector<HookCall> setCalls;
std::vector<HookCall> getCalls;

class RegisterLink : public ::testing::Test {
protected:
    // Points the client's pool at the peer's port; any request name without an entry in replies is
    // answered with 0x12, 0x34, so an unscripted read returns 0x1234.
    void SetUp() override
    {
        setCalls.clear();
        getCalls.clear();
        RegisterSetHook = [](std::int32_t u, std::int32_t r, std::int32_t v) {
            setCalls.push_back({u, r, v});
        };
        RegisterGetHook = [](std::int32_t u, std::int32_t r, std::int32_t v) {
            getCalls.push_back({u, r, v});
        };
        client.SetPoolPort(peer.port());
        peer.setReply([this](const PeerRequest& r) {
            auto found = replies.find(r.name);
            return found == replies.end() ? Bytes{0x12, 0x34} : found->second;
        });
    }
    // Unhooks both, so that later tests do not append to these vectors.
    void TearDown() override
    {
        RegisterSetHook = nullptr;
        RegisterGetHook = nullptr;
    }

    // Index of the pool client whose socket sent each request so far. Every transfer sends its
    // request from a port of its own, so call it after each transfer.
    std::vector<int> poolClientsOfRequests()
    {
        // Maps each pool client's current local port to its index; a request from a port that no
        // pool client holds is recorded as -1.
        std::map<std::uint16_t, int> byPort;
        for (unsigned i = 0; i < client.pool->Count(); ++i)
            byPort[tamvik::test::localPort(client.pool->At(i))] = static_cast<int>(i);
        const auto requests = peer.requests();
        // Resolves only the requests not yet resolved, because a later transfer moves that pool
        // client to another port.
        for (std::size_t i = seenClients.size(); i < requests.size(); ++i)
            seenClients.push_back(byPort.count(requests[i].clientPort) ? byPort[requests[i].clientPort] : -1);
        return seenClients;
    }
    std::vector<int> seenClients;

    // Declared first, so it is built before the peer and the client and destroyed after them.
    tamvik::test::StreamCallbacks callbacks;
    ScriptedTftpPeer peer;
    // 7 is the user id that every hook call in these tests is expected to carry.
    LinkTestClient client{7};
    // Reply bytes by request name; tests fill it before the request that should get them.
    std::map<std::string, Bytes> replies;
};

TEST_F(RegisterLink, NewerProtocolNamesOnTheWire)
{
    // Under the newer protocol the page travels inside each request name, so SetPage only stores
    // it.
    client.oldProtocol = 0;
    client.SetPage(3);
    EXPECT_TRUE(peer.requests().empty()) << "a page select sends nothing under the newer protocol";
    // Replies are read high byte first: 0x12, 0x34 gives 0x1234.
    EXPECT_EQ(client.RegisterGet(122), 0x1234u);
    client.RegisterSet(5, 65535);
    client.SetPage(6);
    client.RegisterGet(130);

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].raw, request(1, "getreg?page=3;reg=122;", "1450"));
    EXPECT_EQ(requests[1].raw, request(1, "setreg?page=3;reg=5;val=65535;", "1450"));
    EXPECT_EQ(requests[2].raw, request(1, "getreg?page=6;reg=130;", "1450"));
    EXPECT_EQ(client.page, 6);
    // 127 is the page register: each SetPage reaches the set hook as a write of 127 with the page,
    // even though nothing was sent.
    const std::vector<HookCall> sets = {{7, 127, 3}, {7, 5, 65535}, {7, 127, 6}};
    EXPECT_EQ(setCalls, sets);
    const std::vector<HookCall> gets = {{7, 122, 0x1234}, {7, 130, 0x1234}};
    EXPECT_EQ(getCalls, gets);
}

// In the older protocol the opcode 2 requests are TFTP writes and the opcode 1 requests are reads:
// SetPage writes reg_set, a read writes reg_sset and then reads reg_get.
TEST_F(RegisterLink, OlderProtocolNamesOnTheWire)
{
    ASSERT_EQ(client.oldProtocol, 1) << "a new client starts in the older protocol";
    // 0x0B, 0x08 is not the value here; 0x0BB8 is 3000.
    replies["reg_get"] = {0x0B, 0xB8};
    client.SetPage(3);
    EXPECT_EQ(client.RegisterGet(122), 3000u);
    client.RegisterSet(0x12, 0x3456);

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].raw, request(2, "reg_set", "1450"));
    // reg_set data is the register, then the value's high and low bytes: page 3 gives 127, 0, 3.
    EXPECT_EQ(requests[0].data, (Bytes{127, 0, 3}));
    EXPECT_EQ(requests[1].raw, request(2, "reg_sset", "1450"));
    EXPECT_EQ(requests[1].data, (Bytes{122}));
    EXPECT_EQ(requests[2].raw, request(1, "reg_get", "1450"));
    // 0x3456 is sent as 0x34, 0x56 after register 0x12.
    EXPECT_EQ(requests[3].data, (Bytes{0x12, 0x34, 0x56}));
    // the older read takes two pool clients in turn
    EXPECT_EQ(poolClientsOfRequests(), (std::vector<int>{1, 2, 3, 0}));
}

// A zero for register 78 on page 3 is sent and reported as 1 under both protocols; on page 2 the 0
// goes through.
TEST_F(RegisterLink, PageThreeRegister78NeverGetsZero)
{
    client.oldProtocol = 0;
    client.SetPage(3);
    client.RegisterSet(78, 0);
    client.SetPage(2);
    client.RegisterSet(78, 0);
    // Back in the older protocol, so this SetPage goes on the wire as reg_set.
    client.oldProtocol = 1;
    client.SetPage(3);
    client.RegisterSet(78, 0);

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].name, "setreg?page=3;reg=78;val=1;");
    EXPECT_EQ(requests[1].name, "setreg?page=2;reg=78;val=0;");
    EXPECT_EQ(requests[2].data, (Bytes{127, 0, 3}));
    EXPECT_EQ(requests[3].data, (Bytes{78, 0, 1}));
    // the hook reports the value sent
    const std::vector<HookCall> sets = {{7, 127, 3}, {7, 78, 1},  {7, 127, 2},
                                        {7, 78, 0},  {7, 127, 3}, {7, 78, 1}};
    EXPECT_EQ(setCalls, sets);
}

TEST_F(RegisterLink, ValuesAbove65535AreRefusedBeforeAnythingIsSent)
{
    // Covers both protocols with a value one past the range, a negative value and the largest
    // int32.
    for (bool old : {false, true}) {
        client.oldProtocol = old;
        for (std::int32_t value : {65536, -1, 0x7FFFFFFF}) {
            // A known trace, so that any change made by the refused call would show.
            client.trace = "mark";
            try {
                client.RegisterSet(5, value);
                ADD_FAILURE() << value << " was accepted";
            } catch (const EVKParameterOutOfRange& e) {
                EXPECT_STREQ(e.what(), "register value must be less then 65536");
            }
            EXPECT_EQ(client.trace, "mark") << "trace changed for a refused value";
        }
    }
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_TRUE(setCalls.empty());
    // a refused page select has stored the page already
    EXPECT_THROW(client.SetPage(70000), EVKParameterOutOfRange);
    EXPECT_EQ(client.page, 70000);
}

// Cases traced: with three bytes only the first two count (0x1234 = 4660); one byte is the high
// byte (0x1200 = 4608); an empty reply reads 0.
TEST_F(RegisterLink, ShortAndLongRepliesReadHighByteFirst)
{
    client.oldProtocol = 0;
    client.SetPage(3);
    const struct {
        Bytes reply;
        std::uint32_t value;
    } cases[] = {{{0x12, 0x34, 0x56}, 4660}, {{0x12}, 4608}, {{}, 0}, {{0xFF, 0xFF}, 65535}};
    for (const auto& c : cases) {
        replies["getreg?page=3;reg=9;"] = c.reply;
        EXPECT_EQ(client.RegisterGet(9), c.value) << c.reply.size() << " bytes";
    }
}

// Rotation starts at pool client 1 and wraps after 3 to 0, so the fifth read is back on 1.
TEST_F(RegisterLink, PoolClientsAreUsedInTurnFromTheSecond)
{
    client.oldProtocol = 0;
    client.SetPage(0);
    for (int i = 0; i < 5; ++i) {
        client.RegisterGet(static_cast<std::uint8_t>(i));
        // Called after every transfer, because each transfer leaves its pool client on a new port.
        poolClientsOfRequests();
    }
    EXPECT_EQ(poolClientsOfRequests(), (std::vector<int>{1, 2, 3, 0, 1}));
}

TEST_F(RegisterLink, PoolSizes)
{
    // With a count of 0 the pool holds 4 clients.
    KestroClientBase::Client zero(&client, 0);
    EXPECT_EQ(zero.Count(), 4u) << "a count of 0 means 4";
    // With a single client, NextClient always stays at index 0.
    KestroClientBase::Client one(&client, 1);
    for (int i = 0; i < 3; ++i) {
        one.NextClient();
        EXPECT_EQ(one.Index(), 0u);
    }
}

// The same host text leaves the pool as it is (block size 512 stays); a new text re-points every
// pool client and applies the client's blockSize of 2904 to each.
TEST_F(RegisterLink, SetHostReappliesBlockSizeOnlyForANewText)
{
    client.pool->At(2).SetBlockSize(512);
    client.blockSize = 2904;
    client.SetHost("127.0.0.1");
    EXPECT_EQ(client.pool->At(2).GetBlockSize(), 512u) << "the same host text changed the pool";
    client.SetHost("127.0.0.9");
    EXPECT_EQ(client.GetHost(), "127.0.0.9");
    for (unsigned i = 0; i < client.pool->Count(); ++i) {
        EXPECT_EQ(client.pool->At(i).GetBlockSize(), 2904u);
        EXPECT_EQ(client.pool->At(i).Peer().GetIpText(), "127.0.0.9");
    }
    EXPECT_EQ(client.oldProtocol, 1) << "re-pointing keeps the protocol";
}

// A camera's link put back, as a program that works on several cameras does before it accesses one
// of them without identifying it: nothing is sent, GetLink reads it back, every pool client takes its
// block size, and the next accesses use its protocol's names and ask for its block size.
TEST_F(RegisterLink, APutBackLinkDecidesTheNamesAndTheBlockSizeOfTheNextAccesses)
{
    // Judged by the requests below, the first field selects the newer names when 0 and the second
    // is the block size asked for.
    const KestroClientBase::Link newer{0, 2904};
    client.SetLink(newer);
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(client.GetLink(), newer);
    for (unsigned i = 0; i < client.pool->Count(); ++i)
        EXPECT_EQ(client.pool->At(i).GetBlockSize(), 2904u) << "pool client " << i;
    client.SetPage(3);
    client.RegisterGet(122);
    // Back to the older names and to 1450.
    client.SetLink({1, 1450});
    client.SetPage(3);
    client.RegisterGet(122);

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].raw, request(1, "getreg?page=3;reg=122;", "2904"));
    EXPECT_EQ(requests[1].raw, request(2, "reg_set", "1450"));
    EXPECT_EQ(requests[2].raw, request(2, "reg_sset", "1450"));
    EXPECT_EQ(requests[3].raw, request(1, "reg_get", "1450"));
}

TEST_F(RegisterLink, TransferHooksShortenTheTimeoutFromBlockThreeAndRecordTheShortBlock)
{
    client.oldProtocol = 0;
    // The full time-out applies to the first two blocks, and from block 3 on 3000 applies.
    client.SetTransferTimeout(9000);
    // 5 * 1450 + 100 bytes arrive as five full 1450-byte blocks and a sixth of 100 bytes, which
    // becomes the short-block record.
    replies["getreg?page=0;reg=1;"] = Bytes(5 * 1450 + 100, 0x5A);
    // a pool client left at another block size by an earlier acknowledgement is set back
    client.pool->At(1).SetBlockSize(512);
    client.RegisterGet(1);
    // The request still asks for 1450, even though pool client 1, which serves this first
    // transfer, was left at 512.
    EXPECT_EQ(peer.requests().at(0).blksize, "1450");
    EXPECT_EQ(client.workTimeouts, (std::vector<std::uint32_t>{9000, 9000, 3000, 3000, 3000, 3000}));
    EXPECT_EQ(client.LastShortBlock().Block(), 6u);
    EXPECT_EQ(client.LastShortBlock().Length(), 100u);
    // Between transfers the pool client's receive time-out is back at the full 9000.
    EXPECT_EQ(client.pool->At(1).GetReceiveTimeout().GetMilliseconds(), 9000u) << "between transfers";

    // a reply whose last block is full ends with an empty block; a fresh transfer clears the record
    replies["getreg?page=0;reg=2;"] = Bytes(1450, 1);
    client.RegisterGet(2);
    // 1450 bytes fill block 1 exactly, so block 2 comes empty and is recorded with length 0.
    EXPECT_EQ(client.LastShortBlock().Block(), 2u);
    EXPECT_EQ(client.LastShortBlock().Length(), 0u);
    // Register 3 has no scripted reply, so its two default bytes arrive short in block 1.
    client.RegisterGet(3);
    EXPECT_EQ(client.LastShortBlock().Block(), 1u);
    EXPECT_EQ(client.LastShortBlock().Length(), 2u);
}

TEST_F(RegisterLink, StaleDatagramsAreDiscardedBeforeATransfer)
{
    client.oldProtocol = 0;
    // The peer follows its last DATA packet with three stray copies of it.
    peer.setStrayAfterRead(3);
    client.RegisterGet(1); // pool client 1, then three stray copies of its last DATA packet
    peer.setStrayAfterRead(0);
    // These three reads go to pool clients 2, 3 and 0, so the next read returns to the client
    // holding the strays.
    for (int i = 0; i < 3; ++i)
        client.RegisterGet(2);
    // back on pool client 1: the strays must not be taken for the reply to the new request
    replies["getreg?page=0;reg=3;"] = {0x0A, 0x0B};
    EXPECT_EQ(client.RegisterGet(3), 0x0A0Bu);
}

TEST_F(RegisterLink, TraceMarksTellThePhaseThatFailed)
{
    // A new client's trace ends in .F.
    EXPECT_EQ(LinkTestClient(1).trace, "[KestroClientBase] KestroClientBase.F");
    struct Case {
        const char* what;
        bool old;
        bool read;
        std::uint8_t reg;
        const char* mark;
    };
    // refused: the newer protocol's requests for register 1, and every reg_get
    const Case cases[] = {
        {"newer read refused", false, true, 1, "[KestroClientBase] RegisterGet.21"},
        {"newer write refused", false, false, 1, "[KestroClientBase] RegisterSet.21"},
        {"older read refused at reg_get", true, true, 1, "[KestroClientBase] RegisterGet.13"},
        {"newer read", false, true, 2, "[KestroClientBase] RegisterGet.F"},
        {"newer write", false, false, 2, "[KestroClientBase] RegisterSet.F"},
        {"older write", true, false, 2, "[KestroClientBase] RegisterSet.F"},
    };
    // 2 refuses the request; -1 lets it through. The refused requests are every name with reg=1;
    // and every reg_get, so the older read of register 1 passes reg_sset and fails only at
    // reg_get.
    peer.setRefusal([](const PeerRequest& r) {
        return r.name.find("reg=1;") != std::string::npos || r.name == "reg_get" ? 2 : -1;
    });
    // The cases share one client, so only oldProtocol is reset between them; .21 marks a newer
    // request, .13 the older reg_get and .F a finished call.
    for (const auto& c : cases) {
        client.oldProtocol = c.old;
        try {
            if (c.read)
                client.RegisterGet(c.reg);
            else
                client.RegisterSet(c.reg, 4);
        } catch (const GIdException&) {
        }
        EXPECT_EQ(client.trace, c.mark) << c.what;
    }
}

TEST_F(RegisterLink, MarksOfEachPhaseInOrder)
{
    // the marks as the pool clients see them when a transfer begins, and as the hook sees them
    std::vector<std::string> seen;
    // Copies the trace at each transfer begin, before the base hook runs.
    struct Watch : LinkTestClient {
        using LinkTestClient::LinkTestClient;
        std::vector<std::string>* seen = nullptr;
        void OnTransferBegin(std::uint8_t d) override
        {
            seen->push_back(trace);
            LinkTestClient::OnTransferBegin(d);
        }
    } watch(3);
    watch.seen = &seen;
    watch.SetPoolPort(peer.port());
    // In the older protocol the page is written through RegisterSet, so the first mark is
    // RegisterSet.12.
    watch.SetPage(3); // older: reg_set
    watch.RegisterGet(4);
    watch.oldProtocol = 0;
    watch.RegisterGet(4);
    watch.RegisterSet(4, 1);
    const std::vector<std::string> expected = {
        "[KestroClientBase] RegisterSet.12", "[KestroClientBase] RegisterGet.12",
        "[KestroClientBase] RegisterGet.13", "[KestroClientBase] RegisterGet.21",
        "[KestroClientBase] RegisterSet.21"};
    EXPECT_EQ(seen, expected);
}

TEST_F(RegisterLink, MissingStreamMemoryIsMarkedAndRethrown)
{
    // With no allocator, the set cannot get stream memory.
    GExternalAllocateStream::SetAllocator(nullptr);
    platform::VirtualClock manual;
    // A virtual clock counts the waits instead of sleeping: 100 ms pass before bad_alloc is
    // rethrown.
    platform::ScopedClock scoped(manual);
    EXPECT_THROW(client.RegisterSet(5, 1), std::bad_alloc);
    EXPECT_EQ(client.trace, "[KestroClientBase] RegisterSet.mem");
    EXPECT_EQ(manual.totalSlept(), 100u);
    EXPECT_TRUE(setCalls.empty());
}

TEST_F(RegisterLink, PacketAndNotifyHooksCarryTheUserId)
{
    // Static because the hooks below are captureless lambdas.
    static std::vector<HookCall> packets;
    static std::vector<HookCall> notes;
    packets.clear();
    notes.clear();
    PacketHook = [](std::int32_t u, std::int32_t b, std::int32_t s) { packets.push_back({u, b, s}); };
    NotifyHook = [](std::int32_t u, std::int32_t v) { notes.push_back({u, v, 0}); };
    client.oldProtocol = 0;
    // 1460 bytes at a block size of 1450 give block 1 with 1450 bytes and block 2 with 10; the
    // hook's sizes of 1454 and 14 include the 4-byte TFTP header.
    replies["getreg?page=0;reg=1;"] = Bytes(1460, 0);
    client.RegisterGet(1);
    client.OnNotify(42);
    // Unhooked right after the calls, so that the expectations below see only these records.
    PacketHook = nullptr;
    NotifyHook = nullptr;
    EXPECT_EQ(packets, (std::vector<HookCall>{{7, 1, 1454}, {7, 2, 14}}));
    EXPECT_EQ(notes, (std::vector<HookCall>{{7, 42, 0}}));
}

// The test client waits seconds for its peers, on every pool client and in every transfer: with the
// half second a camera is given, a peer thread that a busy machine runs late fails a test of a value.
TEST(LinkTestClient, WaitsForAnAnswerLongerThanACameraIsGiven)
{
    tamvik::test::StreamCallbacks callbacks;
    LinkTestClient client(1);
    // The test client's time-out is kAnswerDueMs, both for transfers and on each pool client.
    EXPECT_EQ(client.TransferTimeout(), tamvik::test::kAnswerDueMs);
    for (unsigned i = 0; i < client.pool->Count(); ++i)
        EXPECT_EQ(client.pool->At(i).GetReceiveTimeout().GetMilliseconds(), tamvik::test::kAnswerDueMs) << i;
}

// A parameter's registers that take in 127 would select another page instead of reaching the camera.
TEST(ParameterRegisters, ThePageRegisterAndRegistersPast255AreRefused)
{
    struct Case {
        long first, last;
        // got stays empty when nothing is thrown, so one comparison covers the accepted cases and
        // the refused ones alike.
        const char* message; // empty: accepted
    } cases[] = {
        {0, 63, ""},
        {64, 126, ""},
        {128, 255, ""},
        {64, 127,
         "[SDK] MdMatrixExt() would write register 127 of page 6, which selects the page; nothing is "
         "written"},
        {127, 127,
         "[SDK] MdMatrixExt() would write register 127 of page 6, which selects the page; nothing "
         "is written"},
        {256, 319, "[SDK] MdMatrixExt() registers 256 to 319 of page 6 do not exist"},
        {-1, 0, "[SDK] MdMatrixExt() registers -1 to 0 of page 6 do not exist"},
    };
    for (const Case& c : cases) {
        std::string got;
        try {
            LinkTestClient::RequireParameterRegisters("MdMatrixExt", 6, c.first, c.last);
        } catch (const EVKException& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.message) << c.first << " to " << c.last;
    }
    // An allowed register comes back unchanged; 127 throws.
    EXPECT_EQ(LinkTestClient::ParameterRegister("DayNightTriggerNight", 6, 128), 128);
    EXPECT_THROW(LinkTestClient::ParameterRegister("DayNightTriggerNight", 6, 127), EVKException);
}

} // namespace
