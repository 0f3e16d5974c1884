// Building and bounds-checked parsing of TFTP packets.
#include "Tftp.h"

#include <algorithm>
#include <cctype>

namespace camsim::tftp {

namespace {

// Reads zero-terminated strings from a packet; fails instead of running past its end.
class StringReader {
public:
    StringReader(std::span<const std::uint8_t> packet, std::size_t position) : packet_(packet), pos_(position)
    {
    }

    std::optional<std::string> next()
    {
        // pos_ never passes the packet size, so at the end begin equals end, find returns end and
        // next fails instead of reading past the packet.
        auto begin = packet_.begin() + static_cast<std::ptrdiff_t>(pos_);
        auto zero = std::find(begin, packet_.end(), std::uint8_t{0});
        if (zero == packet_.end())
            return std::nullopt;
        std::string text(begin, zero);
        // Reading resumes just after the terminating zero.
        pos_ = static_cast<std::size_t>(zero - packet_.begin()) + 1;
        return text;
    }

    bool atEnd() const { return pos_ >= packet_.size(); }

private:
    std::span<const std::uint8_t> packet_;
    std::size_t pos_;
};

void put16(Bytes& out, std::uint16_t value)
{
    // Big-endian, high byte first: 0x0102 becomes 01 02.
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

void putString(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::string lower(std::string text)
{
    // The lambda takes unsigned char so that tolower stays defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<std::string> Request::option(const std::string& name) const
{
    // The first match wins when a name repeats. parseRequest stores names in lower case, so the
    // name asked for must be lower case too.
    for (const auto& [key, value] : options)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<Request> parseRequest(std::span<const std::uint8_t> packet)
{
    // Four bytes is the least a request can be: two opcode bytes and the zeros of an empty file
    // name and an empty mode.
    if (packet.size() < 4 || packet[0] != 0 || (packet[1] != kRrq && packet[1] != kWrq))
        return std::nullopt;
    Request request;
    request.opcode = packet[1];
    StringReader reader(packet, 2);
    auto name = reader.next();
    auto mode = reader.next();
    if (!name || !mode)
        return std::nullopt;
    request.fileName = *name;
    // The mode is lowered so that a mode sent in mixed case compares equal to the lower-case one.
    request.mode = lower(*mode);
    // Options come in pairs; a dangling name without its value is ignored, as RFC 2347 allows.
    while (!reader.atEnd()) {
        auto key = reader.next();
        // A value is read only when its key was read, and the loop stops at the first string that
        // lacks its zero.
        auto value = key ? reader.next() : std::nullopt;
        if (!value)
            break;
        // A pair with an empty name is dropped together with its value.
        if (!key->empty())
            request.options.emplace_back(lower(*key), *value);
    }
    return request;
}

std::optional<Header> parseHeader(std::span<const std::uint8_t> packet)
{
    if (packet.size() < 4)
        return std::nullopt;
    // The opcode is not checked here. The second word is the block number for DATA and ACK and the
    // error code for ERROR, so bytes 00 04 00 07 give opcode 4, number 7.
    return Header{static_cast<std::uint16_t>(packet[0] << 8 | packet[1]),
                  static_cast<std::uint16_t>(packet[2] << 8 | packet[3])};
}

Bytes makeData(std::uint16_t block, std::span<const std::uint8_t> payload)
{
    Bytes out;
    // The four header bytes plus the payload, so the inserts below do not reallocate.
    out.reserve(4 + payload.size());
    put16(out, kData);
    put16(out, block);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes makeAck(std::uint16_t block)
{
    Bytes out;
    put16(out, kAck);
    put16(out, block);
    return out;
}

Bytes makeError(std::uint16_t code, const std::string& text)
{
    Bytes out;
    put16(out, kError);
    put16(out, code);
    // putString adds the zero that ends the text.
    putString(out, text);
    return out;
}

Bytes makeOack(const std::vector<std::pair<std::string, std::string>>& options)
{
    Bytes out;
    put16(out, kOack);
    // Options go out in the order of the vector, so the caller decides which option comes first.
    for (const auto& [key, value] : options) {
        putString(out, key);
        putString(out, value);
    }
    return out;
}

} // namespace camsim::tftp
