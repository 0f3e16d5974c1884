// Parameter sets of the camera's H.264 frames: exact bytes, the writer's limits, and ffmpeg's reading.
#include "H264ParameterSets.h"

#include "support/Bytes.h"
#include "support/H264Trace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using tamvik::test::Bytes;

// The buffer is filled with 0xAA and then cut to the count returned, so only the bytes the writer
// claims are compared. Its crop arguments run right, bottom, then left, top, unlike
// MakeH264ParameterSets. The default 64 bytes is more than any set here needs.
Bytes makeSets(std::int32_t width, std::int32_t height, std::int32_t cropRight = 0,
               std::int32_t cropBottom = 0, std::int32_t noDeblock = 0, std::int32_t bufferSize = 64,
               std::int32_t cropLeft = 0, std::int32_t cropTop = 0)
{
    Bytes buffer(static_cast<std::size_t>(bufferSize), 0xAA);
    const std::int32_t n = MakeH264ParameterSets(width, height, cropLeft, cropRight, cropTop, cropBottom,
                                                 noDeblock, buffer.data(), bufferSize);
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

struct SetsCase {
    const char* name;
    std::int32_t width, height, cropRight, cropBottom, noDeblock;
    Bytes expected;
};

TEST(H264ParameterSets, ExactBytesOfKnownPictures)
{
    // Each case is a sequence set (start code, then 0x67) followed by a picture set (start code,
    // then 0x68); 0x42 and 0x33 are the profile 66 and level 51 that the ffmpeg test reads back.
    const SetsCase cases[] = {
        {"1280x1024", 1280, 1024, 0, 0, 0, {0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x33, 0xE9, 0x00, 0xA0,
                                            0x04, 0x0C, 0x80, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80}},
        // 1080 lines are 67 whole macroblock rows.
        {"1920x1080", 1920, 1080, 0, 0, 0, {0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x33, 0xE9, 0x00, 0xF0,
                                            0x04, 0x3C, 0x80, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80}},
        {"640x512",
         640,
         512,
         0,
         0,
         0,
         {0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x33, 0xE9, 0x01, 0x40, 0x20, 0xC8, 0x00, 0x00, 0x01, 0x68,
          0xCE, 0x3C, 0x80}},
        {"no deblocking control", 1280, 1024, 0, 0, 1, {0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x33,
                                                        0xE9, 0x00, 0xA0, 0x04, 0x0C, 0x80, 0x00,
                                                        0x00, 0x01, 0x68, 0xCE, 0x38, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeSets(c.width, c.height, c.cropRight, c.cropBottom, c.noDeblock), c.expected);
    }
}

TEST(H264ParameterSets, CroppingOnlyWhenRightOrBottomIsSet)
{
    const Bytes cropped = makeSets(1920, 1080, 4, 4);
    // Cropping adds one byte to the uncropped 20.
    ASSERT_EQ(cropped.size(), 21u);
    // The sequence set ends 3F 2C A8, then the unchanged picture set follows.
    const Bytes tail{0x3F, 0x2C, 0xA8, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x3C, 0x80};
    EXPECT_EQ(Bytes(cropped.end() - 10, cropped.end()), tail);

    // Left and top crops alone do not switch cropping on: the bytes equal the uncropped sets.
    EXPECT_EQ(makeSets(1280, 1024, 0, 0, 0, 64, 8, 8), makeSets(1280, 1024));
}

TEST(H264ParameterSets, BufferSizeLimit)
{
    const Bytes full = makeSets(1280, 1024);
    // A 24-byte buffer gives the same 20 bytes as 64 bytes, yet a buffer of exactly 20 does not,
    // as checked next.
    EXPECT_EQ(makeSets(1280, 1024, 0, 0, 0, 24), full);
    // In 20 bytes the picture set's header and later multi-bit fields are dropped.
    const Bytes cut = makeSets(1280, 1024, 0, 0, 0, 20);
    EXPECT_NE(cut, full);
    EXPECT_LE(cut.size(), 20u);
    // Nothing is written outside the buffer, however small.
    for (std::int32_t size : {0, 1, 3, 4, 5, 8}) {
        // The writer is given size bytes, and 8 more bytes of 0x5A follow; any change to those
        // bytes is a write past the limit. Size 0 is included.
        Bytes guard(static_cast<std::size_t>(size) + 8, 0x5A);
        const std::int32_t n = MakeH264ParameterSets(1280, 1024, 0, 0, 0, 0, 0, guard.data(), size);
        EXPECT_LE(n, size);
        for (std::size_t i = static_cast<std::size_t>(size); i < guard.size(); ++i)
            EXPECT_EQ(guard[i], 0x5A) << "size " << size << " byte " << i;
    }
}

TEST(H264ParameterSets, RefusesWindowsItCannotDescribe)
{
    // Narrower or lower than one macroblock, or negative: no bytes at all.
    const std::int32_t bad[][2] = {{15, 1024}, {1280, 15}, {0, 0}, {-16, 1024}, {1280, -1088}};
    for (const auto& wh : bad) {
        EXPECT_FALSE(H264WindowDescribable(wh[0], wh[1]));
        EXPECT_TRUE(makeSets(wh[0], wh[1]).empty()) << wh[0] << "x" << wh[1];
    }
    // A negative crop is refused as well.
    EXPECT_TRUE(makeSets(1280, 1024, -1, 0).empty());
    EXPECT_TRUE(H264WindowDescribable(16, 16));
    // 16x16 is the smallest window, one macroblock, and gives 17 bytes.
    EXPECT_EQ(makeSets(16, 16).size(), 17u);
}

TEST(BitWriter, ExpGolombCodes)
{
    struct UeCase {
        std::uint32_t value;
        Bytes expected; // the code followed by the stop bit and zero padding
    };
    // Value v is written as v + 1 in binary after as many zeros as that binary has bits minus one.
    // For 6, 7 is 111 after two zeros, giving 00111; the stop bit and zero padding make 00111100,
    // or 0x3C. For 65535, 65536 takes 17 bits and so 16 zeros go before it.
    const UeCase cases[] = {
        {0, {0xC0}},                             // 1 | 1
        {1, {0x50}},                             // 010 | 1
        {6, {0x3C}},                             // 00111 | 1
        {65534, {0x00, 0x01, 0xFF, 0xFF}},       // 15 zeros, 16 ones, stop bit
        {65535, {0x00, 0x00, 0x80, 0x00, 0x40}}, // 16 zeros, 1, 16 zeros, stop
    };
    for (const auto& c : cases) {
        Bytes buffer(16, 0);
        BitWriter w;
        w.Init(buffer.data(), 16);
        w.WriteUe(c.value);
        w.WriteTrailingBits();
        // Written counts bytes, including a last byte that is only partly filled.
        buffer.resize(static_cast<std::size_t>(w.Written()));
        EXPECT_EQ(buffer, c.expected) << c.value;
    }
    // Signed codes map 1, -1, 2 to 1, 2, 3.
    Bytes buffer(8, 0);
    BitWriter w;
    w.Init(buffer.data(), 8);
    // Signed values map k > 0 to 2k - 1 and k <= 0 to -2k, so 1, -1, 2, 0 become 1, 2, 3, 0. The
    // 13 bits 010 011 00100 1 are padded with zeros to 0100 1100 1001 0000, which gives 0x4C and
    // 0x90 in two bytes; AlignZero adds no stop bit, unlike WriteTrailingBits.
    w.WriteSe(1);  // 010
    w.WriteSe(-1); // 011
    w.WriteSe(2);  // 00100
    w.WriteSe(0);  // 1
    w.AlignZero();
    EXPECT_EQ(buffer[0], 0x4C);
    EXPECT_EQ(buffer[1], 0x90);
    EXPECT_EQ(w.Written(), 2);
}

TEST(H264ParameterSets, FfmpegReadsTheSetsBack)
{
    // Without ffmpeg the check is skipped, not failed.
    if (!tamvik::test::haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct ReadBack {
        std::int32_t width, height, cropRight, cropBottom, noDeblock;
    };
    const ReadBack cases[] = {
        {1280, 1024, 0, 0, 0}, {1920, 1080, 4, 4, 0}, {2592, 1944, 0, 0, 1}, {3648, 2752, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto f = tamvik::test::traceH264Fields(
            makeSets(c.width, c.height, c.cropRight, c.cropBottom, c.noDeblock));
        // count is checked before operator[], because operator[] would insert 0 for a field that
        // ffmpeg never printed and hide a failed parse.
        ASSERT_TRUE(f.count("pic_width_in_mbs_minus1")) << "ffmpeg did not parse the sequence set";
        EXPECT_EQ(f["nal_unit_type"], 7);
        EXPECT_EQ(f["profile_idc"], 66);
        EXPECT_EQ(f["level_idc"], 51);
        EXPECT_EQ(f["constraint_set0_flag"], 0);
        EXPECT_EQ(f["log2_max_pic_order_cnt_lsb_minus4"], 1);
        EXPECT_EQ(f["max_num_ref_frames"], 1);
        // Sizes are rounded down to whole macroblocks: a height of 1944 gives 121 rows, or 1936
        // lines.
        EXPECT_EQ((f["pic_width_in_mbs_minus1"] + 1) * 16, c.width / 16 * 16);
        EXPECT_EQ((f["pic_height_in_map_units_minus1"] + 1) * 16, c.height / 16 * 16);
        EXPECT_EQ(f["frame_mbs_only_flag"], 1);
        EXPECT_EQ(f["direct_8x8_inference_flag"], 1);
        // The cropping flag follows the right and bottom crops only, matching the byte test above.
        EXPECT_EQ(f["frame_cropping_flag"], c.cropRight != 0 || c.cropBottom != 0 ? 1 : 0);
        if (c.cropRight != 0) {
            EXPECT_EQ(f["frame_crop_right_offset"], c.cropRight);
            EXPECT_EQ(f["frame_crop_bottom_offset"], c.cropBottom);
        }
        EXPECT_EQ(f["vui_parameters_present_flag"], 0);
        ASSERT_TRUE(f.count("pic_parameter_set_id")) << "ffmpeg did not parse the picture set";
        EXPECT_EQ(f["entropy_coding_mode_flag"], 0);
        // The deblocking control flag is set exactly when noDeblock is 0.
        EXPECT_EQ(f["deblocking_filter_control_present_flag"], c.noDeblock == 0 ? 1 : 0);
        EXPECT_EQ(f["pic_init_qp_minus26"], 0);
        EXPECT_EQ(f["redundant_pic_cnt_present_flag"], 0);
    }
}

} // namespace
