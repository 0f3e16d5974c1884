// TFTP and discovery datagrams as the tests' peers write them, and the fields a test reads back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/Bytes.h"

namespace tamvik::test {

// TFTP packets (numbers big-endian):
//   RRQ 1, WRQ 2 | 0 | opcode | name | 0 | mode | 0 | (option | 0 | value | 0)... |
//   DATA 3       | 0 | 3 | block (2) | payload (0 to block size) |
//   ACK 4        | 0 | 4 | block (2) |
//   ERROR 5      | 0 | 5 | code (2) | text | 0 |
//   OACK 6       | 0 | 6 | (option | 0 | value | 0)... |
using Options = std::vector<std::pair<std::string, std::string>>;

Bytes request(std::uint16_t opcode, const std::string& name, const Options& options = {},
              const std::string& mode = "octet");
// A request as our client writes it: mode "netascii" and the block-size option alone.
Bytes request(std::uint8_t opcode, const std::string& name, const std::string& blockSize);
// An option acknowledgement of the block size alone.
Bytes oack(const std::string& blockSize);
// Block numbers beyond 65535 keep their low 16 bits, as a counter that wraps.
Bytes dataPacket(std::uint32_t block, const Bytes& payload);
Bytes ackPacket(std::uint32_t block);
Bytes errorPacket(std::uint16_t code, const std::string& text);
// The zero-ended texts after the opcode of a request or an option acknowledgement; a last text
// without its zero is left out.
std::vector<std::string> textsOf(const Bytes& packet);

// Repeatable pseudo-random bytes. By default they hold no line-end characters (0x0A, 0x0D), which a
// real server converts in netascii mode; Kept lets every byte value through.
enum class LineEnds { Avoided, Kept };
Bytes patternBytes(std::size_t n, std::uint32_t seed = 1, LineEnds lineEnds = LineEnds::Avoided);

// Discovery datagrams on UDP port 69, with the emulator's signature:
//   query  | signature (21 bytes) | 01 |                                      22 bytes
//   reply  | signature (21 bytes) | 01 | MAC (6) | IPv4, first octet first |  32 bytes
Bytes discoveryQuery();
Bytes discoveryReply(const std::array<std::uint8_t, 6>& mac, std::uint32_t ip);

// One datagram as it arrived, with its sender.
struct Datagram {
    Bytes bytes;
    std::uint32_t ip = 0; // host order
    std::uint16_t port = 0;

    // The TFTP header fields; 0 where the datagram is too short for them.
    std::uint16_t opcode() const;
    std::uint16_t number() const; // block number or error code
    std::size_t payload() const;  // bytes after the four-byte header
};

} // namespace tamvik::test
