// TFTP and discovery datagrams as the tests' peers write them, and the fields a test reads back.
#include "support/Packets.h"

#include "Camera.h"

namespace tamvik::test {

namespace {

// Only the low 16 bits of number are written, so block 65537 (0x10001) comes out as 00 opcode 00
// 01, the same as block 1.
Bytes header(std::uint8_t opcode, std::uint32_t number)
{
    return Bytes{0, opcode, static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
}

void putText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

} // namespace

Bytes request(std::uint16_t opcode, const std::string& name, const Options& options, const std::string& mode)
{
    // The opcode is written big-endian, then name, mode and each option and value in the order
    // given, each ended by a zero.
    Bytes out{static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode)};
    putText(out, name);
    putText(out, mode);
    for (const auto& [option, value] : options) {
        putText(out, option);
        putText(out, value);
    }
    return out;
}

Bytes request(std::uint8_t opcode, const std::string& name, const std::string& blockSize)
{
    // The braces widen the byte to uint16_t, so the general overload is chosen rather than this
    // one again.
    return request(std::uint16_t{opcode}, name, {{"blksize", blockSize}}, "netascii");
}

Bytes oack(const std::string& blockSize)
{
    // An option acknowledgement has opcode 6 and no name or mode, only option and value texts.
    Bytes out{0, 6};
    putText(out, "blksize");
    putText(out, blockSize);
    return out;
}

Bytes dataPacket(std::uint32_t block, const Bytes& payload)
{
    // For example, block 2 with payload AB gives 00 03 00 02 AB.
    return header(3, block) + payload;
}

Bytes ackPacket(std::uint32_t block)
{
    return header(4, block);
}

Bytes errorPacket(std::uint16_t code, const std::string& text)
{
    // The error code sits where a block number sits in the other packets.
    Bytes out = header(5, code);
    putText(out, text);
    return out;
}

std::vector<std::string> textsOf(const Bytes& packet)
{
    std::vector<std::string> out;
    std::string current;
    // Starting at 2 skips the opcode; two zeros in a row give an empty text.
    for (std::size_t i = 2; i < packet.size(); ++i) {
        if (packet[i] == 0) {
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(packet[i]));
        }
    }
    return out;
}

Bytes patternBytes(std::size_t n, std::uint32_t seed, LineEnds lineEnds)
{
    Bytes out(n);
    // The state is derived from the seed and advanced by one fixed multiply-add per byte, each
    // byte taking bits 16 to 23, so equal arguments always give equal bytes.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        auto b = static_cast<std::uint8_t>(x >> 16);
        // Adding 0x20 turns 0x0A into 0x2A and 0x0D into 0x2D, neither a line end.
        if (lineEnds == LineEnds::Avoided && (b == 0x0a || b == 0x0d))
            b = static_cast<std::uint8_t>(b + 0x20);
        out[i] = b;
    }
    return out;
}

Bytes discoveryQuery()
{
    Bytes out(camsim::kDiscoverySignature, camsim::kDiscoverySignature + camsim::kSignatureLength);
    out.push_back(1);
    return out;
}

Bytes discoveryReply(const std::array<std::uint8_t, 6>& mac, std::uint32_t ip)
{
    // The reply starts as the query; the address goes most significant byte first, so 0xC0A80102
    // gives C0 A8 01 02.
    Bytes out = discoveryQuery();
    out.insert(out.end(), mac.begin(), mac.end());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(ip >> shift));
    return out;
}

std::uint16_t Datagram::opcode() const
{
    return bytes.size() >= 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : 0;
}

std::uint16_t Datagram::number() const
{
    return bytes.size() >= 4 ? static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]) : 0;
}

std::size_t Datagram::payload() const
{
    // A 516-byte DATA datagram carries a payload of 512.
    return bytes.size() >= 4 ? bytes.size() - 4 : 0;
}

} // namespace tamvik::test
