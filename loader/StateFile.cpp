// Register state files: names, lines, the reader and the register map's dump.
#include "StateFile.h"

#include "controls/Exception.h"

#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>

namespace statefile {

namespace {

constexpr std::uint32_t kLargestRegister = 255;
constexpr std::uint32_t kLargestValue = 65535;
// A page is selected by writing it into register 127, so it is a register value too.
constexpr std::uint32_t kLargestPage = kLargestValue;

void skipBlanks(const std::string& text, std::size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
        ++at;
}

bool parseNumber(const std::string& text, std::size_t& at, std::uint32_t& number)
{
    skipBlanks(text, at);
    const std::size_t start = at;
    std::uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (value > 0xFFFFFFFFu)
            return false;
        ++at;
    }
    number = static_cast<std::uint32_t>(value);
    return at > start;
}

bool parseComma(const std::string& text, std::size_t& at)
{
    skipBlanks(text, at);
    if (at >= text.size() || text[at] != ',')
        return false;
    ++at;
    return true;
}

} // namespace

std::string timestampText(const platform::LocalTime& time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d@%02d-%02d.%02d.%03d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, time.millisecond);
    return text;
}

std::string fileName(const std::string& ip, const platform::LocalTime& time)
{
    return ip + "#" + timestampText(time) + ".dat";
}

std::string line(std::uint32_t page, std::uint32_t reg, std::uint32_t value)
{
    return std::to_string(page) + ", " + std::to_string(reg) + ", " + std::to_string(value) + "\n";
}

bool parseLine(const std::string& text, Entry& entry)
{
    std::size_t at = 0;
    Entry e;
    if (!parseNumber(text, at, e.page) || !parseComma(text, at) || !parseNumber(text, at, e.reg) ||
        !parseComma(text, at) || !parseNumber(text, at, e.value))
        return false;
    // The link sends a register number as one byte and a value (the page's too) as two: a line
    // beyond either would reach another register or stop a load half way, so it is refused here,
    // before any write.
    if (e.page > kLargestPage || e.reg > kLargestRegister || e.value > kLargestValue)
        return false;
    entry = e;
    return true;
}

void read(std::istream& in, RegisterMap& map)
{
    map.clear();
    std::string text;
    std::uint32_t n = 0;
    while (std::getline(in, text)) {
        ++n;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.size() > kMaxLineLength)
            throw controls::Exception("line too big: " + std::to_string(n));
        Entry entry;
        if (!parseLine(text, entry))
            throw controls::Exception("line corrupted: " + std::to_string(n));
        map[entry.page][entry.reg] = entry.value;
    }
    // Reading that stops on an error rather than at the end (a folder, a failing disk) would pass
    // a file's first part off as all of it.
    if (in.bad())
        throw controls::Exception("bad file");
}

void read(const std::string& path, RegisterMap& map)
{
    map.clear();
    std::ifstream in(path);
    if (!in)
        throw controls::Exception("bad file");
    read(in, map);
}

void writeDump(std::ostream& out, const RegisterMap& map)
{
    for (const auto& [page, registers] : map) {
        out << "PAGE: " << page << "\n\n";
        for (const auto& [reg, value] : registers)
            out << reg << ": " << value << "\n";
    }
    out << "end of file\n\n";
}

} // namespace statefile
