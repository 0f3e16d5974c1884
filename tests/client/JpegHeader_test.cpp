// The synthesised JPEG header: fixed bytes, quantisation values, libjpeg's own tables, the quality
// table and the header cache.
#include "EVKException.h"
#include "GMemoryStream.h"
#include "JpegHeader.h"
#include "JpegQuality.h"
#include "KestroClientBase.h"

#include "Clock.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using jpegheader::QuantTable;
using tamvik::test::Bytes;

Bytes buildHeader(std::int32_t width, std::int32_t height, float scale)
{
    Bytes out;
    jpegheader::BuildHeader(out, width, height, 16, scale, scale);
    return out;
}

Bytes slice(const Bytes& b, std::size_t offset, std::size_t n)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset),
                 b.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// The base tables of the camera family, row by row (natural order).
const QuantTable kLuminanceRows = {
    8,  4,  4,  8,  12, 20, 24, 30, // row 1
    6,  6,  6,  8,  12, 28, 30, 26, // row 2
    6,  6,  8,  12, 20, 28, 34, 28, // row 3
    6,  8,  10, 14, 24, 42, 40, 30, // row 4
    8,  10, 18, 28, 34, 54, 50, 38, // row 5
    12, 16, 26, 32, 40, 52, 56, 46, // row 6
    24, 32, 38, 42, 50, 60, 60, 50, // row 7
    36, 46, 46, 48, 56, 50, 50, 52, // row 8
};
const QuantTable kChrominanceRows = {
    8,  8,  12, 22, 48, 48, 48, 48, // row 1
    8,  10, 12, 32, 48, 48, 48, 48, // row 2
    12, 12, 28, 48, 48, 48, 48, 48, // row 3
    22, 32, 48, 48, 48, 48, 48, 48, // row 4
    48, 48, 48, 48, 48, 48, 48, 48, // row 5
    48, 48, 48, 48, 48, 48, 48, 48, // row 6
    48, 48, 48, 48, 48, 48, 48, 48, // row 7
    48, 48, 48, 48, 48, 48, 48, 52, // row 8
};

// libjpeg's error exit returns to the reader that it interrupted.
struct LibjpegFailure {
    std::jmp_buf at;
};

[[noreturn]] void leaveLibjpeg(j_common_ptr cinfo)
{
    std::longjmp(static_cast<LibjpegFailure*>(cinfo->client_data)->at, 1);
}

// The DQT values of one table in natural order, as libjpeg's decoder reads them from a header.
QuantTable dqtNatural(const Bytes& header, int table)
{
    QuantTable natural{};
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    LibjpegFailure failure;
    cinfo.err = jpeg_std_error(&jerr);
    jerr.error_exit = leaveLibjpeg;
    cinfo.client_data = &failure;
    volatile bool read = false;
    if (setjmp(failure.at) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, header.data(), header.size());
        jpeg_read_header(&cinfo, TRUE);
        if (const JQUANT_TBL* q = cinfo.quant_tbl_ptrs[table]) {
            for (std::size_t k = 0; k < 64; ++k)
                natural[k] = static_cast<std::uint8_t>(q->quantval[k]);
            read = true;
        }
    }
    jpeg_destroy_decompress(&cinfo);
    EXPECT_TRUE(read) << "libjpeg read no table " << table << " from the header";
    return natural;
}

TEST(JpegHeader, FixedBytesAndSegments)
{
    const Bytes h = buildHeader(2592, 1944, 1.0f);
    ASSERT_EQ(h.size(), 1105u);

    const Bytes app0{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01, 0x02, 0x01,
                     0x00, 0xB4, 0x00, 0xB4, 0x00, 0x00, 0xFF, 0xE1, 0x01, 0xEA, 'E',  'x',  'i',  'f',
                     0x00, 0x00, 0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x07, 0x00};
    EXPECT_EQ(slice(h, 0, app0.size()), app0);

    // Seven ASCII entries: tag, type 2, count, value offset from the TIFF header at 30.
    const std::uint32_t entries[7][3] = {{0x010F, 64, 114}, {0x0110, 32, 178}, {0x0131, 64, 210},
                                         {0x8298, 64, 274}, {0x9003, 20, 338}, {0x9004, 20, 358},
                                         {0x010E, 64, 386}};
    for (int i = 0; i < 7; ++i) {
        const std::size_t at = 40 + static_cast<std::size_t>(i) * 12;
        auto le = [&](std::size_t o, int n) {
            std::uint32_t v = 0;
            for (int b = n - 1; b >= 0; --b)
                v = v << 8 | h[at + o + static_cast<std::size_t>(b)];
            return v;
        };
        EXPECT_EQ(le(0, 2), entries[i][0]) << "entry " << i;
        EXPECT_EQ(le(2, 2), 2u);
        EXPECT_EQ(le(4, 4), entries[i][1]);
        EXPECT_EQ(le(8, 4), entries[i][2]);
    }
    // Next-directory word, texts, dates and description are all zero before any stamp.
    EXPECT_TRUE(std::all_of(h.begin() + 124, h.begin() + 512, [](std::uint8_t b) { return b == 0; }));

    EXPECT_EQ(slice(h, 512, 5), (Bytes{0xFF, 0xDB, 0x00, 0x84, 0x00}));
    EXPECT_EQ(h[581], 0x01); // chrominance table id
    EXPECT_EQ(slice(h, 646, 6), (Bytes{0xFF, 0xDD, 0x00, 0x04, 0x00, 16}));
    // SOF0: height first (1944 = 07 98), then width (2592 = 0A 20).
    EXPECT_EQ(slice(h, 652, 19), (Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x07, 0x98, 0x0A, 0x20, 0x03, 0x01,
                                        0x21, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
    EXPECT_EQ(slice(h, 671, 4), (Bytes{0xFF, 0xC4, 0x01, 0xA2}));
    // Table class-and-identifier bytes of the four Huffman tables.
    EXPECT_EQ(h[675], 0x00);
    EXPECT_EQ(h[675 + 29], 0x10);
    EXPECT_EQ(h[675 + 29 + 179], 0x01);
    EXPECT_EQ(h[675 + 29 + 179 + 29], 0x11);
    EXPECT_EQ(slice(h, 1091, 14),
              (Bytes{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
}

TEST(JpegHeader, QuantisationValues)
{
    // Scale 1.0: the base tables, in zig-zag order (luminance starts 8, 4, 6, 6, 6, 4).
    const Bytes unit = buildHeader(640, 480, 1.0f);
    EXPECT_EQ(slice(unit, 517, 6), (Bytes{8, 4, 6, 6, 6, 4}));
    EXPECT_EQ(dqtNatural(unit, 0), kLuminanceRows);
    EXPECT_EQ(dqtNatural(unit, 1), kChrominanceRows);

    // 0.825 lies just below 0.825 as a float: base 20 gives 17 and base 60 gives 50 only because the
    // sum is rounded to a float before the truncation (a double would give 16 and 49).
    EXPECT_EQ(jpegheader::ScaledQuant(20, 0.825f), 17);
    EXPECT_EQ(jpegheader::ScaledQuant(60, 0.825f), 50);
    const QuantTable luma = dqtNatural(buildHeader(640, 480, 0.825f), 0);
    EXPECT_EQ(luma[5], 17);  // base 20
    EXPECT_EQ(luma[53], 50); // base 60

    // Scale 3.25: the largest value is 195 (luminance base 60).
    const Bytes coarse = buildHeader(640, 480, 3.25f);
    const auto dqt = slice(coarse, 512, 134);
    EXPECT_EQ(*std::max_element(dqt.begin() + 5, dqt.begin() + 69), 195);
}

TEST(JpegHeader, MetadataTextsAreCopiedIntoTheirFields)
{
    const ImageMetadataTextsType saved = ImageMetadataTexts;
    std::memset(&ImageMetadataTexts, 0, sizeof ImageMetadataTexts);
    std::strcpy(ImageMetadataTexts.make, "Veskara");
    std::memset(ImageMetadataTexts.model, 'M', sizeof ImageMetadataTexts.model); // fills the field, no zero
    const Bytes h = buildHeader(640, 480, 1.0f);
    ImageMetadataTexts = saved;

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[144])), "Veskara");
    EXPECT_EQ(slice(h, 208, 32), Bytes(32, 'M'));
    EXPECT_EQ(h[240], 0); // Software stays empty and the field after Model is untouched
}

// --- libjpeg as the peer: its standard Huffman tables and its DQT order --------------------------------

std::map<int, Bytes> segmentTables(const Bytes& jpeg, std::uint8_t marker)
{
    // Table payloads keyed by their class-and-identifier byte.
    std::map<int, Bytes> tables;
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
        const std::size_t length = static_cast<std::size_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
        if (jpeg[i + 1] == marker) {
            std::size_t p = i + 4;
            while (p < i + 2 + length) {
                const int id = jpeg[p];
                std::size_t n = 0;
                if (marker == 0xC4) {
                    for (int k = 0; k < 16; ++k)
                        n += jpeg[p + 1 + static_cast<std::size_t>(k)];
                    n += 17;
                } else {
                    n = 65;
                }
                tables[id] = slice(jpeg, p, n);
                p += n;
            }
        }
        i += 2 + length;
    }
    return tables;
}

Bytes libjpegFile(const QuantTable& luma, const QuantTable& chroma)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = 16;
    cinfo.image_height = 8;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    unsigned int l[64], c[64];
    for (int i = 0; i < 64; ++i) {
        l[i] = luma[static_cast<std::size_t>(i)];
        c[i] = chroma[static_cast<std::size_t>(i)];
    }
    jpeg_add_quant_table(&cinfo, 0, l, 100, TRUE);
    jpeg_add_quant_table(&cinfo, 1, c, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(16 * 3, 128);
    for (int y = 0; y < 8; ++y) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes file(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return file;
}

TEST(JpegHeader, TablesAgreeWithLibjpeg)
{
    for (float scale : {1.0f, 0.825f, 3.25f, 0.25f}) {
        SCOPED_TRACE(scale);
        const Bytes ours = buildHeader(16, 8, scale);
        const Bytes theirs = libjpegFile(jpegheader::ScaledTable(jpegheader::kBaseLuminance, scale),
                                         jpegheader::ScaledTable(jpegheader::kBaseChrominance, scale));
        ASSERT_EQ(segmentTables(theirs, 0xDB).size(), 2u);
        ASSERT_EQ(segmentTables(theirs, 0xC4).size(), 4u);
        EXPECT_EQ(segmentTables(ours, 0xDB), segmentTables(theirs, 0xDB));
        EXPECT_EQ(segmentTables(ours, 0xC4), segmentTables(theirs, 0xC4));
    }
}

// --- the quality table and the header cache ---------------------------------------------------------

TEST(JpegQuality, ScaleTableFollowsFirmware)
{
    struct Case {
        std::uint32_t firmware;
        std::int32_t quality;
        bool accepted;
    };
    const Case cases[] = {{0, 5, true},      {41228, 5, true},   {41228, 6, false}, {41229, 6, true},
                          {65200, 25, true}, {65200, 26, false}, {65200, 0, false}, {65200, -1, false},
                          {41228, 0, false}, {192, 1, true}};
    for (const auto& c : cases) {
        KestroJpegQuality q;
        q.SelectConformity(c.firmware);
        SCOPED_TRACE(std::to_string(c.firmware) + " q" + std::to_string(c.quality));
        if (c.accepted) {
            q.SetQuality(imREQUEST, c.quality);
            EXPECT_EQ(q.GetQuality(imREQUEST), c.quality);
        } else {
            q.SetQuality(imREQUEST, 2);
            try {
                q.SetQuality(imREQUEST, c.quality);
                ADD_FAILURE() << "accepted";
            } catch (const EVKParameterOutOfRange& e) {
                EXPECT_STREQ(e.what(), "Value of quality is not valid");
            }
            EXPECT_EQ(q.GetQuality(imREQUEST), 2); // unchanged
        }
    }
}

TEST(JpegQuality, InitialRegimesAndUnsetRegime)
{
    KestroJpegQuality q;
    EXPECT_EQ(q.GetQuality(imFULL), 1);
    EXPECT_EQ(q.GetQuality(imHALF), 1);
    EXPECT_EQ(q.GetQuality(imZOOM), 1);
    EXPECT_EQ(q.GetQuality(imREQUEST), 0);
    // Before any camera is identified there is no table: nothing is accepted or built.
    EXPECT_THROW(q.SetQuality(imFULL, 1), EVKParameterOutOfRange);
    EXPECT_THROW(q.PrepareHeader(640, 480, 1), EVKParameterOutOfRange);
    GMemoryStream s;
    q.WriteHeader(s);
    EXPECT_EQ(s.GetSize(), 0u);
}

TEST(JpegQuality, CacheBuildsOnceAndRestampsTheDate)
{
    platform::VirtualClock clock(0, platform::LocalTime{2026, 12, 15, 19, 7, 5});
    platform::ScopedClock use(clock);
    KestroJpegQuality q;
    q.SelectConformity(65200);
    q.PrepareHeader(1280, 1024, 10);
    const std::vector<std::uint8_t>* first = q.CurrentHeader();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->data() + 368)), "2026:12:15 19:07:05");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->data() + 388)), "2026:12:15 19:07:05");
    const Bytes before(first->begin(), first->end());

    clock.setLocalTime(platform::LocalTime{2027, 1, 2, 3, 4, 5});
    q.PrepareHeader(1280, 1024, 10);
    EXPECT_EQ(q.CurrentHeader(), first); // the same cache entry
    EXPECT_EQ(q.CachedHeaders(), 1u);
    Bytes after(first->begin(), first->end());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data() + 388)), "2027:01:02 03:04:05");
    // Only the two date fields changed.
    for (std::size_t off : jpegheader::kDateOffsets)
        std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(off), 20,
                    after.begin() + static_cast<std::ptrdiff_t>(off));
    EXPECT_EQ(after, before);

    q.PrepareHeader(640, 480, 10);
    q.PrepareHeaderForRegime(1280, 1024, imFULL);
    EXPECT_EQ(q.CachedHeaders(), 3u);

    GMemoryStream s;
    s.SetPosition(7);
    q.WriteHeader(s);
    EXPECT_EQ(s.GetSize(), 7u + 1105u);
    EXPECT_EQ(Bytes(s.GetMemory() + 7, s.GetMemory() + 7 + 1105), *q.CurrentHeader());

    // A new identification empties the cache and leaves no current header.
    q.SelectConformity(30000);
    EXPECT_EQ(q.CachedHeaders(), 0u);
    EXPECT_EQ(q.CurrentHeader(), nullptr);
    EXPECT_EQ(q.GetQuality(imFULL), 1); // regime qualities persist
}

// A trailer may carry a quality index that the firmware's table lacks. The picture is described with
// the nearest index the table holds; the table (and so the range SetQuality accepts) stays as it was.
TEST(JpegQuality, IndexOutsideTheTableUsesTheNearestScale)
{
    struct Case {
        std::uint32_t firmware;
        std::int32_t trailerIndex;
        std::int32_t nearest;
    };
    const Case cases[] = {{65200, 0, 1},  {65200, 26, 25}, {65200, 255, 25},
                          {65200, -3, 1}, {30000, 6, 5},   {30000, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.firmware) + " index " + std::to_string(c.trailerIndex));
        KestroJpegQuality q;
        q.SelectConformity(c.firmware);
        const std::size_t tableSize = q.ActiveTable().size();
        q.PrepareHeader(640, 480, c.trailerIndex);
        const Bytes odd = *q.CurrentHeader();
        q.PrepareHeader(800, 600, c.nearest);
        const Bytes expected = *q.CurrentHeader();
        EXPECT_EQ(slice(odd, 512, 134), slice(expected, 512, 134));
        for (int table = 0; table < 2; ++table) {
            const QuantTable values = dqtNatural(odd, table);
            EXPECT_TRUE(std::none_of(values.begin(), values.end(), [](std::uint8_t v) { return v == 0; }));
        }
        EXPECT_EQ(q.ActiveTable().size(), tableSize);
        EXPECT_THROW(q.SetQuality(imFULL, static_cast<std::int32_t>(tableSize) + 1), EVKParameterOutOfRange);
        EXPECT_EQ(q.EffectiveIndex(c.trailerIndex), c.nearest);
    }
}

} // namespace
