// Image replies of the emulated camera: JPEG entropy-coded data or an H.264 frame body, then the trailer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

enum class ImageKind { Jpeg, H264 };

// Everything one camera puts into its image replies.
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
// frame body in place of the JPEG bytes.
//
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
struct ImageParams {
    std::array<std::uint8_t, 6> mac{0x02, 0x4B, 0x56, 0x00, 0x00, 0x01};
    std::uint32_t firmwareVersion = 65200; // 41229 and above: 25 quality steps, below: 5
    bool multiSensor = false;              // selects the trailer layout

    // Image window of the trailer; the picture has this size (halved when fullSize is false on a
    // single-sensor camera, as the client reads it).
    std::uint16_t windowLeft = 0;
    std::uint16_t windowTop = 0;
    std::uint16_t windowWidth = 640;
    std::uint16_t windowHeight = 480;

    int quality = 10; // quality index written to the trailer; encoding uses the nearest valid index

    std::uint8_t trailerFlags = 0;   // byte 0; bit 0 asks the client to identify the camera again
    std::uint8_t windowFlags = 0x04; // single-sensor byte 80; bit 2 = full size
    unsigned sensorIndex = 0;        // multi-sensor byte 12, bits 0 and 1
    bool zoom = false;               // multi-sensor byte 12, bit 3
    bool motionExtended = false;     // write the 128-byte matrix instead of the 64-byte one
    std::array<std::uint8_t, 128> motion = defaultMotion();
    std::array<std::uint8_t, 4> crop{}; // single-sensor bytes 232..235

    int iframeOverride = -1;                  // -1: the trailer's I-frame flag follows the request
    std::optional<std::size_t> trailerLength; // exact trailer length (cut or zero-extended); fault knob
    bool h264ZeroStart = false;               // H.264 body begins with its own start code 00 00 00 01
    std::size_t h264IFrameBytes = 4000;
    std::size_t h264PFrameBytes = 1000;

    static std::array<std::uint8_t, 128> defaultMotion();
};

// Bounds of the parameters: picture sides (window corners also stay within 16 bits), the trailer
// length override and the H.264 frame body lengths.
inline constexpr unsigned kMaxPictureSide = 10000;
inline constexpr std::size_t kMaxTrailerLength = 65535;
inline constexpr std::size_t kMinFrameBytes = 8;
inline constexpr std::size_t kMaxFrameBytes = 4000000;

// Trailer length without the block size limit: the override, or the layout's natural length.
std::size_t naturalTrailerLength(const ImageParams& params);
// Trailer length actually sent with this block size: at most blockSize - 1, so it stays a short block.
std::size_t trailerLength(const ImageParams& params, std::size_t blockSize) noexcept;
// The trailer bytes as sent (length trailerLength(params, blockSize)).
std::vector<std::uint8_t> makeTrailer(const ImageParams& params, ImageKind kind, bool iframe,
                                      std::size_t blockSize);

// Whole reply files; a block size of 0 counts as 512.
std::vector<std::uint8_t> makeJpegReply(const ImageParams& params, std::size_t blockSize);
// ssn and iframe as the request "h264?ssn=N;iframe=F;" names them.
std::vector<std::uint8_t> makeH264Reply(const ImageParams& params, std::size_t blockSize, unsigned ssn,
                                        bool iframe);

// libjpeg's complete JPEG file of the same picture, tables and entropy-coded data as makeJpegReply.
std::vector<std::uint8_t> makeJpegFile(const ImageParams& params);

// Size of the encoded picture: the window, halved on a single-sensor camera whose full-size bit is clear,
// each side kept within 1..10000.
std::pair<unsigned, unsigned> pictureSize(const ImageParams& params);
// The test picture, RGB, 3 bytes per pixel, row by row.
std::vector<std::uint8_t> makeTestPicture(unsigned width, unsigned height);

// Quantisation tables (luminance, chrominance) in natural order for a firmware version and quality index
// (an index outside the firmware's range uses the nearest valid one).
using QuantTable = std::array<std::uint8_t, 64>;
std::pair<QuantTable, QuantTable> quantTables(std::uint32_t firmwareVersion, int quality);

} // namespace camsim
