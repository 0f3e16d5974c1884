// The value parsers of the emulator's configuration: every key of every section reads its value
// with these, so that a kind of value (number, flag, address, list) is spelt the same everywhere.
//
// Each parser takes the value without surrounding blanks and throws ConfigError saying what it
// expected; the key table adds the key, the text parser the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

// A configuration text that does not parse; the message names the line and the key.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string trim(const std::string& text);

// Unsigned number, decimal or with a 0x prefix hexadecimal, within min..max.
std::uint64_t parseNumber(const std::string& text, std::uint64_t max, std::uint64_t min = 0);
template <class T>
T parseNumberAs(const std::string& text, std::uint64_t max = std::numeric_limits<T>::max(),
                std::uint64_t min = 0)
{
    return static_cast<T>(parseNumber(text, max, min));
}

// 1, yes, true, on / 0, no, false, off.
bool parseFlag(const std::string& text);

// IPv4 address in dotted decimal (host byte order), and back.
std::uint32_t parseIpv4(const std::string& text);
std::string ipv4Text(std::uint32_t ip);

// MAC address: six bytes of one or two hex digits, ':' or '-' between them; and back (lower case,
// two digits, ':').
std::array<std::uint8_t, 6> parseMac(const std::string& text);
std::string macText(const std::array<std::uint8_t, 6>& mac);

// N numbers within 0..max, ',' between them ("0, 0, 640, 480").
std::vector<std::uint64_t> parseList(const std::string& text, std::size_t n, std::uint64_t max);

// Hex digits, two a byte, at most maxBytes bytes ("0a0b0c").
std::vector<std::uint8_t> parseHexBytes(const std::string& text, std::size_t maxBytes);

// One of a few words.
template <class T, std::size_t N>
T parseChoice(const std::string& text, const std::pair<const char*, T> (&words)[N])
{
    for (const auto& [word, value] : words)
        if (text == word)
            return value;
    std::string expected;
    for (const auto& word : words)
        expected += (expected.empty() ? "" : " | ") + std::string(word.first);
    throw ConfigError("bad value \"" + text + "\" (" + expected + ")");
}

} // namespace camsim
