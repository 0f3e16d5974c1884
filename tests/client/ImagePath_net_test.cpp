// Pictures and frames requested from the emulator and completed by the client, checked with libjpeg and
// ffmpeg: every camera on its own loopback address and port 69, inside the test's private namespace.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "EVKException.h"
#include "Emulator.h"
#include "GMemoryStream.h"
#include "H264ParameterSets.h"
#include "support/Bytes.h"
#include "support/EmulatorConfig.h"
#include "support/Files.h"
#include "support/H264Trace.h"
#include "support/LinkTestClient.h"
#include "support/netns.h"

namespace {

using tamvik::test::Bytes;
using tamvik::test::configOf;

// The link test client with the motion buffer opened up as well.
class LinkTestClient : public tamvik::test::LinkTestClient {
public:
    using tamvik::test::LinkTestClient::LinkTestClient;
    const std::uint8_t* motionBuffer() const { return mdBuffer; }
};

std::uint32_t ip(unsigned last)
{
    return 0x7f000200u + last; // 127.0.2.x
}

camsim::CameraConfig camera(unsigned last, std::uint16_t model, std::uint32_t firmware)
{
    camsim::CameraConfig c;
    c.ip = ip(last);
    c.mac = {0x02, 0x4b, 0x56, 0x00, 0x02, static_cast<std::uint8_t>(last)};
    c.model = model;
    c.firmware = firmware;
    c.sensorWidth = 1600;
    c.sensorHeight = 1200;
    c.windowLeft = 32;
    c.windowTop = 16;
    c.windowWidth = 640;
    c.windowHeight = 480;
    c.quality = 12;
    c.reg118 = 5; // offers the request window and quality
    if (model == cmMULTI || model == cmMULTI_H264) {
        c.image.multiSensor = true;
        c.image.windowLeft = 32;
        c.image.windowTop = 16;
        c.image.windowWidth = 800;
        c.image.windowHeight = 608;
        c.image.sensorIndex = 2;
        c.image.quality = firmware >= 41229 ? 20 : 4;
    }
    return c;
}

// The picture parameters the emulated camera encodes with, as its registers give them.
camsim::ImageParams paramsOf(const camsim::CameraConfig& c)
{
    camsim::ImageParams p = c.image;
    p.mac = c.mac;
    p.firmwareVersion = c.firmware;
    if (!p.multiSensor) {
        p.windowLeft = c.windowLeft;
        p.windowTop = c.windowTop;
        p.windowWidth = c.windowWidth;
        p.windowHeight = c.windowHeight;
        p.quality = c.quality;
        if (c.resolution == 1)
            p.windowFlags = static_cast<std::uint8_t>(p.windowFlags & ~0x04);
    }
    return p;
}

// libjpeg's decode: RGB pixels, size, and the number of warnings (corrupt data and the like).
struct Decoded {
    unsigned width = 0;
    unsigned height = 0;
    Bytes rgb;
    long warnings = 0;
    std::string error;
};

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

Decoded decode(const std::uint8_t* data, std::size_t size)
{
    Decoded d;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = [](j_common_ptr c) {
        auto* e = reinterpret_cast<ErrorManager*>(c->err);
        (*c->err->format_message)(c, e->message);
        std::longjmp(e->jump, 1);
    };
    err.base.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump) != 0) {
        d.error = err.message;
        jpeg_destroy_decompress(&cinfo);
        return d;
    }
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.width = cinfo.output_width;
    d.height = cinfo.output_height;
    d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * d.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    d.warnings = err.base.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return d;
}

class ImagePathNet : public testing::Test {
protected:
    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        client.SetImageStream(&stream);
    }
    // Starts the cameras (a second call adds another emulator beside the first).
    camsim::Emulator& start(const std::vector<camsim::CameraConfig>& cameras)
    {
        emulators.push_back(std::make_unique<camsim::Emulator>(configOf(cameras)));
        emulators.back()->start();
        return *emulators.back();
    }
    void identify(const camsim::CameraConfig& c)
    {
        client.SetHost(camsim::ipv4Text(c.ip));
        client.UpdateCamera();
    }

    tamvik::test::StreamCallbacks callbacks;
    std::vector<std::unique_ptr<camsim::Emulator>> emulators;
    LinkTestClient client{1};
    GMemoryStream stream;
};

std::size_t countRequests(const std::vector<camsim::RequestRecord>& log, const std::string& name)
{
    std::size_t n = 0;
    for (const auto& r : log)
        n += r.fileName == name ? 1 : 0;
    return n;
}

// The client's completed picture decodes to exactly the pixels of the emulator's own libjpeg file.
TEST_F(ImagePathNet, JpegDecodesLikeTheEmulatorsOwnEncoding)
{
    struct Case {
        const char* what;
        camsim::CameraConfig config;
    };
    std::vector<Case> cases;
    cases.push_back({"single sensor, window from the trailer, 25-step table", camera(1, cmQSXGA, 65200)});
    cases.push_back({"single sensor, header from the request", camera(2, cmUXGA, 60000)});
    {
        auto c = camera(3, cmSXGA, 60000);
        c.resolution = 1;
        cases.push_back({"single sensor, half resolution", c});
    }
    {
        auto c = camera(4, cmSXGA_H264, 65200);
        c.blockSize = 2904;
        c.quality = 1;
        cases.push_back({"single sensor, 2904-byte blocks, coarsest quality", c});
    }
    cases.push_back({"multi-sensor, 25-step table", camera(5, cmMULTI, 62410)});
    cases.push_back({"multi-sensor, 5-step table", camera(6, cmMULTI, 40900)});
    {
        auto c = camera(7, cmGENERIC, 65200);
        c.model = 4321; // a code outside the table: the generic camera, which offers no quality
        cases.push_back({"generic code without a cached quality", c});
    }
    {
        auto c = camera(8, cmMULTI, 62410);
        c.image.quality = 77; // outside the table: the camera encodes with the nearest index
        cases.push_back({"multi-sensor, quality index outside the table", c});
    }
    // The trailer's "configuration changed" bit: the camera is identified again before the picture
    // is completed, and the picture still gets its header.
    {
        auto c = camera(9, cmQSXGA, 65200);
        c.image.trailerFlags = 0x01;
        cases.push_back({"configuration changed, window from the trailer", c});
    }
    {
        auto c = camera(10, cmUXGA, 60000);
        c.image.trailerFlags = 0x01;
        cases.push_back({"configuration changed, header from the request", c});
    }
    {
        auto c = camera(11, cmMULTI, 62410);
        c.image.trailerFlags = 0x01;
        cases.push_back({"configuration changed, multi-sensor", c});
    }
    std::vector<camsim::CameraConfig> configs;
    for (const auto& c : cases)
        configs.push_back(c.config);
    start(configs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GMemoryStream fresh; // so that no earlier picture's bytes can stand in for a header
        client.SetImageStream(&fresh);
        identify(c.config);
        client.ImageDefault(0, 0, nullptr);

        const Bytes expected = camsim::makeJpegFile(paramsOf(c.config));
        const Decoded theirs = decode(expected.data(), expected.size());
        ASSERT_TRUE(theirs.error.empty()) << theirs.error;
        const Decoded ours = decode(fresh.GetMemory(), fresh.GetSize());
        ASSERT_TRUE(ours.error.empty()) << ours.error;
        EXPECT_EQ(ours.warnings, 0);
        EXPECT_EQ(ours.width, theirs.width);
        EXPECT_EQ(ours.height, theirs.height);
        EXPECT_TRUE(ours.rgb == theirs.rgb) << "pixels differ";
        EXPECT_EQ(Bytes(client.TrailerMac(), client.TrailerMac() + 6),
                  Bytes(c.config.mac.begin(), c.config.mac.end()));
        if (c.config.image.multiSensor) {
            EXPECT_EQ(client.sensorIndex, 2);
        }
    }
}

// Independently of the header's origin, djpeg reads the completed file as a plain baseline JPEG.
TEST_F(ImagePathNet, DjpegReadsTheCompletedPicture)
{
    if (tamvik::test::runShell("command -v djpeg >/dev/null") != 0)
        GTEST_SKIP() << "djpeg is not installed";
    const auto c = camera(1, cmQXGA, 65200);
    start({c});
    identify(c);
    client.ImageDefault(0, 0, nullptr);

    const tamvik::test::TempFolder folder("tamvik-djpeg");
    const Bytes expected = camsim::makeJpegFile(paramsOf(c));
    const std::string ours =
        folder.write("ours.jpg", Bytes(stream.GetMemory(), stream.GetMemory() + stream.GetSize())).string();
    const std::string theirs = folder.write("theirs.jpg", expected).string();
    const std::string a = tamvik::test::captureShell("djpeg -ppm '" + ours + "' | md5sum");
    const std::string b = tamvik::test::captureShell("djpeg -ppm '" + theirs + "' | md5sum");
    EXPECT_EQ(tamvik::test::runShell("djpeg -ppm '" + ours + "' >/dev/null 2>&1"), 0);
    EXPECT_EQ(a, b);
}

// A camera without the quality parameter below the window firmware: the request goes out and the
// trailer's MAC comes back, although no header describes the picture.
TEST_F(ImagePathNet, NoCachedQualityStillSendsTheRequest)
{
    const auto c = camera(1, cmSXGA, 50000);
    camsim::Emulator& emu = start({c});
    identify(c);
    ASSERT_EQ(client.quality, 0);
    emu.clearRequests();
    EXPECT_NO_THROW(client.ImageDefault(0, 0, nullptr));
    EXPECT_EQ(countRequests(emu.requests(), "image?"), 1u);
    EXPECT_EQ(Bytes(client.TrailerMac(), client.TrailerMac() + 6), Bytes(c.mac.begin(), c.mac.end()));
    // No header describes the picture: its place holds zeros, not bytes that could pass for one.
    ASSERT_GT(stream.GetSize(), 1105u);
    EXPECT_EQ(Bytes(stream.GetMemory(), stream.GetMemory() + 416), Bytes(416, 0));

    // A cached quality the table lacks is still refused before anything is sent.
    const auto d = camera(2, cmSXGA, 65200);
    camsim::Emulator& emu2 = start({d});
    identify(d);
    client.quality = 30;
    emu2.clearRequests();
    EXPECT_THROW(client.ImageDefault(0, 0, nullptr), EVKParameterOutOfRange);
    EXPECT_EQ(countRequests(emu2.requests(), "image?"), 0u);
}

TEST_F(ImagePathNet, FirstPictureReadsTheMotionModeAndTakesTheMatrix)
{
    auto single = camera(1, cmSXGA, 65200);
    single.image.motionExtended = true;
    auto multi = camera(2, cmMULTI, 62410);
    camsim::Emulator& emu = start({single, multi});

    struct Case {
        const camsim::CameraConfig* config;
        const char* modeRead;
        std::int32_t mode;
    };
    const Case cases[] = {{&single, "getreg?page=3;reg=109;", 1}, {&multi, "getreg?page=6;reg=58;", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modeRead);
        identify(*c.config);
        EXPECT_EQ(client.mdExtMode, -1);
        emu.clearRequests();
        client.ImageDefault(0, 0, nullptr);
        client.ImageDefault(0, 0, nullptr);
        const auto log = emu.requests();
        EXPECT_EQ(countRequests(log, c.modeRead), 1u); // the first picture only
        EXPECT_EQ(client.mdExtMode, c.mode);
        const auto& motion = c.config->image.motion;
        const Bytes got(client.motionBuffer(), client.motionBuffer() + (c.mode == 1 ? 128 : 64));
        EXPECT_EQ(got, Bytes(motion.begin(), motion.begin() + static_cast<std::ptrdiff_t>(got.size())));
    }
}

TEST_F(ImagePathNet, TrailerStatusBitIdentifiesTheCameraAgain)
{
    auto c = camera(1, cmSXGA, 65200);
    c.image.trailerFlags = 0x01;
    camsim::Emulator& emu = start({c});
    identify(c);
    emu.clearRequests();
    client.ImageDefault(0, 0, nullptr);
    const auto log = emu.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().fileName, "image?");
    // After the picture: the restart write and a whole identification (its first read is the model).
    EXPECT_EQ(countRequests(log, "setreg?page=3;reg=14;val=0;"), 1u);
    EXPECT_EQ(countRequests(log, "getreg?page=3;reg=122;"), 1u);
}

// The completed frame: parameter sets for the trailer's window, start code and slice header byte, the
// camera's data, the access unit delimiter; ffmpeg reads the sets back.
TEST_F(ImagePathNet, H264FrameLayout)
{
    auto single = camera(1, cmHD_H264, 65200);
    single.windowLeft = 0;
    single.windowTop = 0;
    single.windowWidth = 1920;
    single.windowHeight = 1080;
    single.sensorWidth = 1920;
    single.sensorHeight = 1096;
    auto zeroStart = camera(2, cmQXGA_H264, 65200);
    zeroStart.image.h264ZeroStart = true;
    auto multi = camera(3, cmMULTI_H264, 62410);
    camsim::Emulator& emu = start({single, zeroStart, multi});

    struct Case {
        const char* what;
        const camsim::CameraConfig* config;
        std::int32_t iframe;
        int width, height;
    };
    const Case cases[] = {
        {"I-frame", &single, 1, 1920, 1080},
        {"P-frame", &single, 0, 1920, 1080},
        {"own start code", &zeroStart, 1, 640, 480},
        {"multi-sensor I-frame", &multi, 1, 800, 608},
    };
    const Bytes aud{0x00, 0x00, 0x01, 0x09, 0x10};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        identify(*c.config);
        emu.clearRequests();
        std::int32_t iframe = c.iframe;
        client.ImageDefault(1, 6, &iframe);
        EXPECT_EQ(iframe, c.iframe);
        const auto log = emu.requests();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().fileName, "h264?ssn=7;iframe=" + std::to_string(c.iframe) + ";");

        // The emulator's own reply: its body, without the trailer and the zero padding.
        const camsim::ImageParams params = paramsOf(*c.config);
        const std::size_t blockSize = c.config->blockSize;
        Bytes body = camsim::makeH264Reply(params, blockSize, 7, c.iframe != 0);
        body.resize(body.size() - camsim::trailerLength(params, blockSize));
        while (!body.empty() && body.back() == 0)
            body.pop_back();

        Bytes expected;
        if (c.iframe != 0) {
            Bytes sets(30);
            sets.resize(static_cast<std::size_t>(
                MakeH264ParameterSets(c.width, c.height, 0, 0, 0, 0, 0, sets.data(), 30)));
            expected = sets;
        }
        if (!params.h264ZeroStart)
            expected.insert(expected.end(),
                            {0x00, 0x00, 0x00, 0x01, std::uint8_t(c.iframe != 0 ? 0x65 : 0x41)});
        expected.insert(expected.end(), body.begin(), body.end());
        expected.insert(expected.end(), aud.begin(), aud.end());

        const std::uint32_t start = stream.GetPosition();
        const Bytes frame(stream.GetMemory() + start, stream.GetMemory() + stream.GetSize());
        EXPECT_EQ(frame.size(), expected.size());
        EXPECT_TRUE(frame == expected) << "frame layout differs";

        if (c.iframe != 0 && tamvik::test::haveFfmpeg()) {
            auto f = tamvik::test::traceH264Fields(frame);
            EXPECT_EQ(f["profile_idc"], 66);
            EXPECT_EQ((f["pic_width_in_mbs_minus1"] + 1) * 16, c.width / 16 * 16);
            EXPECT_EQ((f["pic_height_in_map_units_minus1"] + 1) * 16, c.height / 16 * 16);
            EXPECT_EQ(f["deblocking_filter_control_present_flag"], 1);
        }
    }
}

TEST_F(ImagePathNet, H264TrailerTooShortOrWindowTooSmall)
{
    auto shortTrailer = camera(1, cmSXGA_H264, 65200);
    shortTrailer.image.trailerLength = 92;
    auto narrow = camera(2, cmSXGA_H264, 65200);
    narrow.windowWidth = 8;
    start({shortTrailer, narrow});

    identify(shortTrailer);
    std::int32_t iframe = 1;
    try {
        client.ImageDefault(1, 0, &iframe);
        ADD_FAILURE() << "accepted";
    } catch (const EVKException& e) {
        EXPECT_STREQ(e.what(), "last packet is too short!");
    }

    identify(narrow);
    try {
        client.ImageDefault(1, 0, &iframe);
        ADD_FAILURE() << "accepted";
    } catch (const EVKException& e) {
        EXPECT_STREQ(e.what(), "[SDK] ImageDefault() H.264 window 8x480 is too small for parameter sets");
    }
}

} // namespace
