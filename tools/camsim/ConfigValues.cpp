// The configuration's value parsers: numbers, flags, addresses, lists, hex bytes.
#include "ConfigValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace camsim {

namespace {

// Builds a message such as `bad number "300" (0 to 255)`; the parenthetical is left out when
// expected is empty, and the call never returns.
[[noreturn]] void bad(const std::string& what, const std::string& text, const std::string& expected = {})
{
    throw ConfigError("bad " + what + " \"" + text + "\"" + (expected.empty() ? "" : " (" + expected + ")"));
}

// Every piece is trimmed and empty pieces are kept, so "1,,2" gives three parts with an empty
// middle one and "" gives one empty part; callers reject such parts through their count or content
// checks.
std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Returns -1 for any character that is not a hex digit, which callers test instead of catching an
// exception.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Only space, tab, CR and LF count as blanks; text made only of them gives an empty string.
std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::uint64_t parseNumber(const std::string& text, std::uint64_t max, std::uint64_t min)
{
    int base = 10;
    std::size_t start = 0;
    // The prefix needs at least one digit after it: "0x" alone stays decimal and then fails at the
    // 'x'. For "0x1F" the base is 16, parsing starts at index 2 and the result is 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    std::uint64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, base);
    // Empty text fails through size() == start, trailing junk such as "12a" through ptr != last,
    // and values beyond 64 bits through ec (result_out_of_range); from_chars also refuses a sign
    // or leading blanks.
    if (text.size() == start || ec != std::errc() || ptr != last || value < min || value > max)
        bad("number", text, std::to_string(min) + " to " + std::to_string(max));
    return value;
}

bool parseFlag(const std::string& text)
{
    // Matching is exact and case-sensitive, so "Yes" or "TRUE" is rejected.
    if (text == "1" || text == "yes" || text == "true" || text == "on")
        return true;
    if (text == "0" || text == "no" || text == "false" || text == "off")
        return false;
    bad("flag", text, "1, yes, true, on or 0, no, false, off");
}

std::uint32_t parseIpv4(const std::string& text)
{
    const auto parts = splitOn(text, '.');
    if (parts.size() != 4)
        bad("IPv4 address", text);
    std::uint32_t ip = 0;
    for (const auto& part : parts) {
        // Each octet is one to three decimal digits; because splitOn trims, "10. 0.0.1" still
        // passes. "256" passes this check and is caught by the range test below.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos)
            bad("IPv4 address", text);
        const auto octet = std::stoul(part);
        if (octet > 255)
            bad("IPv4 address", text);
        ip = (ip << 8) | static_cast<std::uint32_t>(octet);
    }
    return ip;
}

std::string ipv4Text(std::uint32_t ip)
{
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xff) + "." +
           std::to_string((ip >> 8) & 0xff) + "." + std::to_string(ip & 0xff);
}

std::array<std::uint8_t, 6> parseMac(const std::string& text)
{
    std::string s = text;
    // Turning '-' into ':' first means a mix such as "a-b:c-d:e-f" is accepted as well.
    std::replace(s.begin(), s.end(), '-', ':');
    const auto parts = splitOn(s, ':');
    if (parts.size() != 6)
        bad("MAC address", text);
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& part = parts[i];
        if (part.empty() || part.size() > 2 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return hexDigit(c) >= 0; }))
            bad("MAC address", text);
        // The digit and length checks above make stoul safe here and keep the value at or below
        // 0xff. For example, "a" gives 10.
        mac[i] = static_cast<std::uint8_t>(std::stoul(part, nullptr, 16));
    }
    return mac;
}

std::string macText(const std::array<std::uint8_t, 6>& mac)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i != 0)
            out += ':';
        out += kHex[mac[i] >> 4];
        // Each byte is written as exactly two lower-case digits, so 0x0A becomes "0a".
        out += kHex[mac[i] & 15];
    }
    return out;
}

std::vector<std::uint64_t> parseList(const std::string& text, std::size_t n, std::uint64_t max)
{
    const auto parts = splitOn(text, ',');
    // The count is checked before any element is parsed, so a list of the wrong length reports the
    // list format and not an element's range.
    if (parts.size() != n)
        bad("list", text, std::to_string(n) + " numbers with ',' between them");
    std::vector<std::uint64_t> values;
    for (const auto& part : parts)
        values.push_back(parseNumber(part, max));
    return values;
}

std::vector<std::uint8_t> parseHexBytes(const std::string& text, std::size_t maxBytes)
{
    const auto expected = "two hex digits a byte, at most " + std::to_string(maxBytes) + " bytes";
    // The even-length check guarantees that text[i + 1] exists in the loop. Empty text gives an
    // empty vector, and blanks are not skipped, so "0a 0b" fails.
    if (text.size() % 2 != 0 || text.size() > 2 * maxBytes)
        bad("hex bytes", text, expected);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            bad("hex bytes", text, expected);
        // For "0a0b" this yields {10, 11}.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

} // namespace camsim
