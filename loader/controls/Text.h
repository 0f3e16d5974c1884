// Text conversions between the narrow texts of the loader and the UTF-16 texts its controls show.
#pragma once

#include <cstddef>
#include <string>

namespace controls {

// Narrow text in the system code page (UTF-8 here) to UTF-16. A byte that does not start a valid
// UTF-8 sequence is taken as a Latin-1 character, so no input is lost or refused.
std::u16string fromSystem(const std::string& text);

// As fromSystem, through a buffer of `units` UTF-16 units with its terminator: at most units - 1
// units are kept, and a surrogate pair is never split.
std::u16string fromSystem(const std::string& text, std::size_t units);

// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string toUtf8(const std::u16string& text);

} // namespace controls
