// Image replies of the emulated camera: JPEG entropy-coded data or an H.264 frame body, then the trailer.
//
// A reply file, as the TFTP server sends it (B = block size):
//
//   +------+----------------------------+------+---------+-----------+
//   | 3F 00| entropy-coded data ...     | FF D9| 00 ...  | trailer   |
//   +------+----------------------------+------+---------+-----------+
//   |<-------------- k * B bytes (k >= 1) --------------->|<-- L < B->|
//
// The first two bytes are the end of the scan header (the client's synthesised header overwrites them),
// the zero padding makes the trailer arrive alone in the last, short block. An H.264 reply carries the
// frame body in place of the JPEG bytes; image/Trailer.h draws the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/Encoder.h"
#include "image/ImageParams.h"
#include "image/Trailer.h"

namespace camsim {

// Whole reply files; a block size of 0 counts as 512.
std::vector<std::uint8_t> makeJpegReply(const ImageParams& params, std::size_t blockSize);
// ssn and iframe as the request "h264?ssn=N;iframe=F;" names them.
std::vector<std::uint8_t> makeH264Reply(const ImageParams& params, std::size_t blockSize, unsigned ssn,
                                        bool iframe);

} // namespace camsim
