// Our own small reader of ini-style files.
#include "IniFile.h"

#include "Text.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace platform {

namespace {

// The whole file into text. A folder opens for reading like a file and fails only at the first read,
// so it is told apart before.
IniFile::ReadStatus readWhole(const std::string& path, std::string& text)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT || errno == ENOTDIR ? IniFile::ReadStatus::Missing
                                                   : IniFile::ReadStatus::Unreadable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return IniFile::ReadStatus::Unreadable;
    if (S_ISDIR(st.st_mode))
        return IniFile::ReadStatus::Folder;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            text.clear();
            return IniFile::ReadStatus::Unreadable;
        }
        if (n == 0)
            return IniFile::ReadStatus::Read;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName))
{
    std::string text;
    status_ = readWhole(fileName_, text);
    if (status_ == ReadStatus::Read)
        parse(text);
}

IniFile::IniFile(std::string fileName, std::string_view text) : fileName_(std::move(fileName))
{
    parse(text);
}

void IniFile::parse(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Lookups while parsing, so that a large file is read in n log n.
    std::map<std::string, size_t, std::less<>> sectionIndex;
    std::vector<std::set<std::string, std::less<>>> keySets;
    size_t current = 0;
    bool inSection = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimBlanks(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            name = trimBlanks(name.substr(0, name.find(']')));
            auto [it, isNew] = sectionIndex.try_emplace(std::string(name), sections_.size());
            if (isNew) {
                sections_.push_back({std::string(name), {}});
                keySets.emplace_back();
            }
            current = it->second;
            inSection = true;
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos)
            continue;
        std::string key(trimBlanks(line.substr(0, equals)));
        if (key.empty() || !keySets[current].insert(key).second)
            continue;
        sections_[current].keys.emplace_back(std::move(key),
                                             std::string(trimBlanks(line.substr(equals + 1))));
    }
}

const IniFile::Section* IniFile::find(const std::string& name) const
{
    auto it =
        std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) { return s.name == name; });
    return it == sections_.end() ? nullptr : &*it;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> names;
    if (const Section* s = find(section))
        for (const auto& key : s->keys)
            names.push_back(key.first);
    return names;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const
{
    if (const Section* s = find(section))
        for (const auto& [name, value] : s->keys)
            if (name == key)
                return value;
    return def;
}

} // namespace platform
