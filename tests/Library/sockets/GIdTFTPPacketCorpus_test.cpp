// Replays the TFTP packet corpus and mutations of it through the header, block number, error code
// and option acknowledgement parsers. Each datagram sits in a heap buffer of exactly its size, so the
// sanitizer build catches any read past what arrived; the short datagrams of every length below a
// header are pinned in plain cases, which catch a wrong length test without the sanitizers.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/Raised.h"
#include "support/corpus.h"

#include <algorithm>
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
    bool parse(const Bytes& datagram) { return read(datagram) == tamvik::test::kNoException; }

    // The same with the refusal's text (kNoException when none refused it). With slack the datagram
    // is followed in its buffer by that many bytes of 0xEE that did not arrive, so that a parser
    // reading past the length sees them in the plain run as well.
    std::string read(const Bytes& datagram, size_t slack = 0)
    {
        const auto exact = std::make_unique<uint8_t[]>(datagram.size() + slack);
        std::copy(datagram.begin(), datagram.end(), exact.get());
        std::fill_n(exact.get() + datagram.size(), slack, uint8_t{0xEE});
        const auto size = static_cast<uint32_t>(datagram.size());
        packetBuffer->SetMemory(exact.get(), static_cast<uint32_t>(size + slack));
        packetBuffer->SetSize(size);
        packetBuffer->SetPosition(0);
        SetBlockSize(777);
        std::string refusal = tamvik::test::kNoException;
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
        } catch (const GIdTFTPException& e) {
            refusal = tamvik::test::textOf(e);
        }
        EXPECT_LE(packetBuffer->GetPosition(), size);
        if (refusal != tamvik::test::kNoException) {
            EXPECT_EQ(GetBlockSize(), 777u) << "a refused acknowledgement keeps the block size";
        }
        // Back to the buffer the client owns before the exact copy goes.
        packetBuffer->Free();
        packetBuffer->Resize(kPacketBufferSize);
        return refusal;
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

TEST(TftpPacketCorpus, ShortDatagramsAreRefusedAtEachLengthAndOpcode)
{
    // Three bytes are a header; DATA and ACK need two more for their block number, an ERROR without
    // its code reads as code 0 (Parser checks the code it reads, and a read past the datagram would
    // give 0xEE), and the header takes any opcode, since the transfers judge it.
    const std::string small = "Line size is too small";
    const std::string corrupt = "data packet is corrupt";
    const std::string ok = tamvik::test::kNoException;
    struct Case {
        Bytes datagram;
        std::string refusal;
    } cases[] = {
        {{}, small},           {{0}, small},
        {{0, 3}, small},       {{0, 4}, small},
        {{0, 5}, small},       {{0, 6}, small},
        {{0, 3, 0}, corrupt},  {{0, 4, 0}, corrupt},
        {{0, 5, 0}, ok},       {{0, 6, 0}, "blksize field is corrupt"},
        {{0, 3, 0, 1}, ok},    {{0, 4, 0, 1}, ok},
        {{0, 5, 0, 1}, ok},    {{0, 0, 0}, ok},
        {{0, 7, 0}, ok},       {{0, 0xff, 0}, ok},
        {{0x12, 4, 0, 1}, ok},
    };
    Parser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.datagram));
        EXPECT_EQ(parser.read(c.datagram, 8), c.refusal);
    }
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
