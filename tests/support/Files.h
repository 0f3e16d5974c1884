// Files for tests: a private temporary folder, and whole files read and written in one call.
#pragma once

#include <filesystem>
#include <string>

#include "support/Bytes.h"

namespace tamvik::test {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    // The folder's name begins with stem and ends in six random characters.
    explicit TempFolder(const std::string& stem = "tamvik-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // Writes the file name of the folder (making the folders on its way) with the bytes or text given;
    // its path.
    std::filesystem::path write(const std::filesystem::path& name, const Bytes& bytes) const;
    std::filesystem::path write(const std::filesystem::path& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

// The whole file as text or as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
Bytes readBytes(const std::filesystem::path& path);

// Replaces the file with the bytes (or text) given.
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
// Replaces the file with the text given, a program (a script) that its owner may run.
void writeProgram(const std::filesystem::path& path, const std::string& text);

} // namespace tamvik::test
