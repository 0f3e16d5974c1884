// The hexadecimal text form of a firmware image.
#include "HexImage.h"

#include "controls/Exception.h"

#include <filesystem>
#include <fstream>

namespace upgrade {

std::vector<std::uint8_t> readHexBytes(const std::string& path)
{
    // A folder opens for reading like a file and fails only at its first read, which would pass for
    // a bad number on line 1: it is a file that cannot be opened.
    std::error_code error;
    std::ifstream in;
    if (!std::filesystem::is_directory(path, error))
        in.open(path);
    if (!in.is_open())
        throw controls::Exception("Can't open file: " + path);
    return readHexBytes(in);
}

std::vector<std::uint8_t> readHexBytes(std::istream& in)
{
    in >> std::hex;
    std::vector<std::uint8_t> bytes;
    std::uint32_t count = 1;
    for (;;) {
        // Only whitespace before the end counts as the end; a token cut off by the end of the file
        // (such as an overflowing last number) is an error like any other.
        in >> std::ws;
        if (in.eof())
            return bytes;
        std::uint32_t value = 0;
        if (!(in >> value)) {
            throw controls::Exception("Error reading file at line: " + std::to_string(count));
        }
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        ++count;
    }
}

} // namespace upgrade
