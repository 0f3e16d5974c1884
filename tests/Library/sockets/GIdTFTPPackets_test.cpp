// TFTP packets built and parsed in the packet buffer: requests, headers, error codes, the option
// acknowledgement and DATA packets.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/FakeTftpPeer.h"
#include "support/Raised.h"
#include "support/Streams.h"

#include <string>

using namespace tamvik::test;

namespace {

// Exposes the client's protected packet builders and parsers through using-declarations, so each
// test drives them directly on the client's own packet buffer.
class Packets : public GIdTFTPClient {
public:
    using GIdTFTPClient::BuildDataPacket;
    using GIdTFTPClient::ParseHeader;
    using GIdTFTPClient::ParseOptionAck;
    using GIdTFTPClient::ReadBlockNumber;
    using GIdTFTPClient::ReadErrorCode;
    using GIdTFTPClient::WriteRequest;

    // Loads a datagram as if it had just been received: the buffer is emptied, filled with exactly
    // these bytes and rewound to 0, so the parsers start at the opcode.
    void received(const Bytes& datagram)
    {
        packetBuffer->Clear();
        packetBuffer->Write(datagram.data(), static_cast<uint32_t>(datagram.size()));
        packetBuffer->SetPosition(0);
    }
    Bytes packet() const { return contents(*packetBuffer); }
    uint8_t opcode() const { return lastOpcode; }
};

} // namespace

TEST(TftpPackets, RequestsCarryNameModeAndBlockSizeText)
{
    Packets p;
    p.SetBlockSize(1450);
    p.WriteRequest(GIdTFTPClient::kWRQ, "j_set");
    // The 30 bytes are a 2-byte opcode, "j_set" and its zero (6), "netascii" and its zero (9),
    // "blksize" and its zero (8), and "1450" and its zero (5).
    EXPECT_EQ(p.packet(), request(2, "j_set", "1450"));
    EXPECT_EQ(p.packet().size(), 30u);

    // An empty name still has its zero byte.
    p.SetBlockSize(2904);
    p.WriteRequest(GIdTFTPClient::kRRQ, "");
    const Bytes emptyName = Bytes{0, 1, 0} + bytesOf("netascii") + Bytes{0} + bytesOf("blksize") + Bytes{0} +
                            bytesOf("2904") + Bytes{0};
    EXPECT_EQ(p.packet(), emptyName);

    // The size an option acknowledgement names is what the next request asks for.
    p.received(oack("1450"));
    // ParseHeader leaves the position at 2, after the opcode, which is where ParseOptionAck starts
    // reading options.
    p.ParseHeader();
    p.ParseOptionAck();
    EXPECT_EQ(p.GetBlockSize(), 1450u);
    p.WriteRequest(GIdTFTPClient::kRRQ, "x");
    EXPECT_EQ(p.packet(), request(1, "x", "1450"));
}

TEST(TftpPackets, HeaderNeedsThreeBytesAndReadsTheLowOpcodeByte)
{
    Packets p;
    // Two bytes are one short of the three that ParseHeader needs.
    p.received(Bytes{0, 6});
    EXPECT_EQ(raised<GIdTFTPException>([&] { p.ParseHeader(); }), "Line size is too small");
    // Only the low opcode byte counts, so 0x12 in the high byte still gives opcode 3. The single
    // byte left after the opcode cannot hold a two-byte block number.
    p.received(Bytes{0x12, 3, 0});
    p.ParseHeader();
    EXPECT_EQ(p.opcode(), 3);
    EXPECT_EQ(p.PacketBuffer()->GetPosition(), 2u);
    EXPECT_EQ(raised<GIdTFTPException>([&] { p.ReadBlockNumber(); }), "data packet is corrupt");
    // The block number is read big-endian: 0xff * 256 + 0xfe = 65534.
    p.received(Bytes{0, 3, 0xff, 0xfe});
    p.ParseHeader();
    EXPECT_EQ(p.ReadBlockNumber(), 65534u);
}

TEST(TftpPackets, ErrorCodeIsUnsignedAndZeroWhenMissing)
{
    struct Case {
        Bytes datagram;
        int32_t code;
    } cases[] = {
        {{0, 5, 0}, 0}, {{0, 5, 0x00, 0x80}, 128}, {{0, 5, 0xff, 0xff}, 65535}, {errorPacket(3, "x"), 3}};
    Packets p;
    for (const Case& c : cases) {
        p.received(c.datagram);
        EXPECT_EQ(p.ReadErrorCode(), c.code);
    }
}

TEST(TftpPackets, OptionAcknowledgementTakesTheFirstBlockSizeOnly)
{
    const Bytes z{0};
    struct Case {
        const char* what;
        Bytes options; // behind the opcode
        uint32_t blockSize;
        const char* error;
    } cases[] = {
        {"plain", bytesOf("blksize") + z + bytesOf("1450") + z, 1450, ""},
        {"mixed case name", bytesOf("BlkSiZE") + z + bytesOf("1450") + z, 1450, ""},
        {"capital name", bytesOf("BLKSIZE") + z + bytesOf("2904") + z, 2904, ""},
        {"two zero bytes before the value", bytesOf("blksize") + z + z + bytesOf("1024") + z, 1024, ""},
        {"value ended by the datagram", bytesOf("blksize") + z + bytesOf("1450"), 1450, ""},
        {"leading zero", bytesOf("blksize") + z + bytesOf("0512") + z, 512, ""},
        {"many leading zeros", bytesOf("blksize") + z + bytesOf("0000001450") + z, 1450, ""},
        {"largest", bytesOf("blksize") + z + bytesOf("65532") + z, 65532, ""},
        {"later options ignored", bytesOf("blksize") + z + bytesOf("8") + z + bytesOf("tsize") + z, 8, ""},
        {"too large", bytesOf("blksize") + z + bytesOf("65533") + z, 0, "block size is unknown"},
        {"zero", bytesOf("blksize") + z + bytesOf("0") + z, 0, "block size is unknown"},
        {"beyond 32 bits", bytesOf("blksize") + z + bytesOf("4294967297") + z, 0, "block size is unknown"},
        {"far beyond 32 bits", bytesOf("blksize") + z + bytesOf("99999999999999999999999") + z, 0,
         "block size is unknown"},
        {"no value", bytesOf("blksize") + z + z, 0, "block size is unknown"},
        {"name that only begins with blksize", bytesOf("blksizex") + z + bytesOf("1450") + z, 0,
         "block size is unknown"},
        {"another option first",
         bytesOf("tsize") + z + bytesOf("9") + z + bytesOf("blksize") + z + bytesOf("1450"), 0,
         "blksize field is corrupt"},
        {"name cut short", bytesOf("blks"), 0, "blksize field is corrupt"},
        {"empty", Bytes{}, 0, "blksize field is corrupt"},
    };
    // Each case starts from a fresh client whose block size is 777, so a refused acknowledgement
    // can be seen to leave that size untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Packets p;
        p.SetBlockSize(777);
        p.received(Bytes{0, 6} + c.options);
        // Position 2 takes the place of ParseHeader, so only the option parser runs.
        p.PacketBuffer()->SetPosition(2);
        // An empty error text in a case means the parse must succeed.
        EXPECT_EQ(raised<GIdTFTPException>([&] { p.ParseOptionAck(); }), *c.error ? c.error : kNoException);
        EXPECT_EQ(p.GetBlockSize(), *c.error ? 777u : c.blockSize);
    }
}

TEST(TftpPackets, DataPacketsCarryTheLowBlockBitsAndTheBlocksBytes)
{
    Packets p;
    // Blocks of 4 over 12 source bytes make exactly three full blocks.
    p.SetBlockSize(4);
    GMemoryStream source;
    const Bytes bytes = patternBytes(12);
    source.Write(bytes.data(), 12);
    struct Case {
        uint32_t block;
        Bytes packet;
    } cases[] = {
        {1, dataPacket(1, Bytes(bytes.begin(), bytes.begin() + 4))},
        {3, dataPacket(3, Bytes(bytes.begin() + 8, bytes.end()))},
        {4, Bytes{0, 3, 0, 4}}, // a source of exactly three blocks ends with an empty one
        {65536, Bytes{0, 3, 0, 0}},
        {65537, Bytes{0, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        // Block b is taken from source offset (b - 1) * 4. Only the low 16 bits of b go into the
        // packet, so 65536 is sent as 0 and 65537 as 1. Both lie past the source and carry no
        // payload.
        const uint32_t n = p.BuildDataPacket(c.block, source);
        EXPECT_EQ(p.packet(), c.packet) << "block " << c.block;
        // The returned count is the payload length, which is the packet minus its 4-byte header.
        EXPECT_EQ(n, c.packet.size() - 4);
    }
    p.BuildDataPacket(2, source);
    // The position is (2 - 1) * 4 = 4: after building, the source is left at the start of the
    // block, not after the bytes that were read.
    EXPECT_EQ(source.GetPosition(), 4u) << "the source stands at the start of the block";
}

TEST(TftpPackets, SkipZeroBytesStopsAtTheFirstOtherByteOrTheEnd)
{
    GMemoryStream s;
    const Bytes b{0, 0, 7, 0};
    s.Write(b.data(), 4);
    s.SetPosition(0);
    // The two leading zeros are skipped, and the stream stops on the 7.
    EXPECT_EQ(SkipZeroBytes(s), 2u);
    EXPECT_EQ(s.GetPosition(), 2u);
    // At a byte that is not zero, nothing is skipped and the position stays where it is.
    EXPECT_EQ(SkipZeroBytes(s), 0u);
    s.SetPosition(3);
    // A trailing zero is skipped up to the end of the stream, leaving the position at 4.
    EXPECT_EQ(SkipZeroBytes(s), 1u);
    EXPECT_EQ(s.GetPosition(), 4u);
}
