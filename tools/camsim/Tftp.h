// TFTP packets as the emulated cameras' server reads and writes them (RFC 1350, options RFC 2347-2349).
//
//   request   | 00 01/02 | file name | 00 | mode | 00 | { option | 00 | value | 00 } ... |
//   DATA      | 00 03 | block (2) | payload 0..blksize |
//   ACK       | 00 04 | block (2) |
//   ERROR     | 00 05 | code (2)  | text | 00 |
//   OACK      | 00 06 | { option | 00 | value | 00 } ... |
//
// All numbers are big-endian. Received packets are parsed within their length only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace camsim::tftp {

enum Opcode : std::uint16_t { kRrq = 1, kWrq = 2, kData = 3, kAck = 4, kError = 5, kOack = 6 };

using Bytes = std::vector<std::uint8_t>;

struct Request {
    std::uint16_t opcode = 0;
    std::string fileName;
    std::string mode;
    std::vector<std::pair<std::string, std::string>> options; // names in lower case
    // The value of an option, when the request carries it.
    std::optional<std::string> option(const std::string& name) const;
};

// A read or write request; nullopt for anything else or a request without its terminating zeros.
std::optional<Request> parseRequest(std::span<const std::uint8_t> packet);

// Opcode and block number (or error code) of a packet of at least 4 bytes.
struct Header {
    std::uint16_t opcode = 0;
    std::uint16_t number = 0;
};
std::optional<Header> parseHeader(std::span<const std::uint8_t> packet);

Bytes makeData(std::uint16_t block, std::span<const std::uint8_t> payload);
Bytes makeAck(std::uint16_t block);
Bytes makeError(std::uint16_t code, const std::string& text);
Bytes makeOack(const std::vector<std::pair<std::string, std::string>>& options);

} // namespace camsim::tftp
