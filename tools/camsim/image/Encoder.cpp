// libjpeg encoding of the test picture, and H.264 frame bodies.
#include "image/Encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include <jpeglib.h>

namespace camsim {
namespace {

// Quantisation scale per quality index (index 1 first). Firmware from kWideTableFirmware on offers 25 steps.
constexpr std::uint32_t kWideTableFirmware = 41229;
// Index 1 gives the largest factor, so a higher quality index divides less and keeps more detail:
// quality 1 gives 1.5, quality 5 gives 0.5.
constexpr std::array<float, 5> kNarrowScales{1.5f, 1.25f, 1.0f, 0.75f, 0.5f};
// Quality 1 gives 3.25 and quality 25 gives 0.25.
constexpr std::array<float, 25> kWideScales{
    3.25f,  3.125f, 3.0f,   2.875f, 2.75f,  2.625f, 2.5f,   2.375f, 2.25f,  2.125f, 2.0f,   1.875f, 1.75f,
    1.625f, 1.5f,   1.375f, 1.25f,  1.125f, 1.0f,   0.825f, 0.75f,  0.625f, 0.5f,   0.375f, 0.25f};

// Base tables in natural (row by row) order.
constexpr std::array<std::uint8_t, 64> kLuminanceBase{
    8,  4,  4,  8,  12, 20, 24, 30, 6,  6,  6,  8,  12, 28, 30, 26, 6,  6,  8,  12, 20, 28,
    34, 28, 6,  8,  10, 14, 24, 42, 40, 30, 8,  10, 18, 28, 34, 54, 50, 38, 12, 16, 26, 32,
    40, 52, 56, 46, 24, 32, 38, 42, 50, 60, 60, 50, 36, 46, 46, 48, 56, 50, 50, 52};
constexpr std::array<std::uint8_t, 64> kChrominanceBase{
    8,  8,  12, 22, 48, 48, 48, 48, 8,  10, 12, 32, 48, 48, 48, 48, 12, 12, 28, 48, 48, 48,
    48, 48, 22, 32, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48,
    48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 52};

// Restart markers go in every 16 MCUs; with luminance sampled 2 by 1, each MCU is 16 by 8 pixels,
// so an interval spans 256 pixels of one 8-row band.
constexpr unsigned kRestartInterval = 16;

// Out-of-range quality picks an end of the table. For example, firmware 41229 with quality 30
// gives index 25 and scale 0.25, and firmware 41228 with quality 0 gives index 1 and scale 1.5.
float scaleFor(std::uint32_t firmwareVersion, int quality)
{
    if (firmwareVersion >= kWideTableFirmware) {
        const int index = std::clamp(quality, 1, static_cast<int>(kWideScales.size()));
        return kWideScales[static_cast<std::size_t>(index - 1)];
    }
    const int index = std::clamp(quality, 1, static_cast<int>(kNarrowScales.size()));
    return kNarrowScales[static_cast<std::size_t>(index - 1)];
}

// b * s + 0.5 in double precision, rounded to the nearest float, truncated, low 8 bits.
QuantTable scaleTable(const std::array<std::uint8_t, 64>& base, float scale)
{
    QuantTable out{};
    for (std::size_t i = 0; i < base.size(); ++i) {
        // For example, base 8 at scale 1.5 gives 12.5, which becomes 12; base 52 at scale 3.25
        // gives 169.5, which becomes 169.
        const auto sum = static_cast<float>(static_cast<double>(base[i]) * static_cast<double>(scale) + 0.5);
        out[i] = static_cast<std::uint8_t>(static_cast<unsigned>(sum) & 0xFFu);
    }
    return out;
}

// --- test picture -----------------------------------------------------------------------------------

// Colour ramps across and down, with a checker of 16-pixel squares in blue and a diagonal stripe, so
// that a shifted, mirrored or wrongly subsampled decode differs visibly.
void pictureRow(unsigned width, unsigned height, unsigned y, std::uint8_t* row)
{
    for (unsigned x = 0; x < width; ++x) {
        // The ramp runs from 0 at the left to 255 at the right; for width 640, x 639 gives 639 *
        // 255 / 639 = 255. A single-pixel width uses 128 and so avoids dividing by zero.
        const unsigned r = width > 1 ? x * 255u / (width - 1) : 128u;
        const unsigned g = height > 1 ? y * 255u / (height - 1) : 128u;
        // Squares alternate between blue 40 and 200; where (x + y) % 64 < 4, a 4-pixel diagonal
        // stripe inverts them to 215 and 55.
        unsigned b = ((x / 16 + y / 16) & 1u) ? 200u : 40u;
        if ((x + y) % 64 < 4)
            b = 255u - b;
        row[3 * x] = static_cast<std::uint8_t>(r);
        row[3 * x + 1] = static_cast<std::uint8_t>(g);
        row[3 * x + 2] = static_cast<std::uint8_t>(b);
    }
}

// --- libjpeg encoder ----------------------------------------------------------------------------------

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg must not regain control after error_exit, so this jumps back to the setjmp in
// encodePicture. The cast holds because cinfo->err points at errors.base, the first member of
// ErrorManager.
extern "C" void onJpegError(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

// Encodes the test picture; returns false when libjpeg fails. Only trivially destructible objects live
// across the setjmp, so the long jump skips no destructor.
bool encodePicture(unsigned width, unsigned height, const QuantTable& luminance,
                   const QuantTable& chrominance, std::uint8_t* row, unsigned char** buffer,
                   unsigned long* size)
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    // setjmp returns 0 on the first pass and nonzero after onJpegError's long jump; destroying the
    // compressor then frees libjpeg's own memory.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With *buffer null, libjpeg allocates and grows the output buffer itself, and the caller
    // frees it with free (encodeFile does).
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults needs in_color_space already set, and it resets sampling and quantisation,
    // so the overrides below must follow it.
    jpeg_set_defaults(&cinfo);
    // 4:2:2: luminance sampled 2 by 1, each chrominance component 1 by 1.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 1;
    cinfo.comp_info[1].h_samp_factor = 1;
    cinfo.comp_info[1].v_samp_factor = 1;
    cinfo.comp_info[2].h_samp_factor = 1;
    cinfo.comp_info[2].v_samp_factor = 1;
    cinfo.restart_interval = kRestartInterval;
    cinfo.optimize_coding = FALSE; // keep the typical Huffman tables
    // jpeg_add_quant_table takes unsigned int entries in natural order, the order scaleTable
    // keeps.
    unsigned int lum[64];
    unsigned int chrom[64];
    for (std::size_t i = 0; i < 64; ++i) {
        lum[i] = luminance[i];
        chrom[i] = chrominance[i];
    }
    // Scale factor 100 keeps the values as they are.
    jpeg_add_quant_table(&cinfo, 0, lum, 100, TRUE);
    // With force_baseline TRUE, libjpeg raises an entry of 0 to 1 and caps any entry above 255 at
    // 255.
    jpeg_add_quant_table(&cinfo, 1, chrom, 100, TRUE);
    // Luminance uses table 0, and both chrominance components share table 1.
    cinfo.comp_info[0].quant_tbl_no = 0;
    cinfo.comp_info[1].quant_tbl_no = 1;
    cinfo.comp_info[2].quant_tbl_no = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline; the one row buffer is refilled for each line,
    // so it must hold width * 3 bytes.
    while (cinfo.next_scanline < cinfo.image_height) {
        pictureRow(width, height, cinfo.next_scanline, row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

using FileKey = std::tuple<unsigned, unsigned, bool, int>;

std::vector<std::uint8_t> encodeFile(unsigned width, unsigned height, std::uint32_t firmwareVersion,
                                     int quality)
{
    const float scale = scaleFor(firmwareVersion, quality);
    const QuantTable luminance = scaleTable(kLuminanceBase, scale);
    const QuantTable chrominance = scaleTable(kChrominanceBase, scale);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodePicture(width, height, luminance, chrominance, row.data(), &buffer, &size);
    std::vector<std::uint8_t> file;
    // buffer can still be null when libjpeg failed before writing any output; free(nullptr) does
    // nothing.
    if (ok && buffer)
        file.assign(buffer, buffer + size);
    std::free(buffer);
    if (!ok || file.size() < 4)
        throw std::runtime_error("camsim: JPEG encoding failed");
    return file;
}

// Encoding a large picture takes tens of milliseconds, and cameras ask for the same one again and again.
std::shared_ptr<const std::vector<std::uint8_t>> cachedFile(const ImageParams& params)
{
    // The statics are shared by all callers and guarded by the mutex. Encoding runs outside the
    // lock, so two callers missing the same key may both encode and both append, and lookups then
    // return the first entry.
    static std::mutex mutex;
    static std::deque<std::pair<FileKey, std::shared_ptr<const std::vector<std::uint8_t>>>> cache;
    constexpr std::size_t kCacheEntries = 8;

    const auto [width, height] = pictureSize(params);
    // The key holds the table choice and the clamped quality rather than the firmware version,
    // matching scaleFor. For example, wide-table quality 30 and quality 25 share one entry.
    const bool wide = params.firmwareVersion >= kWideTableFirmware;
    const int clamped = std::clamp(params.quality, 1, wide ? 25 : 5);
    const FileKey key{width, height, wide, clamped};
    {
        std::lock_guard lock(mutex);
        for (const auto& entry : cache)
            if (entry.first == key)
                return entry.second;
    }
    auto file = std::make_shared<const std::vector<std::uint8_t>>(
        encodeFile(width, height, params.firmwareVersion, params.quality));
    std::lock_guard lock(mutex);
    cache.emplace_back(key, file);
    // Eviction is first in, first out: the ninth entry drops the oldest, however recently that one
    // was returned.
    if (cache.size() > kCacheEntries)
        cache.pop_front();
    return file;
}

// Offset just past the scan header (SOS segment) of a JPEG file.
std::size_t scanDataOffset(const std::vector<std::uint8_t>& file)
{
    // Starts past the 2-byte SOI marker. Each segment's length counts its own two bytes but not
    // the FF and marker bytes, so a segment at pos 2 with length 67 ends at 71.
    std::size_t pos = 2;
    while (pos + 4 <= file.size()) {
        // A byte that is not 0xFF, or a length running past the file, ends the walk and leads to
        // the throw.
        if (file[pos] != 0xFF)
            break;
        const std::uint8_t marker = file[pos + 1];
        const std::size_t length = (static_cast<std::size_t>(file[pos + 2]) << 8) | file[pos + 3];
        const std::size_t end = pos + 2 + length;
        if (length < 2 || end > file.size())
            break;
        if (marker == 0xDA)
            return end;
        pos = end;
    }
    throw std::runtime_error("camsim: no scan header in the encoded picture");
}

} // namespace

std::pair<unsigned, unsigned> pictureSize(const ImageParams& params)
{
    unsigned width = params.windowWidth;
    unsigned height = params.windowHeight;
    // Single-sensor pictures are half the window unless bit 0x04 of windowFlags is set. For
    // example, a 1600 x 1200 window with flags 0 gives 800 x 600, and with 0x04 it gives 1600 x
    // 1200; multi-sensor pictures are always the whole window.
    if (!params.multiSensor && (params.windowFlags & 0x04) == 0) {
        width /= 2;
        height /= 2;
    }
    // A window from unset or wrapped registers must not make one reply encode gigapixels.
    const auto side = [](unsigned v) { return std::clamp(v, 1u, kMaxPictureSide); };
    return {side(width), side(height)};
}

std::vector<std::uint8_t> makeTestPicture(unsigned width, unsigned height)
{
    // Raw RGB, 3 bytes per pixel, rows top to bottom: the same pixels that encodeFile compresses.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y)
        pictureRow(width, height, y, picture.data() + static_cast<std::size_t>(y) * width * 3);
    return picture;
}

// These are the same tables encodeFile installs, in natural order, with no clamping by libjpeg.
std::pair<QuantTable, QuantTable> quantTables(std::uint32_t firmwareVersion, int quality)
{
    const float scale = scaleFor(firmwareVersion, quality);
    return {scaleTable(kLuminanceBase, scale), scaleTable(kChrominanceBase, scale)};
}

std::vector<std::uint8_t> makeJpegFile(const ImageParams& params)
{
    // Returns a copy of the cached file, which the caller then owns.
    return *cachedFile(params);
}

std::vector<std::uint8_t> jpegScanData(const ImageParams& params)
{
    const auto file = cachedFile(params);
    // Starts 2 bytes before the entropy-coded data, so it holds the scan header's last 2 bytes,
    // then the coded data through to the end of the file.
    const std::size_t from = scanDataOffset(*file) - 2;
    return std::vector<std::uint8_t>(file->begin() + static_cast<std::ptrdiff_t>(from), file->end());
}

std::vector<std::uint8_t> h264Body(const ImageParams& params, unsigned ssn, bool iframe)
{
    const std::size_t length = std::clamp<std::size_t>(
        iframe ? params.h264IFrameBytes : params.h264PFrameBytes, kMinFrameBytes, kMaxFrameBytes);
    // Opaque body: bytes 1..255 only, so it holds no start code and ends in a nonzero byte.
    std::vector<std::uint8_t> body(length);
    for (std::size_t i = 0; i < length; ++i)
        body[i] = static_cast<std::uint8_t>(1 + (i * 31 + ssn * 17u + (iframe ? 7u : 0u)) % 255);
    // Writes a 00 00 00 01 start code followed by the NAL header byte: 0x65 marks an IDR slice and
    // 0x41 a non-IDR slice.
    if (params.h264ZeroStart) {
        body[0] = 0x00;
        body[1] = 0x00;
        body[2] = 0x00;
        body[3] = 0x01;
        body[4] = iframe ? 0x65 : 0x41;
    }
    return body;
}

} // namespace camsim
