// Files for tests: a private temporary folder, and whole files read and written in one call.
#include "support/Files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tamvik::test {

// mkdtemp replaces the six trailing X's of the pattern in place, so the pattern is built as a
// writable string that ends in exactly "-XXXXXX" and then holds the new folder's name.
TempFolder::TempFolder(const std::string& stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps the destructor from throwing: a folder already gone, or
    // entries that cannot be removed, are left without a word.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Shared by both write overloads; the type of content picks the writeFile overload.
template <class Content>
std::filesystem::path writeBelow(const std::filesystem::path& folder, const std::filesystem::path& name,
                                 const Content& content)
{
    const std::filesystem::path path = folder / name;
    // A name with folders in it, such as "a/b/c.bin", gets a and a/b made first.
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, content);
    return path;
}

} // namespace

std::filesystem::path TempFolder::write(const std::filesystem::path& name, const Bytes& bytes) const
{
    return writeBelow(path_, name, bytes);
}

std::filesystem::path TempFolder::write(const std::filesystem::path& name, const std::string& text) const
{
    return writeBelow(path_, name, text);
}

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode passes every byte unchanged; a file that cannot be opened gives an empty range
    // and so an empty result.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement; a failed open or
    // write is not reported.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void writeProgram(const std::filesystem::path& path, const std::string& text)
{
    writeFile(path, text);
    // The add option keeps the bits already set and adds read, write and run for the owner.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

} // namespace tamvik::test
