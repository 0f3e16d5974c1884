// The 1105-byte JPEG header that the client writes in front of a camera picture's entropy-coded data.
#include "JpegHeader.h"

#include "KestroClientBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace jpegheader {

// Quantisation bases in row-major order, row by row across the 8x8 block. BuildHeader scales each
// entry with ScaledQuant and writes the table in zig-zag order, so the entry at row 0 column 1 (4)
// becomes the table's second value.
const QuantTable kBaseLuminance = {
    8,  4,  4,  8,  12, 20, 24, 30, //
    6,  6,  6,  8,  12, 28, 30, 26, //
    6,  6,  8,  12, 20, 28, 34, 28, //
    6,  8,  10, 14, 24, 42, 40, 30, //
    8,  10, 18, 28, 34, 54, 50, 38, //
    12, 16, 26, 32, 40, 52, 56, 46, //
    24, 32, 38, 42, 50, 60, 60, 50, //
    36, 46, 46, 48, 56, 50, 50, 52, //
};

// Chrominance bases in the same row-major order. They are scaled with their own scale and written
// as table 1, which the second and third components use.
const QuantTable kBaseChrominance = {
    8,  8,  12, 22, 48, 48, 48, 48, //
    8,  10, 12, 32, 48, 48, 48, 48, //
    12, 12, 28, 48, 48, 48, 48, 48, //
    22, 32, 48, 48, 48, 48, 48, 48, //
    48, 48, 48, 48, 48, 48, 48, 48, //
    48, 48, 48, 48, 48, 48, 48, 48, //
    48, 48, 48, 48, 48, 48, 48, 48, //
    48, 48, 48, 48, 48, 48, 48, 52, //
};

// Entry i is the row-major index of the i-th coefficient in the zig-zag scan: positions 1 and 2
// are indices 1 and 8, that is row 0 column 1, then row 1 column 0.
const std::array<std::uint8_t, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63, //
};

namespace {

// The typical Huffman tables: class-and-identifier byte, 16 code-length counts, the values.
constexpr std::uint8_t kLuminanceDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Each list of 16 counts says how many codes have lengths 1 to 16. Each list sums to its number of
// values: 12 for both DC lists, which therefore share kDcValues, and 162 for both AC lists.
constexpr std::uint8_t kChrominanceDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr std::uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr std::uint8_t kLuminanceAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr std::uint8_t kLuminanceAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

constexpr std::uint8_t kChrominanceAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr std::uint8_t kChrominanceAcValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// The fixed 512 bytes up to the quantisation tables: SOI, APP0 and APP1 with empty text fields.
std::array<std::uint8_t, kTemplateSize> makeTemplate()
{
    // Zero-initialised, so every text field, the bytes after the directory and the rest up to 512
    // stay zero until BuildHeader or StampDate fills them.
    std::array<std::uint8_t, kTemplateSize> t{};
    // SOI and APP0 take 20 bytes, so APP1 starts at 20. Its length 490 counts from byte 22 and
    // ends the segment exactly at 512. The TIFF header follows at 30, after Exif and two zero
    // bytes.
    const std::uint8_t head[] = {
        0xFF, 0xD8,                                           // SOI
        0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0,    // APP0, length 16
        0x01, 0x02, 0x01, 0x00, 0xB4, 0x00, 0xB4, 0,    0,    // 1.02, dpi, 180 x 180, no thumbnail
        0xFF, 0xE1, 0x01, 0xEA, 'E',  'x',  'i',  'f',  0, 0, // APP1, length 490
        0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,       // little-endian TIFF, directory at 8
        0x07, 0x00,                                           // seven entries
    };
    std::copy(std::begin(head), std::end(head), t.begin());
    struct Entry {
        std::uint16_t tag;
        std::uint32_t count;
        std::uint32_t offset; // from the TIFF header at 30
    };
    const Entry entries[7] = {{0x010F, 64, 114}, {0x0110, 32, 178}, {0x0131, 64, 210}, {0x8298, 64, 274},
                              {0x9003, 20, 338}, {0x9004, 20, 358}, {0x010E, 64, 386}};
    // Seven 12-byte entries fill bytes 40 to 123.
    std::size_t at = 40;
    // Writes the low bytes of v, least significant first, as the little-endian TIFF header
    // requires.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            t[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    for (const auto& e : entries) {
        le(e.tag, 2);
        le(2, 2); // ASCII
        le(e.count, 4);
        le(e.offset, 4);
    }
    // The next-directory word at 124 and everything after it stay zero.
    return t;
}

// Built once at static initialisation; BuildHeader copies it into every header.
const std::array<std::uint8_t, kTemplateSize> kTemplate = makeTemplate();

// Copies a text into its field up to and including the first zero byte; a text that fills the field
// is copied without one.
void copyText(std::uint8_t* field, const char* text, std::size_t size)
{
    const std::size_t n = strnlen(text, size);
    std::memcpy(field, text, n);
    if (n < size)
        field[n] = 0;
}

// Big-endian low 16 bits: 1600 gives 06 40, and anything above 65535 loses its high bits.
void put16(std::vector<std::uint8_t>& out, std::int32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// One table inside the DHT segment, taking 17 + count bytes. The identifier byte has the class in
// its high nibble (0 DC, 1 AC) and the table number in its low nibble.
void putHuffman(std::vector<std::uint8_t>& out, std::uint8_t id, const std::uint8_t (&bits)[16],
                const std::uint8_t* values, std::size_t count)
{
    out.push_back(id);
    out.insert(out.end(), std::begin(bits), std::end(bits));
    out.insert(out.end(), values, values + count);
}

} // namespace

// Adds 0.5 and truncates. Base 6 at scale 1.25 gives 7.5 + 0.5 = 8.0, so 8. Only the low byte of
// the integer is kept, so 52 at scale 5 (260.5, then 260) becomes 4.
std::uint8_t ScaledQuant(std::uint8_t base, float scale)
{
    const double sum = static_cast<double>(base) * static_cast<double>(scale) + 0.5;
    const float rounded = static_cast<float>(sum);
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(rounded));
}

QuantTable ScaledTable(const QuantTable& base, float scale)
{
    QuantTable t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = ScaledQuant(base[i], scale);
    return t;
}

// Appends after whatever out already holds: the 512-byte template, then DQT 134, DRI 6, SOF0 19,
// DHT 420 and SOS 14 bytes, 1105 in all.
void BuildHeader(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                 std::int32_t restartInterval, float luminanceScale, float chrominanceScale)
{
    const std::size_t start = out.size();
    out.insert(out.end(), kTemplate.begin(), kTemplate.end());
    // t points into out and is used only for the text copies, before the next insert may move
    // out's storage.
    std::uint8_t* t = out.data() + start;
    copyText(t + 144, ImageMetadataTexts.make, sizeof ImageMetadataTexts.make);
    copyText(t + 208, ImageMetadataTexts.model, sizeof ImageMetadataTexts.model);
    copyText(t + 240, ImageMetadataTexts.software, sizeof ImageMetadataTexts.software);
    copyText(t + 304, ImageMetadataTexts.copyright, sizeof ImageMetadataTexts.copyright);

    // DQT: both tables in zig-zag order.
    out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x84});
    const QuantTable luma = ScaledTable(kBaseLuminance, luminanceScale);
    const QuantTable chroma = ScaledTable(kBaseChrominance, chrominanceScale);
    // The segment length 0x84 = 132 is two length bytes plus two tables, each one identifier byte
    // (8-bit precision, table 0 or 1) and 64 values.
    out.push_back(0x00);
    for (auto k : kZigZag)
        out.push_back(luma[k]);
    out.push_back(0x01);
    for (auto k : kZigZag)
        out.push_back(chroma[k]);

    // DRI.
    out.insert(out.end(), {0xFF, 0xDD, 0x00, 0x04, 0x00});
    // The interval's high byte is always written as 0 and this byte holds its low eight bits, so
    // an interval of 300 is written as 44.
    out.push_back(static_cast<std::uint8_t>(restartInterval));

    // SOF0: height first, then width.
    out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
    // The segment length 17 covers precision 8, height, width, the component count and three
    // components of three bytes each.
    put16(out, height);
    put16(out, width);
    // Component 1 samples 2 horizontally by 1 vertically and uses quantisation table 0. Components
    // 2 and 3 sample 1 by 1 with table 1, giving an MCU of 16 by 8 pixels.
    out.insert(out.end(), {0x03, 0x01, 0x21, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});

    // DHT: four tables in one segment.
    out.insert(out.end(), {0xFF, 0xC4, 0x01, 0xA2});
    // The segment length 0x1A2 = 418 is two length bytes plus 17 + 12 twice and 17 + 162 twice.
    // The SOS that follows assigns DC and AC table 0 to component 1 and table 1 to the other two.
    putHuffman(out, 0x00, kLuminanceDcBits, kDcValues, sizeof kDcValues);
    putHuffman(out, 0x10, kLuminanceAcBits, kLuminanceAcValues, sizeof kLuminanceAcValues);
    putHuffman(out, 0x01, kChrominanceDcBits, kDcValues, sizeof kDcValues);
    putHuffman(out, 0x11, kChrominanceAcBits, kChrominanceAcValues, sizeof kChrominanceAcValues);

    // SOS.
    out.insert(out.end(),
               {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
}

// Writes one text into each field of kDateOffsets: year, month and day joined by colons, then a
// space and hour, minute and second likewise. The later five fields are zero-padded to two digits,
// while a year below 1000 is padded with spaces.
void StampDate(std::uint8_t* header, int year, int month, int day, int hour, int minute, int second)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    for (auto offset : kDateOffsets) {
        // 19 characters and a zero byte for any calendar time; a wider text is cut to the field.
        std::memset(header + offset, 0, kDateFieldSize);
        std::memcpy(header + offset, text, std::min(std::strlen(text), kDateFieldSize - 1));
    }
}

} // namespace jpegheader
