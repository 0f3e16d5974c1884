// Lists and ranges of local ports as the tests of the port source and of the kernel's port files
// build and print them.
#pragma once

#include "Sockets.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace tamvik::test {

// The count ports from first on.
inline std::vector<uint16_t> range(uint16_t first, std::size_t count)
{
    std::vector<uint16_t> ports;
    for (std::size_t i = 0; i < count; ++i)
        ports.push_back(static_cast<uint16_t>(first + i));
    return ports;
}

} // namespace tamvik::test

namespace platform::sock {

// A range as the failure messages show it: first-last.
inline void PrintTo(const PortRange& range, std::ostream* out)
{
    *out << range.first << '-' << range.last;
}

} // namespace platform::sock
