// Configuration data of the upgrade commands: the MAC blocks whose cameras take no hardware upgrade.
#pragma once

#include <array>
#include <cstdint>

namespace upgrade_config {

// Two blocks of 256 addresses each, given by their first five bytes. Both lie in the locally
// administered range (bit 1 of the first byte set, bit 0 clear), so no maker's addresses are hit.
inline constexpr std::array<std::array<std::uint8_t, 5>, 2> kRefusedMacPrefixes = {{
    {0x02, 0x4B, 0x56, 0xFE, 0x00},
    {0x0A, 0x4B, 0x56, 0xFE, 0x01},
}};

} // namespace upgrade_config
