// The image path without a camera: requests, trailer parsing and the completed JPEG and H.264 layouts,
// with each reply placed into the stream as the TFTP read would leave it.
#include "EVKException.h"
#include "GMemoryStream.h"
#include "H264ParameterSets.h"
#include "JpegHeader.h"
#include "KestroClient.h"

#include "Clock.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using tamvik::test::Bytes;

// Block size used to split a reply into whole blocks and a short last block. A reply of 2 * 1450 +
// 236 = 3136 bytes gives three blocks, and the last one holds 236 bytes.
constexpr std::uint32_t kBlock = 1450; // the pool clients' block size

// A client whose camera record, caches and reply are set by the test; no register traffic.
class ImageClient : public KestroClient {
public:
    // mdExtMode starts at 0, so the motion matrix uses the base layout unless a test calls
    // setExtMode.
    ImageClient() : KestroClient(7) { mdExtMode = 0; }

    // Stands in for identification. The Camera record is reset first, so fields from the previous
    // model in a test loop do not carry over. The line flags come from the model code. The JPEG
    // quality conformity is chosen for the firmware, so that requests and trailers are checked
    // against that firmware's table.
    void setCamera(std::uint32_t model, std::uint32_t firmware)
    {
        camera = Camera{};
        camera.modelCode = model;
        camera.firmwareVersion = firmware;
        camera.multiSensor = IsMultiSensorModel(model) ? 1 : 0;
        camera.compactLine = IsCompactModel(model) ? 1 : 0;
        camera.baseLine = IsBaseLineModel(model) ? 1 : 0;
        camera.reg118 = 0xFFFF;
        JpegQuality().SelectConformity(firmware);
    }
    // Fills the values identification would have cached. A quality of 0 means no quality was
    // cached. A resolution of 1 halves the requested window, and 2 is refused by
    // BuildImageRequest.
    void setRequestCaches(std::int32_t w, std::int32_t h, std::int32_t q, std::int32_t res = 0)
    {
        requestWidth = w;
        requestHeight = h;
        quality = q;
        resolution = res;
    }
    void setExtMode(std::int32_t m) { mdExtMode = m; }

    // What ImageDefault does, with the transfer replaced by writing the reply at the data offset and
    // recording its short last block the way the transfer hooks do. The reply is the data in whole
    // blocks and a trailer, of which only `received` bytes arrive (all of it by default).
    void simulate(std::uint8_t type, const Bytes& reply, std::int32_t* iframe = nullptr,
                  std::size_t received = SIZE_MAX)
    {
        // Building the request positions the stream at the data offset (1103 for JPEG, 30 for
        // H.264, as RequestTexts checks), so the Write below lands where the transfer would have
        // put the reply.
        BuildImageRequest(type, 0, iframe != nullptr ? *iframe : 0);
        imageStream->Write(reply.data(), static_cast<std::uint32_t>(reply.size()));
        // Counts one more block than the whole blocks. A trailer-only reply of 236 bytes is block
        // 1 with 236 bytes. A reply that is an exact multiple of kBlock ends in an empty last
        // block.
        const auto blocks = static_cast<std::uint32_t>(reply.size() / kBlock) + 1;
        // `received` clamps the short block to simulate a trailer cut short. With the default
        // SIZE_MAX the whole remainder arrives.
        const auto length = static_cast<std::uint32_t>(std::min(reply.size() % kBlock, received));
        // Bytes beyond what arrived stay in the buffer, so that reading them would show.
        imageStream->SetSize(static_cast<std::uint32_t>(dataOffset) + (blocks - 1) * kBlock + length);
        // Records the block count and the last block's length, which FinishImage uses to locate
        // the trailer.
        packet->Set(blocks, length);
        FinishImage(type, iframe);
    }
    // A short block recorded further on than the data that arrived.
    void simulateLostBlocks(const Bytes& reply)
    {
        // Writes the reply but records two blocks more than were written, with a 100-byte last
        // block. The recorded trailer position therefore lies past the data, and the test expects
        // FinishImage to refuse it.
        BuildImageRequest(0, 0, 0);
        imageStream->Write(reply.data(), static_cast<std::uint32_t>(reply.size()));
        packet->Set(static_cast<std::uint32_t>(reply.size() / kBlock) + 3, 100);
        FinishImage(0, nullptr);
    }
    void setSensorIndex(std::int32_t s) { sensorIndex = s; }
    void setSensorSize(long w, long h)
    {
        sensorW = w;
        sensorH = h;
    }
    // Sensor size comes from the test instead of the camera. The default of 4000 x 4000 is larger
    // than every per-model default the geometry test expects, so those defaults come out
    // unclipped.
    long SensorWidth() override { return sensorW; }
    long SensorHeight() override { return sensorH; }
    long sensorW = 4000;
    long sensorH = 4000;

    // Counts the calls instead of talking to a camera. The tests expect one call when bit 0 of the
    // trailer's first byte is set.
    void Reidentify() override { ++reidentified; }

    int reidentified = 0;
    using KestroClient::BuildImageRequest;
    std::int32_t sensor() const { return sensorIndex; }
    std::int32_t zoom() const { return zoomed; }
    const std::uint8_t* motion() const { return mdBuffer; }
    std::int32_t offset() const { return dataOffset; }
};

// Trailer bytes of a given length with the fields at their offsets.
struct Trailer {
    Bytes bytes;
    // Zero-filled, so any field a test does not write reads as 0. Offsets passed to at and window
    // must lie inside this length.
    explicit Trailer(std::size_t length) : bytes(length, 0) {}
    Trailer& at(std::size_t offset, std::initializer_list<std::uint8_t> values)
    {
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
    // Writes x0, y0, x1, y1 as four big-endian 16-bit values, 8 bytes in all. For example, 1280 is
    // stored as 0x05 0x00.
    Trailer& window(std::size_t offset, int x0, int y0, int x1, int y1)
    {
        return at(offset, {std::uint8_t(x0 >> 8), std::uint8_t(x0), std::uint8_t(y0 >> 8), std::uint8_t(y0),
                           std::uint8_t(x1 >> 8), std::uint8_t(x1), std::uint8_t(y1 >> 8), std::uint8_t(y1)});
    }
};

// The bytes every test writes at trailer offset 6 and expects back from TrailerMac.
const Bytes kMac{0x02, 0x4B, 0x56, 0x10, 0x20, 0x30};

// Data of n full blocks (first two bytes are the ones the header overwrites), then the trailer.
Bytes jpegReply(std::size_t blocks, const Bytes& trailer, std::uint8_t seed = 1)
{
    // The data follows seed + 7 * i, so each byte depends on its position and a copy taken from
    // the wrong offset does not match.
    Bytes data(blocks * kBlock);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    data.insert(data.end(), trailer.begin(), trailer.end());
    return data;
}

std::uint16_t sof0Height(const std::uint8_t* header)
{
    // The frame size in the assembled header is big-endian: the height is at bytes 657 and 658,
    // the width at 659 and 660.
    return static_cast<std::uint16_t>(header[657] << 8 | header[658]);
}
std::uint16_t sof0Width(const std::uint8_t* header)
{
    return static_cast<std::uint16_t>(header[659] << 8 | header[660]);
}

std::uint32_t word(const Bytes& b, std::size_t k)
{
    // Little-endian 32-bit word k of the buffer.
    return static_cast<std::uint32_t>(b[4 * k] | b[4 * k + 1] << 8 | b[4 * k + 2] << 16) |
           static_cast<std::uint32_t>(b[4 * k + 3]) << 24;
}
std::uint32_t storedChecksum(const Bytes& b)
{
    // Word 104, at byte 416, holds the checksum. It is excluded from the sum in expectedChecksum.
    return word(b, 104);
}
// Words 0-103, 128-255 and every 256th word from 256 on, below the size / 4.
std::uint32_t expectedChecksum(const Bytes& b)
{
    // For a 1103 + 3 * 1450 = 5453-byte result there are 1363 whole words. The sum covers words
    // 0-103, 128-255, and 256, 512, 768, 1024 and 1280.
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < b.size() / 4; ++k)
        if (k < 104 || (k >= 128 && k < 256) || (k >= 256 && k % 256 == 0))
            sum += word(b, k);
    return sum;
}

class ImagePath : public testing::Test {
protected:
    // The client writes every request and completed image into the fixture's stream.
    void SetUp() override { client.SetImageStream(&stream); }
    // A fixed local time keeps the header's date stamps reproducible. The checksum test changes it
    // to show that the stamps are summed. It is declared before useClock, so it is constructed
    // first.
    platform::VirtualClock clock{0, platform::LocalTime{2026, 12, 15, 20, 0, 0}};
    platform::ScopedClock useClock{clock};
    // A copy of the stream's bytes up to its current size, which after FinishImage is the
    // completed image.
    Bytes result() { return Bytes(stream.GetMemory(), stream.GetMemory() + stream.GetSize()); }

    GMemoryStream stream;
    ImageClient client;
};

TEST_F(ImagePath, RequestTexts)
{
    client.setCamera(cmSXGA_H264, 65200);
    client.setRequestCaches(1280, 1024, 10);
    // The JPEG request leaves the header space in front of the data, so the stream position equals
    // the offset.
    client.BuildImageRequest(0, 0, 0);
    EXPECT_EQ(client.ImageRequest(), "image?");
    EXPECT_EQ(client.offset(), 1103);
    EXPECT_EQ(stream.GetPosition(), 1103u);
    client.BuildImageRequest(1, 0, 1);
    EXPECT_EQ(client.ImageRequest(), "h264?ssn=1;iframe=1;");
    EXPECT_EQ(client.offset(), 30);
    // The ssn value is the second argument plus one: 41 is sent as 42.
    client.BuildImageRequest(1, 41, 0);
    EXPECT_EQ(client.ImageRequest(), "h264?ssn=42;iframe=0;");
}

TEST_F(ImagePath, RefusedBeforeAnythingIsSent)
{
    struct Case {
        std::uint32_t model;
        std::uint8_t type;
        const char* message;
    };
    // Each of these is refused with an exception before BuildImageRequest or any transfer runs.
    const Case cases[] = {
        {cmQXGA_COMPACT, 0, "[SDK] ImageDefault() is not supported by the compact-line model"},
        {cmSXGA, 1, "this camera model do not support H.264"},
        {cmMULTI, 1, "this camera model do not support H.264"},
    };
    for (const auto& c : cases) {
        client.setCamera(c.model, 65200);
        try {
            client.ImageDefault(c.type, 0, nullptr);
            ADD_FAILURE() << c.model;
        } catch (const EVKException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // After the loop the camera is cmMULTI, which the table above refuses for H.264.
    EXPECT_TRUE(client.IsH264Model() == false);
    client.setCamera(cmHIRES_H264, 65200);
    EXPECT_TRUE(client.IsH264Model());

    // a cached resolution other than full or half: the image information is cleared first
    client.setCamera(cmSXGA, 65200);
    client.setRequestCaches(1280, 1024, 10);
    // A completed reply first fills the MAC, so clearing it later can be seen.
    client.simulate(0, jpegReply(2, Trailer(120).at(6, {1, 2, 3, 4, 5, 6}).bytes));
    ASSERT_EQ(client.TrailerMac()[0], 1);
    client.setRequestCaches(1280, 1024, 10, 2);
    try {
        // The image information is cleared before the resolution is checked. That is why the MAC
        // is zero and the copy length is 0 even though the request throws.
        client.BuildImageRequest(0, 0, 0);
        ADD_FAILURE() << "resolution 2 was taken";
    } catch (const EVKCameraUnknown& e) {
        EXPECT_STREQ(e.what(), "cpRESOLUTION is unknown");
    }
    EXPECT_EQ(Bytes(client.TrailerMac(), client.TrailerMac() + 6), Bytes(6, 0));
    EXPECT_EQ(client.TrailerCopyLength(), 0u);
}

TEST_F(ImagePath, JpegIsHeaderThenDataEndingAtTheTrailer)
{
    // Resolution 1 halves the 1280 x 1024 request to the 640 x 512 the header is expected to
    // carry.
    client.setCamera(cmSXGA, 60000); // below the window firmware: the request's header stays
    client.setRequestCaches(1280, 1024, 10, 1);
    const Bytes trailer = Trailer(100).at(6, {0x02, 0x4B, 0x56, 0x10, 0x20, 0x30}).bytes;
    const Bytes reply = jpegReply(3, trailer);
    client.simulate(0, reply);

    const Bytes out = result();
    // The completed image is the 1103-byte header plus the whole data blocks. The trailer is not
    // part of it.
    ASSERT_EQ(out.size(), 1103u + 3 * kBlock);
    EXPECT_EQ(stream.GetPosition(), 0u);
    // Header for the request window halved (resolution 1), quality 10.
    EXPECT_EQ(sof0Width(out.data()), 640);
    EXPECT_EQ(sof0Height(out.data()), 512);
    // The first two data bytes are overwritten by the header's last bytes, and the data copy
    // resumes at reply byte 2.
    EXPECT_EQ(out[1103], 0x3F);
    EXPECT_EQ(out[1104], 0x00);
    EXPECT_TRUE(std::equal(reply.begin() + 2, reply.begin() + 3 * kBlock, out.begin() + 1105));
    EXPECT_TRUE(std::equal(kMac.begin(), kMac.end(), client.TrailerMac()));
    EXPECT_EQ(client.TrailerCopyLength(), 100u);

    EXPECT_EQ(storedChecksum(out), expectedChecksum(out));

    // A summed data word and the date stamps change it, a data word outside the sum does not.
    const std::uint32_t first = storedChecksum(out);
    Bytes data = reply;
    // Reply byte 4096 - 1103 = 2993 sits at result byte 4096, which is word 1024. It is summed
    // because 1024 is a multiple of 256.
    data[4 * 1024 - 1103] ^= 0x10; // word 1024 of the result
    client.simulate(0, data);
    EXPECT_NE(storedChecksum(result()), first);
    EXPECT_EQ(storedChecksum(result()), expectedChecksum(result()));
    data = reply;
    // Reply byte 1200 - 1103 = 97 sits in word 300, which lies between 256 and 512 and is not a
    // multiple of 256, so it is not summed.
    data[4 * 300 - 1103] ^= 0x10; // word 300: not summed
    client.simulate(0, data);
    EXPECT_EQ(storedChecksum(result()), first);
    // Only the date stamps differ from the first reply, so a changed checksum shows that the
    // stamps lie in summed words.
    clock.setLocalTime(platform::LocalTime{2031, 5, 6, 7, 8, 9});
    client.simulate(0, reply);
    EXPECT_NE(storedChecksum(result()), first);
}

TEST_F(ImagePath, MacEvenFromASingleBlockAndOnlyFromNewerFirmware)
{
    const Bytes trailer = Trailer(236).at(6, {0x02, 0x4B, 0x56, 0x10, 0x20, 0x30}).bytes;
    // Firmware 40820 is the lowest of the two tested here that takes the MAC; 40819 below does
    // not.
    client.setCamera(cmSXGA, 40820);
    client.setRequestCaches(1280, 1024, 10);
    // The whole reply fits in the first, short block, so there is no image data and the stream
    // ends up empty.
    client.simulate(0, trailer); // the reply is its trailer alone
    EXPECT_TRUE(std::equal(kMac.begin(), kMac.end(), client.TrailerMac()));
    EXPECT_EQ(stream.GetSize(), 0u);

    client.setCamera(cmSXGA, 40819);
    client.simulate(0, jpegReply(2, trailer));
    EXPECT_EQ(Bytes(client.TrailerMac(), client.TrailerMac() + 6), Bytes(6, 0));
    EXPECT_EQ(client.TrailerCopyLength(), 0u);
}

TEST_F(ImagePath, SingleSensorWindowFromTheTrailer)
{
    struct Case {
        std::uint32_t model;
        int x0, y0, x1, y1;
        std::uint8_t flags;
        int width, height;
    };
    // The single-sensor trailer has its flags at byte 80 (bit 2 set keeps the window, clear halves
    // it), the quality index at 81 and the window at 82. The QSXGA case expects 2592 - 32 = 2560
    // by 1946 - 2 = 1944.
    const Case cases[] = {
        {cmSXGA, 0, 0, 1280, 1024, 0x04, 1280, 1024},
        {cmSXGA, 0, 0, 1280, 1024, 0x00, 640, 512}, // bit 2 clear: halved
        {cmQXGA, 0, 0, 0, 1536, 0x04, 2048, 1536},  // width 0 on QXGA is 2048
        {cmUXGA, 0, 0, 0, 1200, 0x04, 0, 1200},     // only on QXGA
        {cmQSXGA, 32, 2, 2592, 1946, 0x04, 2560, 1944},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.width));
        client.setCamera(c.model, 65200);
        client.setRequestCaches(800, 600, 10);
        // Every case uses quality index 12, so the quantization byte checked below is the same
        // throughout.
        const Bytes trailer = Trailer(236).at(80, {c.flags, 12}).window(82, c.x0, c.y0, c.x1, c.y1).bytes;
        client.simulate(0, jpegReply(2, trailer));
        EXPECT_EQ(sof0Width(stream.GetMemory()), c.width);
        EXPECT_EQ(sof0Height(stream.GetMemory()), c.height);
        // Quality index 12 of the 25-step table: scale 1.875, luminance base 8 gives 15.
        EXPECT_EQ(stream.GetMemory()[517], 15);
    }
}

// The trailer's window makes the header from firmware 61315 on; before it the header keeps the size the
// picture was requested at.
TEST_F(ImagePath, SingleSensorWindowFromFirmware61315On)
{
    // The window is 1280 x 1024 and the request is 800 x 600, so each firmware shows which of the
    // two the header follows.
    const Bytes trailer = Trailer(236).at(80, {0x04, 12}).window(82, 0, 0, 1280, 1024).bytes;
    const struct {
        std::uint32_t firmware;
        int width, height;
    } cases[] = {{61315, 1280, 1024}, {61314, 800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        client.setCamera(cmSXGA, c.firmware);
        client.setRequestCaches(800, 600, 10);
        client.simulate(0, jpegReply(2, trailer));
        EXPECT_EQ(sof0Width(stream.GetMemory()), c.width);
        EXPECT_EQ(sof0Height(stream.GetMemory()), c.height);
    }
}

TEST_F(ImagePath, MultiSensorTrailerSetsSensorZoomAndHeader)
{
    client.setCamera(cmMULTI, 62410);
    // The multi-sensor layout is 219 bytes, with the sensor byte at 12, the quality index at 13
    // and the window at 14. The test expects byte 0x0A to give sensor 2 and zoom 8.
    const Bytes trailer = Trailer(219).at(12, {0x0A, 3}).window(14, 0, 0, 1600, 1200).bytes;
    client.simulate(0, jpegReply(2, trailer));
    EXPECT_EQ(client.sensor(), 2);
    EXPECT_EQ(client.zoom(), 8);
    EXPECT_EQ(sof0Width(stream.GetMemory()), 1600);
    EXPECT_EQ(sof0Height(stream.GetMemory()), 1200);
    EXPECT_EQ(stream.GetMemory()[517], 24); // index 3, scale 3.0: base 8 gives 24
}

TEST_F(ImagePath, MotionMatrixOffsetsAndSizes)
{
    struct Case {
        std::uint32_t model;
        std::uint32_t firmware;
        std::int32_t ext;
        std::size_t offset; // 0: no matrix
        std::size_t size;
    };
    // The offset is where the motion matrix starts in the trailer and the size is how many bytes
    // are taken. An extended mode switches to a 128-byte matrix at another offset. Cases with
    // offset 0 expect the buffer untouched.
    const Case cases[] = {
        {cmSXGA, 52220, 0, 16, 64},
        {cmSXGA, 52220, 1, 104, 128},
        {cmHIRES_H264, 65200, 0, 16, 64},
        {cmSXGA, 52219, 0, 0, 0},
        {cmGENERIC, 65200, 0, 0, 0},
        {cmMULTI, 62410, 0, 24, 64},
        {cmMULTI_ALT_H264, 62410, 1, 91, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.firmware) + "/" +
                     std::to_string(c.ext));
        client.setCamera(c.model, c.firmware);
        client.setRequestCaches(1280, 1024, 10);
        client.setExtMode(c.ext);
        Trailer t(236);
        // Both windows and the quality are written so that single- and multi-sensor layouts both
        // complete. The matrix pattern written next may overwrite some of these fields.
        t.window(82, 0, 0, 640, 480).window(14, 0, 0, 640, 480).at(80, {4, 10}).at(13, {10});
        for (std::size_t i = 0; i < 128; ++i)
            if (c.offset + i < 236)
                t.bytes[c.offset + i] = static_cast<std::uint8_t>(0x80 + i);
        if (c.offset != 0)
            t.at(12, {0}); // keep the sensor byte of the multi-sensor layout plain
        // Captured before the reply, so the cases without a matrix can show it was left alone.
        Bytes before(client.motion(), client.motion() + 128);
        client.simulate(0, jpegReply(1, t.bytes));
        const Bytes after(client.motion(), client.motion() + 128);
        if (c.offset == 0) {
            EXPECT_EQ(after, before);
            continue;
        }
        for (std::size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(after[i], (c.offset + i < 236 ? 0x80 + i : 0) & 0xFF) << i;
    }
}

// Trailers shorter than the fields: nothing is taken from beyond the bytes that arrived (the stream
// still holds the rest of a full trailer there), fields that do not fit keep their earlier values, the
// motion matrix is zeroed; a multi-sensor picture without its window is not completed.
TEST_F(ImagePath, ShortTrailersAreNeverReadPastTheirEnd)
{
    Trailer full(236);
    // Byte 0 sets the status bit that triggers reidentification, and byte 12 gives sensor 3. Both
    // window layouts and the quality are filled, so each length shows which fields arrived.
    full.at(0, {0x01}).at(6, {0x02, 0x4B, 0x56, 0x10, 0x20, 0x30}).at(12, {0x03}).at(13, {5});
    full.window(14, 0, 0, 320, 240).at(80, {0x04, 5}).window(82, 0, 0, 320, 240);
    // The lengths sit on field boundaries: the MAC ends at 12, the sensor byte at 13, the
    // multi-sensor window at 22, the single-sensor window at 90, and the 128-byte matrix from 16
    // ends at 144.
    for (std::size_t length : {0u, 1u, 6u, 11u, 12u, 13u, 21u, 22u, 81u, 89u, 90u, 143u, 144u}) {
        for (std::uint32_t model : {cmSXGA, cmMULTI}) {
            SCOPED_TRACE(std::to_string(model) + " length " + std::to_string(length));
            client.setCamera(model, 65200);
            client.setRequestCaches(1280, 1024, 10);
            client.setSensorIndex(0);
            client.reidentified = 0;
            const bool multi = model == cmMULTI;
            // A multi-sensor picture needs its window (bytes 14-21) to complete; a single-sensor
            // one falls back to the requested size.
            const bool completes = !multi || length >= 22;
            try {
                client.simulate(0, jpegReply(2, full.bytes), nullptr, length);
                EXPECT_TRUE(completes);
            } catch (const EVKException& e) {
                EXPECT_FALSE(completes);
                EXPECT_STREQ(e.what(), "[SDK] ImageDefault() the image trailer is too short");
            }
            const Bytes mac(client.TrailerMac(), client.TrailerMac() + 6);
            EXPECT_EQ(mac, length >= 12 ? kMac : Bytes(6, 0));
            // Reidentification follows from byte 0 alone, so it happens once a single byte
            // arrives, even when completion is refused.
            EXPECT_EQ(client.reidentified, length >= 1 ? 1 : 0);
            EXPECT_EQ(client.TrailerCopyLength(), length);
            if (multi) {
                EXPECT_EQ(client.sensor(), length >= 13 ? 3 : 0);
            }
            if (completes) {
                const bool windowArrived = multi ? length >= 22 : length >= 90;
                // Without its window the single-sensor header keeps the requested 1280 width.
                EXPECT_EQ(sof0Width(stream.GetMemory()), windowArrived ? 320 : 1280);
            }
            // The 64-byte matrix starts at 24 in the multi-sensor layout and at 16 otherwise. When
            // its end did not arrive, the matrix is cleared rather than read.
            const std::size_t matrixEnd = multi ? 24 + 64 : 16 + 64;
            if (length < matrixEnd) {
                EXPECT_EQ(Bytes(client.motion(), client.motion() + 64), Bytes(64, 0));
            }
        }
    }
}

TEST_F(ImagePath, TrailerRecordedBeyondTheReceivedDataIsRefused)
{
    client.setCamera(cmSXGA, 65200);
    client.setRequestCaches(1280, 1024, 10);
    EXPECT_THROW(client.simulateLostBlocks(jpegReply(2, Trailer(236).bytes)), EVKException);
    // The refusal comes before any trailer field is taken.
    EXPECT_EQ(Bytes(client.TrailerMac(), client.TrailerMac() + 6), Bytes(6, 0));
}

TEST_F(ImagePath, ReidentifiesOnStatusBitZero)
{
    client.setCamera(cmSXGA, 65200);
    client.setRequestCaches(1280, 1024, 10);
    // 0xFE has bit 0 clear, and 0x01 has it set.
    client.simulate(0, jpegReply(1, Trailer(236).at(0, {0xFE}).bytes));
    EXPECT_EQ(client.reidentified, 0);
    client.simulate(0, jpegReply(1, Trailer(236).at(0, {0x01}).bytes));
    EXPECT_EQ(client.reidentified, 1);
}

// --- quality ---------------------------------------------------------------------------------------

TEST_F(ImagePath, RequestWithoutACachedQualityLeavesQualityAndHeaderAlone)
{
    client.setCamera(cmSXGA, 65200);
    client.setRequestCaches(1280, 1024, 0); // identification never filled the quality
    // Quality is offered at this firmware, so this case covers a missing cached value rather than
    // an unavailable parameter.
    ASSERT_TRUE(KestroClient::AvailableTable().Is(cpQUALITY, client.GetCamera()));
    EXPECT_NO_THROW(client.BuildImageRequest(0, 0, 0));
    EXPECT_EQ(client.JpegQuality().GetQuality(imREQUEST), 0);
    EXPECT_EQ(client.JpegQuality().CurrentHeader(), nullptr);
    EXPECT_EQ(client.ImageRequest(), "image?");

    // The trailer's header describes the picture.
    client.simulate(0, jpegReply(2, Trailer(236).at(80, {0x04, 7}).window(82, 0, 0, 640, 480).bytes));
    EXPECT_EQ(sof0Width(stream.GetMemory()), 640);

    // A camera that does not offer the quality parameter: a value left from another camera is ignored.
    client.setCamera(cmSXGA, 50000);
    client.setRequestCaches(1280, 1024, 21);
    // At firmware 50000 the quality parameter is not offered, so the cached 21 is not checked.
    ASSERT_FALSE(KestroClient::AvailableTable().Is(cpQUALITY, client.GetCamera()));
    EXPECT_NO_THROW(client.BuildImageRequest(0, 0, 0));

    // A cached quality outside the table is refused as before.
    client.setCamera(cmSXGA, 65200);
    // 30 lies beyond the 25-step table and is refused.
    client.setRequestCaches(1280, 1024, 30);
    try {
        client.BuildImageRequest(0, 0, 0);
        ADD_FAILURE() << "accepted";
    } catch (const EVKParameterOutOfRange& e) {
        EXPECT_STREQ(e.what(), "Value of quality is not valid");
    }
}

TEST_F(ImagePath, TrailerQualityOutsideTheTable)
{
    client.setCamera(cmMULTI, 62410);
    // Quality byte 200 is outside the table. The header bytes 512-645 are expected to match those
    // built for index 25, and the 64 table bytes from 517 are expected to contain no zero.
    client.simulate(0, jpegReply(1, Trailer(219).at(13, {200}).window(14, 0, 0, 640, 480).bytes));
    const Bytes odd(stream.GetMemory() + 512, stream.GetMemory() + 646);
    client.simulate(0, jpegReply(1, Trailer(219).at(13, {25}).window(14, 0, 0, 640, 480).bytes));
    const Bytes nearest(stream.GetMemory() + 512, stream.GetMemory() + 646);
    EXPECT_EQ(odd, nearest);
    EXPECT_TRUE(std::none_of(odd.begin() + 5, odd.begin() + 69, [](std::uint8_t v) { return v == 0; }));
    EXPECT_EQ(client.JpegQuality().ActiveTable().size(), 25u);
    // The trailer tolerates 200, but setting it directly is still refused, as is 26.
    EXPECT_THROW(client.JpegQuality().SetQuality(imFULL, 200), EVKParameterOutOfRange);
    EXPECT_THROW(client.JpegQuality().SetQuality(imFULL, 26), EVKParameterOutOfRange);
}

// --- H.264 ---------------------------------------------------------------------------------------------

Bytes h264Reply(const Bytes& body, const Bytes& trailer)
{
    Bytes data = body;
    // Pads the body with zeros to whole blocks so the trailer starts a block. For example, a
    // 7-byte body becomes 1450 bytes.
    data.resize((body.size() / kBlock + 1) * kBlock, 0); // zero padding up to whole blocks
    data.insert(data.end(), trailer.begin(), trailer.end());
    return data;
}

Bytes sets(int width, int height)
{
    Bytes b(30);
    // The parameter sets for a window are written into 30 bytes, and the buffer is cut to the
    // returned length.
    b.resize(static_cast<std::size_t>(MakeH264ParameterSets(width, height, 0, 0, 0, 0, 0, b.data(), 30)));
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(ImagePath, H264FrameLayouts)
{
    const Bytes aud{0x00, 0x00, 0x01, 0x09, 0x10};
    const Bytes body{0x88, 0x84, 0x21, 0x00, 0x7F, 0x00, 0x00}; // trailing zeros are removed
    const Bytes zeroStart{0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84};
    struct Case {
        const char* name;
        std::uint32_t model;
        Bytes body;
        std::uint8_t iframe;
        std::uint8_t flags;
        Bytes expected;
    };
    const Bytes kept{0x88, 0x84, 0x21, 0x00, 0x7F};
    // An I-frame is the parameter sets, a start code with NAL byte 0x65 (unless the body brings
    // its own start code), the body without its trailing zeros, then the delimiter. A P-frame gets
    // a start code with 0x41 and no parameter sets.
    const Case cases[] = {
        {"I-frame", cmSXGA_H264, body, 1, 0x04, cat({sets(1280, 1024), {0, 0, 0, 1, 0x65}, kept, aud})},
        {"I-frame, halved window", cmSXGA_H264, body, 1, 0x00,
         cat({sets(640, 512), {0, 0, 0, 1, 0x65}, kept, aud})},
        {"I-frame with its own start code", cmSXGA_H264, zeroStart, 1, 0x04,
         cat({sets(1280, 1024), zeroStart, aud})},
        {"P-frame", cmSXGA_H264, body, 0, 0x04, cat({{0, 0, 0, 1, 0x41}, kept, aud})},
        {"multi-sensor I-frame", cmMULTI_H264, body, 1, 0,
         cat({sets(1280, 1024), {0, 0, 0, 1, 0x65}, kept, aud})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.setCamera(c.model, 65200);
        client.setRequestCaches(1280, 1024, 10);
        const bool multi = IsMultiSensorModel(c.model);
        Trailer t(multi ? 219 : 236);
        if (multi)
            t.window(14, 0, 0, 1280, 1024).at(88, {c.iframe});
        else
            t.at(80, {c.flags, 10}).window(82, 0, 0, 1280, 1024).at(92, {c.iframe});
        // Starts at 1, so a P-frame result of 0 proves the value came from the trailer.
        std::int32_t iframe = 1;
        client.simulate(1, h264Reply(c.body, t.bytes), &iframe);
        EXPECT_EQ(iframe, c.iframe);
        const std::uint32_t start = stream.GetPosition();
        // The prefix is written backwards in front of offset 30, so the data does not move. For
        // the P-frame the expected 15 bytes, minus the 5-byte delimiter and 5 kept bytes, leave a
        // 5-byte prefix starting at 25.
        EXPECT_EQ(start, 30 - (c.expected.size() - aud.size() -
                               (c.body == zeroStart ? zeroStart.size() : kept.size())));
        EXPECT_EQ(Bytes(stream.GetMemory() + start, stream.GetMemory() + stream.GetSize()), c.expected);
    }
}

TEST_F(ImagePath, H264TrailerChecks)
{
    // Too short: 93 bytes for single-sensor models, 89 for the multi-sensor H.264 pair.
    struct Case {
        std::uint32_t model;
        std::size_t length;
        bool accepted;
    };
    const Case cases[] = {{cmSXGA_H264, 92, false},
                          {cmSXGA_H264, 93, true},
                          {cmMULTI_H264, 88, false},
                          {cmMULTI_ALT_H264, 89, true},
                          {cmQXGA_H264, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.length));
        client.setCamera(c.model, 65200);
        client.setRequestCaches(1280, 1024, 10);
        // Fields are written only where they fit. The flags and window at 80-89 need 90 bytes, and
        // the multi-sensor window at 14-21 needs 22.
        Trailer t(c.length);
        if (c.length >= 90)
            t.at(80, {0x04}).window(82, 0, 0, 640, 480);
        if (c.length >= 22)
            t.window(14, 0, 0, 640, 480);
        std::int32_t iframe = 0;
        if (c.accepted) {
            EXPECT_NO_THROW(client.simulate(1, h264Reply({0x11}, t.bytes), &iframe));
        } else {
            try {
                client.simulate(1, h264Reply({0x11}, t.bytes), &iframe);
                ADD_FAILURE() << "accepted";
            } catch (const EVKException& e) {
                EXPECT_STREQ(e.what(), "last packet is too short!");
            }
        }
    }

    // The I-frame flag is read as a signed byte.
    client.setCamera(cmSXGA_H264, 65200);
    std::int32_t iframe = 0;
    // Byte 0xFF at offset 92 comes back as -1, not 255.
    client.simulate(
        1, h264Reply({0x11}, Trailer(93).at(80, {4}).window(82, 0, 0, 640, 480).at(92, {0xFF}).bytes),
        &iframe);
    EXPECT_EQ(iframe, -1);
}

// A window the parameter sets cannot describe is refused with a message; nothing is completed.
TEST_F(ImagePath, H264WindowTooSmallForParameterSets)
{
    struct Case {
        int x0, y0, x1, y1;
        std::uint8_t flags;
        const char* message;
    };
    // The third case is halved by flags 0, so 31 x 480 becomes 15 x 240. In the fourth, x1 is
    // below x0, so the width is negative.
    const Case cases[] = {
        {0, 0, 8, 480, 0x04, "[SDK] ImageDefault() H.264 window 8x480 is too small for parameter sets"},
        {0, 0, 640, 15, 0x04, "[SDK] ImageDefault() H.264 window 640x15 is too small for parameter sets"},
        {0, 0, 31, 480, 0x00, "[SDK] ImageDefault() H.264 window 15x240 is too small for parameter sets"},
        {640, 0, 0, 480, 0x04, "[SDK] ImageDefault() H.264 window -640x480 is too small for parameter sets"},
    };
    for (const auto& c : cases) {
        client.setCamera(cmHD_H264, 65200);
        const Bytes reply =
            h264Reply({0x11, 0x22},
                      Trailer(236).at(80, {c.flags}).window(82, c.x0, c.y0, c.x1, c.y1).at(92, {1}).bytes);
        std::int32_t iframe = 1;
        try {
            client.simulate(1, reply, &iframe);
            ADD_FAILURE() << "accepted";
        } catch (const EVKException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The stream holds the raw reply, no parameter sets in front of the data.
        EXPECT_EQ(stream.GetSize(), 30 + reply.size());
        EXPECT_EQ(stream.GetMemory()[30], 0x11);
    }
    // A P-frame needs no parameter sets and goes through.
    client.setCamera(cmHD_H264, 65200);
    std::int32_t iframe = 0;
    // The trailer's I-frame byte is 0, so no parameter sets are built and the 8 x 8 window is not
    // checked.
    EXPECT_NO_THROW(
        client.simulate(1, h264Reply({0x11}, Trailer(236).window(82, 0, 0, 8, 8).bytes), &iframe));
}

// --- geometry after identification ------------------------------------------------------------------

TEST_F(ImagePath, RequestedSizeDefaultsAndClipping)
{
    struct Step {
        std::uint32_t model;
        long sensorWidth, sensorHeight;
        std::int32_t width, height, copy;
    };
    // One client through a series of identifications: the size, once set, is only clipped.
    const Step steps[] = {
        {cmMULTI, 1600, 1200, 0, 0, 0},          {cmGENERIC, 2000, 2000, 1520, 1144, 1140},
        {cmQSXGA, 2592, 1944, 1520, 1144, 1140}, {cmSXGA, 1280, 1024, 1280, 1024, 1024},
        {cmQSXGA, 2592, 1944, 1280, 1024, 1024},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.model);
        client.setCamera(s.model, 65200);
        client.setSensorSize(s.sensorWidth, s.sensorHeight);
        client.UpdateGeometry();
        EXPECT_EQ(client.RequestedWidth(), s.width);
        EXPECT_EQ(client.RequestedHeight(), s.height);
        EXPECT_EQ(client.RequestedHeightCopy(), s.copy);
    }

    const std::pair<std::uint32_t, std::array<std::int32_t, 3>> defaults[] = {
        {cmSXGA_H264_R, {1280, 1024, 1024}}, {cmUXGA_H264, {1600, 1200, 1200}},
        {cmHD_H264, {1920, 1200, 1200}},     {cmQXGA, {1920, 1200, 1200}},
        {cmHIRES_H264, {3648, 2752, 2752}},  {cmGENERIC, {1520, 1144, 1140}},
        {cmQXGA_COMPACT, {0, 0, 0}},
    };
    // Each default starts from a fresh client, whose 4000 x 4000 sensor clips nothing.
    for (const auto& [model, size] : defaults) {
        ImageClient fresh;
        fresh.setCamera(model, 65200);
        fresh.UpdateGeometry();
        EXPECT_EQ((std::array<std::int32_t, 3>{fresh.RequestedWidth(), fresh.RequestedHeight(),
                                               fresh.RequestedHeightCopy()}),
                  size)
            << model;
    }

    // A sensor height below the generic default makes both heights the sensor height.
    ImageClient generic;
    generic.setCamera(cmGENERIC, 65200);
    // 1100 is below both 1144 and 1140, so clipping brings both heights to the sensor height.
    generic.setSensorSize(1536, 1100);
    generic.UpdateGeometry();
    EXPECT_EQ(generic.RequestedHeight(), 1100);
    EXPECT_EQ(generic.RequestedHeightCopy(), 1100);
}

TEST_F(ImagePath, QualityTableAfterIdentification)
{
    // Firmware 192 selects a five-step table with full 3 and half and zoom 5. Firmware 193 gives
    // full 1, and firmware 0 on QSXGA is refused as unknown.
    client.setCamera(cmSXGA, 192);
    // Caches a header so the test can show UpdateGeometry drops it when it selects the table.
    client.JpegQuality().PrepareHeader(640, 480, 1);
    client.UpdateGeometry();
    EXPECT_EQ(client.JpegQuality().CachedHeaders(), 0u);
    EXPECT_EQ(client.JpegQuality().GetQuality(imFULL), 3);
    EXPECT_EQ(client.JpegQuality().GetQuality(imHALF), 5);
    EXPECT_EQ(client.JpegQuality().GetQuality(imZOOM), 5);
    EXPECT_EQ(client.JpegQuality().ActiveTable().size(), 5u);

    ImageClient newer;
    newer.setCamera(cmSXGA, 193);
    newer.UpdateGeometry();
    EXPECT_EQ(newer.JpegQuality().GetQuality(imFULL), 1);

    ImageClient unknown;
    unknown.setCamera(cmQSXGA, 0);
    try {
        unknown.UpdateGeometry();
        ADD_FAILURE() << "accepted";
    } catch (const EVKCameraUnknown& e) {
        EXPECT_STREQ(e.what(), "Version of camera is unknown");
    }
}

} // namespace

// Random trailers of every length for every kind of camera: the only failures are the client's own
// refusals, and the completed image never reaches beyond the bytes that arrived.
TEST_F(ImagePath, RandomTrailersStayInsideTheReply)
{
    // A fixed-seed linear congruential generator keeps the 3000 rounds reproducible. The shift
    // drops the low bits, which cycle with short periods when the modulus is a power of two.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::uint32_t models[] = {cmSXGA, cmQXGA, cmGENERIC, cmHD_H264, cmMULTI, cmMULTI_H264};
    const std::uint32_t firmwares[] = {40000, 40820, 52220, 61315, 65200};
    for (int round = 0; round < 3000; ++round) {
        const std::uint32_t model = models[next() % 6];
        client.setCamera(model, firmwares[next() % 5]);
        // Quality 0-29 covers an uncached quality, valid steps and values beyond the 25-step
        // table.
        client.setRequestCaches(640, 480, static_cast<std::int32_t>(next() % 30));
        client.setExtMode(static_cast<std::int32_t>(next() % 2));
        Bytes trailer(next() % 300);
        for (auto& b : trailer)
            b = static_cast<std::uint8_t>(next());
        const std::uint8_t type = IsH264Code(model) && next() % 2 == 0 ? 1 : 0;
        // Zero to two whole blocks of random data, followed by a random trailer of 0 to 299 bytes.
        Bytes body(static_cast<std::size_t>(next() % 3) * kBlock);
        for (auto& b : body)
            b = static_cast<std::uint8_t>(next());
        body.insert(body.end(), trailer.begin(), trailer.end());
        std::int32_t iframe = static_cast<std::int32_t>(next() % 2);
        try {
            // Half the rounds receive the whole reply; the rest cut the last block to a random
            // 0-299 bytes.
            client.simulate(type, body, &iframe, next() % 2 == 0 ? SIZE_MAX : next() % 300);
        } catch (const EVKException&) {
            continue; // a refusal of the client's own: too short, no quality, a window it cannot describe
        }
        // A JPEG image can be no longer than its 1103-byte header plus the reply. An H.264 frame,
        // measured from its start position, fits in the 30 bytes in front of the data, the reply
        // and the 5 bytes appended after it.
        if (type == 0)
            EXPECT_LE(stream.GetSize(), 1103u + body.size());
        else
            EXPECT_LE(stream.GetSize() - stream.GetPosition(), 30u + 5u + body.size());
    }
}
