// Small shared helpers.
#include "GUtil.h"

#include "GException.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

std::string IntToString(uint32_t value, int base)
{
    const char* pattern = base == 8 ? "%o" : base == 16 ? "%x" : "%u";
    char text[16];
    // Sixteen bytes hold the longest result, the eleven octal digits of 4294967295, plus the
    // terminator.
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(value));
    return text;
}

std::string ByteToString(uint8_t value, int base)
{
    return IntToString(value, base);
}

std::string IntToDecString(int32_t value)
{
    return std::to_string(value);
}

std::string ReplaceChar(std::string_view text, char from, char to)
{
    std::string result(text);
    for (char& c : result)
        if (c == from)
            c = to;
    return result;
}

int32_t RoundToNearestMultiple(int32_t a, int32_t b)
{
    if (b <= 0)
        return a;
    const int64_t r = int64_t{a} % b;
    // half is b / 2 rounded up. For b = 5 it is 3, so a = 12 gives r = 2 and 10, while a = 13
    // gives r = 3 and 15. A negative a has r <= 0, always below half, so a - r moves towards 0: a
    // = -13 gives r = -3 and -10.
    const int64_t half = (b >> 1) + (b & 1);
    const int64_t result = r < half ? int64_t{a} - r : int64_t{a} - r + b;
    // Beyond the 32-bit range the result wraps as 32-bit arithmetic would.
    return static_cast<int32_t>(static_cast<uint32_t>(result));
}

bool InRange(int32_t lo, int32_t hi, int32_t v)
{
    return lo <= v && v <= hi;
}

std::string formatText(const char* pattern, ...)
{
    va_list arguments;
    va_start(arguments, pattern);
    va_list again;
    // vsnprintf consumes the list it is given, so the writing pass needs its own copy made before
    // the measuring pass.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);
    std::string text;
    // A length of 0, or a negative one from a formatting error, leaves the text empty.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // size + 1 lets vsnprintf put its terminator in the slot std::string keeps past the last
        // character.
        std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    }
    va_end(again);
    return text;
}

namespace {

// An optional sign and decimal digits, nothing else, within 32 bits.
bool parseInt(std::string_view text, int32_t& value)
{
    // from_chars takes no leading '+', so it is stripped here; a lone "+" or "+-5" fails.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-')
            return false;
    }
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole part must be consumed, so "12a" fails; a value outside int32_t fails as out of
    // range.
    return error == std::errc() && stop == end && !text.empty();
}

} // namespace

GIpQuad::GIpQuad(std::string_view text)
{
    if (!Parse(text))
        Clear();
}

bool GIpQuad::Parse(std::string_view text)
{
    std::string_view s = text;
    unsigned count = 0;
    std::size_t p = s.find('.') + 1; // position counted from 1; 0 when there is no dot
    while (p != 0 && count < 4 && !s.empty()) {
        int32_t value;
        if (!parseInt(s.substr(0, p - 1), value))
            break;
        elements_[count] = value;
        ++count;
        s.remove_prefix(p < s.size() ? p : s.size());
        p = count < 3 ? s.find('.') + 1 : s.size() + 1;
    }
    return count == 4;
}

void GIpQuad::Clear()
{
    for (int32_t& element : elements_)
        element = 0;
}

int32_t& GIpQuad::operator[](unsigned n)
{
    // The index runs from 1 to 4, so n - 1 selects the stored element.
    if (n < 1 || n > 4)
        throw EAccessViolation("IP");
    return elements_[n - 1];
}

const int32_t& GIpQuad::operator[](unsigned n) const
{
    if (n < 1 || n > 4)
        throw EAccessViolation("IP");
    return elements_[n - 1];
}
