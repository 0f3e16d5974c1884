// The camera's image trailer: a bounds-checked view of the reply's last, short TFTP block.
#include "ImageTrailer.h"

namespace {

std::int32_t be16(const std::uint8_t* p)
{
    // Two bytes, the first one high: 0x02 followed by 0x80 gives 640.
    return static_cast<std::int32_t>(p[0] << 8 | p[1]);
}

} // namespace

TrailerRect ParseTrailerRect(const std::uint8_t* bytes)
{
    const std::int32_t x0 = be16(bytes);
    const std::int32_t y0 = be16(bytes + 2);
    const std::int32_t x1 = be16(bytes + 4);
    const std::int32_t y1 = be16(bytes + 6);
    // Corners 16, 8, 656, 488 give left 16, top 8, width 640 and height 480.
    return TrailerRect{x0, y0, x1 - x0, y1 - y0};
}

void AppendRequestParameter(std::string& text, std::string_view name, std::string_view value)
{
    // So "img?" plus q=5 gives "img?q=5", and a second pair then adds "&w=2".
    if (!text.empty() && text.back() != '?')
        text += '&';
    text += name;
    text += '=';
    text += value;
}

std::optional<std::uint8_t> TrailerView::Byte(std::size_t offset) const
{
    if (!Holds(offset, 1))
        return std::nullopt;
    return data[offset];
}

std::optional<TrailerRect> TrailerView::Rect(std::size_t offset) const
{
    // Needs all eight window bytes: a trailer of 88 bytes yields no window at offset 82.
    if (!Holds(offset, imagetrailer::kWindowSize))
        return std::nullopt;
    return ParseTrailerRect(data + offset);
}
