// Replays the state-file and hex-image corpora and mutations of them: every input is either read or
// refused with one of the readers' messages, and what a state file yields survives being written and
// read again.
#include <gtest/gtest.h>

#include "HexImage.h"
#include "StateFile.h"
#include "controls/Exception.h"
#include "support/corpus.h"

#include <filesystem>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads every file under tests/loader/corpus/dir, a path relative to the current folder, and keeps
// each file's bytes as one string, in the order readCorpus yields them.
std::vector<std::string> seeds(const char* dir)
{
    std::vector<std::string> result;
    for (const auto& file : tamvik::test::readCorpus(fs::path("tests/loader/corpus") / dir))
        result.emplace_back(file.bytes.begin(), file.bytes.end());
    return result;
}

// Makes 1 to 4 edits. Each edit picks a position from 0 to size and a character from the alphabet,
// then inserts, deletes, replaces, or inserts a run of 0 to 299 copies of that character. A delete
// or replace that lands at the end position does nothing.
std::string mutate(std::string text, std::mt19937& random, const std::string& alphabet)
{
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
        // Taking the modulus of size + 1 lets an insertion land after the last character.
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        const char c = alphabet[random() % alphabet.size()];
        switch (random() % 4) {
        case 0:
            text.insert(at, 1, c);
            break;
        case 1:
            if (at < text.size())
                text.erase(at, 1);
            break;
        case 2:
            if (at < text.size())
                text[at] = c;
            break;
        default:
            text.insert(at, std::string(random() % 300, c)); // long runs reach the line limit
        }
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& head)
{
    // Searching back from position 0 finds head only at the very start.
    return text.rfind(head, 0) == 0;
}

TEST(StateFileCorpus, ReadOrRefusedAndRoundTrips)
{
    // The fixed seed makes the same mutations happen on every run.
    std::mt19937 random(6);
    // The explicit length of 19 takes every character of the literal, and the NUL is added on its
    // own, so zero bytes reach the reader.
    const std::string alphabet = std::string("0123456789,, ;\t\r\nx-", 19) + std::string(1, '\0');
    for (const std::string& seed : seeds("state")) {
        for (int n = 0; n < 1500; ++n) {
            // Each mutation starts again from the seed, so edits never build up across rounds.
            // Round 0 replays the seed unchanged.
            const std::string text = n == 0 ? seed : mutate(seed, random, alphabet);
            statefile::RegisterMap map;
            std::istringstream in(text);
            try {
                statefile::read(in, map);
            } catch (const controls::Exception& e) {
                EXPECT_TRUE(startsWith(e.Message(), "line corrupted: ") ||
                            startsWith(e.Message(), "line too big: "))
                    << e.Message();
                continue;
            }
            // The map is rebuilt as text with statefile::line, and the bounds checks confirm the
            // reader keeps nothing beyond 16-bit pages and values or 8-bit registers.
            std::string written;
            for (const auto& [page, registers] : map)
                for (const auto& [reg, value] : registers) {
                    EXPECT_LE(page, 65535u);
                    EXPECT_LE(reg, 255u);
                    EXPECT_LE(value, 65535u);
                    written += statefile::line(page, reg, value);
                }
            statefile::RegisterMap again;
            std::istringstream back(written);
            // The read sits outside any try, so refusing text the module itself wrote fails the
            // test.
            statefile::read(back, again);
            EXPECT_EQ(again, map);
        }
    }
}

TEST(StateFileCorpus, HexImagesReadOrRefused)
{
    std::mt19937 random(7);
    const std::string alphabet = "0123456789abcdefABCDEFxXgz-+ \t\r\n";
    for (const std::string& seed : seeds("hex")) {
        for (int n = 0; n < 800; ++n) {
            const std::string text = n == 0 ? seed : mutate(seed, random, alphabet);
            std::vector<std::uint8_t> bytes;
            try {
                std::istringstream in(text);
                bytes = upgrade::readHexBytes(in);
            } catch (const controls::Exception& e) {
                // Asserting here stops the test, because the substr(28) below relies on the
                // prefix, which is 28 characters long.
                ASSERT_TRUE(startsWith(e.Message(), "Error reading file at line: ")) << e.Message();
                const unsigned long ordinal = std::stoul(e.Message().substr(28));
                EXPECT_GE(ordinal, 1u);
                // A text of k characters has at most k + 1 lines.
                EXPECT_LE(ordinal, text.size() + 1) << text;
                continue;
            }
            // Every value holds at least one character of the text; written back, the bytes read again.
            EXPECT_LE(bytes.size(), text.size());
            std::string written;
            for (std::uint8_t b : bytes)
                written +=
                    "0x" + std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15] + "\n";
            std::istringstream back(written);
            EXPECT_EQ(upgrade::readHexBytes(back), bytes);
        }
    }
}

} // namespace
