// Our own small reader of ini-style files: sections of key=value lines.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The common ini syntax as read here:
//   [section]          a header; the name runs to the first ']' and is trimmed of blanks
//   key = value        key before the first '=', value after it, both trimmed of blanks
//   ; comment, # comment, blank lines, lines without '=' and lines before the first header are passed over
// Lines end with LF or CR LF; a UTF-8 byte-order mark at the start is skipped. A section that
// appears twice is one section; of a key that appears twice in a section the first value counts.
// Names compare exactly (byte for byte, case matters).
class IniFile {
public:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys; // in file order
    };

    // How the file at the path was found: read, missing (no sections), or standing as a folder or
    // failing to open or read (no sections either, and the caller may say so).
    enum class ReadStatus { Read, Missing, Folder, Unreadable };

    // Reads the file at the path; a file that is missing, a folder or unreadable has no sections.
    explicit IniFile(std::string fileName);
    // Parses text as the content of a file with the given name.
    IniFile(std::string fileName, std::string_view text);

    const std::string& FileName() const { return fileName_; }
    // Read for a file given as text.
    ReadStatus Status() const { return status_; }
    // Section names in file order.
    std::vector<std::string> ReadSections() const;
    // Key names of a section in file order; none for a missing section.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // The value of a key, or the default when the section or key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;

    const std::vector<Section>& Sections() const { return sections_; }

private:
    void parse(std::string_view text);
    const Section* find(const std::string& name) const;

    std::string fileName_;
    ReadStatus status_ = ReadStatus::Read;
    std::vector<Section> sections_;
};

} // namespace platform
