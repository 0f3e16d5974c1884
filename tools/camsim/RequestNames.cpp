// Reading the request names of the newer register protocol and of the H.264 reply.
#include "RequestNames.h"

#include <charconv>
#include <string_view>

namespace camsim {

namespace {

// Reads "<key>=<digits>;" at the front of text; advances text past it.
std::optional<unsigned> takeField(std::string_view& text, std::string_view key, unsigned max)
{
    if (text.substr(0, key.size()) != key)
        return std::nullopt;
    text.remove_prefix(key.size());
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    std::size_t used = static_cast<std::size_t>(ptr - text.data());
    // The number must have 1 to 5 digits, be within max, and be followed at once by ';'. For
    // example, "page=12;reg=" consumes "page=12;" and leaves "reg=", while "page=12" or
    // "page=123456;" fails. from_chars rejects a leading sign or space.
    if (ec != std::errc() || used == 0 || used > 5 || value > max || used >= text.size() || text[used] != ';')
        return std::nullopt;
    text.remove_prefix(used + 1);
    return value;
}

constexpr std::string_view kGetPrefix = "getreg?";
constexpr std::string_view kSetPrefix = "setreg?";

} // namespace

bool isNewerRegisterName(const std::string& name)
{
    // rfind at position 0 only matches at the start, so this is a prefix test; the fields
    // themselves are checked by parseRegisterRequest.
    return name.rfind(kGetPrefix, 0) == 0 || name.rfind(kSetPrefix, 0) == 0;
}

std::optional<RegisterRequest> parseRegisterRequest(const std::string& name)
{
    RegisterRequest request;
    std::string_view text = name;
    if (text.substr(0, kGetPrefix.size()) == kGetPrefix)
        request.write = false;
    else if (text.substr(0, kSetPrefix.size()) == kSetPrefix)
        request.write = true;
    else
        return std::nullopt;
    // Both prefixes are seven characters, so removing the get prefix's length fits either kind.
    text.remove_prefix(kGetPrefix.size());
    auto page = takeField(text, "page=", 0xffff);
    // The register field is read only after the page field parsed, because takeField expects text
    // to start just past page's ';'.
    auto reg = page ? takeField(text, "reg=", 255) : std::nullopt;
    if (!reg)
        return std::nullopt;
    request.page = *page;
    request.reg = *reg;
    if (request.write) {
        auto value = takeField(text, "val=", 0xffff);
        if (!value)
            return std::nullopt;
        request.value = static_cast<std::uint16_t>(*value);
    }
    // Anything left after the last field rejects the whole name, so a get that carries "val=" is
    // refused.
    if (!text.empty())
        return std::nullopt;
    return request;
}

std::optional<H264Request> parseH264Request(const std::string& name)
{
    constexpr std::string_view kPrefix = "h264?";
    if (name.rfind(kPrefix, 0) != 0)
        return std::nullopt;
    H264Request request;
    std::string_view text = std::string_view(name).substr(kPrefix.size());
    while (!text.empty()) {
        // Items are split at ';' or '&', and empty items from doubled or trailing separators are
        // skipped. For example, "h264?ssn=7&iframe=1" gives ssn 7 and iframe true.
        auto end = text.find_first_of(";&");
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (item.empty())
            continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string_view key = item.substr(0, eq);
        std::string_view digits = item.substr(eq + 1);
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Each value must be a whole decimal number, even for an unknown key, which is otherwise
        // ignored. A key that repeats keeps its last value.
        if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty())
            return std::nullopt;
        if (key == "ssn")
            request.ssn = value;
        else if (key == "iframe")
            request.iframe = value != 0;
    }
    return request;
}

} // namespace camsim
