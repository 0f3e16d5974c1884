// A Put of more blocks than a 16-bit block number counts: the counter is never wrapped, so the DATA
// packet of block 65536 carries the number 0, whose acknowledgement never equals the counter.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/Packets.h"
#include "support/Raised.h"
#include "support/Streams.h"
#include "support/UdpPeer.h"
#include "support/Waits.h"

using namespace tamvik::test;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kBlockSize = 8;

// What the peer saw of the DATA packets: how many there were and the numbers of the last few.
struct Seen {
    uint32_t count = 0;
    std::vector<uint32_t> last;
};

// The peer of a Put in blocks of 8: it takes the write request, agrees to the block size and
// acknowledges every DATA packet with the number it carries, until the short block or a datagram
// from the test. It runs on the main thread of a child process of its own, so that none of the
// 65536 lock-step answers waits for a thread to be scheduled; it reports through a pipe as it ends.
class PutPeer {
public:
    static constexpr std::size_t kKept = 6;

    PutPeer()
    {
        if (::pipe(report_) != 0)
            throw std::runtime_error("no pipe");
        child_ = ::fork();
        if (child_ == 0) {
            ::close(report_[0]);
            const Seen seen = serve();
            std::vector<uint32_t> words{seen.count};
            words.insert(words.end(), seen.last.begin(), seen.last.end());
            const auto n = static_cast<ssize_t>(words.size() * sizeof(uint32_t));
            ::_exit(::write(report_[1], words.data(), static_cast<size_t>(n)) == n ? 0 : 1);
        }
        ::close(report_[1]);
    }

    ~PutPeer()
    {
        if (child_ > 0)
            finish();
    }

    uint16_t port() const { return listen_.port(); }

    // Ends the peer (if the Put has not) and takes its report.
    Seen finish()
    {
        UdpPeer(UdpPeer::kLoopback).sendTo(transfer_.port(), Bytes{0});
        std::vector<uint32_t> words(1 + kKept);
        const ssize_t n = ::read(report_[0], words.data(), words.size() * sizeof(uint32_t));
        ::close(report_[0]);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
        Seen seen;
        if (n >= static_cast<ssize_t>(sizeof(uint32_t))) {
            seen.count = words[0];
            seen.last.assign(words.begin() + 1, words.begin() + n / static_cast<ssize_t>(sizeof(uint32_t)));
        }
        return seen;
    }

private:
    Seen serve()
    {
        Seen seen;
        auto request = listen_.receive(10s);
        if (!request)
            return seen;
        transfer_.sendTo(request->port, oack(std::to_string(kBlockSize)));
        std::deque<uint32_t> last;
        while (auto d = transfer_.receive(10s)) {
            if (d->port != request->port)
                break;
            if (d->opcode() != 3)
                continue;
            ++seen.count;
            last.push_back(d->number());
            if (last.size() > kKept)
                last.pop_front();
            transfer_.sendTo(request->port, ackPacket(d->number()));
            if (d->payload() < kBlockSize)
                break;
        }
        seen.last.assign(last.begin(), last.end());
        return seen;
    }

    UdpPeer listen_;
    UdpPeer transfer_;
    int report_[2] = {-1, -1};
    pid_t child_ = -1;
};

} // namespace

// 65537 full blocks and a short one: blocks 1 to 65535 are acknowledged, block 65536 goes out as
// number 0, and each acknowledgement 0 is a wrong one, so it is sent again until the fourth wrong
// acknowledgement ends the Put.
TEST(TftpPut, BlockNumbersAreNotWrappedPastTheSixteenBits)
{
    PutPeer peer;
    GIdTFTPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(peer.port());
    client.SetTimeout(kAnswerDueMs); // every answer comes at once
    client.SetBlockSize(kBlockSize);
    GMemoryStream source;
    fillForPut(source, patternBytes(std::size_t{kBlockSize} * 65537 + 3));
    EXPECT_EQ(raised<GIdTFTPException>([&] { client.Put(source, "j_set"); }),
              "[GIdTFTPClient] PutReal() Ack Timeout");
    const Seen seen = peer.finish();
    EXPECT_EQ(seen.count, 65535u + 4u);
    EXPECT_EQ(seen.last, (std::vector<uint32_t>{65534, 65535, 0, 0, 0, 0}));
}
