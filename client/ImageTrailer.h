// The camera's image trailer: a bounds-checked view of the reply's last, short TFTP block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The trailer (offsets from its first byte; 16-bit values big-endian; a window is the corners x0, y0,
// x1, y1):
//
//   offset  single-sensor camera              multi-sensor camera
//   0       status flags, bit 0: identify the camera again (both layouts)
//   6..11   camera MAC, first byte first (both layouts)
//   12                                        bits 0-1 sensor index, bit 3 zoom
//   13                                        quality index
//   14..21                                    window
//   16..79  motion matrix (standard)
//   24..87                                    motion matrix (standard)
//   80      window flags, bit 2: full size
//   81      quality index
//   82..89  window
//   88                                        I-frame flag (H.264)
//   91..218                                   motion matrix (extended)
//   92      I-frame flag (H.264)
//   104..231 motion matrix (extended)
//   232..235 crop left, top, right, bottom (H.264, not applied)
namespace imagetrailer {

inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kMac = 6;
inline constexpr std::size_t kMacSize = 6;
inline constexpr std::size_t kMultiSensorByte = 12;
inline constexpr std::size_t kMultiQuality = 13;
inline constexpr std::size_t kMultiWindow = 14;
inline constexpr std::size_t kSingleMotion = 16;
inline constexpr std::size_t kMultiMotion = 24;
inline constexpr std::size_t kSingleWindowFlags = 80;
inline constexpr std::size_t kSingleQuality = 81;
inline constexpr std::size_t kSingleWindow = 82;
inline constexpr std::size_t kMultiMotionExt = 91;
inline constexpr std::size_t kSingleMotionExt = 104;
inline constexpr std::size_t kWindowSize = 8;
inline constexpr std::size_t kCopySize = 1024;

// Minimum length of an H.264 reply's trailer; its last byte is the I-frame flag.
inline constexpr std::uint32_t kMultiH264Minimum = 89;
inline constexpr std::uint32_t kSingleH264Minimum = 93;

} // namespace imagetrailer

// A window as left, top, width and height.
struct TrailerRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The window from eight trailer bytes x0, y0, x1, y1 (big-endian): width x1 - x0, height y1 - y0.
TrailerRect ParseTrailerRect(const std::uint8_t* bytes);

// Appends name=value, preceded by an ampersand unless the text is empty or ends in a question mark.
void AppendRequestParameter(std::string& text, std::string_view name, std::string_view value);

// The trailer bytes that actually arrived. Every read names the field it wants and yields nothing
// when the field does not lie wholly inside them, so a short trailer is never read past its end.
class TrailerView {
public:
    TrailerView(const std::uint8_t* bytes, std::size_t size) : data(bytes), length(size) {}

    std::size_t Length() const { return length; }
    const std::uint8_t* Data() const { return data; }
    bool Holds(std::size_t offset, std::size_t size) const
    {
        return offset <= length && size <= length - offset;
    }
    std::optional<std::uint8_t> Byte(std::size_t offset) const;
    std::optional<TrailerRect> Rect(std::size_t offset) const;

private:
    const std::uint8_t* data;
    std::size_t length;
};
