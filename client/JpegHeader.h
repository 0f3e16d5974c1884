// The 1105-byte JPEG header that the client writes in front of a camera picture's entropy-coded data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Layout of the header (offsets from its first byte; JPEG fields big-endian, TIFF fields little-endian):
//
//      0  FF D8                 start of image
//      2  APP0  (20 bytes)      JFIF 1.02, 180 x 180 dots per inch, no thumbnail
//     20  APP1  (492 bytes)     Exif: TIFF header at 30, seven ASCII entries:
//                               144 Make (64)  208 Model (32)  240 Software (64)  304 rights (64)
//                               368 DateTimeOriginal (20)  388 DateTimeDigitized (20)
//                               416 ImageDescription (64; the picture's checksum goes in its first
//                               four bytes)
//    512  DQT   (134 bytes)     table 0 luminance, table 1 chrominance, zig-zag order
//    646  DRI   (6 bytes)       restart interval
//    652  SOF0  (19 bytes)      8 bits, height, width, Y 2x1 table 0, Cb and Cr 1x1 table 1
//    671  DHT   (420 bytes)     the typical Huffman tables: luminance DC, AC, chrominance DC, AC
//   1091  SOS   (14 bytes)      three components, spectral selection 0 to 63, ends 3F 00
//   1105
namespace jpegheader {

inline constexpr std::size_t kHeaderSize = 1105;
inline constexpr std::size_t kTemplateSize = 512;
inline constexpr std::size_t kDateOffsets[2] = {368, 388};
inline constexpr std::size_t kDateFieldSize = 20;
inline constexpr std::size_t kDescriptionOffset = 416;
inline constexpr std::size_t kDqtOffset = 512;
inline constexpr std::size_t kSof0Offset = 652;

using QuantTable = std::array<std::uint8_t, 64>;

// Base quantisation tables in natural (row by row) order.
extern const QuantTable kBaseLuminance;
extern const QuantTable kBaseChrominance;
// The k-th DQT entry holds natural position kZigZag[k].
extern const std::array<std::uint8_t, 64> kZigZag;

// One quantisation value: base times scale plus one half, rounded to the nearest 32-bit float,
// truncated toward zero, low 8 bits.
std::uint8_t ScaledQuant(std::uint8_t base, float scale);
// A base table scaled, in natural order.
QuantTable ScaledTable(const QuantTable& base, float scale);

// Appends one complete header. The metadata texts are copied from ImageMetadataTexts; the date
// stamps and the description are left zero.
void BuildHeader(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                 std::int32_t restartInterval, float luminanceScale, float chrominanceScale);

// Writes "YYYY:MM:DD hh:mm:ss" and a zero byte into both date fields of a header.
void StampDate(std::uint8_t* header, int year, int month, int day, int hour, int minute, int second);

} // namespace jpegheader
