// The trailer of an image reply: its two layouts and its length within the last, short block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/ImageParams.h"

namespace camsim {

// The trailer (offsets from its first byte, 16-bit values big-endian, window = x0 y0 x1 y1):
//
//   single-sensor camera                      multi-sensor camera
//    0      status flags (bit 0: reidentify)   0      status flags
//    1..5   zero                               1..5   zero
//    6..11  MAC                                6..11  MAC
//    16..79 motion matrix (standard, 64)       12     sensor index (bits 0-1), zoom (bit 3)
//    80     window flags (bit 2: full size)    13     quality index
//    81     quality index                      14..21 window
//    82..89 window                             24..87 motion matrix (standard, 64)
//    92     I-frame flag (H.264)               88     I-frame flag (H.264)
//    104..231 motion matrix (extended, 128)    91..218 motion matrix (extended, 128)
//    232..235 crop left, top, right, bottom
//   natural length 236                         natural length 219
//
// Only one of the two motion matrices is written, the one that motionExtended selects.

// A block size of 0 counts as 512.
std::size_t effectiveBlockSize(std::size_t blockSize);

// Trailer length without the block size limit: the override, or the layout's natural length.
std::size_t naturalTrailerLength(const ImageParams& params);
// Trailer length actually sent with this block size: at most blockSize - 1, so it stays a short block.
std::size_t trailerLength(const ImageParams& params, std::size_t blockSize) noexcept;
// The trailer bytes as sent (length trailerLength(params, blockSize)).
std::vector<std::uint8_t> makeTrailer(const ImageParams& params, ImageKind kind, bool iframe,
                                      std::size_t blockSize);

} // namespace camsim
