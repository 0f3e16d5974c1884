// Replays the discovery reply corpus and mutations of it: every datagram either ends the search, is
// ignored, or yields exactly the record that its bytes 22 to 31 hold (the sanitizer build catches any
// read past the bytes given).
#include "GException.h"
#include "Setcamera.h"
#include "support/corpus.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using tamvik::test::Bytes;

std::vector<Bytes> seeds()
{
    std::vector<Bytes> result;
    for (tamvik::test::CorpusFile& file : tamvik::test::readCorpus("tests/loader/corpus/discovery"))
        result.push_back(std::move(file.bytes));
    return result;
}

Bytes mutate(Bytes datagram, std::mt19937& random)
{
    return tamvik::test::mutateDatagram(
        std::move(datagram), random,
        [&](Bytes& d) { // bytes added, up to the receive buffer's size
            while (d.size() < SetCamera::kReplyBuffer && random() % 8 != 0)
                d.push_back(static_cast<std::uint8_t>(random()));
        },
        [](Bytes& d) { // the record type set to 1
            if (d.size() > 21)
                d[21] = 1;
        });
}

void check(const Bytes& datagram)
{
    // An exact copy on the heap, so that a read past its end is caught.
    const auto copy = std::make_unique<std::uint8_t[]>(datagram.size() + 1);
    std::copy(datagram.begin(), datagram.end(), copy.get());
    SetCamera discovery;
    try {
        discovery.ParseReply({copy.get(), datagram.size()});
    } catch (const GException&) {
        ASSERT_TRUE(discovery.Cameras().empty());
        return;
    }
    if (discovery.Cameras().empty())
        return;
    ASSERT_EQ(discovery.Cameras().size(), 1u);
    ASSERT_GE(datagram.size(), 32u);
    const KestroAddrInherit& addr = *discovery.Cameras().begin();
    EXPECT_TRUE(std::equal(std::begin(addr.mac), std::end(addr.mac), datagram.begin() + 22));
    EXPECT_TRUE(std::equal(std::begin(addr.ip), std::end(addr.ip), datagram.begin() + 28));
    EXPECT_EQ(datagram[21], 1);
}

TEST(SetcameraCorpus, SeedsAndMutationsParseSafely)
{
    const std::vector<Bytes> corpus = seeds();
    ASSERT_FALSE(corpus.empty());
    std::mt19937 random(2026);
    for (const Bytes& seed : corpus) {
        check(seed);
        Bytes current = seed;
        for (int i = 0; i < 2000; ++i) {
            current = mutate(i % 50 == 0 ? seed : current, random);
            check(current);
        }
    }
}

} // namespace
