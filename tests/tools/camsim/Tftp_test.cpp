// The emulator's reading of TFTP requests and headers: names, modes, options, opcodes, and packets that
// end too early.
#include <gtest/gtest.h>

#include <random>

#include "Camera.h"
#include "Tftp.h"

using camsim::tftp::Bytes;
using camsim::tftp::parseRequest;

namespace {

// Builds a request packet from two opcode bytes with the high byte 0, followed by each part and a
// zero byte. The default opcode 1 is a read request. With terminated false, only the final zero is
// dropped, so {"image?", "octet"} ends in "octet" with no terminator.
Bytes packet(std::initializer_list<std::string> parts, std::uint8_t opcode = 1, bool terminated = true)
{
    Bytes b{0, opcode};
    for (const auto& p : parts) {
        b.insert(b.end(), p.begin(), p.end());
        b.push_back(0);
    }
    if (!terminated)
        b.pop_back();
    return b;
}

} // namespace

TEST(Tftp, RequestsAreReadWithinTheirLength)
{
    // The mode "NetASCII" comes back lower-cased. Option names are matched in any case, while
    // values keep their text, such as "1450".
    auto r = parseRequest(packet({"j_set", "NetASCII", "BlkSize", "1450", "tsize", "3000"}, 2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->opcode, 2);
    EXPECT_EQ(r->fileName, "j_set");
    EXPECT_EQ(r->mode, "netascii");
    EXPECT_EQ(r->option("blksize"), "1450") << "option names in any case";
    EXPECT_EQ(r->option("tsize"), "3000");
    EXPECT_FALSE(r->option("timeout"));

    // The two zero bytes give an empty name followed by the mode "octet".
    auto empty = parseRequest(packet({"", "octet"}));
    ASSERT_TRUE(empty) << "an empty name is still a request";
    EXPECT_EQ(empty->fileName, "");

    // The trailing "blksize" has its zero byte, but no value string follows it.
    auto dangling = parseRequest(packet({"image?", "octet", "blksize"}));
    ASSERT_TRUE(dangling) << "an option without its value is dropped, the request stands";
    EXPECT_FALSE(dangling->option("blksize"));

    EXPECT_FALSE(parseRequest(packet({"image?", "octet"}, 1, false))) << "mode without its zero";
    EXPECT_FALSE(parseRequest(packet({"image?"}))) << "no mode";
    EXPECT_FALSE(parseRequest(packet({"image?", "octet"}, 3))) << "DATA is no request";
    // These bytes are opcode 1 and an empty name, with no mode at all.
    EXPECT_FALSE(parseRequest(Bytes{0, 1, 0}));
    // A high byte of 1 makes the opcode 0x0101, which is neither a read nor a write request.
    EXPECT_FALSE(parseRequest(Bytes{1, 1, 'a', 0, 'b', 0})) << "opcode high byte set";
}

TEST(Tftp, HeadersNeedFourBytesAndReadBothOpcodeBytes)
{
    using camsim::tftp::parseHeader;
    // These packets hold zero to three bytes, including three-byte openings of DATA, ACK and
    // ERROR. A header is a 16-bit opcode plus a 16-bit number, so it needs four bytes.
    for (const Bytes& shorter :
         {Bytes{}, Bytes{0}, Bytes{0, 4}, Bytes{0, 4, 0}, Bytes{0, 3, 0}, Bytes{0, 5, 0}})
        EXPECT_FALSE(parseHeader(shorter)) << shorter.size() << " bytes are less than a header";

    struct Case {
        Bytes packet;
        std::uint16_t opcode;
        std::uint16_t number;
    } cases[] = {
        {{0, 4, 0, 0}, 4, 0},
        {{0, 3, 0x12, 0x34}, 3, 0x1234},
        {{0, 4, 0xff, 0xff, 9}, 4, 65535}, // bytes after the header are the payload's
        {{1, 4, 0, 1}, 0x0104, 1},         // the high byte counts: this is no ACK
        {{0xff, 0xff, 0x80, 0}, 0xffff, 0x8000},
    };
    // Each case checks that both bytes form a big-endian number. For example, 0x12 0x34 reads as
    // 0x1234, and any bytes after the fourth are left alone.
    for (const Case& c : cases) {
        auto h = parseHeader(c.packet);
        ASSERT_TRUE(h) << c.packet.size() << " bytes";
        EXPECT_EQ(h->opcode, c.opcode);
        EXPECT_EQ(h->number, c.number);
    }
}

TEST(Tftp, RequestsAreRefusedBelowTheirFourBytesAndOutsideTheTwoOpcodes)
{
    // The shortest request is an empty name and an empty mode: 00 01 00 00.
    for (const Bytes& shorter : {Bytes{}, Bytes{0}, Bytes{0, 1}, Bytes{0, 1, 0}, Bytes{0, 2, 0}})
        EXPECT_FALSE(parseRequest(shorter)) << shorter.size() << " bytes";
    for (std::uint8_t opcode : {1, 2}) {
        // The bytes 0 0 end an empty name and an empty mode, so four bytes is the smallest request
        // accepted.
        auto r = parseRequest(Bytes{0, opcode, 0, 0});
        ASSERT_TRUE(r) << int{opcode};
        EXPECT_EQ(r->opcode, opcode);
        EXPECT_EQ(r->fileName, "");
        EXPECT_EQ(r->mode, "");
    }
    // Opcodes 0, 3, 6 and 0xff are refused even with a valid name and mode. A nonzero high byte
    // such as 2 or 0xff is refused even when the low byte is 1 or 2.
    for (Bytes refused :
         {Bytes{0, 0, 'a', 0, 'b', 0}, Bytes{0, 3, 'a', 0, 'b', 0}, Bytes{0, 6, 'a', 0, 'b', 0},
          Bytes{0, 0xff, 'a', 0, 'b', 0}, Bytes{2, 2, 'a', 0, 'b', 0}, Bytes{0xff, 1, 'a', 0, 'b', 0}})
        EXPECT_FALSE(parseRequest(refused)) << "opcode " << int{refused[0]} << " " << int{refused[1]};
}

TEST(Tftp, RandomBytesNeverReadPastThePacket)
{
    // The fixed seed 7 makes every run feed the same 20000 packets, so a failure repeats exactly.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Packet lengths run from 0 to 39 bytes, so empty and very short packets occur often.
        Bytes b(random() % 40);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
        // Half of the packets of two or more bytes get opcode 1 or 2. This lets parsing pass the
        // opcode check and walk names and options.
        if (b.size() >= 2 && random() % 2 == 0) {
            b[0] = 0;
            b[1] = static_cast<std::uint8_t>(1 + random() % 2);
        }
        // The results are discarded. The test fails only if a parser crashes or reads outside the
        // buffer.
        parseRequest(b);
        camsim::tftp::parseHeader(b);
        const std::string tail(b.begin(), b.end());
        // Each head is the start of a register or h264 request name, so the random tail reaches
        // the field and value parsing instead of failing on the name.
        for (const char* head :
             {"", "getreg?page=", "setreg?page=3;reg=", "setreg?page=3;reg=1;val=", "h264?"}) {
            camsim::parseRegisterRequest(head + tail);
            camsim::parseH264Request(head + tail);
        }
        // The pointer-and-length form gets the same bytes, including the empty vector, whose size
        // is 0.
        camsim::isDiscoveryQuery(b.data(), b.size());
    }
}
