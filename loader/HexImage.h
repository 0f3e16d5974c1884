// The hexadecimal text form of a firmware image: blank- or line-separated numbers, one byte each.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace upgrade {

// Reads every hexadecimal number of the file ("0A", "1ff", "0x20" ...; whitespace and line breaks
// between them) and keeps its low 8 bits as one byte. An empty file gives an empty image.
// Throws controls::Exception "Can't open file: " + path (also for a folder), or "Error reading file at line:
// " + n where n is the 1-based ordinal of the token that is no hexadecimal number.
std::vector<std::uint8_t> readHexBytes(const std::string& path);
// The same from an open stream (only the second message).
std::vector<std::uint8_t> readHexBytes(std::istream& in);

} // namespace upgrade
