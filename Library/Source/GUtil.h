// Small shared helpers: number texts, character replacement, rounding, range test, IPv4 quads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The value's 32 bits as unsigned: base 8 octal, base 16 hexadecimal (small letters), any other base
// unsigned decimal. No prefix, no padding.
std::string IntToString(uint32_t value, int base);
// As IntToString on the byte (0 .. 255).
std::string ByteToString(uint8_t value, int base);
// Signed decimal.
std::string IntToDecString(int32_t value);

// A copy of the text with every from replaced by to.
std::string ReplaceChar(std::string_view text, char from, char to);

// a rounded to a multiple of b (b >= 1), a remainder of half or more rounding away from a's multiple
// below; a negative a goes to the multiple next to it towards 0. For b <= 0 the result is a.
int32_t RoundToNearestMultiple(int32_t a, int32_t b);

// lo <= v <= hi: the bounds first, the value last.
bool InRange(int32_t lo, int32_t hi, int32_t v);

// printf-style formatting into a text of any length (callers cut it where they store it).
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// An IPv4 address as four integers, element 1 being the first part of the dotted text. The values
// are not limited to 0 .. 255; whoever uses them as octets checks them.
class GIpQuad {
public:
    GIpQuad() = default;
    // Parses the text; when that fails all four elements are 0.
    explicit GIpQuad(std::string_view text);

    // Reads four dotted parts, the fourth being the whole rest of the text; true when all four are
    // signed decimal integers. A failure may leave earlier elements set.
    bool Parse(std::string_view text);
    void Clear();

    // Element n for n from 1 to 4; any other n raises EAccessViolation "IP".
    int32_t& operator[](unsigned n);
    const int32_t& operator[](unsigned n) const;

    bool operator==(const GIpQuad&) const = default;

private:
    int32_t elements_[4] = {0, 0, 0, 0};
};
