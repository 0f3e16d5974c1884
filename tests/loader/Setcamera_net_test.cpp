// Discovery over a real broadcast in the test's own namespace: against the camera emulator's reply
// faults, and against a scripted responder for the time-out and broadcast-limit rules in virtual time.
#include "Clock.h"
#include "Emulator.h"
#include "GException.h"
#include "Setcamera.h"
#include "support/Bytes.h"
#include "support/LoopbackBroadcast.h"
#include "support/UdpPeer.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using tamvik::test::Bytes;

// Real-time wait for the next answer in the searches that expect answers: ample for a responder on a
// busy machine; it is spent once, at the silence that ends such a search.
constexpr std::uint32_t kAnswerWaitMs = 1000;

// The reply of a camera at 127.0.0.<lastMacByte> with the MAC 02-00-00-00-00-<lastMacByte>.
Bytes addressReply(std::uint8_t lastMacByte)
{
    return tamvik::test::discoveryReply({2, 0, 0, 0, 0, lastMacByte}, 0x7f000000u | lastMacByte);
}

// Listens on 0.0.0.0:69 and answers every discovery query with the datagrams of its script.
class Responder {
public:
    explicit Responder(std::vector<Bytes> script) : script_(std::move(script))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Responder()
    {
        stop_ = true;
        thread_.join();
    }
    void setScript(std::vector<Bytes> script)
    {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    int queries() const { return queries_; }
    // How many queries came: waits (up to three seconds) until the expected number has arrived, then a
    // little longer, so that one query too many shows too.
    int settledQueries(int expected)
    {
        for (int i = 0; i < 300 && queries_ < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return queries_;
    }

private:
    void run()
    {
        while (!stop_) {
            const auto query = socket_.receive(std::chrono::milliseconds(20));
            if (!query || query->bytes != tamvik::test::discoveryQuery())
                continue;
            ++queries_;
            std::lock_guard lock(mutex_);
            for (const Bytes& datagram : script_)
                socket_.reply(*query, datagram);
        }
    }

    tamvik::test::UdpPeer socket_{0, 69, tamvik::test::UdpPeer::Sharing::ReuseAddress};
    std::mutex mutex_;
    std::vector<Bytes> script_;
    std::atomic<int> queries_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct DiscoveryNetTest : ::testing::Test {
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        tamvik::test::routeBroadcastThroughLoopback();
    }
};

std::vector<Bytes> replies(std::uint8_t count)
{
    std::vector<Bytes> out;
    for (std::uint8_t i = 1; i <= count; ++i)
        out.push_back(addressReply(i));
    return out;
}

// Every processed datagram costs 200 ms of virtual time besides the 1 ms pause. The periods are
// 500 ms of virtual time; each real wait for a datagram may take up to 500 ms as well, so a responder
// held up by a busy machine still answers within it.
struct SlowClock {
    SlowClock()
    {
        clock.setSleepHook([this](std::uint32_t) { clock.advance(200); });
    }
    platform::VirtualClock clock;
    platform::ScopedClock scope{clock};
};

TEST_F(DiscoveryNetTest, SilenceEndsTheSearchWithNothingFound)
{
    Responder responder({});
    SetCamera discovery;
    EXPECT_EQ(discovery.Find(1, 500), 0u);
    EXPECT_EQ(responder.settledQueries(1), 1);
}

// In virtual time: how many cameras a search of a broadcast limit finds, and how many queries it
// sends, against a responder that answers every query with its replies.
TEST_F(DiscoveryNetTest, BroadcastLimitAndPeriodInVirtualTime)
{
    struct Case {
        const char* what;
        std::uint8_t replies;
        std::uint32_t limit;
        std::uint32_t found;
        int queries;
    };
    const Case cases[] = {
        // datagrams processed at 0, 201 and 402 ms stay inside the 500 ms period; the one at 603 ms
        // is read and then ends the search
        {"a datagram after the period ends a single broadcast search", 10, 1, 4, 1},
        {"a limit of zero acts as one", 10, 0, 4, 1},
        {"further queries go out only after a late datagram", 6, 3, 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Responder responder(replies(c.replies));
        SlowClock slow;
        SetCamera discovery;
        EXPECT_EQ(discovery.Find(c.limit, 500), c.found);
        EXPECT_EQ(responder.settledQueries(c.queries), c.queries);
    }
}

TEST_F(DiscoveryNetTest, ASecondSearchStartsEmpty)
{
    Responder responder({addressReply(1)});
    SetCamera discovery;
    EXPECT_EQ(discovery.Find(1, kAnswerWaitMs), 1u);
    responder.setScript({addressReply(7)});
    EXPECT_EQ(discovery.Find(1, kAnswerWaitMs), 1u);
    EXPECT_EQ(discovery.Cameras().begin()->MacText(), "02-00-00-00-00-07");
}

TEST_F(DiscoveryNetTest, AnOversizedDatagramEndsTheSearchKeepingEarlierCameras)
{
    Bytes oversized = addressReply(3);
    oversized.resize(129, 0);
    Responder responder({addressReply(2), oversized, addressReply(1)});
    SetCamera discovery;
    EXPECT_EQ(discovery.Find(1, kAnswerWaitMs), 1u);
    EXPECT_EQ(discovery.Cameras().begin()->MacText(), "02-00-00-00-00-02");
}

TEST_F(DiscoveryNetTest, ExactlyOneHundredTwentyEightBytesAreRead)
{
    Bytes full = addressReply(5);
    full.resize(128, 0);
    Responder responder({full, addressReply(6)});
    SetCamera discovery;
    EXPECT_EQ(discovery.Find(1, kAnswerWaitMs), 2u);
}

// The emulator's discovery faults: every camera answers from its own address in configuration order.
camsim::CameraConfig camera(std::uint8_t n, camsim::DiscoveryReply reply)
{
    camsim::CameraConfig c;
    c.ip = 0x7f000000u | n;
    c.mac = {0x02, 0x4b, 0x56, 0x00, 0x00, n};
    c.discovery = reply;
    return c;
}

std::uint32_t findWith(const std::vector<camsim::CameraConfig>& cameras, SetCamera& discovery)
{
    camsim::Config config;
    for (const auto& c : cameras)
        config.add(c);
    camsim::Emulator emulator(config);
    emulator.start();
    return discovery.Find(1, kAnswerWaitMs);
}

TEST_F(DiscoveryNetTest, EmulatedCamerasWithBrokenRepliesAreSkipped)
{
    using camsim::DiscoveryReply;
    SetCamera discovery;
    const std::uint32_t count =
        findWith({camera(2, DiscoveryReply::NoSignature), camera(3, DiscoveryReply::WrongType),
                  camera(4, DiscoveryReply::Truncated), camera(5, DiscoveryReply::Twice),
                  camera(6, DiscoveryReply::Normal)},
                 discovery);
    EXPECT_EQ(count, 2u);
    std::vector<std::string> found;
    for (const auto& addr : discovery.Cameras())
        found.push_back(addr.MacText() + " " + addr.IpText());
    EXPECT_EQ(found,
              (std::vector<std::string>{"02-4B-56-00-00-05 127.0.0.5", "02-4B-56-00-00-06 127.0.0.6"}));
}

// A reply of only the signature, or one too long to read whole, ends the search after the camera
// before it.
TEST_F(DiscoveryNetTest, EmulatedSignatureOnlyOrOversizedReplyEndsTheSearch)
{
    using camsim::DiscoveryReply;
    for (DiscoveryReply ending : {DiscoveryReply::SignatureOnly, DiscoveryReply::Oversized}) {
        SCOPED_TRACE(static_cast<int>(ending));
        SetCamera discovery;
        EXPECT_EQ(findWith({camera(2, DiscoveryReply::Normal), camera(3, ending),
                            camera(4, DiscoveryReply::Normal)},
                           discovery),
                  1u);
    }
}

TEST_F(DiscoveryNetTest, FailingFirstBroadcastReachesTheCaller)
{
    ASSERT_EQ(tamvik::test::runShell("ip route del default dev lo"), 0);
    SetCamera discovery;
    try {
        discovery.Find(1, 100);
        FAIL();
    } catch (const GIdEBroadcast& e) {
        EXPECT_STREQ(e.what(), "broadcast failed");
    }
    EXPECT_TRUE(discovery.Cameras().empty());
}

} // namespace
