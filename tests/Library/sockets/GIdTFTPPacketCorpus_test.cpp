// Replays the TFTP packet corpus and mutations of it through the header, block number, error code
// and option acknowledgement parsers. Each datagram sits in a heap buffer of exactly its size, so the
// sanitizer build catches any read past what arrived.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/corpus.h"

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using tamvik::test::Bytes;

class Parser : public GIdTFTPClient {
public:
    // Parses one datagram as a received packet; false when a parser refused it.
    bool parse(const Bytes& datagram)
    {
        const auto exact = std::make_unique<uint8_t[]>(datagram.size());
        std::copy(datagram.begin(), datagram.end(), exact.get());
        const auto size = static_cast<uint32_t>(datagram.size());
        packetBuffer->SetMemory(exact.get(), size);
        packetBuffer->SetSize(size);
        packetBuffer->SetPosition(0);
        SetBlockSize(777);
        bool accepted = true;
        try {
            ParseHeader();
            EXPECT_GE(size, 3u);
            EXPECT_EQ(lastOpcode, datagram[1]);
            switch (lastOpcode) {
            case kOACK:
                ParseOptionAck();
                EXPECT_GE(GetBlockSize(), 1u);
                EXPECT_LE(GetBlockSize(), 65532u);
                break;
            case kDATA:
            case kACK: {
                const uint32_t expected = size < 4 ? 0 : datagram[2] * 256u + datagram[3];
                EXPECT_EQ(ReadBlockNumber(), expected);
                EXPECT_GE(size, 4u);
                break;
            }
            case kERROR:
                EXPECT_EQ(ReadErrorCode(), size < 4 ? 0 : datagram[2] * 256 + datagram[3]);
                break;
            default:
                break;
            }
        } catch (const GIdTFTPException&) {
            accepted = false;
        }
        EXPECT_LE(packetBuffer->GetPosition(), size);
        if (!accepted) {
            EXPECT_EQ(GetBlockSize(), 777u) << "a refused acknowledgement keeps the block size";
        }
        // Back to the buffer the client owns before the exact copy goes.
        packetBuffer->Free();
        packetBuffer->Resize(kPacketBufferSize);
        return accepted;
    }
};

using tamvik::test::CorpusFile;

std::vector<CorpusFile> seeds()
{
    return tamvik::test::readCorpus("tests/Library/sockets/corpus/tftp");
}

Bytes mutate(Bytes datagram, std::mt19937& random)
{
    return tamvik::test::mutateDatagram(
        std::move(datagram), random,
        [&](Bytes& d) { // digits or zero bytes added
            while (random() % 4 != 0)
                d.push_back(random() % 3 == 0 ? 0 : static_cast<uint8_t>('0' + random() % 10));
        },
        [&](Bytes& d) { // another opcode
            if (d.size() > 1)
                d[1] = static_cast<uint8_t>(random() % 8);
        });
}

TEST(TftpPacketCorpus, SeedsParseAsTheirBytesSay)
{
    const std::vector<CorpusFile> corpus = seeds();
    ASSERT_GE(corpus.size(), 10u);
    const std::set<std::string> refused = {"oack-empty", "oack-other-option-first", "oack-overflow"};
    Parser parser;
    for (const CorpusFile& seed : corpus)
        EXPECT_EQ(parser.parse(seed.bytes), refused.count(seed.name) == 0) << seed.name;
}

TEST(TftpPacketCorpus, MutationsStayInsideTheDatagram)
{
    Parser parser;
    std::mt19937 random(2026);
    for (const CorpusFile& seed : seeds()) {
        Bytes current = seed.bytes;
        for (int i = 0; i < 2000; ++i) {
            current = mutate(i % 50 == 0 ? seed.bytes : current, random);
            parser.parse(current);
        }
    }
}

} // namespace
