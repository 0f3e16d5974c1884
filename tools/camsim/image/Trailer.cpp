// The trailer layouts of single- and multi-sensor cameras.
#include "image/Trailer.h"

#include <algorithm>

namespace camsim {

namespace {

constexpr std::size_t kSingleNaturalLength = 236;
constexpr std::size_t kMultiNaturalLength = 219;

// Writes the four window values x0, y0, x1, y1 as big-endian 16-bit pairs in the 8 bytes from at;
// x1 and y1 are the far corners, so left 0 and width 640 give x1 = 640, bytes 02 80.
void putWindow(std::vector<std::uint8_t>& t, std::size_t at, const ImageParams& p)
{
    const unsigned x0 = p.windowLeft;
    const unsigned y0 = p.windowTop;
    const unsigned values[4] = {x0, y0, x0 + p.windowWidth, y0 + p.windowHeight};
    for (unsigned i = 0; i < 4; ++i) {
        t[at + 2 * i] = static_cast<std::uint8_t>((values[i] >> 8) & 0xFF);
        t[at + 2 * i + 1] = static_cast<std::uint8_t>(values[i] & 0xFF);
    }
}

} // namespace

std::size_t effectiveBlockSize(std::size_t blockSize)
{
    return blockSize == 0 ? 512 : blockSize;
}

std::size_t naturalTrailerLength(const ImageParams& params)
{
    // An override counts even when shorter than the layout, capped at kMaxTrailerLength.
    if (params.trailerLength)
        return std::min(*params.trailerLength, kMaxTrailerLength);
    return params.multiSensor ? kMultiNaturalLength : kSingleNaturalLength;
}

std::size_t trailerLength(const ImageParams& params, std::size_t blockSize) noexcept
{
    // Keeps the trailer below one block, so it arrives as the short last block: block size 512
    // allows at most 511 bytes, 100 allows 99. A block size of 0 becomes 512 first, so the
    // subtraction never wraps.
    return std::min(naturalTrailerLength(params), effectiveBlockSize(blockSize) - 1);
}

std::vector<std::uint8_t> makeTrailer(const ImageParams& params, ImageKind kind, bool iframe,
                                      std::size_t blockSize)
{
    // Built at the single-sensor length so every offset of either layout fits; the multi-sensor
    // trailer is cut to 219 afterwards.
    std::vector<std::uint8_t> t(kSingleNaturalLength, 0);
    t[0] = params.trailerFlags;
    std::copy(params.mac.begin(), params.mac.end(), t.begin() + 6);
    const auto quality = static_cast<std::uint8_t>(params.quality & 0xFF);
    const std::size_t motionLength = params.motionExtended ? 128 : 64;
    std::size_t motionAt = 0;
    if (params.multiSensor) {
        t[12] = static_cast<std::uint8_t>((params.sensorIndex & 3u) | (params.zoom ? 8u : 0u));
        t[13] = quality;
        putWindow(t, 14, params);
        motionAt = params.motionExtended ? 91 : 24;
        if (kind == ImageKind::H264)
            t[88] = iframe ? 1 : 0;
        t.resize(kMultiNaturalLength);
    } else {
        t[80] = params.windowFlags;
        t[81] = quality;
        putWindow(t, 82, params);
        motionAt = params.motionExtended ? 104 : 16;
        if (kind == ImageKind::H264)
            t[92] = iframe ? 1 : 0;
        std::copy(params.crop.begin(), params.crop.end(), t.begin() + 232);
    }
    // Runs after the multi-sensor cut; the extended matrix there, 91 plus 128, ends exactly at
    // 219.
    std::copy_n(params.motion.begin(), motionLength, t.begin() + static_cast<std::ptrdiff_t>(motionAt));
    // Cuts or zero-extends to the length actually sent.
    t.resize(trailerLength(params, blockSize), 0);
    return t;
}

} // namespace camsim
