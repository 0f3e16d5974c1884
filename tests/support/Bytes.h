// The byte vector the tests speak in, and the two conversions they build datagrams and files with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamvik::test {

using Bytes = std::vector<std::uint8_t>;

// The characters of a text as bytes, without a terminating zero.
inline Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// a followed by b.
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace tamvik::test
