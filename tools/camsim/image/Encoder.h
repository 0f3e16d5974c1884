// The pictures and frame bodies of image replies: libjpeg-coded test pictures with the camera's
// quantisation tables, and opaque H.264 frame bodies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "image/ImageParams.h"

namespace camsim {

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

// The JPEG data of a reply: the entropy-coded data of makeJpegFile led by the last two bytes of its
// scan header (which the client's own header overwrites), through the end-of-image marker.
std::vector<std::uint8_t> jpegScanData(const ImageParams& params);

// The H.264 frame body of a reply (an I-frame or a P-frame as iframe says); ssn varies its bytes.
std::vector<std::uint8_t> h264Body(const ImageParams& params, unsigned ssn, bool iframe);

} // namespace camsim
