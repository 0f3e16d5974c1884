// A memory stream's bytes and a stream filled for a transfer to read, for any layer's tests.
#pragma once

#include <cstdint>

#include "support/Bytes.h"

namespace tamvik::test {

// Every byte the stream holds (a GStream or one of its kind: GetMemory, GetSize).
template <class Stream> Bytes contents(Stream& s)
{
    return Bytes(s.GetMemory(), s.GetMemory() + s.GetSize());
}

// Writes the bytes and rewinds the stream, as a Put reads from the current position.
template <class Stream> void fillForPut(Stream& s, const Bytes& bytes)
{
    s.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    s.SetPosition(0);
}

} // namespace tamvik::test
