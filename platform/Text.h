// Small helpers for the texts that the platform layer reads from files.
#pragma once

#include <string_view>

namespace platform {

// The text without the blanks (space, tab, carriage return, line feed, vertical tab, form feed) at
// either end.
inline std::string_view trimBlanks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace platform
