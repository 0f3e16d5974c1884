// What one camera puts into its image replies: picture window, trailer fields and H.264 knobs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace camsim {

enum class ImageKind { Jpeg, H264 };

// The trailer's fields (image/Trailer.h), the picture's window and quality (image/Encoder.h) and
// the shape of H.264 frame bodies.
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

    static std::array<std::uint8_t, 128> defaultMotion()
    {
        std::array<std::uint8_t, 128> motion{};
        for (std::size_t i = 0; i < motion.size(); ++i)
            motion[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
        return motion;
    }
};

// Bounds of the parameters: picture sides (window corners also stay within 16 bits), the trailer
// length override and the H.264 frame body lengths.
inline constexpr unsigned kMaxPictureSide = 10000;
inline constexpr std::size_t kMaxTrailerLength = 65535;
inline constexpr std::size_t kMinFrameBytes = 8;
inline constexpr std::size_t kMaxFrameBytes = 4000000;

} // namespace camsim
