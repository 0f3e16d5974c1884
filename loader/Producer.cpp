// Branding from the build record.
#include "Producer.h"

#include "BuildRecord.h"

#include <algorithm>

namespace {

std::string trimmed(const std::string& text)
{
    // Any byte whose unsigned value is at most the space code counts as blank. Tabs, CR and LF are
    // trimmed, but bytes above 127 stay.
    auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    auto begin = std::find_if_not(text.begin(), text.end(), blankOrControl);
    // The backward search stops at begin, so an all-blank text gives begin == end and an empty
    // result.
    auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), blankOrControl).base();
    return std::string(begin, end);
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

Producer::Producer()
    : Producer(platform::build::kCompanyName, {platform::build::kVersion[0], platform::build::kVersion[1],
                                               platform::build::kVersion[2], platform::build::kVersion[3]})
{
}

Producer::Producer(const std::string& name, const std::array<unsigned, 4>& version)
    : makerName("Veskara Optics"), companyName(trimmed(name))
{
    // Each part keeps only its low 8 bits: 261 gives 5, and 256 gives 0.
    for (unsigned part : version)
        versionBytes.push_back(static_cast<uint8_t>(part & 0xFFu));
}

std::string Producer::GetPrefix() const
{
    return IsDefaultProducer() ? "VK" : companyName;
}

bool Producer::IsDefaultProducer() const
{
    // The four-iterator form of std::equal also requires equal lengths, so a name that merely
    // starts with the maker's name does not match. Only A to Z are folded to lower case.
    return std::equal(companyName.begin(), companyName.end(), makerName.begin(), makerName.end(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

std::vector<uint8_t> Producer::GetVersion() const
{
    return versionBytes;
}
