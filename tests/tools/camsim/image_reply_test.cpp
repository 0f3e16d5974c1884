// Image replies of the emulator: reply layout, trailer fields, and JPEG data that libjpeg and ffmpeg decode.
#include "image/ImageReply.h"

#include "support/Bytes.h"
#include "support/Files.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using tamvik::test::Bytes;

// --- small JPEG helpers of the test's own -------------------------------------------------------------

struct Segment {
    // This holds the byte after 0xFF that names the segment, such as 0xDA for the scan header.
    std::uint8_t marker;
    std::size_t at;     // offset of the FF byte
    std::size_t length; // length field (includes itself)
};

// Marker segments of a JPEG file up to and including the scan header.
std::vector<Segment> headerSegments(const Bytes& file)
{
    std::vector<Segment> out;
    // Parsing starts at offset 2 to skip the two-byte start-of-image marker at the front of the
    // file.
    std::size_t pos = 2;
    // The loop stops when fewer than four bytes remain for a marker and its length, or when the
    // next byte is not 0xFF.
    while (pos + 4 <= file.size() && file[pos] == 0xFF) {
        // The length is big-endian, and it counts its own two bytes but not the marker's two
        // bytes.
        const std::size_t length = (std::size_t{file[pos + 2]} << 8) | file[pos + 3];
        out.push_back({file[pos + 1], pos, length});
        // Entropy-coded data follows the scan header and is not made of segments, so the walk ends
        // here.
        if (file[pos + 1] == 0xDA)
            break;
        // The next marker lies 2 + length bytes on. For example, a segment at offset 2 with length
        // 16 is followed by one at offset 20.
        pos += 2 + length;
    }
    return out;
}

std::size_t scanDataStart(const Bytes& file)
{
    for (const Segment& s : headerSegments(file))
        if (s.marker == 0xDA)
            return s.at + 2 + s.length;
    // Without a scan header the test fails, and file.size() is returned, so a caller works on an
    // empty range instead of reading past the end.
    ADD_FAILURE() << "no scan header";
    return file.size();
}

// Bytes of the segments with this marker, each without marker and length.
std::vector<Bytes> segmentBodies(const Bytes& file, std::uint8_t marker)
{
    std::vector<Bytes> out;
    for (const Segment& s : headerSegments(file))
        if (s.marker == marker)
            out.emplace_back(file.begin() + static_cast<long>(s.at + 4),
                             file.begin() + static_cast<long>(s.at + 2 + s.length));
    return out;
}

struct Decoded {
    unsigned width = 0;
    unsigned height = 0;
    Bytes rgb;
};

// The libjpeg error manager comes first. This lets the cinfo->err pointer, which points at base,
// be cast back to DecodeErrors in decodeFailed to reach the jump buffer.
struct DecodeErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

extern "C" void decodeFailed(j_common_ptr cinfo)
{
    // Any fatal libjpeg error jumps back to the setjmp in decodeInto instead of libjpeg's default
    // exit.
    std::longjmp(reinterpret_cast<DecodeErrors*>(cinfo->err)->jump, 1);
}

// libjpeg decode into rgb (already sized by the caller after the header is read); false on any error.
bool decodeInto(const Bytes& file, unsigned* width, unsigned* height, Bytes* rgb)
{
    jpeg_decompress_struct cinfo;
    DecodeErrors errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = decodeFailed;
    // Count warnings (corrupt data that the decoder papered over) without printing them.
    errors.base.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)
            ++c->err->num_warnings;
    };
    // setjmp returns nonzero when decodeFailed jumps here. The decoder is then destroyed, and the
    // decode counts as failed.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The decoder reads straight from the vector's memory, which stays alive for the whole call.
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Asking for RGB output gives three bytes per pixel, which matches how rgb is sized below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    // The output size is known only after jpeg_start_decompress. For example, 640 by 480 needs
    // 921600 bytes.
    rgb->resize(std::size_t{*width} * *height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each scanline goes to its own row of width × 3 bytes, at the offset given by the current
        // output line.
        JSAMPROW row = rgb->data() + std::size_t{cinfo.output_scanline} * *width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // A decoder that had to invent data (corrupt or truncated stream) reports warnings; treat as failure.
    const bool clean = errors.base.num_warnings == 0;
    // The warning count is taken before finishing, so anything reported up to the last scanline
    // already counts against the decode.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

std::optional<Decoded> decode(const Bytes& file)
{
    Decoded d;
    // The result is nullopt both on a fatal error and on a decode that produced any warning.
    if (!decodeInto(file, &d.width, &d.height, &d.rgb))
        return std::nullopt;
    return d;
}

double meanAbsDiff(const Bytes& a, const Bytes& b)
{
    // Mismatched sizes or empty input return 1e9, which is far above the thresholds of 10 and 8
    // used here, so the comparison fails.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int{a[i]} - int{b[i]});
    // As an example, two 3-byte inputs differing by 3, 0 and 0 give 1.0.
    return sum / static_cast<double>(a.size());
}

// What a client does with a reply: it receives the file at an offset two bytes short of the end of its
// header, writes its header in front (the header's last two bytes replace the first two received), and
// cuts the trailer off. Here the header is the full file's own, up to the end of its scan header.
Bytes completeReply(const Bytes& fullFile, const Bytes& reply, std::size_t trailerLength)
{
    const std::size_t headerLength = scanDataStart(fullFile);
    // Take a header ending at offset 600. The reply is placed from offset 598, and the header copy
    // covers offsets 0 to 599, so it overwrites the reply's first two bytes.
    const std::size_t dataOffset = headerLength - 2;
    // The 0xEE filler is always overwritten entirely, because the header copy is two bytes longer
    // than the filler.
    Bytes stream(dataOffset, 0xEE);
    stream.insert(stream.end(), reply.begin(), reply.end());
    // The full file's header goes in front. Its last two bytes land where the reply's first two
    // were, which the reply layout test shows to be the same bytes, 0x3F 0x00.
    std::copy_n(fullFile.begin(), headerLength, stream.begin());
    // The trailer is cut off, but the zero padding before it stays after the end marker.
    // trailerLength must not exceed the stream's size.
    stream.resize(stream.size() - trailerLength);
    return stream;
}

Bytes tail(const Bytes& b, std::size_t n)
{
    // n must not be larger than b.size().
    return Bytes(b.end() - static_cast<long>(n), b.end());
}

// --- reply layout -----------------------------------------------------------------------------------

struct LayoutCase {
    // This name is shown in the scoped trace.
    const char* name;
    camsim::ImageKind kind;
    bool multiSensor;
    // This flag only matters for H.264 cases, because JPEG replies ignore it.
    bool iframe;
};

TEST(ImageReply, TrailerArrivesAloneInTheShortLastBlock)
{
    const LayoutCase cases[] = {
        {"jpeg single", camsim::ImageKind::Jpeg, false, false},
        {"jpeg multi", camsim::ImageKind::Jpeg, true, false},
        {"h264 single I", camsim::ImageKind::H264, false, true},
        {"h264 multi P", camsim::ImageKind::H264, true, false},
    };
    for (const LayoutCase& c : cases) {
        // These are the default block size, 512, and the two larger ones used by the network
        // tests.
        for (const std::size_t blockSize : {512u, 1450u, 2904u}) {
            SCOPED_TRACE(std::string(c.name) + " block " + std::to_string(blockSize));
            camsim::ImageParams p;
            p.multiSensor = c.multiSensor;
            p.windowWidth = 320;
            p.windowHeight = 240;
            const Bytes reply = c.kind == camsim::ImageKind::Jpeg
                                    ? camsim::makeJpegReply(p, blockSize)
                                    : camsim::makeH264Reply(p, blockSize, 4, c.iframe);
            const std::size_t length = camsim::trailerLength(p, blockSize);
            // The trailer length does not depend on the block size while the block is larger than
            // the trailer, which holds for all three sizes here.
            ASSERT_EQ(length, c.multiSensor ? 219u : 236u);
            // The reply's length modulo the block size equals the trailer, so the last block is
            // short and holds exactly the trailer. A short block is how a TFTP client knows the
            // transfer has ended.
            ASSERT_EQ(reply.size() % blockSize, length);
            ASSERT_GE(reply.size(), blockSize + length) << "at least one full data block";
            EXPECT_EQ(tail(reply, length), camsim::makeTrailer(p, c.kind, c.iframe, blockSize));

            // Data, then zeros up to the trailer; the data itself ends in a nonzero byte.
            const auto dataEnd = reply.size() - length;
            std::size_t end = dataEnd;
            // This walks back over the zero padding to find the last nonzero data byte.
            while (end > 0 && reply[end - 1] == 0)
                --end;
            ASSERT_LT(dataEnd - end, blockSize) << "padding is less than one block";
            if (c.kind == camsim::ImageKind::Jpeg) {
                // The JPEG reply starts with the last two bytes of the scan header, 0x3F 0x00, and
                // its data ends in the FF D9 end marker.
                EXPECT_EQ(reply[0], 0x3F);
                EXPECT_EQ(reply[1], 0x00);
                EXPECT_EQ(reply[end - 2], 0xFF);
                EXPECT_EQ(reply[end - 1], 0xD9);
            } else {
                // The H.264 body is exactly h264IFrameBytes or h264PFrameBytes long, with padding
                // after it.
                EXPECT_EQ(end, c.iframe ? p.h264IFrameBytes : p.h264PFrameBytes);
                EXPECT_TRUE(std::find(reply.begin(), reply.begin() + static_cast<long>(end), 0) ==
                            reply.begin() + static_cast<long>(end))
                    << "an opaque body holds no zero byte, so no start code";
            }
        }
    }
}

TEST(ImageReply, SingleSensorTrailerFieldsSitAtTheirOffsets)
{
    camsim::ImageParams p;
    p.mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    p.windowLeft = 16;
    p.windowTop = 8;
    p.windowWidth = 640;
    p.windowHeight = 480;
    p.quality = 7;
    p.trailerFlags = 0x01;
    p.crop = {1, 2, 3, 4};
    // These are the last 236 bytes of a single-sensor reply, which is its whole trailer.
    const Bytes t = tail(camsim::makeH264Reply(p, 1450, 0, true), 236);
    // trailerFlags 0x01 appears unchanged in byte 0.
    EXPECT_EQ(t[0], 0x01);
    EXPECT_EQ(Bytes(t.begin() + 1, t.begin() + 6), Bytes(5, 0));
    EXPECT_EQ(Bytes(t.begin() + 6, t.begin() + 12), (Bytes{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    // Without the extended option, the first 64 bytes of motion fill bytes 16 to 79.
    EXPECT_EQ(Bytes(t.begin() + 16, t.begin() + 80), Bytes(p.motion.begin(), p.motion.begin() + 64));
    EXPECT_EQ(t[80], 0x04) << "full-size bit";
    EXPECT_EQ(t[81], 7);
    EXPECT_EQ(Bytes(t.begin() + 82, t.begin() + 90), (Bytes{0x00, 0x10, 0x00, 0x08, 0x02, 0x90, 0x01, 0xE8}));
    EXPECT_EQ(t[92], 1) << "I-frame flag";
    EXPECT_EQ(Bytes(t.begin() + 104, t.begin() + 232), Bytes(128, 0)) << "only the standard matrix is sent";
    // The crop values fill the final four bytes, 232 to 235.
    EXPECT_EQ(Bytes(t.begin() + 232, t.end()), (Bytes{1, 2, 3, 4}));

    p.motionExtended = true;
    // With motionExtended set, the whole 128-byte motion array moves to bytes 104 to 231, and
    // bytes 16 to 79 become zero.
    const Bytes ext = camsim::makeTrailer(p, camsim::ImageKind::Jpeg, false, 1450);
    EXPECT_EQ(Bytes(ext.begin() + 104, ext.begin() + 232), Bytes(p.motion.begin(), p.motion.end()));
    EXPECT_EQ(Bytes(ext.begin() + 16, ext.begin() + 80), Bytes(64, 0));
    EXPECT_EQ(ext[92], 0) << "a JPEG trailer carries no I-frame flag";
}

TEST(ImageReply, MultiSensorTrailerFieldsSitAtTheirOffsets)
{
    camsim::ImageParams p;
    p.multiSensor = true;
    p.sensorIndex = 2;
    p.zoom = true;
    p.quality = 12;
    p.windowLeft = 0x0102;
    p.windowTop = 0;
    p.windowWidth = 1024;
    p.windowHeight = 768;
    const Bytes t = camsim::makeTrailer(p, camsim::ImageKind::H264, true, 512);
    ASSERT_EQ(t.size(), 219u);
    // Sensor 2 with the zoom bit 3 gives 2 | 1 << 3 = 0x0A.
    EXPECT_EQ(t[12], 0x0A) << "sensor 2, zoom bit 3";
    EXPECT_EQ(t[13], 12);
    // windowLeft 0x0102 is written big-endian, as the bytes 01 02.
    EXPECT_EQ(Bytes(t.begin() + 14, t.begin() + 22), (Bytes{0x01, 0x02, 0x00, 0x00, 0x05, 0x02, 0x03, 0x00}));
    EXPECT_EQ(Bytes(t.begin() + 24, t.begin() + 88), Bytes(p.motion.begin(), p.motion.begin() + 64));
    EXPECT_EQ(t[88], 1);
    p.motionExtended = true;
    const Bytes ext = camsim::makeTrailer(p, camsim::ImageKind::H264, false, 512);
    EXPECT_EQ(ext[88], 0);
    // The extended motion runs from byte 91 to the trailer's end, 219 − 91 = 128 bytes, which is
    // the whole array.
    EXPECT_EQ(Bytes(ext.begin() + 91, ext.end()), Bytes(p.motion.begin(), p.motion.end()));
}

TEST(ImageReply, TrailerLengthKnobAndBlockLimit)
{
    camsim::ImageParams p;
    p.windowWidth = 64;
    p.windowHeight = 32;
    // A set trailerLength replaces the natural length. Here 40 cuts the trailer, 0 leaves an empty
    // last block, and 300 pads it with zeros.
    p.trailerLength = 40; // too short for an H.264 trailer (93)
    const Bytes shortReply = camsim::makeH264Reply(p, 512, 0, true);
    EXPECT_EQ(shortReply.size() % 512, 40u);
    // The cut removes the end, so byte 6 still holds mac[0], as it does in the full trailer.
    EXPECT_EQ(tail(shortReply, 40)[6], p.mac[0]) << "cut, not shifted";

    p.trailerLength = 0; // the reply ends with an empty block
    EXPECT_EQ(camsim::makeJpegReply(p, 512).size() % 512, 0u);

    p.trailerLength = 300; // zero-extended beyond the natural length
    const Bytes longTrailer = camsim::makeTrailer(p, camsim::ImageKind::Jpeg, false, 512);
    ASSERT_EQ(longTrailer.size(), 300u);
    EXPECT_EQ(Bytes(longTrailer.begin() + 236, longTrailer.end()), Bytes(64, 0));

    // A block too small for the trailer still gets a short last block: the trailer is cut to fit.
    p.trailerLength.reset();
    // A 128-byte block cannot hold the 236-byte trailer, so the trailer is cut to 127 bytes, one
    // less than the block, and the last block stays short.
    EXPECT_EQ(camsim::trailerLength(p, 128), 127u);
    EXPECT_EQ(camsim::makeJpegReply(p, 128).size() % 128, 127u);
    EXPECT_EQ(camsim::trailerLength(p, 0), 236u) << "block size 0 counts as 512";
}

TEST(ImageReply, H264IFrameFlagFollowsRequestOrOverride)
{
    camsim::ImageParams p;
    const struct {
        int overrideFlag;
        bool requested;
        bool sent;
    } cases[] = {{-1, true, true}, {-1, false, false}, {0, true, false}, {1, false, true}};
    for (const auto& c : cases) {
        p.iframeOverride = c.overrideFlag;
        const Bytes reply = camsim::makeH264Reply(p, 1450, 9, c.requested);
        EXPECT_EQ(tail(reply, 236)[92], c.sent ? 1 : 0) << c.overrideFlag << " " << c.requested;
        // Subtracting the short last block leaves the full blocks, which must hold at least the
        // chosen frame's body.
        EXPECT_GE(reply.size() - reply.size() % 1450, c.sent ? p.h264IFrameBytes : p.h264PFrameBytes);
    }
    p.iframeOverride = -1;
    p.h264ZeroStart = true;
    // With h264ZeroStart, the body begins with the four-byte 00 00 00 01 start code, so the byte
    // after it is checked for each frame kind.
    EXPECT_EQ(camsim::makeH264Reply(p, 1450, 0, true).at(4), 0x65);
    const Bytes pFrame = camsim::makeH264Reply(p, 1450, 0, false);
    EXPECT_EQ(Bytes(pFrame.begin(), pFrame.begin() + 5), (Bytes{0, 0, 0, 1, 0x41}));
    EXPECT_NE(camsim::makeH264Reply(p, 1450, 1, false), pFrame)
        << "the body changes with the sequence number";
}

// --- JPEG data --------------------------------------------------------------------------------------

TEST(ImageReplyJpeg, ReplyCarriesTheFullFilesScanHeaderEndAndEntropyData)
{
    camsim::ImageParams p;
    p.windowWidth = 400; // not a multiple of the 16 by 8 MCU
    p.windowHeight = 300;
    const Bytes file = camsim::makeJpegFile(p);
    const Bytes reply = camsim::makeJpegReply(p, 1450);
    const std::size_t start = scanDataStart(file);
    // The reply starts two bytes before the scan data, and the rest of the full file, through its
    // FF D9, must be its prefix.
    const Bytes data(file.begin() + static_cast<long>(start - 2), file.end());
    ASSERT_GE(reply.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), reply.begin()));
    EXPECT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0xFF, 0xD9}));
    // Restart markers every 16 MCUs: 25 x 38 MCUs give 59 of them.
    std::size_t restarts = 0;
    // This counts the restart markers FF D0 to FF D7 in the entropy data. A stuffed FF 00 does not
    // match.
    for (std::size_t i = start; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7)
            ++restarts;
    // A width of 400 over 16 gives 25 MCU columns, and 300 over 8 rounds up to 38 rows, for 950
    // MCUs. Markers fall between intervals of 16, so there are (950 − 1) / 16 = 59 of them.
    EXPECT_EQ(restarts, (25u * 38u - 1) / 16);
}

TEST(ImageReplyJpeg, FrameScanAndHuffmanTablesMatchTheClientsHeaderLayout)
{
    camsim::ImageParams p;
    p.windowWidth = 2592;
    p.windowHeight = 1944;
    p.windowFlags = 0x04;
    const Bytes file = camsim::makeJpegFile(p);
    const auto sof = segmentBodies(file, 0xC0);
    ASSERT_EQ(sof.size(), 1u);
    // The frame header body is compared whole, byte for byte.
    EXPECT_EQ(sof[0], (Bytes{0x08, 0x07, 0x98, 0x0A, 0x20, 0x03, 0x01, 0x21, 0x00, 0x02, 0x11, 0x01, 0x03,
                             0x11, 0x01}));
    const auto sos = segmentBodies(file, 0xDA);
    ASSERT_EQ(sos.size(), 1u);
    EXPECT_EQ(sos[0], (Bytes{0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00}));
    const auto dri = segmentBodies(file, 0xDD);
    ASSERT_EQ(dri.size(), 1u);
    // A restart interval of 0x0010 means 16 MCUs, which is what the restart count in the previous
    // test relies on.
    EXPECT_EQ(dri[0], (Bytes{0x00, 0x10}));

    // The typical Huffman tables: class/id byte and the 16 code-length counts of each.
    std::vector<Bytes> counts;
    // A Huffman-table segment may hold several tables back to back, so each body is walked in
    // turn.
    for (const Bytes& body : segmentBodies(file, 0xC4)) {
        std::size_t pos = 0;
        while (pos + 17 <= body.size()) {
            counts.emplace_back(body.begin() + static_cast<long>(pos),
                                body.begin() + static_cast<long>(pos + 17));
            std::size_t values = 0;
            for (std::size_t i = 1; i <= 16; ++i)
                values += body[pos + i];
            // Each table is one class/id byte, 16 counts, and then as many code values as the
            // counts add up to. The next table starts 17 + values bytes on.
            pos += 17 + values;
        }
    }
    const std::vector<Bytes> expected = {
        {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D},
        {0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
        {0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    };
    for (const Bytes& e : expected)
        EXPECT_NE(std::find(counts.begin(), counts.end(), e), counts.end()) << "table " << int{e[0]};
    // Exactly four tables in all means no extra table can pass unnoticed among the expected ones.
    EXPECT_EQ(counts.size(), 4u);
}

// This is the JPEG zigzag order. Entry k gives the natural row-major position of the k-th
// coefficient stored in a quantisation table.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The file's DQT tables, back in natural order, indexed by table id.
std::vector<camsim::QuantTable> fileQuantTables(const Bytes& file)
{
    // Index 0 receives table id 0 and index 1 receives id 1, which the tests then use as luminance
    // and chrominance.
    std::vector<camsim::QuantTable> tables(2);
    for (const Bytes& body : segmentBodies(file, 0xDB)) {
        // An 8-bit table takes 65 bytes: one precision/id byte and 64 values. A segment may hold
        // several tables.
        for (std::size_t pos = 0; pos + 65 <= body.size(); pos += 65) {
            // A byte below 2 means precision 0, which is 8-bit values, and an id of 0 or 1.
            EXPECT_LT(body[pos], 2) << "8-bit precision, table 0 or 1";
            for (int k = 0; k < 64; ++k)
                tables.at(body[pos] & 1)[static_cast<std::size_t>(kZigzag[k])] =
                    body[pos + 1 + static_cast<std::size_t>(k)];
        }
    }
    return tables;
}

TEST(ImageReplyJpeg, QuantisationFollowsFirmwareScaleTableAndQualityIndex)
{
    // The expected luminance table at scale 1.0, in natural order.
    constexpr camsim::QuantTable kLumBase{8,  4,  4,  8,  12, 20, 24, 30, 6,  6,  6,  8,  12, 28, 30, 26,
                                          6,  6,  8,  12, 20, 28, 34, 28, 6,  8,  10, 14, 24, 42, 40, 30,
                                          8,  10, 18, 28, 34, 54, 50, 38, 12, 16, 26, 32, 40, 52, 56, 46,
                                          24, 32, 38, 42, 50, 60, 60, 50, 36, 46, 46, 48, 56, 50, 50, 52};
    struct Case {
        std::uint32_t firmware;
        int quality;
        int lumAt1;    // natural position 1 (base 4)
        int lumAt5;    // natural position 5 (base 20)
        int lumAt53;   // natural position 53 (base 60)
        int chromAt63; // base 52
    };
    // Each expected value is the base value times the scale, rounded. At 0.825, 4 becomes 3.3 and
    // then 3, while 52 becomes 42.9 and then 43. At 3.25, 60 becomes 195.
    const Case cases[] = {
        {40000, 3, 4, 20, 60, 52},    // scale 1.0: the base tables
        {41228, 1, 6, 30, 90, 78},    // scale 1.5 (narrow table up to 41228)
        {40000, 5, 2, 10, 30, 26},    // scale 0.5
        {41229, 20, 3, 17, 50, 43},   // 0.825 as a float: 20 -> 17 and 60 -> 50
        {41229, 1, 13, 65, 195, 169}, // scale 3.25: 195 is the largest value
        {65200, 25, 1, 5, 15, 13},    // scale 0.25
        {65200, 40, 1, 5, 15, 13},    // beyond the table: nearest index 25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("firmware " + std::to_string(c.firmware) + " quality " + std::to_string(c.quality));
        camsim::ImageParams p;
        p.firmwareVersion = c.firmware;
        p.quality = c.quality;
        p.windowWidth = 48;
        p.windowHeight = 16;
        const auto tables = fileQuantTables(camsim::makeJpegFile(p));
        EXPECT_EQ(tables[0][1], c.lumAt1);
        EXPECT_EQ(tables[0][5], c.lumAt5);
        EXPECT_EQ(tables[0][53], c.lumAt53);
        EXPECT_EQ(tables[1][63], c.chromAt63);
        // The tables in the file must also equal what quantTables returns for the same firmware
        // and quality.
        const auto [lum, chrom] = camsim::quantTables(c.firmware, c.quality);
        EXPECT_EQ(tables[0], lum);
        EXPECT_EQ(tables[1], chrom);
        // Only the first case meets this condition, and its table must be the base table itself.
        if (c.firmware < 41229 && c.quality == 3) {
            EXPECT_EQ(tables[0], kLumBase);
        }
    }
}

TEST(ImageReplyJpeg, FullFileDecodesToThePictureSize)
{
    const struct {
        bool multiSensor;
        std::uint8_t windowFlags;
        unsigned width, height;
    } cases[] = {{false, 0x04, 640, 480}, {false, 0x00, 320, 240}, {true, 0x00, 640, 480}};
    for (const auto& c : cases) {
        camsim::ImageParams p;
        p.multiSensor = c.multiSensor;
        p.windowFlags = c.windowFlags;
        const auto decoded = decode(camsim::makeJpegFile(p));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        // JPEG is lossy, so the decoded pixels are compared with makeTestPicture by mean
        // difference, not for equality.
        EXPECT_LT(meanAbsDiff(decoded->rgb, camsim::makeTestPicture(c.width, c.height)), 10.0)
            << "the decode shows the test picture (a picture shifted by one checker square differs by 50)";
    }
    // Windows from unset or wrapped registers stay encodable.
    camsim::ImageParams p;
    p.windowWidth = 0;
    p.windowHeight = 65000;
    // An unset width of 0 gives 1, and the wrapped height of 65000 gives 10000, so the encoder
    // never gets a zero or huge dimension.
    EXPECT_EQ(camsim::pictureSize(p), (std::pair<unsigned, unsigned>{1, 10000}));
}

TEST(ImageReplyJpeg, HeaderPlusReplyDecodesLikeTheFullFile)
{
    camsim::ImageParams p;
    p.windowWidth = 360;
    p.windowHeight = 200;
    p.quality = 3;
    // The block size changes only the padding and the trailer. completeReply removes the trailer,
    // and the zero padding after FF D9 remains in the stream.
    for (const std::size_t blockSize : {512u, 2904u}) {
        const Bytes file = camsim::makeJpegFile(p);
        const Bytes completed =
            completeReply(file, camsim::makeJpegReply(p, blockSize), camsim::trailerLength(p, blockSize));
        const auto mine = decode(completed);
        const auto theirs = decode(file);
        ASSERT_TRUE(mine && theirs);
        EXPECT_EQ(mine->width, 360u);
        EXPECT_EQ(mine->height, 200u);
        // The pixels must match exactly, which shows the completed reply carries the same entropy
        // data as the full file.
        EXPECT_EQ(mine->rgb, theirs->rgb);
    }

    // A reply whose first two bytes were lost (or sent twice) does not pass as the same picture.
    const Bytes file = camsim::makeJpegFile(p);
    Bytes shifted = camsim::makeJpegReply(p, 512);
    // Dropping two bytes moves the header copy in completeReply two bytes into the data,
    // overwriting the first real entropy bytes.
    shifted.erase(shifted.begin(), shifted.begin() + 2);
    const auto bad = decode(completeReply(file, shifted, camsim::trailerLength(p, 512)));
    // The shifted stream must either fail to decode, warnings included, or decode to different
    // pixels.
    EXPECT_TRUE(!bad || bad->rgb != decode(file)->rgb);
}

// ffmpeg's decoder shares no code with libjpeg: it must read the completed reply too.
TEST(ImageReplyJpeg, FfmpegDecodesTheCompletedReply)
{
    // The command -v check exits nonzero when ffmpeg is not on the PATH, and the test is then
    // skipped.
    if (tamvik::test::runShell("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg not installed";
    camsim::ImageParams p;
    p.windowWidth = 256;
    p.windowHeight = 128;
    const Bytes file = camsim::makeJpegFile(p);
    const Bytes completed =
        completeReply(file, camsim::makeJpegReply(p, 1450), camsim::trailerLength(p, 1450));
    const tamvik::test::TempFolder folder("camsim-image");
    const auto path = folder.write("reply.jpg", completed);
    // The rawvideo and rgb24 options write packed RGB to stdout, the same layout as decode's rgb.
    // Error messages are discarded.
    const std::string raw = tamvik::test::captureShell("ffmpeg -nostdin -v error -i '" + path.string() +
                                                       "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    // 256 × 128 × 3 = 98304 bytes.
    ASSERT_EQ(raw.size(), 256u * 128u * 3u);
    const auto reference = decode(file);
    ASSERT_TRUE(reference);
    // The two decoders upsample chrominance differently; a misread stream would differ by far more.
    EXPECT_LT(meanAbsDiff(Bytes(raw.begin(), raw.end()), reference->rgb), 8.0);
}

} // namespace
