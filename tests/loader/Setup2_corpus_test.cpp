// Replays the ini corpus and mutations of it: every input parses, and whatever a file held is read
// back unchanged after the store writes it (keys with empty values aside, which are not written).
#include <gtest/gtest.h>

#include "IniFile.h"
#include "Setup2.h"
#include "support/corpus.h"

#include <random>

namespace {

// The store's view of a parsed file, without the empty values that a save leaves out.
Setup2::Sections sectionsOf(const platform::IniFile& ini)
{
    // A section whose values are all empty still shows as a section with no keys.
    Setup2::Sections sections;
    for (const std::string& name : ini.ReadSections()) {
        Setup2::Keys& keys = sections[name];
        for (const std::string& key : ini.ReadSection(name)) {
            std::string value = ini.ReadString(name, key, "");
            if (!value.empty())
                keys[key].text = value;
        }
    }
    return sections;
}

// Both maps are sorted, so they are walked in step; the size checks come first, so the second
// iterator never passes its end.
bool same(const Setup2::Sections& a, const Setup2::Sections& b)
{
    if (a.size() != b.size())
        return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.size() != ib->second.size())
            return false;
        for (auto ka = ia->second.begin(), kb = ib->second.begin(); ka != ia->second.end(); ++ka, ++kb)
            if (ka->first != kb->first || ka->second.text != kb->second.text)
                return false;
    }
    return true;
}

std::vector<std::string> seeds()
{
    std::vector<std::string> result;
    for (const char* dir : {"tests/loader/corpus/ini", "tests/loader/golden/Setup2"})
        for (const auto& file : tamvik::test::readCorpus(dir))
            result.emplace_back(file.bytes.begin(), file.bytes.end());
    return result;
}

std::string mutate(std::string text, std::mt19937& random)
{
    // Characters that ini syntax reacts to, plus BOM bytes, NUL and 0xFF; sizeof minus one leaves
    // out only the terminator, so the NUL inside stays pickable.
    static const char alphabet[] = "[]=;# \t\r\n\xEF\xBB\xBF\x00\xFF"
                                   "ab";
    int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        // The position may equal the size, so an insert can also append.
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        char c = alphabet[random() % (sizeof(alphabet) - 1)];
        switch (random() % 3) {
        case 0:
            text.insert(at, 1, c);
            break;
        case 1:
            if (at < text.size())
                text.erase(at, 1 + random() % 4);
            break;
        default:
            if (at < text.size())
                text[at] = c;
        }
    }
    return text;
}

} // namespace

TEST(Setup2Corpus, EveryInputSurvivesAWriteAndReadBack)
{
    std::mt19937 random(4108);
    auto corpus = seeds();
    ASSERT_GE(corpus.size(), 4u);
    for (size_t round = 0; round < 5000; ++round) {
        const std::string& seed = corpus[round % corpus.size()];
        // The first rounds replay each seed unchanged; every later round mutates one.
        std::string input = round < corpus.size() ? seed : mutate(seed, random);
        auto first = sectionsOf(platform::IniFile("in.ini", input));
        std::string written = Setup2::Format(first);
        auto second = sectionsOf(platform::IniFile("out.ini", written));
        ASSERT_TRUE(same(first, second)) << "round " << round << " input:\n"
                                         << input << "\nwritten:\n"
                                         << written;
        // Formatting what was read back gives the same bytes again, so a second save changes
        // nothing.
        EXPECT_EQ(Setup2::Format(second), written);
    }
}
